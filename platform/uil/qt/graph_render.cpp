#include "platform/uil/qt/graph_render.h"

#include "platform/sys/task_pool.h"
#include "platform/uil/graph_limits.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cmath>
#include <limits>

namespace uilqt {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int kTickLength = 4;
using uil::kLogFloor;

QColor ToQColor(Rgb c) { return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

// Pixel coordinates far outside the plot are pulled in so that the raster
// engine's fixed-point arithmetic never overflows; lines to them keep their
// direction closely enough at this distance. A position that is not a number
// (an overflow met an opposite one) has no pixel.
double ClampPixel(double p) { return std::isnan(p) ? kNoPixel : std::clamp(p, -4.0e6, 4.0e6); }

// Samples [i0, i1) lie in one pixel column: the column shows their extremes,
// so the cost of a trace follows the plot width, not the record length.
// Samples that are not numbers are skipped (min/max keep the accumulator then).
void ColumnExtent(const double *y, std::size_t i0, std::size_t i1, double &mn, double &mx) {
    double a = kInf, b = -kInf;
    std::size_t i = i0;
#if defined(__SSE2__)
    if (i1 - i0 >= 8) {
        __m128d lo0 = _mm_set1_pd(kInf), lo1 = lo0, hi0 = _mm_set1_pd(-kInf), hi1 = hi0;
        for (; i + 4 <= i1; i += 4) {
            __m128d v0 = _mm_loadu_pd(y + i), v1 = _mm_loadu_pd(y + i + 2);
            lo0 = _mm_min_pd(v0, lo0);
            lo1 = _mm_min_pd(v1, lo1);
            hi0 = _mm_max_pd(v0, hi0);
            hi1 = _mm_max_pd(v1, hi1);
        }
        double l[2], h[2];
        _mm_storeu_pd(l, _mm_min_pd(lo0, lo1));
        _mm_storeu_pd(h, _mm_max_pd(hi0, hi1));
        a = std::min(l[0], l[1]);
        b = std::max(h[0], h[1]);
    }
#endif
    for (; i < i1; ++i) {
        double v = y[i];
        a = v < a ? v : a;
        b = v > b ? v : b;
    }
    mn = a;
    mx = b;
}

// A summary that covers a waveform's samples, and where they start in it.
struct SummaryWindow {
    const WaveformSummary *sum = nullptr;
    std::size_t offset = 0;  // y[i] is sum->data[offset + i]
};

SummaryWindow SummaryOf(const PlotDesc &p) {
    const WaveformSummary *s = p.summary;
    if (!s || !s->data || !p.y || p.y < s->data || std::size_t(p.y - s->data) > s->count ||
        p.count > s->count - std::size_t(p.y - s->data))
        return {};
    return {s, std::size_t(p.y - s->data)};
}

// Extremes of samples [i0, i1), whole blocks taken from the summary. The
// blocks follow the summarised record, so the result is that of the samples
// alone whatever the window.
void RangeExtent(const double *y, const SummaryWindow &w, std::size_t i0, std::size_t i1, double &mn,
                 double &mx) {
    constexpr std::size_t B = WaveformSummary::kBlock;
    const WaveformSummary *sum = w.sum;
    if (!sum || i1 - i0 < 2 * B) {
        ColumnExtent(y, i0, i1, mn, mx);
        return;
    }
    y = sum->data;
    i0 += w.offset;
    i1 += w.offset;
    std::size_t b0 = (i0 + B - 1) / B, b1 = i1 / B;  // whole blocks [b0, b1)
    double a, b;
    ColumnExtent(y, i0, b0 * B, mn, mx);
    ColumnExtent(y, b1 * B, i1, a, b);
    mn = std::min(mn, a);
    mx = std::max(mx, b);
    const double *lo = sum->blockMin.data(), *hi = sum->blockMax.data();
    for (std::size_t k = b0; k < b1; ++k) {
        mn = lo[k] < mn ? lo[k] : mn;
        mx = hi[k] > mx ? hi[k] : mx;
    }
}

}  // namespace

namespace {

// Extremes of `blocks` whole blocks from y on; not-a-number samples are
// skipped as in ColumnExtent.
void BlockExtents(const double *y, std::size_t blocks, double *blockMin, double *blockMax) {
    constexpr std::size_t B = WaveformSummary::kBlock;
    for (std::size_t k = 0; k < blocks; ++k, y += B) {
#if defined(__SSE2__)
        __m128d lo[4], hi[4];
        for (int j = 0; j < 4; ++j) lo[j] = _mm_set1_pd(kInf), hi[j] = _mm_set1_pd(-kInf);
        for (std::size_t i = 0; i < B; i += 8)
            for (int j = 0; j < 4; ++j) {
                __m128d v = _mm_loadu_pd(y + i + 2 * j);
                lo[j] = _mm_min_pd(v, lo[j]);
                hi[j] = _mm_max_pd(v, hi[j]);
            }
        __m128d l = _mm_min_pd(_mm_min_pd(lo[0], lo[1]), _mm_min_pd(lo[2], lo[3]));
        __m128d h = _mm_max_pd(_mm_max_pd(hi[0], hi[1]), _mm_max_pd(hi[2], hi[3]));
        l = _mm_min_pd(l, _mm_unpackhi_pd(l, l));
        h = _mm_max_pd(h, _mm_unpackhi_pd(h, h));
        _mm_store_sd(blockMin + k, l);
        _mm_store_sd(blockMax + k, h);
#else
        ColumnExtent(y, 0, B, blockMin[k], blockMax[k]);
#endif
    }
}


}  // namespace

void BuildWaveformSummaries(const std::vector<SummaryJob> &jobs) {
    constexpr std::size_t B = WaveformSummary::kBlock;
    constexpr std::size_t kBlocksPerTask = 4096;  // 2 MiB of samples
    struct Task {
        const double *y;
        WaveformSummary *out;
        std::size_t block0, blocks;
    };
    std::vector<Task> tasks;
    for (const SummaryJob &j : jobs) {
        WaveformSummary &out = *j.out;
        out.data = j.y;
        out.count = j.count;
        std::size_t blocks = j.count / B;
        out.blockMin.resize(blocks);
        out.blockMax.resize(blocks);
        for (std::size_t b = 0; b < blocks; b += kBlocksPerTask)
            tasks.push_back({j.y, &out, b, std::min(kBlocksPerTask, blocks - b)});
    }
    auto work = [&](std::size_t t) {
        const Task &k = tasks[t];
        BlockExtents(k.y + k.block0 * B, k.blocks, k.out->blockMin.data() + k.block0, k.out->blockMax.data() + k.block0);
    };
    RunParallel(tasks.size(), work);
}

void BuildWaveformSummary(const double *y, std::size_t count, WaveformSummary &out) {
    BuildWaveformSummaries({{y, count, &out}});
}

double AxisMap::toPixel(double v) const {
    double t;
    if (log) {
        double lv = std::log10(std::max(v, kLogFloor));
        t = (lv - std::log10(lo)) / (std::log10(hi) - std::log10(lo));
    } else {
        t = (v - lo) / (hi - lo);
    }
    return ClampPixel(p0 + t * (p1 - p0));
}

double AxisMap::toValue(double pixel) const {
    double t = (pixel - p0) / (p1 - p0);
    if (log) return std::pow(10.0, std::log10(lo) + t * (std::log10(hi) - std::log10(lo)));
    return lo + t * (hi - lo);
}

// ---------------------------------------------------------------- layout

QRect GraphPlotArea(const GraphDesc &desc, QSize size, const QFont &font) {
    QFontMetrics fm(font);
    int lineH = fm.height();
    int labelW = fm.horizontalAdvance(QStringLiteral("-8.888e-88"));
    int left = 4, right = 6, top = lineH / 2 + 2, bottom = 4;
    if (!desc.title.empty()) top += lineH + 2;
    if (desc.yLeft.visible) {
        left += labelW + kTickLength + 2;
        if (!desc.yLeft.name.empty()) left += lineH + 2;
    }
    if (desc.yRight.visible) {
        right += labelW + kTickLength + 2;
        if (!desc.yRight.name.empty()) right += lineH + 2;
    } else {
        right += fm.horizontalAdvance(QStringLiteral("8.888")) / 2;  // room for the last X label
    }
    if (desc.x.visible) {
        bottom += lineH + kTickLength + 2;
        if (!desc.x.name.empty()) bottom += lineH + 2;
    }
    int w = std::max(1, size.width() - left - right);
    int h = std::max(1, size.height() - top - bottom);
    return QRect(left, top, w, h);
}

namespace {

// A waveform whose points cannot be placed (gain, offset, first x or
// increment not a number or infinite) is neither drawn nor scaled to.
bool WaveformPlaced(const PlotDesc &p) {
    return std::isfinite(p.gain) && std::isfinite(p.offset) && std::isfinite(p.x0) && std::isfinite(p.dx);
}

void WaveformYExtent(const PlotDesc &p, double &lo, double &hi) {
    double mn, mx;
    RangeExtent(p.y, SummaryOf(p), 0, p.count, mn, mx);
    if (mn > mx) return;
    double a = mn * p.gain + p.offset, b = mx * p.gain + p.offset;
    lo = std::min({lo, a, b});
    hi = std::max({hi, a, b});
}

// Autoscaled axes follow the data plots only, as the core's autoscale does:
// a label, a lens or a window mark outside the traces must not widen them.
void PlotXExtent(const PlotDesc &p, double &lo, double &hi) {
    switch (p.kind) {
    case PlotKind::Waveform:
        if (p.count == 0 || !WaveformPlaced(p)) return;
        lo = std::min({lo, p.x0, p.x0 + p.dx * double(p.count - 1)});
        hi = std::max({hi, p.x0, p.x0 + p.dx * double(p.count - 1)});
        return;
    case PlotKind::Scatter:
        if (!p.x) return;
        for (std::size_t i = 0; i < p.count; ++i)
            if (std::isfinite(p.x[i])) lo = std::min(lo, p.x[i]), hi = std::max(hi, p.x[i]);
        return;
    case PlotKind::Rectangle:
    case PlotKind::Text:
        return;
    }
}

void PlotYExtent(const PlotDesc &p, double &lo, double &hi) {
    switch (p.kind) {
    case PlotKind::Waveform:
        if (p.y && WaveformPlaced(p)) WaveformYExtent(p, lo, hi);
        return;
    case PlotKind::Scatter:
        if (!p.y) return;
        for (std::size_t i = 0; i < p.count; ++i)
            if (std::isfinite(p.y[i])) lo = std::min(lo, p.y[i]), hi = std::max(hi, p.y[i]);
        return;
    case PlotKind::Rectangle:
    case PlotKind::Text:
        return;
    }
}

// A usable range: increasing, positive for a log axis, and inside the
// limits where its span, its logarithms and the pixels per unit are all
// finite (ends beyond them are pulled in; a span too small to map widens).
void SaneRange(double &lo, double &hi, bool log) {
    const double limit = log ? uil::kLogCeiling : uil::kAxisLimit;
    lo = std::clamp(lo, -limit, limit);
    hi = std::clamp(hi, -limit, limit);
    if (!(lo <= hi)) {  // no data, or not a number
        lo = log ? 1.0 : 0.0;
        hi = 10.0;
    }
    if (log) {
        if (hi <= 0) hi = 10.0;
        if (lo <= 0) lo = hi / 1e6;
        lo = std::max(lo, kLogFloor);
        hi = std::max(hi, kLogFloor);
        if (!(std::log10(hi) > std::log10(lo))) {  // one value: a decade either side
            lo = std::max(lo / 10.0, kLogFloor);
            hi = std::min(hi * 10.0, uil::kLogCeiling);
        }
        return;
    }
    if (!(hi - lo >= uil::kMinAxisSpan)) {
        double d = lo == 0.0 ? 1.0 : std::max(std::fabs(lo) * 0.1, uil::kMinAxisSpan);
        lo -= d;
        hi += d;
    }
}

AxisMap ResolveAxis(const GraphDesc &desc, const AxisDesc &axis, bool isX, YAxisSide side, double p0,
                    double p1) {
    AxisMap m;
    m.log = axis.mapping == AxisMapping::Log;
    double lo = axis.min, hi = axis.max;
    if (axis.autoscale) {
        lo = kInf;
        hi = -kInf;
        for (const PlotDesc &p : desc.plots) {
            if (isX)
                PlotXExtent(p, lo, hi);
            else if (p.yAxis == side)
                PlotYExtent(p, lo, hi);
        }
    }
    SaneRange(lo, hi, m.log);
    m.lo = lo;
    m.hi = hi;
    m.p0 = p0;
    m.p1 = p1;
    return m;
}

}  // namespace

GraphLayout LayoutGraph(const GraphDesc &desc, QSize size, const QFont &font) {
    GraphLayout g;
    g.plotArea = GraphPlotArea(desc, size, font);
    const QRect &a = g.plotArea;
    // Pixel edges: data lo sits on the left/bottom edge, hi on the right/top edge.
    double left = a.left(), right = a.left() + a.width();
    double top = a.top(), bottom = a.top() + a.height();
    g.x = ResolveAxis(desc, desc.x, true, YAxisSide::Left, left, right);
    g.yLeft = ResolveAxis(desc, desc.yLeft, false, YAxisSide::Left, bottom, top);
    g.yRight = ResolveAxis(desc, desc.yRight, false, YAxisSide::Right, bottom, top);
    return g;
}

// ---------------------------------------------------------------- ticks

std::vector<double> AxisTicks(double lo, double hi, bool log, int maxTicks) {
    std::vector<double> ticks;
    maxTicks = std::max(2, maxTicks);
    if (!(hi > lo)) return ticks;
    if (log) {
        int d0 = int(std::floor(std::log10(lo))), d1 = int(std::ceil(std::log10(hi)));
        int decades = d1 - d0;
        int every = std::max(1, decades / maxTicks + (decades % maxTicks ? 1 : 0));
        static const double kSub[] = {1.0, 2.0, 5.0};
        bool subs = decades * 3 <= maxTicks;
        for (int d = d0; d <= d1; ++d) {
            if ((d - d0) % every) continue;
            for (double s : kSub) {
                if (!subs && s != 1.0) continue;
                double v = s * std::pow(10.0, d);
                if (v >= lo * (1 - 1e-12) && v <= hi * (1 + 1e-12)) ticks.push_back(v);
            }
        }
        return ticks;
    }
    double raw = (hi - lo) / maxTicks;
    double mag = std::pow(10.0, std::floor(std::log10(raw)));
    double step = mag;
    for (double f : {1.0, 2.0, 5.0, 10.0}) {
        step = f * mag;
        if (step >= raw) break;
    }
    double first = std::ceil(lo / step - 1e-9) * step;
    for (double v = first; v <= hi + step * 1e-9 && ticks.size() < 1000; v += step)
        ticks.push_back(std::fabs(v) < step * 1e-9 ? 0.0 : v);
    return ticks;
}

namespace {

int DecadeOf(double v) { return int(std::floor(std::log10(std::fabs(v)) + 1e-9)); }

// The place (a power of ten) of the last digit that tells the ticks apart:
// the tick spacing's on a linear axis, the smallest tick's on a log axis
// (whose ticks are 1, 2 and 5 times a power of ten).
int FinestDecade(const std::vector<double> &ticks, bool log, double smallest, double largest) {
    if (log) return DecadeOf(smallest);
    double step = HUGE_VAL;
    for (std::size_t i = 1; i < ticks.size(); ++i) step = std::min(step, std::fabs(ticks[i] - ticks[i - 1]));
    return step > 0 && std::isfinite(step) ? DecadeOf(step) : DecadeOf(largest);
}

bool AllDistinct(const std::vector<QString> &labels) {
    for (std::size_t i = 1; i < labels.size(); ++i)
        if (labels[i] == labels[i - 1]) return false;
    return true;
}

}  // namespace

std::vector<QString> TickLabels(const std::vector<double> &ticks, bool log) {
    double smallest = HUGE_VAL, largest = 0;
    for (double v : ticks)
        if (v != 0.0 && std::isfinite(v)) {
            smallest = std::min(smallest, std::fabs(v));
            largest = std::max(largest, std::fabs(v));
        }
    std::vector<QString> labels(ticks.size(), QStringLiteral("0"));
    if (largest == 0) return labels;
    // One format for the whole axis: exponents only where fixed point would
    // need too many digits.
    const bool exponent = largest >= 1e6 || (log ? smallest < 1e-3 : largest < 1e-4);
    const int finest = FinestDecade(ticks, log, smallest, largest);
    // A log axis's ticks are one significant digit each: no decimals in its exponents.
    const int base = exponent ? (log ? 0 : std::max(0, DecadeOf(largest) - finest)) : std::max(0, -finest);
    for (int extra = 0; extra <= 15; ++extra) {
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            double v = ticks[i];
            if (v == 0.0) continue;
            // A log axis in fixed point gives each tick its own decimals (0.01, 0.1, 1, 10).
            int decimals = !exponent && log ? std::max(0, -DecadeOf(v)) : base;
            labels[i] = QString::number(v, exponent ? 'e' : 'f', std::min(17, decimals + extra));
        }
        if (AllDistinct(labels)) break;
    }
    return labels;
}

LabelledTicks XAxisTicks(const AxisMap &m, int width, const QFontMetrics &fm) {
    const int gap = fm.horizontalAdvance(QLatin1Char(' '));
    int maxTicks = std::max(2, width / std::max(1, fm.horizontalAdvance(QStringLiteral("-8.888e-88 "))));
    for (;;) {
        LabelledTicks t{AxisTicks(m.lo, m.hi, m.log, maxTicks), {}};
        t.labels = TickLabels(t.values, m.log);
        int widest = 0;
        for (const QString &s : t.labels) widest = std::max(widest, fm.horizontalAdvance(s));
        const int fit = std::max(2, width / std::max(1, widest + gap));
        if (maxTicks <= 2 || int(t.values.size()) <= fit) return t;
        maxTicks = std::min(maxTicks - 1, fit);
    }
}

// ---------------------------------------------------------------- painting

namespace {

void DrawSymbol(QPainter &p, QPointF c, PointSymbol s, const QColor &color, double r) {
    switch (s) {
    case PointSymbol::None:
        return;
    case PointSymbol::Dot:
        p.fillRect(QRectF(c.x() - 1, c.y() - 1, 3, 3), color);
        return;
    case PointSymbol::Cross:
        p.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
        p.drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));
        return;
    case PointSymbol::XCross:
        p.drawLine(QPointF(c.x() - r, c.y() - r), QPointF(c.x() + r, c.y() + r));
        p.drawLine(QPointF(c.x() - r, c.y() + r), QPointF(c.x() + r, c.y() - r));
        return;
    case PointSymbol::Square:
        p.fillRect(QRectF(c.x() - r, c.y() - r, 2 * r + 1, 2 * r + 1), color);
        return;
    case PointSymbol::EmptySquare:
        p.drawRect(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r));
        return;
    case PointSymbol::Circle: {
        QBrush old = p.brush();
        p.setBrush(color);
        p.drawEllipse(c, r, r);
        p.setBrush(old);
        return;
    }
    case PointSymbol::EmptyCircle:
        p.drawEllipse(c, r, r);
        return;
    case PointSymbol::Diamond: {
        QPointF pts[] = {{c.x(), c.y() - r}, {c.x() + r, c.y()}, {c.x(), c.y() + r}, {c.x() - r, c.y()}};
        p.drawPolygon(pts, 4);
        return;
    }
    }
}

// Draws the polyline through pts, breaking it where a sample was not finite.
void FlushPolyline(QPainter &p, QPolygonF &pts) {
    if (pts.size() == 1)
        p.drawPoint(pts[0]);
    else if (pts.size() > 1)
        p.drawPolyline(pts);
    pts.clear();
}

// Trace vertices lie on whole pixels, a sample in the pixel column it falls
// into: the raster engine's integer path is the faster one, and a column's
// extremes then cover exactly the pixels its samples would.
inline int FloorToInt(double v) {  // v is clamped far inside the int range
    int t = int(v);
    return t - (v < t);
}

void FlushPolyline(QPainter &p, QPolygon &pts) {
    if (pts.size() == 1)
        p.drawPoint(pts[0]);
    else if (pts.size() > 1)
        p.drawPolyline(pts);
    pts.clear();
}

// Where a trace's lines go: straight into the pixels of the plot-area layer
// (the fast path: one-pixel lines, no per-segment set-up of a general
// stroker), or through a QPainter (the plain every-sample reference).
struct TraceCanvas {
    QPainter *painter = nullptr;   // used when bits is null
    std::uint32_t *bits = nullptr; // 32-bit pixels of the layer
    int stride = 0;                // pixels per row
    QRect rect;                    // the layer's place in graph coordinates
    std::uint32_t color = 0;
    int width = 1;

    void polyline(QPolygon &pts);

private:
    void line(QPoint a, QPoint b);
    void plot(int x, int y) {
        x -= rect.left();
        y -= rect.top();
        if (unsigned(x) < unsigned(rect.width()) && unsigned(y) < unsigned(rect.height())) bits[y * stride + x] = color;
    }
};

// Liang-Barsky: the part of segment a-b inside r (widened by a pixel for fat lines).
bool ClipSegment(const QRect &r, double &x0, double &y0, double &x1, double &y1) {
    double t0 = 0, t1 = 1, dx = x1 - x0, dy = y1 - y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - (r.left() - 1), (r.left() + r.width()) - x0, y0 - (r.top() - 1),
                         (r.top() + r.height()) - y0};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        double t = q[i] / p[i];
        if (p[i] < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    double ax = x0 + t0 * dx, ay = y0 + t0 * dy, bx = x0 + t1 * dx, by = y0 + t1 * dy;
    x0 = ax, y0 = ay, x1 = bx, y1 = by;
    return true;
}

void TraceCanvas::line(QPoint a, QPoint b) {
    int ix0 = a.x(), iy0 = a.y(), ix1 = b.x(), iy1 = b.y();
    if (!rect.contains(a) || !rect.contains(b)) {  // only segments leaving the area need clipping
        double x0 = ix0, y0 = iy0, x1 = ix1, y1 = iy1;
        if (!ClipSegment(rect, x0, y0, x1, y1)) return;
        ix0 = FloorToInt(x0 + 0.5), iy0 = FloorToInt(y0 + 0.5), ix1 = FloorToInt(x1 + 0.5), iy1 = FloorToInt(y1 + 0.5);
    }
    bool fat = width > 1;
    if (ix0 == ix1) {  // a column's extent: the common case of a decimated trace
        int x = ix0 - rect.left(), y0 = std::min(iy0, iy1) - rect.top(), y1 = std::max(iy0, iy1) - rect.top();
        y0 = std::max(y0, 0);
        y1 = std::min(y1, rect.height() - 1);
        for (int w = 0; w < (fat ? 2 : 1); ++w, ++x) {
            if (unsigned(x) >= unsigned(rect.width())) continue;
            std::uint32_t *px = bits + std::ptrdiff_t(y0) * stride + x;
            for (int y = y0; y <= y1; ++y, px += stride) *px = color;
        }
        return;
    }
    int dx = std::abs(ix1 - ix0), dy = -std::abs(iy1 - iy0);
    int sx = ix0 < ix1 ? 1 : -1, sy = iy0 < iy1 ? 1 : -1;
    bool steep = -dy > dx;
    int err = dx + dy;
    for (;;) {  // Bresenham
        plot(ix0, iy0);
        if (fat) steep ? plot(ix0 + 1, iy0) : plot(ix0, iy0 + 1);
        if (ix0 == ix1 && iy0 == iy1) break;
        int e2 = 2 * err;
        if (e2 >= dy) err += dy, ix0 += sx;
        if (e2 <= dx) err += dx, iy0 += sy;
    }
}

void TraceCanvas::polyline(QPolygon &pts) {
    if (!bits) {
        FlushPolyline(*painter, pts);
        return;
    }
    if (pts.size() == 1) line(pts[0], pts[0]);
    for (int i = 1; i < pts.size(); ++i) line(pts[i - 1], pts[i]);
    pts.clear();
}

// Where sample i of a waveform lands: one mapping for every way of drawing,
// so the decimated trace covers exactly the pixels of the every-sample one.
struct SamplePixels {
    const PlotDesc &d;
    const AxisMap &mx, &my;
    bool linear;
    double ax, bx, ay, by;  // on linear axes a pixel is a linear function of index and value

    SamplePixels(const PlotDesc &plot, const AxisMap &x, const AxisMap &y) : d(plot), mx(x), my(y) {
        linear = !mx.log && !my.log;
        ax = (mx.p1 - mx.p0) / (mx.hi - mx.lo);
        bx = mx.p0 + ax * (d.x0 - mx.lo);
        ax *= d.dx;
        ay = (my.p1 - my.p0) / (my.hi - my.lo);
        by = my.p0 + ay * (d.offset - my.lo);
        ay *= d.gain;
    }
    int column(std::size_t i) const {
        return FloorToInt(linear ? ClampPixel(ax * double(i) + bx) : mx.toPixel(d.x0 + d.dx * double(i)));
    }
    int row(double v) const {
        return FloorToInt((linear ? ClampPixel(ay * v + by) : my.toPixel(v * d.gain + d.offset)) + 0.5);
    }
    QPoint at(std::size_t i) const { return QPoint(column(i), row(d.y[i])); }
    // False for a position that is not a number (see ClampPixel).
    static bool placed(QPoint pt) { return pt.x() != kNoPixelInt && pt.y() != kNoPixelInt; }
    static constexpr int kNoPixelInt = int(kNoPixel);
};

void DrawEverySample(TraceCanvas &p, const PlotDesc &d, const AxisMap &mx, const AxisMap &my, std::size_t first,
                     std::size_t last) {
    QPolygon pts;
    pts.reserve(int(std::min<std::size_t>(last - first + 1, 1u << 20)));
    const SamplePixels px(d, mx, my);
    for (std::size_t i = first; i <= last; ++i) {
        const QPoint pt = px.at(i);
        if (!std::isfinite(d.y[i]) || !SamplePixels::placed(pt)) {
            p.polyline(pts);
            continue;
        }
        pts.append(pt);
    }
    p.polyline(pts);
}

// First sample in [lo, hi] whose column is at or right of `edge` (hi when none
// before it is): a guess from the inverse mapping, then corrected by the
// mapping itself, which is monotonic in the index.
std::size_t FirstSampleInColumn(const SamplePixels &px, int edge, std::size_t lo, std::size_t hi) {
    double guess = px.linear ? (edge - px.bx) / px.ax : (px.mx.toValue(edge) - px.d.x0) / px.d.dx;
    if (std::isnan(guess)) guess = double(lo);
    std::size_t i = std::size_t(std::clamp(std::ceil(guess), double(lo), double(hi)));
    while (i > lo && px.column(i - 1) >= edge) --i;
    while (i < hi && px.column(i) < edge) ++i;
    return i;
}

// Samples are taken column by column: every sample falls in the column the
// every-sample drawing puts it in. Within a column all its lines are
// vertical, so the column's first sample, its extremes and its last sample
// cover the same pixels; the lines between columns are the same lines.
struct TraceColumns {
    std::size_t first = 0, end = 0;  // the samples drawn: [first, end)
    std::vector<std::size_t> begin;  // column c holds samples [begin[c], begin[c + 1])
    std::vector<double> lo, hi;      // their extremes (lo > hi: none finite)
};

// Columns [c0, c1) of one trace; c1 == width also closes the last column.
void FindColumns(const PlotDesc &d, const SamplePixels &px, const QRect &area, int c0, int c1, TraceColumns &out) {
    const SummaryWindow sum = SummaryOf(d);
    std::size_t b = FirstSampleInColumn(px, area.left() + c0, out.first, out.end);
    for (int c = c0; c < c1; ++c) {
        std::size_t next = FirstSampleInColumn(px, area.left() + c + 1, b, out.end);
        out.begin[std::size_t(c)] = b;
        if (next > b)
            RangeExtent(d.y, sum, b, next, out.lo[std::size_t(c)], out.hi[std::size_t(c)]);
        else
            out.lo[std::size_t(c)] = kInf, out.hi[std::size_t(c)] = -kInf;
        b = next;
    }
    if (c1 == area.width()) out.begin[std::size_t(c1)] = b;
}

void DrawDecimated(TraceCanvas &p, const PlotDesc &d, const SamplePixels &px, const TraceColumns &cols,
                   const QRect &area) {
    const int width = area.width();
    QPolygon pts;
    pts.reserve(4 * width + 4);
    auto pushSample = [&](std::size_t i) {
        if (!std::isfinite(d.y[i])) return;
        const QPoint pt = px.at(i);
        if (SamplePixels::placed(pt)) pts.append(pt);
    };
    if (cols.begin[0] > cols.first) pushSample(cols.begin[0] - 1);  // joins the trace to the left edge
    for (int c = 0; c < width; ++c) {
        const std::size_t begin = cols.begin[std::size_t(c)], next = cols.begin[std::size_t(c) + 1];
        const double lo = cols.lo[std::size_t(c)], hi = cols.hi[std::size_t(c)];
        if (next <= begin || !(lo <= hi)) continue;
        const int x = area.left() + c;
        int a = px.row(lo), b = px.row(hi);
        if (a == SamplePixels::kNoPixelInt || b == SamplePixels::kNoPixelInt) continue;
        pushSample(begin);
        int from = pts.isEmpty() ? a : pts.last().y();
        if (std::abs(from - b) < std::abs(from - a)) std::swap(a, b);
        pts.append(QPoint(x, a));
        if (b != a) pts.append(QPoint(x, b));
        if (next - 1 > begin) pushSample(next - 1);
    }
    if (cols.begin[std::size_t(width)] < cols.end) pushSample(cols.begin[std::size_t(width)]);  // joins the right edge
    p.polyline(pts);
}

// Whether a waveform is decimated, and over which samples: the visible ones
// with one neighbour either side, so lines reach the edges. False draws every
// sample of [first, last] (nothing when first > last).
bool DecimatedRange(const PlotDesc &d, const AxisMap &mx, const QRect &area, WaveformDrawing drawing,
                    std::size_t &first, std::size_t &last) {
    first = 0;
    last = d.count - 1;
    if (drawing != WaveformDrawing::Decimated || !(d.dx > 0) || !std::isfinite(d.x0) || !(mx.p1 > mx.p0))
        return false;
    double s0 = std::floor((std::min(mx.lo, mx.hi) - d.x0) / d.dx) - 1;
    double s1 = std::ceil((std::max(mx.lo, mx.hi) - d.x0) / d.dx) + 1;
    if (s1 < 0 || s0 > double(last)) {
        first = 1, last = 0;  // nothing visible
        return false;
    }
    first = std::size_t(std::max(0.0, s0));
    last = std::size_t(std::min(double(last), s1));
    return last - first + 1 > std::size_t(2 * area.width() + 4);
}

// The columns of every decimated waveform, worked out across the cores
// before any is drawn (drawing keeps the plots' order on the one layer).
std::vector<TraceColumns> PrepareColumns(const GraphDesc &desc, const GraphLayout &g, WaveformDrawing drawing) {
    constexpr int kColumnsPerTask = 160;
    std::vector<TraceColumns> cols(desc.plots.size());
    struct Task {
        std::size_t plot;
        int c0, c1;
    };
    std::vector<Task> tasks;
    const QRect &a = g.plotArea;
    for (std::size_t i = 0; i < desc.plots.size(); ++i) {
        const PlotDesc &d = desc.plots[i];
        std::size_t first, last;
        if (d.kind != PlotKind::Waveform || !d.y || d.count == 0 || !WaveformPlaced(d) ||
            !DecimatedRange(d, g.x, a, drawing, first, last))
            continue;
        TraceColumns &t = cols[i];
        t.first = first;
        t.end = last + 1;
        t.begin.resize(std::size_t(a.width()) + 1);
        t.lo.resize(std::size_t(a.width()));
        t.hi.resize(std::size_t(a.width()));
        for (int c = 0; c < a.width(); c += kColumnsPerTask)
            tasks.push_back({i, c, std::min(a.width(), c + kColumnsPerTask)});
    }
    auto work = [&](std::size_t k) {
        const Task &t = tasks[k];
        const PlotDesc &d = desc.plots[t.plot];
        const SamplePixels px(d, g.x, d.yAxis == YAxisSide::Right ? g.yRight : g.yLeft);
        FindColumns(d, px, a, t.c0, t.c1, cols[t.plot]);
    };
    RunParallel(tasks.size(), work);
    return cols;
}

void DrawWaveform(QPainter &painter, TraceCanvas &p, const PlotDesc &d, const AxisMap &mx, const AxisMap &my,
                  const QRect &area, WaveformDrawing drawing, const TraceColumns &cols) {
    if (!d.y || d.count == 0 || !WaveformPlaced(d)) return;
    if (drawing == WaveformDrawing::EverySample) {
        // The plain way: every sample a vertex of one QPainter polyline.
        QPen pen(ToQColor(d.color));
        pen.setWidth(std::max(0, d.lineWidth));
        pen.setCosmetic(true);
        painter.setPen(pen);
        TraceCanvas plain;
        plain.painter = &painter;
        DrawEverySample(plain, d, mx, my, 0, d.count - 1);
        return;
    }
    p.color = 0xFF000000u | d.color;
    p.width = d.lineWidth;
    if (!cols.begin.empty()) {
        DrawDecimated(p, d, SamplePixels(d, mx, my), cols, area);
        return;
    }
    std::size_t first, last;
    DecimatedRange(d, mx, area, drawing, first, last);
    if (first <= last) DrawEverySample(p, d, mx, my, first, last);
}

void DrawScatter(QPainter &p, const PlotDesc &d, const AxisMap &mx, const AxisMap &my) {
    if (!d.x || !d.y) return;
    QColor color = ToQColor(d.color);
    QPen pen(color);
    pen.setWidth(std::max(0, d.lineWidth));
    pen.setCosmetic(true);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPolygonF line;
    for (std::size_t i = 0; i < d.count; ++i) {
        if (!std::isfinite(d.x[i]) || !std::isfinite(d.y[i])) {
            if (d.connectPoints) FlushPolyline(p, line);
            continue;
        }
        QPointF c(mx.toPixel(d.x[i]), my.toPixel(d.y[i]));
        if (d.connectPoints) line.append(c);
        if (d.symbol != PointSymbol::None) DrawSymbol(p, c, d.symbol, color, 3);
    }
    if (d.connectPoints && (d.symbol == PointSymbol::None || line.size() > 1)) {
        if (line.size() > 1) p.drawPolyline(line);
        else if (line.size() == 1 && d.symbol == PointSymbol::None) p.drawPoint(line[0]);
    }
}

void DrawRectanglePlot(QPainter &p, const PlotDesc &d, const AxisMap &mx, const AxisMap &my) {
    if (!std::isfinite(d.x1) || !std::isfinite(d.y1) || !std::isfinite(d.x2) || !std::isfinite(d.y2)) return;
    QPointF a(mx.toPixel(d.x1), my.toPixel(d.y1)), b(mx.toPixel(d.x2), my.toPixel(d.y2));
    p.setPen(QPen(ToQColor(d.color), 0));
    p.setBrush(Qt::NoBrush);
    if (d.lineOnly) {
        p.drawLine(a, b);
        return;
    }
    QRectF r = QRectF(a, b).normalized();
    if (!d.fillTransparent) p.fillRect(r, ToQColor(d.fillColor));
    if (!d.frameTransparent) p.drawRect(r);
}

void DrawTextPlot(QPainter &p, const PlotDesc &d, const AxisMap &mx, const AxisMap &my) {
    if (!std::isfinite(d.x1) || !std::isfinite(d.y1)) return;
    QString s = QString::fromStdString(d.text);
    QFontMetrics fm(p.font());
    QPointF at(mx.toPixel(d.x1), my.toPixel(d.y1));
    QRectF box(at, QSizeF(fm.horizontalAdvance(s) + 2, fm.height()));
    if (!d.textBackgroundTransparent) p.fillRect(box, ToQColor(d.textBackground));
    p.setPen(ToQColor(d.color));
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, s);
}

void DrawCursor(QPainter &p, const CursorDesc &c, bool active, const GraphLayout &g) {
    if (!c.enabled || !std::isfinite(c.x) || !std::isfinite(c.y)) return;
    const AxisMap &my = c.yAxis == YAxisSide::Right ? g.yRight : g.yLeft;
    const QRect &a = g.plotArea;
    double px = std::round(g.x.toPixel(c.x)), py = std::round(my.toPixel(c.y));
    QColor color = ToQColor(c.color);
    QPen pen(color, 0, active ? Qt::SolidLine : Qt::DashLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    double l = a.left(), r = a.left() + a.width() - 1, t = a.top(), b = a.top() + a.height() - 1;
    if (c.crossHair == CrossHair::Full || c.crossHair == CrossHair::Vertical) p.drawLine(QPointF(px, t), QPointF(px, b));
    if (c.crossHair == CrossHair::Full || c.crossHair == CrossHair::Horizontal) p.drawLine(QPointF(l, py), QPointF(r, py));
    p.setPen(QPen(color, 0));
    DrawSymbol(p, QPointF(px, py), c.point, color, active ? 4 : 3);
}

// Dotted grid lines at the ticks of the X and the left Y axis.
void DrawGrid(QPainter &p, const GraphDesc &desc, const GraphLayout &g) {
    if (!desc.grid) return;
    const QRect &a = g.plotArea;
    QFontMetrics fm(p.font());
    p.setPen(QPen(ToQColor(desc.gridColor), 0, Qt::DotLine));
    double left = a.left(), right = a.left() + a.width() - 1, top = a.top(), bottom = a.top() + a.height() - 1;
    for (double v : XAxisTicks(g.x, a.width(), fm).values) {
        double px = std::round(g.x.toPixel(v));
        p.drawLine(QPointF(px, top), QPointF(px, bottom));
    }
    int yTicks = std::max(2, a.height() / (2 * fm.height()));
    for (double v : AxisTicks(g.yLeft.lo, g.yLeft.hi, g.yLeft.log, yTicks)) {
        double py = std::round(g.yLeft.toPixel(v));
        p.drawLine(QPointF(left, py), QPointF(right, py));
    }
}

void DrawAxes(QPainter &p, const GraphDesc &desc, const GraphLayout &g) {
    const QRect &a = g.plotArea;
    QFontMetrics fm(p.font());
    QColor text = ToQColor(desc.axisTextColor);
    double left = a.left(), right = a.left() + a.width() - 1;
    double top = a.top(), bottom = a.top() + a.height() - 1;
    const QRect whole = p.window();

    auto drawXAxis = [&]() {
        const LabelledTicks ticks = XAxisTicks(g.x, a.width(), fm);
        for (std::size_t i = 0; i < ticks.values.size(); ++i) {
            double px = std::round(g.x.toPixel(ticks.values[i]));
            p.setPen(text);
            p.drawLine(QPointF(px, bottom + 1), QPointF(px, bottom + kTickLength));
            const QString &s = ticks.labels[i];
            int w = fm.horizontalAdvance(s);
            // Centred under its tick, but kept whole inside the graph: with no
            // right axis the last tick stands close to the right edge.
            double lx = std::clamp(px - w / 2.0, 0.0, std::max(0.0, double(whole.right() - 1 - w)));
            p.drawText(QPointF(lx, bottom + kTickLength + 1 + fm.ascent()), s);
        }
        if (!desc.x.name.empty()) {
            QString s = QString::fromStdString(desc.x.name);
            p.drawText(QRectF(left, bottom + kTickLength + fm.height() + 2, a.width(), fm.height()),
                       Qt::AlignHCenter | Qt::AlignVCenter, s);
        }
    };
    auto drawYAxis = [&](const AxisMap &m, const AxisDesc &axis, bool isLeft) {
        int maxTicks = std::max(2, a.height() / (2 * fm.height()));
        const std::vector<double> ticks = AxisTicks(m.lo, m.hi, m.log, maxTicks);
        const std::vector<QString> labels = TickLabels(ticks, m.log);
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            double py = std::round(m.toPixel(ticks[i]));
            p.setPen(text);
            const QString &s = labels[i];
            int w = fm.horizontalAdvance(s);
            double ty = py + fm.ascent() / 2.0 - 1;
            if (isLeft) {
                p.drawLine(QPointF(left - kTickLength, py), QPointF(left - 1, py));
                p.drawText(QPointF(left - kTickLength - 2 - w, ty), s);
            } else {
                p.drawLine(QPointF(right + 1, py), QPointF(right + kTickLength, py));
                p.drawText(QPointF(right + kTickLength + 2, ty), s);
            }
        }
        if (!axis.name.empty()) {
            p.save();
            QString s = QString::fromStdString(axis.name);
            double x = isLeft ? a.left() - kTickLength - 2 - fm.horizontalAdvance(QStringLiteral("-8.888e-88")) - 2
                              : right + kTickLength + 2 + fm.horizontalAdvance(QStringLiteral("-8.888e-88")) + 2 +
                                    fm.height();
            p.translate(x, top + a.height() / 2.0);
            p.rotate(-90);
            p.drawText(QRectF(-a.height() / 2.0, -fm.height(), a.height(), fm.height()), Qt::AlignCenter, s);
            p.restore();
        }
    };

    if (desc.x.visible) drawXAxis();
    if (desc.yLeft.visible) drawYAxis(g.yLeft, desc.yLeft, true);
    if (desc.yRight.visible) drawYAxis(g.yRight, desc.yRight, false);
    p.setPen(text);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(a.left() - 1, a.top() - 1, a.width() + 1, a.height() + 1));
}

}  // namespace

void PaintGraph(QPainter &p, const GraphDesc &desc, const GraphLayout &g, WaveformDrawing drawing) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    QRect whole = p.window();
    const QRect &a = g.plotArea;
    p.fillRect(whole, ToQColor(desc.frameColor));
    if (!desc.title.empty()) {
        p.setPen(ToQColor(desc.axisTextColor));
        QFontMetrics fm(p.font());
        p.drawText(QRect(a.left(), 2, a.width(), fm.height()), Qt::AlignCenter, QString::fromStdString(desc.title));
    }
    DrawAxes(p, desc, g);

    // The plot area is drawn on a layer of its own, whose pixels the traces
    // are written into directly; plots keep their order.
    // Kept between paints (all on the one user-interface thread): a fresh
    // image of this size costs more in page faults than the whole trace drawing.
    static QImage layer;
    if (layer.size() != a.size()) layer = QImage(a.size(), QImage::Format_RGB32);
    layer.fill(ToQColor(desc.plotBackground));
    TraceCanvas canvas;
    canvas.bits = reinterpret_cast<std::uint32_t *>(layer.bits());
    canvas.stride = int(layer.bytesPerLine() / 4);
    canvas.rect = a;
    {
        QPainter lp(&layer);
        lp.setFont(p.font());
        lp.setRenderHint(QPainter::Antialiasing, false);
        lp.translate(-a.left(), -a.top());
        DrawGrid(lp, desc, g);
        const std::vector<TraceColumns> columns = PrepareColumns(desc, g, drawing);
        for (std::size_t i = 0; i < desc.plots.size(); ++i) {
            const PlotDesc &d = desc.plots[i];
            const AxisMap &my = d.yAxis == YAxisSide::Right ? g.yRight : g.yLeft;
            switch (d.kind) {
            case PlotKind::Waveform: DrawWaveform(lp, canvas, d, g.x, my, a, drawing, columns[i]); break;
            case PlotKind::Scatter: DrawScatter(lp, d, g.x, my); break;
            case PlotKind::Rectangle: DrawRectanglePlot(lp, d, g.x, my); break;
            case PlotKind::Text: DrawTextPlot(lp, d, g.x, my); break;
            }
        }
        for (std::size_t i = 0; i < desc.cursors.size(); ++i)
            DrawCursor(lp, desc.cursors[i], int(i) == desc.activeCursor, g);
    }
    p.drawImage(a.topLeft(), layer);
    p.restore();
}

}  // namespace uilqt
