// The waveform graph: axis mapping and ticks, min/max decimation against
// drawing every sample, and the graph control on the core (plots mirrored,
// plot area reported, cursor dragging with value changes and a commit).
#include "tests/qtview/qtview_support.h"

#include "platform/uil/qt/graph_render.h"
#include "platform/uil/qt/graph_widget.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

using namespace qtview_test;
using namespace uilqt;

namespace {

// ---------------------------------------------------------------- rendering

TEST(GraphRender, AxisMapRoundTripsLinearAndLog) {
    // Each case is a value range, a value inside it and whether the mapping is logarithmic. The
    // cases cover a span around zero, a span of a millionth, four decades and a log range below
    // one.
    struct Case { bool log; double lo, hi, v; };
    for (Case c : {Case{false, -5, 5, 2.5}, Case{false, 0, 1e-6, 3e-7}, Case{true, 1, 1e4, 100}, Case{true, 1e-3, 1, 0.02}}) {
        // Maps the case's value range onto pixels 10 to 410. So a correct mapping sends lo to 10
        // and hi to 410 whatever the range.
        AxisMap m{c.lo, c.hi, 10, 410, c.log};
        double px = m.toPixel(c.v);
        // The tolerance is relative (1e-9 of the value) plus a tiny absolute term. For 3e-7 that
        // allows about 3e-16, so a value near zero still has a nonzero bound.
        EXPECT_NEAR(m.toValue(px), c.v, std::fabs(c.v) * 1e-9 + 1e-15);
        EXPECT_NEAR(m.toPixel(c.lo), 10, 1e-9);
        EXPECT_NEAR(m.toPixel(c.hi), 410, 1e-9);
    }
    // Three decades over 300 pixels give 100 pixels per decade: log10(10) = 1 lands at 100 and
    // log10(100) = 2 lands at 200.
    AxisMap log{1, 1000, 0, 300, true};
    EXPECT_NEAR(log.toPixel(10), 100, 1e-9);   // one decade per third
    EXPECT_NEAR(log.toPixel(100), 200, 1e-9);
    // log10(0) is minus infinity, so the log mapping must bound what it returns for zero or
    // negative input.
    EXPECT_TRUE(std::isfinite(log.toPixel(0)));  // non-positive values stay drawable
    AxisMap far{0, 1, 0, 100, false};
    // Unclamped, 1e300 on a 0..1 range over 100 pixels would be 1e302 pixels. The mapping must
    // keep the result within 1e7.
    EXPECT_LE(std::fabs(far.toPixel(1e300)), 1e7);  // never overflows the raster engine
}

TEST(GraphRender, TicksAreRoundNumbersInsideTheRange) {
    struct Case { double lo, hi; bool log; std::vector<double> expected; };
    const Case cases[] = {
        {0, 10, false, {0, 2, 4, 6, 8, 10}},
        {-5.12, 5.12, false, {-5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5}},
        {1, 1000, true, {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000}},
    };
    for (const Case &c : cases) {
        // The requested maximum tick count is 12 for the log case and 6 for the linear ones.
        std::vector<double> t = AxisTicks(c.lo, c.hi, c.log, c.log ? 12 : 6);
        // The ±5.12 range is asked again with room for 11 ticks, so it can reach the one-unit
        // spacing that lists -5 to 5.
        if (c.lo == -5.12) t = AxisTicks(c.lo, c.hi, false, 11);
        // Sizes are asserted first so the element loop below never indexes past either vector. The
        // range is streamed so a failure names the case.
        ASSERT_EQ(t.size(), c.expected.size()) << c.lo << ".." << c.hi;
        for (std::size_t i = 0; i < t.size(); ++i) EXPECT_NEAR(t[i], c.expected[i], 1e-9);
    }
}

// Labels as an axis shows them: fixed point with the spacing's decimals,
// exponents for very large or small values, one format for the whole axis.
TEST(GraphRender, TickLabelsHaveTheDigitsTheirSpacingNeeds) {
    using Labels = std::vector<std::string>;
    // The local lambda shadows uilqt::TickLabels and calls it qualified. It turns the QStrings
    // into std::string so EXPECT_EQ can compare and print whole vectors.
    auto TickLabels = [](const std::vector<double> &ticks, bool log) {
        Labels out;
        for (const QString &s : uilqt::TickLabels(ticks, log)) out.push_back(s.toStdString());
        return out;
    };
    EXPECT_EQ(TickLabels({0.4, 0.5, 0.6}, false), (Labels{"0.4", "0.5", "0.6"}));
    EXPECT_EQ(TickLabels({-2, -1, 0, 1, 2}, false), (Labels{"-2", "-1", "0", "1", "2"}));
    EXPECT_EQ(TickLabels({1e-6, 2e-6, 3e-6}, false), (Labels{"1e-06", "2e-06", "3e-06"}));
    EXPECT_EQ(TickLabels({4.9502e-6, 4.9504e-6, 4.9506e-6}, false),
              (Labels{"4.9502e-06", "4.9504e-06", "4.9506e-06"}));
    // On a log axis across 1e-4 every label takes the exponent form, including the tick at 1e-4.
    EXPECT_EQ(TickLabels({5e-5, 1e-4, 2e-4}, true), (Labels{"5e-05", "1e-04", "2e-04"})) << "never 0.000100";
    EXPECT_EQ(TickLabels({0.01, 0.1, 1, 10}, true), (Labels{"0.01", "0.1", "1", "10"}));
    // Zero is printed as a plain "0" even where its neighbours use exponents. That is why the next
    // test leaves zero out when counting exponent labels.
    EXPECT_EQ(TickLabels({0, 1e7, 2e7}, false), (Labels{"0", "1e+07", "2e+07"}));
}

// One axis range to probe: a description for the failure trace, the value range, the mapping and
// the tick budget handed to AxisTicks. The X-label test sets the budget to 0, since XAxisTicks is
// not given one.
struct TickRange {
    const char *what;
    double lo, hi;
    bool log;
    int maxTicks;
};

// Over every range an axis of the programs can show, each tick's label reads
// back its own value, no two read alike, and the axis does not mix fixed and
// exponent labels.
TEST(GraphRender, NoTwoTicksOfAnAxisReadAlike) {
    // Several ranges span only 1 ns at offsets from 0 to 1 ms, where the digits that tell ticks
    // apart lie far to the right.
    const TickRange ranges[] = {
        {"deepest time zoom", 4.9500e-6, 4.9610e-6, false, 10},
        {"1 ns span at 1 us", 1e-6, 1e-6 + 1e-9, false, 10},
        {"1 ns span at 5 us", 4.95e-6, 4.95e-6 + 1e-9, false, 12},
        {"1 ns span from 0", 0, 1e-9, false, 10},
        {"1 ns span around 0", -5e-10, 5e-10, false, 10},
        {"1 ns span at 1 ms", 1e-3, 1e-3 + 1e-9, false, 8},
        {"whole record", 0, 1.024e-5, false, 10},
        {"volts", -5.12, 5.12, false, 11},
        {"deep zoom in volts", 1.2345, 1.2346, false, 6},
        {"small volts", 0, 1.23e-4, false, 6},
        {"linear spectrum", 1.95e5, 4.99e7, false, 8},
        {"log spectrum", 2e5, 5e7, true, 8},
        {"log amplitude, six decades", 1e-6, 1.1, true, 8},
        {"log amplitude, six decades, fine", 1e-6, 1.1, true, 20},
        {"log, six decades up", 1, 1e6, true, 20},
        {"log, across 1e-3", 5e-5, 50, true, 25},
        {"log within a decade", 2e5, 8e5, true, 8},
    };
    for (const TickRange &r : ranges) {
        SCOPED_TRACE(r.what);
        const std::vector<double> ticks = AxisTicks(r.lo, r.hi, r.log, r.maxTicks);
        // At least two ticks are required, so ticks[1] - ticks[0] below is always defined.
        ASSERT_GE(ticks.size(), 2u);
        const std::vector<QString> labels = TickLabels(ticks, r.log);
        ASSERT_EQ(labels.size(), ticks.size());
        int exponents = 0, nonZero = 0;
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            SCOPED_TRACE(labels[i].toStdString());
            if (i > 0) {
                // Only neighbours are compared. Ticks come in order, so equal labels could only
                // arise between adjacent ticks.
                EXPECT_NE(labels[i], labels[i - 1]);
            }
            bool ok = false;
            const double read = labels[i].toDouble(&ok);
            ASSERT_TRUE(ok);
            // A linear axis has one spacing, taken from the first two ticks. On a log axis the
            // gaps grow with the value, so the tick itself is the scale. For example, ticks 2e-4
            // apart on a linear axis allow an error of 2e-6, and a log tick at 1000 allows 10.
            const double spacing = r.log ? ticks[i] : ticks[1] - ticks[0];
            EXPECT_NEAR(read, ticks[i], 0.01 * spacing);
            // Zero is skipped for both counts, because its label "0" has no exponent even on an
            // exponent-labelled axis.
            if (ticks[i] != 0) {
                ++nonZero;
                exponents += labels[i].contains('e');
            }
        }
        // Either no nonzero label uses an exponent or all of them do; a mix fails and prints the
        // two counts.
        EXPECT_TRUE(exponents == 0 || exponents == nonZero) << exponents << " of " << nonZero;
    }
}

// Vertical extent of colour `c` in every column of the plot area.
std::vector<std::pair<int, int>> ColumnExtents(const QImage &img, const QRect &area, QRgb c) {
    std::vector<std::pair<int, int>> out;
    // The loop stops before left + width because QRect::right() is one less than that. Entry 0 of
    // the result is the column at area.left().
    for (int x = area.left(); x < area.left() + area.width(); ++x) {
        // -1 stays in both members when the colour never appears in the column.
        int top = -1, bottom = -1;
        for (int y = area.top(); y < area.top() + area.height(); ++y)
            if ((img.pixel(x, y) & 0xFFFFFF) == (c & 0xFFFFFF)) {
                if (top < 0) top = y;
                bottom = y;
            }
        out.push_back({top, bottom});
    }
    return out;
}

QImage Paint(const GraphDesc &d, QSize size, WaveformDrawing how, GraphLayout *layout = nullptr) {
    // App() is called before a font is read or a painter created.
    App();
    QImage img(size, QImage::Format_RGB32);
    QPainter p(&img);
    QFont f = QApplication::font();
    p.setFont(f);
    // The layout is computed with the font the painter uses, so the label widths that size the
    // margins match what is drawn.
    GraphLayout g = LayoutGraph(d, size, f);
    PaintGraph(p, d, g, how);
    // The layout is handed back only on request. Callers use it to find the plot area and to map
    // data to pixels.
    if (layout) *layout = g;
    return img;
}

// Longer labels mean fewer ticks: on graphs of the programs' sizes the X
// labels of every range stand apart, with a space between neighbours; a
// picture of a deep time zoom over a six-decade log axis shows them.
TEST(GraphRender, XLabelsOfDeepZoomsStandApart) {
    App();
    const QFont font = QApplication::font();
    const QFontMetrics fm(font);
    const TickRange ranges[] = {
        {"deepest time zoom", 4.95e-6, 4.9512e-6, false, 0},
        {"1 ns span at 1 ms", 1e-3, 1e-3 + 1e-9, false, 0},
        {"1 ns span at 5 us", 4.95e-6, 4.95e-6 + 1e-9, false, 0},
        {"log spectrum", 2e5, 5e7, true, 0},
    };
    for (const TickRange &r : ranges)
        for (int width : {250, 640, 1200}) {
            SCOPED_TRACE(std::string(r.what) + ", " + std::to_string(width) + " px");
            // The mapping spans the whole width, pixels 0 to width - 1, as a plot area of that
            // width would.
            const AxisMap m{r.lo, r.hi, 0, double(width - 1), r.log};
            // XAxisTicks chooses the ticks and their labels from the available width and the
            // font's metrics, unlike AxisTicks, which takes a count.
            const LabelledTicks t = XAxisTicks(m, width, fm);
            ASSERT_GE(t.values.size(), 2u);
            ASSERT_EQ(t.labels.size(), t.values.size());
            for (std::size_t i = 1; i < t.values.size(); ++i) {
                // Labels are centred on their tick, so each label reaches half its advance to
                // either side of the tick's pixel.
                const double leftEnd = m.toPixel(t.values[i - 1]) + fm.horizontalAdvance(t.labels[i - 1]) / 2.0;
                const double rightStart = m.toPixel(t.values[i]) - fm.horizontalAdvance(t.labels[i]) / 2.0;
                // The gap between neighbours must be at least one space's advance, less a pixel
                // for rounding.
                EXPECT_GE(rightStart - leftEnd, fm.horizontalAdvance(QLatin1Char(' ')) - 1)
                    << t.labels[i - 1].toStdString() << " / " << t.labels[i].toStdString();
            }
        }

    GraphDesc d;
    // The x span is 1.2 ns starting at 4.95 us, the deepest zoom above. The log y axis covers six
    // decades.
    d.x = {4.95e-6, 4.9512e-6, false, AxisMapping::Linear, "t, s", true};
    d.yLeft = {1e-6, 1.1, false, AxisMapping::Log, "Vrms", true};
    std::vector<double> y(64);
    // Sample i is 10^(-6 + 6i/63): sample 0 is 1e-6 and sample 63 is 1. The values climb evenly
    // through the log axis.
    for (std::size_t i = 0; i < y.size(); ++i) y[i] = std::pow(10.0, -6.0 + 6.0 * double(i) / 63);
    PlotDesc p;
    p.y = y.data();
    p.count = y.size();
    p.x0 = 4.95e-6;
    // 63 steps of 1.2e-9 / 63 place the last sample 1.2 ns after x0, at the right end of the
    // visible range.
    p.dx = 1.2e-9 / 63;
    p.color = 0xFFFF00;
    d.plots.push_back(p);
    const QImage img = Paint(d, QSize(640, 300), WaveformDrawing::Decimated);
    // The picture is for a person to look at. The test checks only that it could be written.
    EXPECT_TRUE(img.save("qtview_tick_labels.png"));
}

TEST(GraphRender, DecimatedTraceCoversWhatEverySampleDrawingCovers) {
    // A fixed seed makes the noise, and so the expected pixels, the same on every run.
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0, 0.3);
    std::vector<double> y(200000);
    // The sine completes a period every 2π·3000 ≈ 18850 samples, so the 800-pixel plot shows about
    // ten periods with noise of sigma 0.3 on top.
    for (std::size_t i = 0; i < y.size(); ++i) y[i] = std::sin(double(i) / 3000.0) + noise(rng);
    y[123457] = 3.5;  // a single-sample spike must survive the decimation
    GraphDesc d;
    // With the grid off, the trace is the only thing drawn in green inside the plot area.
    d.grid = false;
    // With x autoscaled, the 200000 samples span the whole plot width, about 250 samples per
    // column.
    d.x.autoscale = true;
    d.yLeft = {-4, 4, false, AxisMapping::Linear, {}, true};
    PlotDesc p;
    p.y = y.data();
    p.count = y.size();
    p.color = 0x00FF00;
    d.plots.push_back(p);
    GraphLayout g;
    // Both paintings use the same description and size. The layout returned by the first therefore
    // also holds for the second.
    QImage fast = Paint(d, QSize(800, 400), WaveformDrawing::Decimated, &g);
    QImage full = Paint(d, QSize(800, 400), WaveformDrawing::EverySampleDirect);
    auto a = ColumnExtents(fast, g.plotArea, 0x00FF00), b = ColumnExtents(full, g.plotArea, 0x00FF00);
    ASSERT_EQ(a.size(), b.size());
    // The spike's pixel row is looked up so the loop can check that some column's top edge reaches
    // it.
    int spikeRow = int(std::lround(g.yLeft.toPixel(3.5)));
    int spikeSeen = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Every column of the full drawing must have ink; otherwise the comparison of that column
        // would mean nothing.
        ASSERT_GE(b[i].first, 0) << i;
        // Decimation may differ from the exact drawing by at most one pixel at either end of each
        // column's ink.
        EXPECT_NEAR(a[i].first, b[i].first, 1) << "column " << i;
        EXPECT_NEAR(a[i].second, b[i].second, 1) << "column " << i;
        if (std::abs(a[i].first - spikeRow) <= 1) ++spikeSeen;
    }
    EXPECT_GE(spikeSeen, 1);
    // The plain QPainter drawing of every sample covers the same columns.
    QImage plain = Paint(d, QSize(800, 400), WaveformDrawing::EverySample);
    auto c = ColumnExtents(plain, g.plotArea, 0x00FF00);
    for (std::size_t i = 0; i < c.size(); ++i) {
        EXPECT_GE(c[i].first, 0) << i;
        // The plain QPainter drawing is held to a looser bound of 8 pixels per column end.
        EXPECT_NEAR(a[i].first, c[i].first, 8) << "column " << i;
        EXPECT_NEAR(a[i].second, c[i].second, 8) << "column " << i;
    }
}

// Records as the bench gives them: noise on a sine, a pulse train with
// single-sample spikes, and a ramp that leaves the visible range.
std::vector<std::vector<double>> LongRecords(std::size_t n) {
    // Its own fixed seed keeps these records identical wherever they are built.
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0, 0.05);
    std::vector<std::vector<double>> r(3, std::vector<double>(n));
    for (std::size_t i = 0; i < n; ++i) {
        // The sine has a period of 2π·7000 samples, with noise of sigma 0.05.
        r[0][i] = std::sin(double(i) / 7000.0) + noise(rng);
        // Integer division groups samples in blocks of 5000. Every third block is high: samples 0
        // to 4999 are 1.5, 5000 to 14999 are -0.5, and 15000 rises again.
        r[1][i] = (i / 5000) % 3 == 0 ? 1.5 : -0.5;
        // The ramp goes from -6 to almost +6, so it starts and ends outside a -4..4 axis.
        r[2][i] = -6.0 + 12.0 * double(i) / double(n) + noise(rng);
    }
    // One-sample spikes at 3.9 fall every 99991 samples starting at 777. The step is not a
    // multiple of the 5000-sample pulse blocks.
    for (std::size_t i = 777; i < n; i += 99991) r[1][i] = 3.9;
    return r;
}

// The first paint of new long plots (block summaries built across the cores)
// is pixel for pixel the drawing of every sample, whole record or zoomed in,
// with gains, offsets and a first-sample time.
TEST(GraphRender, FirstPaintOfLongRecordsIsPixelIdenticalToEverySample) {
    App();
    // 2^21 = 2097152 samples per record.
    const std::size_t n = std::size_t(1) << 21;
    // Static, so the three records are built once and shared by every case of the loop.
    static const std::vector<std::vector<double>> records = LongRecords(n);
    struct Case {
        const char *name;
        double gain, offset, x0;
        double zoomFrom, zoomTo;  // visible part of the record, as fractions
        QSize size;
    };
    const Case cases[] = {
        {"whole record", 1.0, 0.0, 0.0, 0.0, 1.0, QSize(1280, 720)},
        {"gain, offset, negative x0", 0.7, -0.3, -2.5e-4, 0.0, 1.0, QSize(1280, 720)},
        {"zoomed into the middle", 1.0, 0.2, 1e-6, 0.37, 0.61, QSize(1000, 500)},
        {"narrow graph", 2.0, 0.0, 0.0, 0.0, 1.0, QSize(301, 200)},
    };
    for (const Case &c : cases) {
        GraphDesc d;
        const double dx = 1e-8;
        // Only the whole-record cases autoscale x. The zoomed case uses the manual limits computed
        // below.
        d.x.autoscale = c.zoomFrom == 0.0 && c.zoomTo == 1.0;
        // For the zoomed case, dx·n = 0.02097152 s, so x runs from 1e-6 + 0.37·0.02097152 to 1e-6
        // + 0.61·0.02097152.
        d.x.min = c.x0 + dx * double(n) * c.zoomFrom;
        d.x.max = c.x0 + dx * double(n) * c.zoomTo;
        d.yLeft = {-4, 4, false, AxisMapping::Linear, {}, true};
        Rgb colors[] = {0xFFFF00, 0x00FF00, 0x00FFFF};
        for (std::size_t k = 0; k < records.size(); ++k) {
            PlotDesc p;
            p.y = records[k].data();
            p.count = n;
            p.gain = c.gain;
            // Each record is raised 0.1 above the one before, so the three traces do not coincide.
            p.offset = c.offset + 0.1 * double(k);
            p.x0 = c.x0;
            p.dx = dx;
            p.color = colors[k];
            // Each record gets its own data key, different from the others.
            p.dataKey = k + 1;
            d.plots.push_back(p);
        }
        GraphWidget w;
        w.resize(c.size);
        w.setDesc(d);
        // setDesc attaches the block summaries itself. The check is on the description the widget
        // keeps, not on the one passed in.
        ASSERT_NE(w.desc().plots[0].summary, nullptr) << c.name << ": long records get summaries";
        // The first snapshot uses the widget's default drawing, which goes through the summaries.
        // The second is forced to draw every sample.
        QImage fast = w.snapshot();
        w.setDrawing(WaveformDrawing::EverySampleDirect);
        QImage full = w.snapshot();
        ASSERT_EQ(fast.size(), full.size());
        // Identical images pass at once. Otherwise every differing pixel is counted and reported
        // as one failure per case.
        if (fast == full) continue;
        int differing = 0;
        for (int y = 0; y < fast.height(); ++y)
            for (int x = 0; x < fast.width(); ++x) differing += fast.pixel(x, y) != full.pixel(x, y);
        ADD_FAILURE() << c.name << ": " << differing << " pixels differ";
    }
}

TEST(GraphRender, GainOffsetAndFirstSampleTimePlaceTheTrace) {
    // Fifty samples of value 1, each drawn at 1·gain + offset.
    std::vector<double> y(50, 1.0);
    GraphDesc d;
    d.grid = false;
    d.x = {0, 100, false, AxisMapping::Linear, {}, true};
    d.yLeft = {-10, 10, false, AxisMapping::Linear, {}, true};
    PlotDesc p;
    p.y = y.data();
    p.count = y.size();
    p.gain = 4.0;
    p.offset = 1.0;  // 1 * 4 + 1 = 5
    // With dx = 1 the trace covers x 50 to 99 on an axis from 0 to 100.
    p.x0 = 50;       // right half only
    p.dx = 1;
    p.color = 0xFF00FF;
    d.plots.push_back(p);
    GraphLayout g;
    QImage img = Paint(d, QSize(500, 300), WaveformDrawing::Decimated, &g);
    auto ext = ColumnExtents(img, g.plotArea, 0xFF00FF);
    int row = int(std::lround(g.yLeft.toPixel(5.0)));
    int w = g.plotArea.width();
    // Column w/4 sits at about x = 25, left of the first sample, so it must have no ink.
    EXPECT_EQ(ext[w / 4].first, -1);  // nothing left of x0
    // Column 3w/4 sits at about x = 75, inside the trace, where the ink must lie on the row of
    // value 5.
    EXPECT_NEAR(ext[3 * w / 4].first, row, 1);
}

// An autoscaled axis follows the plotted data only: a text label or a
// rectangle (a lens, a mark) lying outside the trace must not widen it, as it
// does not in the core's autoscale either.
TEST(GraphRender, AutoscaledAxesFollowTheTracesNotTextsOrRectangles) {
    std::vector<double> y(50, 1.0);
    PlotDesc trace;
    trace.y = y.data();
    trace.count = y.size();
    // The trace covers x 50 to 99 at y = 1.
    trace.x0 = 50;
    trace.dx = 1;
    PlotDesc text;
    text.kind = PlotKind::Text;
    text.text = "511.8750";
    // The text sits at (2, 80), left of and far above the trace.
    text.x1 = 2, text.y1 = 80;
    PlotDesc rectangle;
    rectangle.kind = PlotKind::Rectangle;
    // The rectangle, from (0, -30) to (120, 40), encloses the trace on every side.
    rectangle.x1 = 0, rectangle.y1 = -30, rectangle.x2 = 120, rectangle.y2 = 40;
    // Each annotation is laid out alone with the trace, so a failure names which kind widened an
    // axis.
    for (const PlotDesc &annotation : {text, rectangle}) {
        GraphDesc d;
        d.x.autoscale = true;
        d.yLeft.autoscale = true;
        d.plots = {trace, annotation};
        GraphLayout g;
        Paint(d, QSize(500, 300), WaveformDrawing::Decimated, &g);
        // The x range is exactly the trace's first and last sample time: 50 + 49·1 = 99.
        EXPECT_DOUBLE_EQ(g.x.lo, 50) << int(annotation.kind);
        EXPECT_DOUBLE_EQ(g.x.hi, 99) << int(annotation.kind);
        // Y may be padded around the flat trace at 1 but must stay within (0, 2), well short of
        // 80, -30 or 40.
        EXPECT_LT(g.yLeft.hi, 2) << int(annotation.kind);
        EXPECT_GT(g.yLeft.lo, 0) << int(annotation.kind);
    }
}

// Without a right axis the plot area reaches almost to the graph's right
// edge; the label of a tick there is drawn whole inside the graph.
TEST(GraphRender, TheLastTimeLabelStaysWholeInsideTheGraph) {
    const struct {
        double lo, hi;
    } ranges[] = {{0, 1e-5}, {-1.6e-7, 1.0224e-5}, {0, 100}, {-2.5e-6, 1.0e-4}};
    for (const auto &r : ranges) {
        SCOPED_TRACE(r.hi);
        GraphDesc d;
        // Both axes are manual, so the labels come from the listed x ranges alone.
        d.x.autoscale = d.yLeft.autoscale = false;
        d.x.min = r.lo, d.x.max = r.hi;
        d.yLeft.min = -5, d.yLeft.max = 5;
        d.yRight.visible = false;
        GraphLayout g;
        const QImage img = Paint(d, QSize(300, 250), WaveformDrawing::Decimated, &g);
        // The index in the file name is the position of the range in the array, from the pointer
        // difference.
        img.save(QStringLiteral("qtview_graph_last_label_%1.png").arg(&r - ranges));
        const QRect a = g.plotArea;
        // Columns with ink on the rows of the time labels, below the tick marks.
        auto inked = [&](int x) {
            // A pixel counts as ink when its grey level is below half.
            for (int y = a.bottom() + 7; y < img.height(); ++y)
                if (qGray(img.pixel(x, y)) < 0x80) return true;
            return false;
        };
        // Scanning from the graph's right edge to the left stops at the first column with ink,
        // which is the right end of the last label.
        int right = img.width() - 1;
        while (right > a.left() && !inked(right)) --right;
        ASSERT_GT(right, a.left() + a.width() / 2) << "a label near the right end";
        // A label cut off by the graph's edge would ink the very last column.
        EXPECT_LT(right, img.width() - 1) << "the last label runs off the graph";
        // Walking left, gaps of up to five blank columns (between glyphs) are crossed. Six blank
        // columns end the label, and left keeps its leftmost inked column.
        int left = right, gap = 0;
        for (int x = right - 1; x > a.left() && gap < 6; --x) {
            gap = inked(x) ? 0 : gap + 1;
            if (!gap) left = x;
        }
        // The ink of the last label is as wide as that label's glyphs.
        const QFontMetrics fm(QApplication::font());
        // The ticks are computed again from the layout's x map and plot width, to learn the text
        // of the last label.
        const LabelledTicks ticks = XAxisTicks(g.x, a.width(), fm);
        ASSERT_GE(ticks.labels.size(), 2u);
        const QString last = ticks.labels.back();
        // The inked width must reach the glyphs' tight width, less two pixels for anti-aliased
        // edges. A label clipped at the edge would come out narrower.
        EXPECT_GE(right - left + 1, fm.tightBoundingRect(last).width() - 2) << last.toStdString();
    }
}

TEST(GraphRender, AValueThatIsNotANumberHasNoPixel) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (bool log : {false, true}) {
        // Both mappings are checked over the same range, which is positive so that it also suits
        // the log case.
        AxisMap m{1, 100, 0, 300, log};
        // NaN maps to the kNoPixel sentinel rather than to a position.
        EXPECT_EQ(m.toPixel(nan), kNoPixel) << log;
        // Positive infinity is still a number and gets a real, non-negative pixel.
        EXPECT_GE(m.toPixel(std::numeric_limits<double>::infinity()), 0) << log;
    }
    // The sentinel lies below every pixel a number can map to, so code can tell it apart by value.
    EXPECT_LT(kNoPixel, -4.0e6 - 1) << "off every plot, beyond the positions that are numbers";
}

// Ranges the renderer is given that it cannot map as they stand (an autoscaled
// axis wider than the largest double, a manual span in the denormals, a log
// axis whose maximum lies so low that its lower end underflows to zero) are
// laid out as finite ranges with finite pixels per unit, and paint.
TEST(GraphRender, EveryAxisRangeIsLaidOutFiniteAndRepresentable) {
    const double dmax = std::numeric_limits<double>::max(), denorm = std::numeric_limits<double>::denorm_min();
    std::vector<double> y = {-1, 0, 1, 0.5};
    PlotDesc left, right;
    left.y = right.y = y.data();
    left.count = right.count = y.size();
    // The right plot's second sample already lies at dmax/2 + dmax, which overflows to infinity as
    // a double.
    left.x0 = -dmax, right.x0 = dmax / 2, right.dx = dmax;  // x from -dmax to beyond +dmax
    struct Case { const char *what; AxisDesc x; };
    const Case cases[] = {
        {"autoscaled beyond the doubles", {0, 1, true, AxisMapping::Linear, {}, true}},
        {"manual span of a denormal", {0, denorm, false, AxisMapping::Linear, {}, true}},
        {"manual span of one ulp at 1e-310", {1e-310, std::nextafter(1e-310, 1.0), false, AxisMapping::Linear, {}, true}},
        {"log axis up to 4e-318", {0, 4e-318, false, AxisMapping::Log, {}, true}},
        {"log axis of one denormal", {denorm, denorm, false, AxisMapping::Log, {}, true}},
        {"log axis up to the largest double", {1, dmax, false, AxisMapping::Log, {}, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GraphDesc d;
        d.x = c.x;
        // This y range has a span of 2·dmax, which itself overflows, so the y axis is checked on
        // every case too.
        d.yLeft = {-dmax, dmax, false, AxisMapping::Linear, {}, true};
        d.plots = {left, right};
        GraphLayout g;
        Paint(d, QSize(400, 300), WaveformDrawing::Decimated, &g);
        // Both axes of the resulting layout must be finite, ordered and invertible at their ends.
        for (const AxisMap *m : {&g.x, &g.yLeft}) {
            ASSERT_TRUE(std::isfinite(m->lo) && std::isfinite(m->hi)) << m->lo << ".." << m->hi;
            // A strict order rules out a collapsed range, which would give an infinite pixel
            // density.
            ASSERT_LT(m->lo, m->hi);
            if (m->log) {
                EXPECT_GT(m->lo, 0);
                // The decade span must be positive as computed, not only lo < hi, since log10 of
                // close denormals can coincide.
                EXPECT_GT(std::log10(m->hi) - std::log10(m->lo), 0);
                EXPECT_TRUE(std::isfinite(std::log10(m->lo)));
            } else {
                EXPECT_TRUE(std::isfinite(m->hi - m->lo));
                // The pixels-per-unit ratio must be finite, so a value maps to a finite pixel.
                EXPECT_TRUE(std::isfinite((m->p1 - m->p0) / (m->hi - m->lo))) << "pixels per unit";
            }
            // Each endpoint must still land on its pixel end, to within a micro-pixel.
            EXPECT_NEAR(m->toPixel(m->lo), m->p0, 1e-6);
            EXPECT_NEAR(m->toPixel(m->hi), m->p1, 1e-6);
        }
    }
}

// A waveform whose placement is not a number, given straight to the
// renderer, is neither drawn nor scaled to; the others are.
TEST(GraphRender, AWaveformThatCannotBePlacedIsLeftOut) {
    std::vector<double> y(20, 1.0);
    PlotDesc good;
    good.y = y.data();
    good.count = y.size();
    good.color = 0x00FF00;
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // The fields take NaN, infinity, NaN and infinity in turn: gain NaN, offset infinite, x0 NaN,
    // dx infinite.
    for (int field = 0; field < 4; ++field) {
        PlotDesc bad = good;
        bad.color = 0xFF00FF;
        double *params[] = {&bad.gain, &bad.offset, &bad.x0, &bad.dx};
        *params[field] = field % 2 ? inf : nan;
        GraphDesc d;
        d.x.autoscale = d.yLeft.autoscale = true;
        // The bad plot comes first, so it is laid out and drawn before the good one.
        d.plots = {bad, good};
        GraphLayout g;
        QImage img = Paint(d, QSize(300, 200), WaveformDrawing::Decimated, &g);
        // The good plot alone sets the x range; its last sample lands at 19.
        EXPECT_DOUBLE_EQ(g.x.hi, 19) << field;
        auto bads = ColumnExtents(img, g.plotArea, 0xFF00FF);
        auto goods = ColumnExtents(img, g.plotArea, 0x00FF00);
        // No column of the plot area may hold the bad plot's magenta.
        EXPECT_TRUE(std::all_of(bads.begin(), bads.end(), [](auto e) { return e.first < 0; })) << field;
        // The good trace must still be drawn; its middle column is checked.
        EXPECT_GE(goods[std::size_t(g.plotArea.width() / 2)].first, 0) << field;
    }
}

TEST(GraphRender, RectanglesTextAndScatterAreDrawn) {
    GraphDesc d;
    d.grid = false;
    d.x = {0, 10, false, AxisMapping::Linear, {}, true};
    d.yLeft = {0, 10, false, AxisMapping::Linear, {}, true};
    PlotDesc r;
    r.kind = PlotKind::Rectangle;
    // A closed rectangle from (2,2) to (4,4) with a white frame and an opaque blue fill.
    r.x1 = 2, r.y1 = 2, r.x2 = 4, r.y2 = 4;
    r.color = 0xFFFFFF;
    r.fillTransparent = false;
    r.fillColor = 0x0000FF;
    d.plots.push_back(r);
    PlotDesc open = r;
    // The same rectangle moved to x 6 to 8, with its fill left transparent.
    open.x1 = 6, open.x2 = 8;
    open.fillTransparent = true;
    d.plots.push_back(open);
    // Two unconnected points at (1,8) and (9,8). The plot keeps pointers to these arrays, not
    // copies.
    static const double xs[] = {1, 9}, ys[] = {8, 8};
    PlotDesc s;
    s.kind = PlotKind::Scatter;
    s.x = xs;
    s.y = ys;
    s.count = 2;
    s.symbol = PointSymbol::Square;
    s.connectPoints = false;
    s.color = 0xFF0000;
    d.plots.push_back(s);
    GraphLayout g;
    QImage img = Paint(d, QSize(400, 300), WaveformDrawing::Decimated, &g);
    // Samples the pixel at a data point, truncating the mapped position to whole pixels.
    auto at = [&](double x, double y) { return img.pixel(int(g.x.toPixel(x)), int(g.yLeft.toPixel(y))) & 0xFFFFFF; };
    EXPECT_EQ(at(3, 3), 0x0000FFu);  // filled inside
    EXPECT_EQ(at(7, 3), 0x000000u);  // transparent fill shows the plot background
    EXPECT_EQ(at(1, 8), 0xFF0000u);  // scatter symbol
    EXPECT_EQ(at(5, 8), 0x000000u);  // not connected
}

// ---------------------------------------------------------------- on the core

const char kGraphFile[] = R"json({
  "file": "qtview_graph.uir",
  "panels": [
    { "id": 1, "const": "G", "title": "График", "parent": null, "top": 20, "left": 20, "width": 620, "height": 380,
      "callback": null, "controls": [
        { "id": 1, "const": "G_GRAPH", "kind": "graph", "label": "", "top": 10, "left": 10, "width": 600, "height": 360,
          "callback": "RecordCtrl", "cursors": 3, "xMin": 0, "xMax": 1000, "yMin": -5, "yMax": 5,
          "rightYAxis": true } ] } ]
})json";

// The panel file names RecordCtrl as the graph's callback; this table binds that name to the
// function.
const UilCallbackEntry kCallbacks[] = {{"RecordCtrl", RecordCtrl, nullptr, nullptr}};

class GraphOnCore : public QtViewTest {
protected:
    void SetUp() override {
        QtViewTest::SetUp();
        // Callbacks are registered before the panel is loaded, because the graph control names
        // one.
        UilRegisterCallbacks(kCallbacks, 1);
        ASSERT_EQ(UilRegisterPanelFile("qtview_graph.uir", kGraphFile), 0);
        panel_ = LoadPanel(0, "qtview_graph.uir", 1);
        ASSERT_GT(panel_, 0);
        // The axes are set to manual with the same ranges the panel file gives, so data points map
        // to predictable pixels.
        SetAxisScalingMode(panel_, 1, VAL_XAXIS, VAL_MANUAL, 0, 1000);
        SetAxisScalingMode(panel_, 1, VAL_LEFT_YAXIS, VAL_MANUAL, -5, 5);
        DisplayPanel(panel_);
        Pass();
        // The widget behind control 1 is fetched only after the panel is shown.
        graph_ = UilQtGraphWidget(panel_, 1);
        ASSERT_NE(graph_, nullptr);
        // Journal entries from setup are dropped, so each test sees only the events it causes.
        Journal().clear();
    }
    QPoint AtData(double x, double y) {
        // Converts data coordinates to widget pixels through the layout the graph is showing now,
        // rounded to the nearest pixel.
        GraphLayout g = graph_->currentLayout();
        return QPoint(int(std::lround(g.x.toPixel(x))), int(std::lround(g.yLeft.toPixel(y))));
    }
    void Drag(QPoint from, QPoint to) {
        // The press, two moves and the release give the core a click, two position changes and the
        // end of the drag.
        SendMouse(graph_, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        QPoint mid = (from + to) / 2;
        // Moves carry no changed button but keep the left button in the held set, as a drag does.
        SendMouse(graph_, QEvent::MouseMove, mid, Qt::NoButton, Qt::LeftButton);
        SendMouse(graph_, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        SendMouse(graph_, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        Pass();
    }
    int panel_ = 0;
    GraphWidget *graph_ = nullptr;
};

TEST_F(GraphOnCore, PlotAreaIsReportedToTheCoreAndFollowsResizes) {
    // Reads one integer attribute of the graph control from the core.
    auto attr = [&](int a) {
        int v = 0;
        GetCtrlAttribute(panel_, 1, a, &v);
        return v;
    };
    QRect a = graph_->plotArea();
    EXPECT_EQ(attr(ATTR_PLOT_AREA_LEFT), a.left());
    EXPECT_EQ(attr(ATTR_PLOT_AREA_TOP), a.top());
    EXPECT_EQ(attr(ATTR_PLOT_AREA_WIDTH), a.width());
    EXPECT_EQ(attr(ATTR_PLOT_AREA_HEIGHT), a.height());
    // A size set by the program gives the new plot area at once, shown or not.
    HidePanel(panel_);
    SetCtrlAttribute(panel_, 1, ATTR_WIDTH, 400);
    // Narrowing the control from 600 to 400 pixels narrows the plot area by the same 200; the
    // margins for the axes stay as they were.
    EXPECT_EQ(attr(ATTR_PLOT_AREA_WIDTH), a.width() - 200);
}

TEST_F(GraphOnCore, PlotsOfTheCoreAreMirroredWithTheirData) {
    std::vector<double> y(5000);
    for (std::size_t i = 0; i < y.size(); ++i) y[i] = std::sin(i * 0.01);
    std::vector<short> codes = {1, 2, 3, 4};
    // Arguments: gain 2, offset 0.5, first-sample time 10 and spacing 0.1, drawn as a thin green
    // line.
    int w = PlotWaveform(panel_, 1, y.data(), int(y.size()), VAL_DOUBLE, 2.0, 0.5, 10.0, 0.1, VAL_THIN_LINE, VAL_PT_NONE,
                         VAL_SOLID, 1, VAL_GREEN);
    // Four 16-bit codes, so the mirror must convert them to doubles.
    int s = PlotWaveform(panel_, 1, codes.data(), 4, VAL_SHORT_INTEGER, 1.0, 0.0, 0.0, 1.0, VAL_THIN_LINE, VAL_PT_NONE,
                         VAL_SOLID, 1, VAL_RED);
    int r = PlotRectangle(panel_, 1, 1, 1, 2, 2, VAL_BLACK, VAL_TRANSPARENT);
    int t = PlotText(panel_, 1, 5, 0, "  0.1234", "NIAppMetaFont", VAL_YELLOW, VAL_TRANSPARENT);
    ASSERT_GT(w, 0);
    ASSERT_GT(t, 0);
    // The refresh brings the core's plots into the widget's description, which is checked below.
    RefreshGraph(panel_, 1);
    const GraphDesc &d = graph_->desc();
    EXPECT_TRUE(d.yRight.visible);  // marked in the panel file
    // The four plots appear in the order they were plotted: waveform, codes, rectangle, text.
    ASSERT_EQ(d.plots.size(), 4u);
    EXPECT_EQ(d.plots[0].kind, PlotKind::Waveform);
    EXPECT_EQ(d.plots[0].count, 5000u);
    EXPECT_DOUBLE_EQ(d.plots[0].gain, 2.0);
    EXPECT_DOUBLE_EQ(d.plots[0].x0, 10.0);
    // The last of 5000 samples matches, so the whole record reached the mirror.
    EXPECT_DOUBLE_EQ(d.plots[0].y[4999], y[4999]);
    // The core's green shows up as 0x00FF00 in the description.
    EXPECT_EQ(d.plots[0].color, 0x00FF00u);
    EXPECT_DOUBLE_EQ(d.plots[1].y[3], 4.0);  // converted from 16-bit codes
    EXPECT_EQ(d.plots[2].kind, PlotKind::Rectangle);
    EXPECT_TRUE(d.plots[2].fillTransparent);
    EXPECT_EQ(d.plots[3].kind, PlotKind::Text);
    EXPECT_EQ(d.plots[3].text, "  0.1234");
    // Deleting the codes plot leaves three, with immediate drawing.
    DeleteGraphPlot(panel_, 1, s, VAL_IMMEDIATE_DRAW);
    EXPECT_EQ(graph_->desc().plots.size(), 3u);
    (void)r;
    // The left axis is switched to log with a positive manual range of four decades, then
    // refreshed so the mirror takes the mapping.
    SetCtrlAttribute(panel_, 1, ATTR_YMAP_MODE, VAL_LOG);
    SetAxisScalingMode(panel_, 1, VAL_LEFT_YAXIS, VAL_MANUAL, 0.01, 100);
    RefreshGraph(panel_, 1);
    EXPECT_EQ(graph_->desc().yLeft.mapping, AxisMapping::Log);
    // Deleting every plot empties the mirrored list.
    DeleteGraphPlot(panel_, 1, VAL_ALL_PLOTS, VAL_IMMEDIATE_DRAW);
    EXPECT_TRUE(graph_->desc().plots.empty());
}

TEST_F(GraphOnCore, DraggingThePointerGivesValueChangesAndACommit) {
    // Cursors 1 and 2 are placed by the program only; the operator moves 3.
    SetCursorAttribute(panel_, 1, 1, ATTR_CURSOR_ENABLED, 0);
    SetCursorAttribute(panel_, 1, 2, ATTR_CURSOR_ENABLED, 0);
    // Cursor 1 is placed at (100, 1) and made active, although it cannot be moved; the drag must
    // move cursor 3 instead.
    SetGraphCursor(panel_, 1, 1, 100, 1);
    SetActiveGraphCursor(panel_, 1, 1);
    Pass();
    // Events from the setup calls above are dropped.
    Journal().clear();
    Drag(AtData(200, 0), AtData(600, 2.5));
    std::vector<int> ev = EventsOf(panel_, 1);
    // At least the click, the value changes and the commit.
    ASSERT_GE(ev.size(), 3u);
    EXPECT_EQ(ev.front(), EVENT_LEFT_CLICK);
    EXPECT_EQ(ev.back(), EVENT_COMMIT);
    // One value change for each of the drag's two moves.
    EXPECT_EQ(std::count(ev.begin(), ev.end(), EVENT_VAL_CHANGED), 2);
    double x = 0, y = 0;
    GetGraphCursor(panel_, 1, 3, &x, &y);
    GraphLayout g = graph_->currentLayout();
    // Data units per pixel on each axis, so the cursor may be off by one and a half pixels of
    // rounding.
    double pixelX = (g.x.hi - g.x.lo) / g.plotArea.width();
    double pixelY = (g.yLeft.hi - g.yLeft.lo) / g.plotArea.height();
    EXPECT_NEAR(x, 600, 1.5 * pixelX);
    EXPECT_NEAR(y, 2.5, 1.5 * pixelY);
    GetGraphCursor(panel_, 1, 1, &x, &y);
    EXPECT_DOUBLE_EQ(x, 100);  // the program's cursor stayed put
    // The click's position is relative to the panel: data1 = y, data2 = x.
    auto calls = CallsOf(Call::Ctrl, panel_, 1);
    QPoint start = AtData(200, 0);
    // The graph sits 10 pixels down and 10 across inside the panel, so panel coordinates are
    // widget pixels plus 10.
    EXPECT_EQ(calls.front().data1, 10 + start.y());
    EXPECT_EQ(calls.front().data2, 10 + start.x());
    // GetRelativeMouseState answers the pointer relative to the graph.
    int rx = 0, ry = 0, l = 0, r = 0;
    // Both pointer coordinates and both button states are asked for; the last output is not.
    GetRelativeMouseState(panel_, 1, &rx, &ry, &l, &r, nullptr);
    QPoint end = AtData(600, 2.5);
    EXPECT_EQ(rx, end.x());
    EXPECT_EQ(ry, end.y());
}

TEST_F(GraphOnCore, WithEveryCursorMovableTheActiveOneFollowsTheMouse) {
    // All three cursors are movable here. Cursor 2 is made active and the drag starts far from any
    // cursor.
    SetActiveGraphCursor(panel_, 1, 2);
    Pass();
    Drag(AtData(100, -1), AtData(300, -2));
    double x = 0, y = 0;
    GetGraphCursor(panel_, 1, 2, &x, &y);
    // Three data units is a few pixels on the 0..1000 axis.
    EXPECT_NEAR(x, 300, 3);
    GetGraphCursor(panel_, 1, 3, &x, &y);
    // Cursor 3 is not moved along to 300.
    EXPECT_NE(std::lround(x), 300);
}

// The mouse grabs the nearest movable cursor within a few pixels, which then
// becomes the active one; far from every cursor the active one follows it.
TEST_F(GraphOnCore, TheMouseGrabsTheNearestMovableCursor) {
    // Only cursors 1 and 2 stay movable.
    SetCursorAttribute(panel_, 1, 3, ATTR_CURSOR_ENABLED, 0);
    const double xOf[] = {200, 700};
    for (int c = 1; c <= 2; ++c) {
        SetGraphCursor(panel_, 1, c, xOf[c - 1], 0);
        // Vertical lines make a cursor's position along x the only thing that decides whether a
        // press is on it.
        SetCursorAttribute(panel_, 1, c, ATTR_CROSS_HAIR_STYLE, VAL_CROSS_VERTICAL);
    }
    SetActiveGraphCursor(panel_, 1, 2);
    Pass();
    const struct {
        const char *name;
        QPoint press;
        int grabbed;
    } cases[] = {
        {"on the inactive cursor's line", AtData(200, 3) + QPoint(3, 0), 1},
        {"on the active cursor's line", AtData(700, -3) + QPoint(-2, 0), 2},
        {"far from both", AtData(450, 0), 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Cursor 2 is made active again before every case, so each case starts from the same
        // state.
        SetActiveGraphCursor(panel_, 1, 2);
        Pass();
        double before[2][2];
        for (int k = 0; k < 2; ++k) GetGraphCursor(panel_, 1, k + 1, &before[k][0], &before[k][1]);
        // A 30-pixel drag to the right at the same height.
        Drag(c.press, c.press + QPoint(30, 0));
        int active = 0;
        GetActiveGraphCursor(panel_, 1, &active);
        EXPECT_EQ(active, c.grabbed);
        for (int k = 0; k < 2; ++k) {
            double x = 0, y = 0;
            GetGraphCursor(panel_, 1, k + 1, &x, &y);
            if (k + 1 == c.grabbed)
                EXPECT_NEAR(x, graph_->currentLayout().x.toValue(c.press.x() + 30), 3);
            else
                EXPECT_DOUBLE_EQ(x, before[k][0]) << "cursor " << k + 1 << " stays";
        }
        // Both cursors are put back for the next case.
        for (int k = 0; k < 2; ++k) SetGraphCursor(panel_, 1, k + 1, xOf[k], 0);
    }
}

// Records the graph shares with their owner (no copy) draw pixel for pixel
// as copies of the same windows do, through a sequence of windows as zoom,
// lens and scroll give them; the windows of unchanged records reuse the
// block summaries, and a write the owner stamps is drawn (and summarised) anew.
class SharedRecords : public GraphOnCore {
protected:
    // 2^21 samples in each shared record.
    static constexpr std::size_t kLength = std::size_t(1) << 21;
    // A window is a range of samples, given by the first index and a count, with the left y range
    // the view shows it in.
    struct Window {
        const char *name;
        std::size_t first, count;
        double yMin, yMax;
    };
    void SetUp() override {
        GraphOnCore::SetUp();
        // The core's control and the widget are both set to 1000×500, so the image size does not
        // depend on when a resize reaches the widget.
        SetCtrlAttribute(panel_, 1, ATTR_WIDTH, 1000);
        SetCtrlAttribute(panel_, 1, ATTR_HEIGHT, 500);
        graph_->resize(1000, 500);
        for (const std::vector<double> &r : LongRecords(kLength)) {
            auto block = std::make_shared<UilSampleBlock>();
            block->values = r;
            // Each block is stamped after its values are filled, as an owner does after writing.
            UilSamplesChanged(*block);
            blocks_.push_back(block);
        }
    }
    // Replots every record's window as the graph panel's redraw does.
    void Plot(const Window &w, bool shared) {
        const double dt = 1e-8;
        // Delayed drawing lets the plots be replaced without painting in between; the refresh
        // below paints once.
        DeleteGraphPlot(panel_, 1, VAL_ALL_PLOTS, VAL_DELAYED_DRAW);
        // The x axis runs from the window's first sample time to its last, so the window fills the
        // plot width.
        SetAxisScalingMode(panel_, 1, VAL_XAXIS, VAL_MANUAL, dt * double(w.first), dt * double(w.first + w.count - 1));
        SetAxisScalingMode(panel_, 1, VAL_LEFT_YAXIS, VAL_MANUAL, w.yMin, w.yMax);
        const int colors[] = {VAL_YELLOW, VAL_GREEN, VAL_CYAN};
        for (std::size_t k = 0; k < blocks_.size(); ++k) {
            // Gains 1, 1.25 and 1.5 and offsets 0, 0.1 and 0.2 keep the three traces apart. x0 is
            // the time of the window's first sample.
            const double gain = 1.0 + 0.25 * double(k), offset = 0.1 * double(k), x0 = dt * double(w.first);
            // The shared plot is given the block and the window. The copy gets a pointer into the
            // same values, so both show the same samples.
            const int handle =
                shared ? PlotSharedWaveform(panel_, 1, blocks_[k], w.first, int(w.count), gain, offset, x0, dt,
                                            VAL_THIN_LINE, VAL_PT_NONE, VAL_SOLID, 1, colors[k])
                       : PlotWaveform(panel_, 1, blocks_[k]->values.data() + w.first, int(w.count), VAL_DOUBLE, gain,
                                      offset, x0, dt, VAL_THIN_LINE, VAL_PT_NONE, VAL_SOLID, 1, colors[k]);
            ASSERT_GT(handle, 0) << w.name;
        }
        RefreshGraph(panel_, 1);
        Pass();
    }
    QImage Shown(const Window &w, bool shared) {
        Plot(w, shared);
        return graph_->snapshot();
    }
    static int Differing(const QImage &a, const QImage &b) {
        // A size mismatch is reported as -1, which no count of pixels can equal.
        if (a.size() != b.size()) return -1;
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
        return n;
    }
    std::vector<std::shared_ptr<UilSampleBlock>> blocks_;
};

TEST_F(SharedRecords, WindowsDrawAsTheirCopiesAndReuseTheSummaries) {
    const std::size_t n = kLength;
    const Window windows[] = {
        {"whole record", 0, n, -5, 5},
        {"zoomed into the middle half", n / 4, n / 2, -5, 5},
        {"zoomed in again", 3 * n / 8, n / 4, -5, 5},
        {"lens", 333333, 700001, -1.7, 2.3},
        {"scrolled one step", 333333 + 639, 700001, -1.7, 2.3},
        {"scrolled to the end", n - 700001, 700001, -1.7, 2.3},
        {"a short window without summary", 1234567, 5000, -3, 3},
    };
    // The first shared paint has to summarise all three records before the counter means anything.
    Shown(windows[0], true);
    // Three records of n samples each are summarised once: 3·2^21 samples.
    EXPECT_EQ(graph_->summarisedSamples(), blocks_.size() * n) << "the first paint summarises each whole record once";
    for (const Window &w : windows) {
        // (The copies in between are plots of their own, with their own summaries.)
        const std::size_t summarised = graph_->summarisedSamples();
        const QImage shared = Shown(w, true);
        EXPECT_EQ(graph_->summarisedSamples(), summarised) << w.name << ": the unchanged records are not read again";
        const QImage copied = Shown(w, false);
        EXPECT_EQ(Differing(shared, copied), 0) << w.name;
        // The image of the middle-half zoom is written out for viewing.
        if (&w == &windows[1]) {
            EXPECT_TRUE(shared.save("qtview_graph_shared_zoomed.png"));
        }
    }
}

TEST_F(SharedRecords, AStampedWriteIsDrawnAndSummarisedAnew) {
    // The lens covers samples 400000 to 1299999; both writes below fall inside it.
    const Window lens{"lens", 400000, 900000, -5, 5};
    Shown(lens, true);
    const std::size_t before = graph_->summarisedSamples();
    // A spike and a flat stretch written into the second record, and stamped.
    std::vector<double> &v = blocks_[1]->values;
    v[812345] = -4.5;
    // Samples 500000 to 599999 become a flat stretch at 0.25.
    std::fill(v.begin() + 500000, v.begin() + 600000, 0.25);
    // The stamp is what tells the graph that the second record changed.
    UilSamplesChanged(*blocks_[1]);
    // Drawn at the next paint already, before the owner replots it...
    const QImage repainted = graph_->snapshot();
    // The whole second record, 2^21 samples, is summarised again, not only the window. The other
    // two records are not read.
    EXPECT_EQ(graph_->summarisedSamples(), before + kLength) << "only the written record is summarised again";
    // ...and a replot of the window reads nothing more.
    const QImage shared = Shown(lens, true);
    // The summary made at the repaint is reused by the replot.
    EXPECT_EQ(graph_->summarisedSamples(), before + kLength);
    const QImage copied = Shown(lens, false);
    // Both the repaint before the replot and the replot itself match a copy of the written
    // samples.
    EXPECT_EQ(Differing(repainted, copied), 0);
    EXPECT_EQ(Differing(shared, copied), 0);
}

TEST_F(GraphOnCore, CursorsOfTheModelAreDrawnWithTheirStyles) {
    SetGraphCursor(panel_, 1, 1, 250, 2);
    SetCursorAttribute(panel_, 1, 1, ATTR_CURSOR_COLOR, VAL_RED);
    SetCursorAttribute(panel_, 1, 1, ATTR_CROSS_HAIR_STYLE, VAL_CROSS_VERTICAL);
    SetCursorAttribute(panel_, 1, 2, ATTR_CROSS_HAIR_STYLE, VAL_CROSS_NONE);
    SetCursorAttribute(panel_, 1, 2, ATTR_CURSOR_POINT_STYLE, VAL_PT_NONE);
    RefreshGraph(panel_, 1);
    const GraphDesc &d = graph_->desc();
    // The panel file gives the graph three cursors.
    ASSERT_EQ(d.cursors.size(), 3u);
    EXPECT_DOUBLE_EQ(d.cursors[0].x, 250);
    // The core's red shows up as 0xFF0000.
    EXPECT_EQ(d.cursors[0].color, 0xFF0000u);
    EXPECT_EQ(d.cursors[0].crossHair, CrossHair::Vertical);
    EXPECT_EQ(d.cursors[1].crossHair, CrossHair::None);
    EXPECT_EQ(d.cursors[1].point, PointSymbol::None);
    QImage img = graph_->snapshot();
    GraphLayout g = graph_->currentLayout();
    // The column of cursor 1's vertical line.
    int px = int(std::lround(g.x.toPixel(250)));
    int reds = 0;
    // Red pixels are counted down that column over the plot area's height.
    for (int yy = g.plotArea.top(); yy < g.plotArea.top() + g.plotArea.height(); ++yy)
        if ((img.pixel(px, yy) & 0xFFFFFF) == 0xFF0000) ++reds;
    EXPECT_GT(reds, g.plotArea.height() / 3);  // a vertical line, dashed while inactive
}

}  // namespace
