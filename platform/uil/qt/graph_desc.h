// Plain description of what a waveform graph shows: axes, plots and cursors.
// The view fills it from the core's graph model; the graph widget only reads it.
// Sample data is referenced, not copied: the owner keeps it alive while shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace uilqt {

// Colours are 0xRRGGBB.
using Rgb = std::uint32_t;

enum class AxisMapping { Linear, Log };

struct AxisDesc {
    double min = 0.0;
    double max = 1.0;
    bool autoscale = false;  // range taken from the plotted data
    AxisMapping mapping = AxisMapping::Linear;
    std::string name;
    bool visible = true;
};

enum class PlotKind { Waveform, Scatter, Rectangle, Text };

// Extremes of a long record over fixed blocks of samples, so that a column's
// extremes come mostly from the blocks instead of the samples. Built once per
// record and kept while the record is unchanged; it serves any plot whose
// samples lie inside data[0, count).
struct WaveformSummary {
    static constexpr std::size_t kBlock = 64;
    const double *data = nullptr;
    std::size_t count = 0;
    std::vector<double> blockMin, blockMax;
};

// The data key of a shared record's contents at a change stamp; apart from
// plot handles.
inline std::uint64_t SharedSamplesKey(std::uint64_t stamp) { return (std::uint64_t(1) << 62) | stamp; }

enum class PointSymbol { None, Dot, Cross, XCross, Square, EmptySquare, Circle, EmptyCircle, Diamond };

enum class YAxisSide { Left, Right };

struct PlotDesc {
    PlotKind kind = PlotKind::Waveform;
    YAxisSide yAxis = YAxisSide::Left;
    Rgb color = 0xFFFF00;

    // Waveform: point i is (x0 + i*dx, y[i]*gain + offset). Scatter: (x[i], y[i]).
    const double *x = nullptr;
    const double *y = nullptr;
    std::size_t count = 0;
    double gain = 1.0;
    double offset = 0.0;
    double x0 = 0.0;
    double dx = 1.0;
    const WaveformSummary *summary = nullptr;  // optional, for long waveforms
    // Identity of the sample data (a plot handle): equal keys mean equal data,
    // so the widget keeps summaries across descriptions. 0: unknown.
    std::uint64_t dataKey = 0;
    // A waveform whose samples lie inside a longer record its owner shares: y
    // points into source[0, sourceCount). The summary then covers the whole
    // record, so every window of it (zoom, lens, scroll) reuses it. The key
    // follows the record's change stamp (0: none), read again before each paint.
    const double *source = nullptr;
    std::size_t sourceCount = 0;
    const std::uint64_t *sourceStamp = nullptr;
    PointSymbol symbol = PointSymbol::None;  // scatter symbol; waveforms draw lines only
    bool connectPoints = true;               // scatter: a line through the points
    int lineWidth = 1;

    // Rectangle between two corners in data coordinates; frame in `color`.
    double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
    Rgb fillColor = 0;
    bool fillTransparent = true;
    bool frameTransparent = false;
    bool lineOnly = false;  // just the line from (x1, y1) to (x2, y2)

    // Text whose top-left corner lies at (x1, y1) in data coordinates.
    std::string text;
    Rgb textBackground = 0;
    bool textBackgroundTransparent = true;
};

enum class CrossHair { None, Full, Vertical, Horizontal };

struct CursorDesc {
    bool enabled = true;    // drawn
    bool draggable = true;  // the operator may move it with the mouse
    double x = 0.0;
    double y = 0.0;
    CrossHair crossHair = CrossHair::Full;
    PointSymbol point = PointSymbol::EmptySquare;
    Rgb color = 0xFFFFFF;
    YAxisSide yAxis = YAxisSide::Left;
};

struct GraphDesc {
    AxisDesc x{0.0, 1.0, true, AxisMapping::Linear, {}, true};
    AxisDesc yLeft{-1.0, 1.0, false, AxisMapping::Linear, {}, true};
    AxisDesc yRight{-1.0, 1.0, false, AxisMapping::Linear, {}, false};
    std::vector<PlotDesc> plots;
    std::vector<CursorDesc> cursors;
    int activeCursor = -1;   // index into cursors, -1 for none
    int pointerCursor = -1;  // the cursor the mouse moves, -1 for none
    std::string title;
    Rgb frameColor = 0xC0C0C0;
    Rgb plotBackground = 0x000000;
    Rgb gridColor = 0x404040;
    Rgb axisTextColor = 0x000000;
    bool grid = true;
};

}  // namespace uilqt
