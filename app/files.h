// Formats of the panel-settings file "*.osc" and of the signal file "*.wfm",
// as plain functions over bytes and buffers; the menu does the dialogs.
//
// "*.osc" is the image of DOSC byte for byte: 14192 bytes, no header. Its link
// slots describe the program that wrote it; a loaded image is checked field by
// field before anything of it is used, and its links are dropped.
//
// "*.wfm" holds one channel's samples as little-endian doubles in volts, stored
// the way the run-time library's text mode stores bytes: every 0x0A of the data
// is written as 0x0D 0x0A, and every 0x0D 0x0A is read back as 0x0A.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/dosc.h"
#include "platform/sys/files.h"

inline constexpr size_t kOscFileSize = kDoscSize;

// nullptr when the image may be loaded; else a short description of the first
// field that is out of its range. technological: 1 in T_Telvik, 0 in Telvik
// (which offers no technological mode, so such a file is refused there).
const char *OscImageFault(const DoscRecord &image, int technological);

// Clears what in an image only described the program that wrote it: the link
// slots (lists, record links, buffers, coefficient block), the list counts other
// than nFound, and the sessions.
void OscImageDropLinks(DoscRecord &image);

// The image from the bytes of a file: false unless there are exactly 14192.
bool OscImageFromBytes(std::span<const uint8_t> bytes, DoscRecord &image);

// Text-mode form of a run of samples.
std::vector<uint8_t> WfmEncode(std::span<const double> samples);
// Decodes the text-mode bytes into out; returns the number of whole samples
// stored (at most out.size()). A trailing partial sample is dropped.
size_t WfmDecode(std::span<const uint8_t> bytes, std::span<double> out);
// The most raw bytes a file of n samples can need (every byte a 0x0A).
inline constexpr size_t WfmMaxBytes(size_t samples) { return samples * 8 * 2; }

// Why the bytes of a signal file are not a signal.
enum class WfmFault { None, Empty, PartialSample, NotFinite };

// Loads a signal file into out: its samples, then zeros up to out's end; on a
// fault out is left as it was. complete: bytes are the whole file; else the
// file is longer than out can take, and only the samples that fit are judged.
WfmFault WfmLoad(std::span<const uint8_t> bytes, bool complete, std::span<double> out);

// The reason of a failed file operation, in Russian, as a sentence.
std::string FileFaultText(const FileResult &result);
// The reason a signal file is refused, in Russian, as a sentence.
std::string WfmFaultText(WfmFault fault);

// How a message box names a path: whole when it is short, else its beginning,
// "…" and its end with the file's name, so that any path keeps the box to a
// few lines that fit the screen. A name too long for a line keeps its end,
// with the extension, after a "…". Cuts fall between UTF-8 characters.
std::string PathForBox(const std::string &path);
