#include "platform/uil/qt/graph_widget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <set>
#include <cmath>

namespace uilqt {

GraphWidget::GraphWidget(QWidget *parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void GraphWidget::setDesc(GraphDesc desc) {
    desc_ = std::move(desc);
    attachSummaries();
    reportPlotArea();
    update();
}

namespace {

// What the summary of a waveform covers: the whole shared record it lies in,
// else its own samples.
const double *SummarisedData(const PlotDesc &p) { return p.source ? p.source : p.y; }
std::size_t SummarisedCount(const PlotDesc &p) { return p.source ? p.sourceCount : p.count; }

std::size_t SamplesOf(const std::vector<SummaryJob> &jobs) {
    std::size_t n = 0;
    for (const SummaryJob &j : jobs) n += j.count;
    return n;
}

bool IsSharedKey(std::uint64_t key) { return key >> 62 == 1; }

// Summaries of shared records that the present description does not show,
// kept for the next ones: a redraw adds its plots one by one, so the
// descriptions in between show only some of the records.
constexpr std::size_t kKeptUnshown = 64;

}  // namespace

// Long waveforms get block summaries, kept while their data is shown and
// unchanged, so a repaint (a cursor drag, an expose) or another window of the
// same shared record (zoom, lens, scroll) does not read every sample again.
// Summaries that can no longer serve lend their storage to new ones.
void GraphWidget::attachSummaries() {
    auto wantsSummary = [](const PlotDesc &p) {
        return p.kind == PlotKind::Waveform && p.y && p.count >= kSummaryMinSamples;
    };
    auto fits = [](const WaveformSummary *s, const PlotDesc &p) {
        return s && s->data == SummarisedData(p) && s->count == SummarisedCount(p);
    };
    for (PlotDesc &p : desc_.plots) p.summary = nullptr;
    std::map<std::uint64_t, std::unique_ptr<WaveformSummary>> keep;
    auto store = [&](PlotDesc &p, std::unique_ptr<WaveformSummary> s) {
        p.summary = s.get();
        std::uint64_t key = p.dataKey && !keep.count(p.dataKey) ? p.dataKey : (std::uint64_t(1) << 63) + keep.size();
        keep[key] = std::move(s);
    };
    std::set<const double *> shownShared;  // records at their present stamp
    for (PlotDesc &p : desc_.plots) {
        if (!wantsSummary(p)) continue;
        if (IsSharedKey(p.dataKey)) shownShared.insert(SummarisedData(p));
        if (!p.dataKey) continue;
        auto kept = keep.find(p.dataKey);
        if (kept != keep.end() && fits(kept->second.get(), p)) {
            p.summary = kept->second.get();  // a second window of the same record
            continue;
        }
        auto it = summaries_.find(p.dataKey);
        if (it != summaries_.end() && fits(it->second.get(), p)) store(p, std::move(it->second));
    }
    // Unshown summaries of shared records stay, newest first, unless their
    // record is shown at a newer stamp; the rest are spare storage.
    std::vector<std::unique_ptr<WaveformSummary>> spare;
    std::size_t unshown = 0;
    for (auto it = summaries_.rbegin(); it != summaries_.rend(); ++it) {
        if (!it->second) continue;
        if (IsSharedKey(it->first) && !shownShared.count(it->second->data) && unshown < kKeptUnshown &&
            !keep.count(it->first)) {
            ++unshown;
            keep[it->first] = std::move(it->second);
        } else {
            spare.push_back(std::move(it->second));
        }
    }
    std::vector<SummaryJob> build;
    for (PlotDesc &p : desc_.plots) {
        if (!wantsSummary(p) || p.summary) continue;
        std::unique_ptr<WaveformSummary> s;
        if (!spare.empty()) {
            s = std::move(spare.back());
            spare.pop_back();
        } else {
            s = std::make_unique<WaveformSummary>();
        }
        build.push_back({SummarisedData(p), SummarisedCount(p), s.get()});
        store(p, std::move(s));
    }
    summarisedSamples_ += SamplesOf(build);
    BuildWaveformSummaries(build);
    summaries_ = std::move(keep);
}

// A shared record written since the description was made: its summaries
// are built again before it is drawn.
void GraphWidget::followSourceStamps() {
    bool changed = false;
    for (PlotDesc &p : desc_.plots) {
        if (!p.source || !p.sourceStamp || !*p.sourceStamp || p.dataKey == SharedSamplesKey(*p.sourceStamp))
            continue;
        p.dataKey = SharedSamplesKey(*p.sourceStamp);
        changed = true;
    }
    if (changed) attachSummaries();
}

QRect GraphWidget::plotArea() const { return GraphPlotArea(desc_, size(), font()); }

GraphLayout GraphWidget::currentLayout() const { return LayoutGraph(desc_, size(), font()); }

QImage GraphWidget::snapshot() {
    followSourceStamps();
    QImage img(size(), QImage::Format_RGB32);
    QPainter p(&img);
    p.setFont(font());
    PaintGraph(p, desc_, currentLayout(), drawing_);
    return img;
}

void GraphWidget::paintEvent(QPaintEvent *) {
    followSourceStamps();
    QPainter p(this);
    PaintGraph(p, desc_, currentLayout(), drawing_);
}

void GraphWidget::resizeEvent(QResizeEvent *) { reportPlotArea(); }

void GraphWidget::reportPlotArea() {
    QRect a = plotArea();
    if (a == lastPlotArea_) return;
    lastPlotArea_ = a;
    if (handlers_.plotAreaChanged) handlers_.plotAreaChanged(a);
}

void GraphWidget::emitInput(GraphInput in, QPoint pos, Qt::MouseButtons b, int key) {
    if (handlers_.input) handlers_.input(in, pos, b, key);
}

// How near (pixels) the mouse must come to a cursor's line or point to grab it.
constexpr double kGrabPixels = 5.0;

// Nearest shown, movable cursor within kGrabPixels of pos (measured to its
// lines, or to its point when it has none); else the pointer cursor.
int GraphWidget::cursorToGrab(QPointF pos) const {
    GraphLayout g = currentLayout();
    int best = -1;
    double bestDistance = kGrabPixels;
    for (int i = 0; i < int(desc_.cursors.size()); ++i) {
        const CursorDesc &c = desc_.cursors[i];
        if (!c.enabled || !c.draggable) continue;
        const AxisMap &my = c.yAxis == YAxisSide::Right ? g.yRight : g.yLeft;
        double dx = std::abs(g.x.toPixel(c.x) - pos.x()), dy = std::abs(my.toPixel(c.y) - pos.y());
        double d = c.crossHair == CrossHair::Vertical     ? dx
                   : c.crossHair == CrossHair::Horizontal ? dy
                   : c.crossHair == CrossHair::Full       ? std::min(dx, dy)
                                                          : std::hypot(dx, dy);
        if (d <= bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best >= 0 ? best : desc_.pointerCursor;
}

// Puts a cursor under the mouse, kept inside the plot area.
void GraphWidget::moveCursorTo(int c, QPointF pos) {
    if (c < 0 || c >= int(desc_.cursors.size())) return;
    GraphLayout g = currentLayout();
    const QRect &a = g.plotArea;
    double px = std::clamp(pos.x(), double(a.left()), double(a.left() + a.width()));
    double py = std::clamp(pos.y(), double(a.top()), double(a.top() + a.height()));
    CursorDesc &cur = desc_.cursors[c];
    const AxisMap &my = cur.yAxis == YAxisSide::Right ? g.yRight : g.yLeft;
    cur.x = g.x.toValue(px);
    cur.y = my.toValue(py);
    update();
    if (handlers_.cursorMoved) handlers_.cursorMoved(c, cur.x, cur.y);
}

void GraphWidget::mousePressEvent(QMouseEvent *e) {
    QPoint pos = e->position().toPoint();
    if (e->button() == Qt::LeftButton) {
        dragging_ = true;
        grabbed_ = cursorToGrab(e->position());
        if (plotArea().contains(pos)) moveCursorTo(grabbed_, e->position());
        emitInput(GraphInput::LeftClick, pos, e->buttons());
    } else if (e->button() == Qt::RightButton) {
        emitInput(GraphInput::RightClick, pos, e->buttons());
    }
}

void GraphWidget::mouseDoubleClickEvent(QMouseEvent *e) {
    QPoint pos = e->position().toPoint();
    if (e->button() == Qt::LeftButton) {
        dragging_ = true;
        grabbed_ = cursorToGrab(e->position());
        emitInput(GraphInput::LeftDoubleClick, pos, e->buttons());
    } else if (e->button() == Qt::RightButton) {
        emitInput(GraphInput::RightDoubleClick, pos, e->buttons());
    }
}

void GraphWidget::mouseMoveEvent(QMouseEvent *e) {
    if (!dragging_ || !(e->buttons() & Qt::LeftButton)) return;
    moveCursorTo(grabbed_, e->position());
    emitInput(GraphInput::Drag, e->position().toPoint(), e->buttons());
}

void GraphWidget::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton || !dragging_) return;
    dragging_ = false;
    emitInput(GraphInput::Release, e->position().toPoint(), e->buttons());
}

void GraphWidget::keyPressEvent(QKeyEvent *e) {
    int c = desc_.pointerCursor;
    bool arrow = e->key() == Qt::Key_Left || e->key() == Qt::Key_Right || e->key() == Qt::Key_Up ||
                 e->key() == Qt::Key_Down;
    if (arrow && c >= 0 && c < int(desc_.cursors.size())) {
        // Arrows move the pointer one pixel.
        GraphLayout g = currentLayout();
        const CursorDesc &cur = desc_.cursors[c];
        const AxisMap &my = cur.yAxis == YAxisSide::Right ? g.yRight : g.yLeft;
        QPointF at(g.x.toPixel(cur.x), my.toPixel(cur.y));
        if (e->key() == Qt::Key_Left) at.rx() -= 1;
        if (e->key() == Qt::Key_Right) at.rx() += 1;
        if (e->key() == Qt::Key_Up) at.ry() -= 1;
        if (e->key() == Qt::Key_Down) at.ry() += 1;
        moveCursorTo(c, at);
    }
    if (!handlers_.input) {
        e->ignore();  // a graph no control owns (a pop-up's) leaves Esc and Enter to its dialog
        return;
    }
    emitInput(GraphInput::KeyPress, mapFromGlobal(QCursor::pos()), Qt::NoButton, e->key());
}

}  // namespace uilqt
