// Fuzz targets: each takes one input of arbitrary bytes and drives one loader
// or one calculation of the system with it. A target returns 0; a fault it
// finds (a wrong round trip, an unterminated text) aborts, and the sanitizers
// catch the rest. The same bodies run under libFuzzer and in the corpus runner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The panel-settings file loaded through the menu "Открыть панель", with the
// program started on the simulated bench, both modules open and every channel
// selected; the redraw after the load runs too.
int FuzzPanelSettings(const uint8_t *data, size_t size);
// The signal file's text-mode codec: decoding, and encoding back.
int FuzzSignalCodec(const uint8_t *data, size_t size);
// The file digests and the file information of a file holding the input.
int FuzzFileIdentity(const uint8_t *data, size_t size);
// The three exports of the verification library, on doubles taken from the input.
int FuzzMathExports(const uint8_t *data, size_t size);
// The waveform graph's layout and paint on a description read from the input.
int FuzzGraphPaint(const uint8_t *data, size_t size);

using FuzzTarget = int (*)(const uint8_t *, size_t);
// The target of that name (the corpus folder's name), or null.
FuzzTarget FindFuzzTarget(std::string_view name);
