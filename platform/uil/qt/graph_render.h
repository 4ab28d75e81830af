// Painting of a waveform graph described by a GraphDesc: layout of the plot
// area, axis mapping, ticks, plots and cursors. Free of widget state so that
// the widget, the pop-up graph, bitmap copies and the benchmarks share it.
#pragma once

#include "platform/uil/qt/graph_desc.h"

#include <QFont>
#include <QFontMetrics>
#include <QRect>
#include <QString>
#include <vector>

class QPainter;

namespace uilqt {

// How waveforms are turned into lines.
enum class WaveformDrawing {
    Decimated,          // min/max per pixel column once samples outnumber the columns
    EverySample,        // one QPainter polyline vertex per sample: the plain way, for comparisons
    EverySampleDirect,  // one vertex per sample on the decimation's own canvas (checks the decimation)
};

// Where a value whose pixel position is not a number lands: off every plot
// area, far beyond the clamping of positions that are numbers; traces break there.
constexpr double kNoPixel = -1.0e7;

// Maps data values of one axis to pixels and back.
struct AxisMap {
    double lo = 0.0, hi = 1.0;    // data range (both > 0 for log)
    double p0 = 0.0, p1 = 1.0;    // pixel positions of lo and hi
    bool log = false;

    double toPixel(double v) const;
    double toValue(double pixel) const;
};

struct GraphLayout {
    QRect plotArea;  // inside the graph's own rectangle
    AxisMap x, yLeft, yRight;
};

// Plot area for a graph of `size` pixels: depends only on the size, the font
// and which axes are shown, never on the data, so it stays put between redraws.
QRect GraphPlotArea(const GraphDesc &desc, QSize size, const QFont &font);

// Plot area plus the axis ranges in force (autoscaled axes resolved from the data).
GraphLayout LayoutGraph(const GraphDesc &desc, QSize size, const QFont &font);

void PaintGraph(QPainter &painter, const GraphDesc &desc, const GraphLayout &layout,
                WaveformDrawing drawing = WaveformDrawing::Decimated);

// Block extremes of y[0..count); worth it for records much longer than a graph is wide.
void BuildWaveformSummary(const double *y, std::size_t count, WaveformSummary &out);
// Several at once, spread over the processor's cores (the first paint of new
// plots reads every sample of every record once).
struct SummaryJob {
    const double *y;
    std::size_t count;
    WaveformSummary *out;
};
void BuildWaveformSummaries(const std::vector<SummaryJob> &jobs);
constexpr std::size_t kSummaryMinSamples = 1u << 16;

// Tick positions for an axis range (data values), at most about `maxTicks` of them.
std::vector<double> AxisTicks(double lo, double hi, bool log, int maxTicks);
// Labels of one axis's ticks, in one format (fixed point or exponent), each
// with as many digits as the tick spacing needs, so that no two read alike.
std::vector<QString> TickLabels(const std::vector<double> &ticks, bool log);
// The X axis's ticks and their labels, no more of them than fit side by side
// in `width` pixels.
struct LabelledTicks {
    std::vector<double> values;
    std::vector<QString> labels;
};
LabelledTicks XAxisTicks(const AxisMap &m, int width, const QFontMetrics &fm);

}  // namespace uilqt
