// The waveform graph's layout and paint on a description taken from the input:
// any axis ranges, plots, placements and samples (numbers or not) lay out
// into finite, increasing axis ranges (positive ones for a log axis) with
// finite pixels per unit, and paint into an image. The input is read in
// order, missing bytes reading as zero:
//   u16 width, u16 height (1 to 640, 1 to 480); u8 graph flags (bit 0 grid,
//   bit 1 title, bits 2-3 the way waveforms are drawn);
//   three axes (x, left y, right y): f64 min, f64 max, u8 flags (bit 0
//   autoscale, bit 1 log, bit 2 visible, bit 3 named);
//   u8 plots (up to 6), each: u8 kind and flags (bits 0-1 kind, bit 2 right
//   y axis, bit 3 fat line, bit 4 a block summary, bits 5-7 scatter symbol),
//   u16 samples (up to 20000), f64 gain, offset, x0, dx, x1, y1, x2, y2, then
//   up to 64 f64 samples repeated over the count;
//   u8 cursors (up to 3), each: f64 x, f64 y, u8 flags (bit 0 right y axis,
//   bits 1-2 cross hair); u8 active cursor.
#include "fuzz/fuzz_targets.h"

#include "platform/uil/qt/graph_render.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

namespace {

class InputReader {
public:
    InputReader(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    template <class T> T read() {
        T v{};
        const size_t n = pos_ < size_ ? std::min(sizeof v, size_ - pos_) : 0;
        if (n) std::memcpy(&v, data_ + pos_, n);
        pos_ += sizeof v;
        return v;
    }

private:
    const uint8_t *data_;
    size_t size_, pos_ = 0;
};

void EnsureGuiApplication() {
    static int argc = 1;
    static char name[] = "fuzz_graph_paint";
    static char *argv[] = {name, nullptr};
    if (QGuiApplication::instance()) return;
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    new QGuiApplication(argc, argv);
}

uilqt::AxisDesc ReadAxis(InputReader &in) {
    uilqt::AxisDesc a;
    a.min = in.read<double>();
    a.max = in.read<double>();
    const uint8_t flags = in.read<uint8_t>();
    a.autoscale = flags & 1;
    a.mapping = flags & 2 ? uilqt::AxisMapping::Log : uilqt::AxisMapping::Linear;
    a.visible = flags & 4;
    if (flags & 8) a.name = "U, V";
    return a;
}

// Storage of one description's samples; deques keep addresses as they grow.
struct PlotData {
    std::deque<std::vector<double>> samples;
    std::deque<uilqt::WaveformSummary> summaries;
};

uilqt::PlotDesc ReadPlot(InputReader &in, PlotData &store) {
    uilqt::PlotDesc p;
    const uint8_t flags = in.read<uint8_t>();
    p.kind = static_cast<uilqt::PlotKind>(flags & 3);
    p.yAxis = flags & 4 ? uilqt::YAxisSide::Right : uilqt::YAxisSide::Left;
    p.lineWidth = flags & 8 ? 2 : 1;
    p.symbol = static_cast<uilqt::PointSymbol>((flags >> 5) % 9);
    const size_t count = in.read<uint16_t>() % 20001;
    for (double *v : {&p.gain, &p.offset, &p.x0, &p.dx, &p.x1, &p.y1, &p.x2, &p.y2}) *v = in.read<double>();
    std::vector<double> pattern(std::min<size_t>(count, 64));
    for (double &v : pattern) v = in.read<double>();
    std::vector<double> &y = store.samples.emplace_back(count);
    for (size_t i = 0; i < count; ++i) y[i] = pattern[i % pattern.size()];
    p.y = y.data();
    p.x = y.data();  // a scatter plot takes its x from the same samples
    p.count = count;
    if ((flags & 16) && p.kind == uilqt::PlotKind::Waveform) {
        uilqt::WaveformSummary &s = store.summaries.emplace_back();
        uilqt::BuildWaveformSummary(y.data(), y.size(), s);
        p.summary = &s;
    }
    p.text = "511.8750";
    p.fillTransparent = !(flags & 16);
    return p;
}

// The layout's promise: a range the axis can map.
void RequireMappable(const uilqt::AxisMap &m) {
    if (!std::isfinite(m.lo) || !std::isfinite(m.hi) || !(m.lo < m.hi)) std::abort();
    if (m.log) {
        if (!(m.lo > 0) || !(std::log10(m.hi) > std::log10(m.lo))) std::abort();
    } else if (!std::isfinite(m.hi - m.lo) || !std::isfinite((m.p1 - m.p0) / (m.hi - m.lo))) {
        std::abort();
    }
}

}  // namespace

int FuzzGraphPaint(const uint8_t *data, size_t size) {
    EnsureGuiApplication();
    InputReader in(data, size);
    const QSize area(1 + in.read<uint16_t>() % 640, 1 + in.read<uint16_t>() % 480);
    const uint8_t graphFlags = in.read<uint8_t>();
    uilqt::GraphDesc d;
    d.grid = graphFlags & 1;
    if (graphFlags & 2) d.title = "Сигнал";
    const auto drawing = static_cast<uilqt::WaveformDrawing>((graphFlags >> 2) % 3);
    d.x = ReadAxis(in);
    d.yLeft = ReadAxis(in);
    d.yRight = ReadAxis(in);
    PlotData store;
    for (int n = in.read<uint8_t>() % 7; n > 0; --n) d.plots.push_back(ReadPlot(in, store));
    for (int n = in.read<uint8_t>() % 4; n > 0; --n) {
        uilqt::CursorDesc c;
        c.x = in.read<double>();
        c.y = in.read<double>();
        const uint8_t flags = in.read<uint8_t>();
        c.yAxis = flags & 1 ? uilqt::YAxisSide::Right : uilqt::YAxisSide::Left;
        c.crossHair = static_cast<uilqt::CrossHair>((flags >> 1) & 3);
        d.cursors.push_back(c);
    }
    d.activeCursor = int(in.read<uint8_t>() % 4) - 1;

    QImage image(area, QImage::Format_RGB32);
    QPainter painter(&image);
    const QFont font = QGuiApplication::font();
    painter.setFont(font);
    const uilqt::GraphLayout layout = uilqt::LayoutGraph(d, area, font);
    for (const uilqt::AxisMap *m : {&layout.x, &layout.yLeft, &layout.yRight}) RequireMappable(*m);
    uilqt::PaintGraph(painter, d, layout, drawing);
    return 0;
}
