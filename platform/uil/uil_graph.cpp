// Graph controls: plots, axes and cursors.
#include "platform/uil/uil_internal.h"

#include "platform/uil/graph_limits.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

// Keeps the plots, axes and cursors of graph controls and serves the public plotting calls. Each
// call resolves panel and control through graphRef, then builds or changes a UilPlotInfo that the
// graph holds by shared pointer in drawing order, and most calls end in notifyGraph, which bumps
// the graph's revision and tells the view. Waveform samples are kept as float, short or int,
// converted to doubles in storage reused from deleted plots, or read in place from a shared sample
// block. A delete can act at once or only mark the plot, and marked plots stay until RefreshGraph
// or an immediate delete removes them. Autoscaled axis ranges are scanned from the live plots and
// cached per axis until the revision changes.
double UilPlotInfo::waveformValue(int i) const {
  double v = 0.0;
  size_t k = static_cast<size_t>(i);
  switch (dataType) {
    case VAL_FLOAT: v = yFloat[k]; break;
    case VAL_SHORT_INTEGER: v = yShort[k]; break;
    case VAL_INTEGER: v = yInt[k]; break;
    default: v = doubles()[k]; break;
  }
  return v * gain + offset;
}

// Shared plots start sharedFirst values into the block, so index 0 of the result is that window's
// first sample.
const double *UilPlotInfo::doubles() const {
  if (shared) return shared->values.data() + sharedFirst;
  return yDouble.data();
}

// One static counter serves every block, so each call stamps a larger number than any call before
// it, whichever block it was given.
void UilSamplesChanged(UilSampleBlock &block) {
  static uint64_t lastStamp = 0;
  block.stamp = ++lastStamp;
}

namespace uil {

// Failures are checked in order: the panel, then the control, then whether the control has a
// graph. Only the first failure is written to *error, and *error is left untouched on success.
Graph *findGraph(int panel, int control, int *error) {
  Panel *p = findPanel(panel);
  if (!p) {
    *error = UIL_ERR_BAD_HANDLE;
    return nullptr;
  }
  Control *c = findCtrl(p, control);
  if (!c) {
    *error = UIL_ERR_BAD_CONTROL;
    return nullptr;
  }
  if (!c->graph) {
    *error = UIL_ERR_TYPE;
    return nullptr;
  }
  return c->graph.get();
}

// The revision bump invalidates the autoscale ranges cached by GetAxisScalingMode, so any change
// to plots that can move a range must pass through here.
void notifyGraph(int panel, Control &c, bool refresh) {
  if (c.graph) ++c.graph->revision;
  if (UilView *v = view()) v->graphChanged(panel, c.id, refresh);
}

static bool validDataType(int t) {
  return t == VAL_DOUBLE || t == VAL_FLOAT || t == VAL_SHORT_INTEGER || t == VAL_UNSIGNED_SHORT_INTEGER ||
         t == VAL_INTEGER || t == VAL_UNSIGNED_INTEGER || t == VAL_CHAR;
}

// Each listed type widens to double exactly, 32-bit integers included. Any other type is read as
// double, so callers validate the type first.
static double sampleAt(const void *data, int type, size_t i) {
  switch (type) {
    case VAL_FLOAT: return static_cast<const float *>(data)[i];
    case VAL_SHORT_INTEGER: return static_cast<const int16_t *>(data)[i];
    case VAL_UNSIGNED_SHORT_INTEGER: return static_cast<const uint16_t *>(data)[i];
    case VAL_INTEGER: return static_cast<const int32_t *>(data)[i];
    case VAL_UNSIGNED_INTEGER: return static_cast<const uint32_t *>(data)[i];
    case VAL_CHAR: return static_cast<const int8_t *>(data)[i];
    default: return static_cast<const double *>(data)[i];
  }
}

// Fills out with n samples as doubles, without clearing the storage first.
static void toDoubles(const void *data, int type, int n, std::vector<double> &out) {
  // n must not be negative, since the cast would turn it into a huge count. Both paths replace the
  // old contents but keep the vector's capacity when it is large enough, which is what lets
  // takeSpare's storage be reused.
  size_t count = static_cast<size_t>(n);
  if (type == VAL_DOUBLE) {
    const double *d = static_cast<const double *>(data);
    out.assign(d, d + count);
    return;
  }
  out.clear();
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) out.push_back(sampleAt(data, type, i));
}

static std::vector<double> toDoubles(const void *data, int type, int n) {
  std::vector<double> out;
  toDoubles(data, type, n, out);
  return out;
}

// As many as a graph shows traces of the program's channels, so a redraw of
// every selected channel reuses the storage of the one before.
constexpr size_t kMaxSpare = 40;

// When the pool is full, the oldest entry at the front is dropped, so the pool holds at most
// kMaxSpare vectors.
static void keepSpare(Graph &g, std::vector<double> storage) {
  if (g.spare.size() >= kMaxSpare) g.spare.erase(g.spare.begin());
  g.spare.push_back(std::move(storage));
}

// Keeps the sample storage of a deleted plot: at once when nobody else holds
// the plot, else once the view that still shows it has let go of it.
static void recycle(Graph &g, std::shared_ptr<UilPlotInfo> &plot) {
  // Storage under 4096 doubles is not worth keeping and is freed along with the plot.
  if (plot->yDouble.capacity() < 4096) return;
  // A count of 1 means only the graph's list still holds the plot. A second holder, such as the
  // view, keeps the plot in retired until takeSpare sees it released.
  if (plot.use_count() == 1) {
    keepSpare(g, std::move(plot->yDouble));
    return;
  }
  // Like spare, retired is capped by dropping its oldest entry. A dropped plot's storage is then
  // freed by its last holder rather than reused.
  if (g.retired.size() >= kMaxSpare) g.retired.erase(g.retired.begin());
  g.retired.push_back(std::move(plot));
}

// The smallest spare storage that holds n samples without wasting much, or an empty vector.
static std::vector<double> takeSpare(Graph &g, size_t n) {
  // Retired plots that only the graph still references are split off first, and their storage
  // joins the pool before the search.
  auto released = std::remove_if(g.retired.begin(), g.retired.end(),
                                 [](const std::shared_ptr<UilPlotInfo> &p) { return p.use_count() == 1; });
  for (auto it = released; it != g.retired.end(); ++it) keepSpare(g, std::move((*it)->yDouble));
  g.retired.erase(released, g.retired.end());
  // best == spare.size() means nothing fits yet. A candidate needs room for n samples but no more
  // than 2n + 4096. For n = 10000 that accepts capacities from 10000 to 24096, and among these the
  // smallest wins.
  size_t best = g.spare.size();
  for (size_t i = 0; i < g.spare.size(); ++i)
    if (g.spare[i].capacity() >= n && g.spare[i].capacity() <= 2 * n + 4096 &&
        (best == g.spare.size() || g.spare[i].capacity() < g.spare[best].capacity()))
      best = i;
  if (best == g.spare.size()) return {};
  std::vector<double> v = std::move(g.spare[best]);
  // The chosen vector leaves the pool, so two plots never share one block of storage.
  g.spare.erase(g.spare.begin() + static_cast<std::ptrdiff_t>(best));
  return v;
}

// Matching plots go to recycle and the rest are compacted forward in place, so the drawing order
// of the survivors is kept.
static void removePlots(Graph &g, const std::function<bool(const UilPlotInfo &)> &which) {
  auto keep = g.plots.begin();
  for (auto it = g.plots.begin(); it != g.plots.end(); ++it) {
    if (which(**it)) recycle(g, *it);
    else *keep++ = std::move(*it);
  }
  g.plots.erase(keep, g.plots.end());
}

// When error is 0, panel, ctrl and graph are all non-null. When it is not 0, only error is
// meaningful.
struct GraphRef {
  Panel *panel = nullptr;
  Control *ctrl = nullptr;
  Graph *graph = nullptr;
  UilCursorInfo *cursor = nullptr; // cursorRef only
  int error = 0;
};

static GraphRef graphRef(int panel, int control) {
  GraphRef r;
  // The panel and control are looked up a second time only after findGraph has proven that both
  // exist.
  r.graph = findGraph(panel, control, &r.error);
  if (r.graph) {
    r.panel = findPanel(panel);
    r.ctrl = findCtrl(r.panel, control);
  }
  return r;
}

// Handles start at 1, grow by one per plot and are never reused within a graph. Returns the new
// handle, or an error code once the counter reaches INT_MAX.
static int addPlot(GraphRef &r, std::shared_ptr<UilPlotInfo> plot) {
  Graph &g = *r.graph;
  if (g.nextPlotHandle == std::numeric_limits<int>::max()) return UIL_ERR_OUT_OF_MEMORY;
  plot->handle = g.nextPlotHandle++;
  g.plots.push_back(plot);
  notifyGraph(r.panel->handle, *r.ctrl, g.refreshImmediately != 0);
  return plot->handle;
}

// The plot with this handle, unless it is gone or waits for its deletion.
static UilPlotInfo *livePlot(Graph &g, int plotHandle) {
  // Plots marked for a delayed deletion are treated as gone, so attributes and cursors can no
  // longer reach them.
  for (auto &p : g.plots)
    if (p->handle == plotHandle && !p->pendingDelete) return p.get();
  return nullptr;
}

// The same axis constant also indexes the three-entry arrays autoRangeRevision, autoMin and
// autoMax, so these constants must stay within 0 to 2.
static UilAxisInfo *axisOf(Graph &g, int axis) {
  switch (axis) {
    case VAL_XAXIS: return &g.xAxis;
    case VAL_LEFT_YAXIS: return &g.yLeft;
    case VAL_RIGHT_YAXIS: return &g.yRight;
    default: return nullptr;
  }
}

// Snapped cursors follow their point; a cursor whose plot went away keeps its
// place and becomes free.
static void updateSnappedCursors(Graph &g) {
  // A plot value below 0 marks a free cursor, which has nothing to check.
  for (UilCursorInfo &cur : g.cursors) {
    if (cur.plot < 0) continue;
    auto it = std::find_if(g.plots.begin(), g.plots.end(),
                           [&](const std::shared_ptr<UilPlotInfo> &p) { return p->handle == cur.plot; });
    // Detaching sets plot and index to -1 but leaves x and y alone, so the cursor stays where it
    // was drawn.
    if (it == g.plots.end() || (*it)->pendingDelete) {
      cur.plot = cur.index = -1;
    }
  }
}

// Only waveform and XY plots have indexed points. Points, lines, rectangles and text return false,
// so cursors cannot attach to them. For a waveform with x0 = 0.5 and dx = 0.1, index 3 lies at x =
// 0.8.
static bool pointOf(const UilPlotInfo &p, int index, double *x, double *y) {
  if (p.kind == UilPlotInfo::Waveform) {
    if (index < 0 || index >= p.count) return false;
    *x = p.x0 + p.dx * index;
    *y = p.waveformValue(index);
    return true;
  }
  if (p.kind == UilPlotInfo::XY) {
    if (index < 0 || index >= static_cast<int>(p.x.size())) return false;
    *x = p.x[static_cast<size_t>(index)];
    *y = p.y[static_cast<size_t>(index)];
    return true;
  }
  return false;
}

// Nearest point of a data plot to (x, y): by X for waveforms, by distance for XY.
static int nearestIndex(const UilPlotInfo &p, double x, double y) {
  // A waveform is searched by x alone. With x0 = 0, dx = 0.5 and x = 1.3, k = nearbyint(2.6) = 3.
  // Out-of-range and infinite k are clamped into 0 to count-1 before the int cast, so the cast
  // cannot overflow.
  if (p.kind == UilPlotInfo::Waveform) {
    if (p.count <= 0) return -1;
    double k = p.dx != 0.0 ? std::nearbyint((x - p.x0) / p.dx) : 0.0;
    // Guards the clamp and the cast from a NaN quotient.
    if (std::isnan(k)) k = 0.0;
    return static_cast<int>(std::clamp(k, 0.0, static_cast<double>(p.count - 1)));
  }
  if (p.kind == UilPlotInfo::XY) {
    int best = -1;
    double bestD = HUGE_VAL;
    // This is a linear scan. Ties keep the earlier index, NaN distances never win, and an empty
    // plot returns -1.
    for (size_t i = 0; i < p.x.size(); ++i) {
      double d = std::hypot(p.x[i] - x, p.y[i] - y);
      if (d < bestD) {
        bestD = d;
        best = static_cast<int>(i);
      }
    }
    return best;
  }
  return -1;
}

// Distance adds x and y in data units, so axes on very different scales favour the one with
// smaller numbers. Ties keep the earlier plot in drawing order. If no plot qualifies, the cursor
// is left as the caller set it.
static void snapCursor(Graph &g, UilCursorInfo &cur, double x, double y) {
  double bestD = HUGE_VAL;
  for (auto &p : g.plots) {
    if (p->pendingDelete || !p->snappable) continue;
    int idx = nearestIndex(*p, x, y);
    double px, py;
    if (idx < 0 || !pointOf(*p, idx, &px, &py)) continue;
    double d = std::hypot(px - x, py - y);
    if (d < bestD) {
      bestD = d;
      cur.plot = p->handle;
      cur.index = idx;
      cur.x = px;
      cur.y = py;
    }
  }
}

} // namespace uil

using namespace uil;

static void setWaveformLook(UilPlotInfo &p, double gain, double offset, double x0, double dx, int plotStyle,
                            int pointStyle, int lineStyle, int pointFrequency, int color) {
  p.gain = gain;
  p.offset = offset;
  p.x0 = x0;
  p.dx = dx;
  p.plotStyle = plotStyle;
  p.pointStyle = pointStyle;
  p.lineStyle = lineStyle;
  // A point frequency of 0 or less becomes 1.
  p.pointFrequency = std::max(1, pointFrequency);
  p.color = color;
}

// Waveform points are placed by gain, offset, first x and increment: each must be a number.
static bool placeable(double gain, double offset, double x0, double dx) {
  for (double v : {gain, offset, x0, dx})
    if (!std::isfinite(v)) return false;
  return true;
}

// ---------------------------------------------------------------------------
int PlotWaveform(int panel, int control, const void *yArray, int numPoints, int yDataType, double yGain,
                 double yOffset, double initialX, double xIncrement, int plotStyle, int pointStyle, int lineStyle,
                 int pointFrequency, int color) {
  // The graph is resolved before the arguments are checked, so a bad handle is reported ahead of
  // bad data. A null array is allowed only when numPoints is 0.
  GraphRef r = graphRef(panel, control);
  if (r.error) return r.error;
  if (numPoints < 0 || (numPoints > 0 && !yArray) || !validDataType(yDataType)) return UIL_ERR_BAD_VALUE;
  if (!placeable(yGain, yOffset, initialX, xIncrement)) return UIL_ERR_BAD_VALUE;
  auto p = std::make_shared<UilPlotInfo>();
  p->kind = UilPlotInfo::Waveform;
  p->count = numPoints;
  size_t n = static_cast<size_t>(numPoints);
  // Float, short and int samples are kept in their own type and scaled when read. Double, unsigned
  // and char samples become doubles, which is the only kind that draws on the spare pool.
  switch (yDataType) {
    case VAL_FLOAT:
      p->dataType = VAL_FLOAT;
      p->yFloat.assign(static_cast<const float *>(yArray), static_cast<const float *>(yArray) + n);
      break;
    case VAL_SHORT_INTEGER:
      p->dataType = VAL_SHORT_INTEGER;
      p->yShort.assign(static_cast<const int16_t *>(yArray), static_cast<const int16_t *>(yArray) + n);
      break;
    case VAL_INTEGER:
      p->dataType = VAL_INTEGER;
      p->yInt.assign(static_cast<const int32_t *>(yArray), static_cast<const int32_t *>(yArray) + n);
      break;
    default:
      p->dataType = VAL_DOUBLE;
      // With no points, nothing is taken from the pool, since takeSpare(0) would still hand out a
      // pooled vector of up to 4096 capacity.
      if (numPoints) {
        p->yDouble = takeSpare(*r.graph, n);
        toDoubles(yArray, yDataType, numPoints, p->yDouble);
      }
      break;
  }
  setWaveformLook(*p, yGain, yOffset, initialX, xIncrement, plotStyle, pointStyle, lineStyle, pointFrequency, color);
  return addPlot(r, std::move(p));
}

// Plots a window of samples its owner shares: nothing is copied, so a redraw
// of another window of the same record (zoom, lens, scroll) costs no more
// than the drawing.
int PlotSharedWaveform(int panel, int control, std::shared_ptr<const UilSampleBlock> block, size_t first,
                       int numPoints, double yGain, double yOffset, double initialX, double xIncrement,
                       int plotStyle, int pointStyle, int lineStyle, int pointFrequency, int color) {
  GraphRef r = graphRef(panel, control);
  if (r.error) return r.error;
  // The bounds check never computes first + numPoints, so it cannot overflow. With 1000 values and
  // first = 900, numPoints may be at most 100.
  if (!block || numPoints < 0 || first > block->values.size() ||
      static_cast<size_t>(numPoints) > block->values.size() - first ||
      !placeable(yGain, yOffset, initialX, xIncrement))
    return UIL_ERR_BAD_VALUE;
  auto p = std::make_shared<UilPlotInfo>();
  p->kind = UilPlotInfo::Waveform;
  p->count = numPoints;
  p->dataType = VAL_DOUBLE;
  // The plot shares ownership of the block, so the samples stay alive as long as the plot, or a
  // view holding it, does.
  p->shared = std::move(block);
  p->sharedFirst = first;
  setWaveformLook(*p, yGain, yOffset, initialX, xIncrement, plotStyle, pointStyle, lineStyle, pointFrequency, color);
  return addPlot(r, std::move(p));
}

int PlotY(int panel, int control, const void *yArray, int numPoints, int yDataType, int plotStyle, int pointStyle,
          int lineStyle, int pointFrequency, int color) {
  // With x0 = 0 and dx = 1, sample i is drawn at x = i.
  return PlotWaveform(panel, control, yArray, numPoints, yDataType, 1.0, 0.0, 0.0, 1.0, plotStyle, pointStyle,
                      lineStyle, pointFrequency, color);
}

int PlotXY(int panel, int control, const void *xArray, const void *yArray, int numPoints, int xDataType,
           int yDataType, int plotStyle, int pointStyle, int lineStyle, int pointFrequency, int color) {
  GraphRef r = graphRef(panel, control);
  if (r.error) return r.error;
  // X and Y may have different types. Both are converted to doubles at once, and no pooled storage
  // is used.
  if (numPoints < 0 || (numPoints > 0 && (!xArray || !yArray)) || !validDataType(xDataType) ||
      !validDataType(yDataType))
    return UIL_ERR_BAD_VALUE;
  auto p = std::make_shared<UilPlotInfo>();
  p->kind = UilPlotInfo::XY;
  p->count = numPoints;
  if (numPoints) {
    p->x = toDoubles(xArray, xDataType, numPoints);
    p->y = toDoubles(yArray, yDataType, numPoints);
  }
  p->plotStyle = plotStyle;
  p->pointStyle = pointStyle;
  p->lineStyle = lineStyle;
  p->pointFrequency = std::max(1, pointFrequency);
  p->color = color;
  return addPlot(r, std::move(p));
}

int PlotPoint(int panel, int control, double x, double y, int pointStyle, int color) {
  GraphRef r = graphRef(panel, control);
  if (r.error) return r.error;
  auto p = std::make_shared<UilPlotInfo>();
  p->kind = UilPlotInfo::Point;
  p->x1 = x;
  p->y1 = y;
  p->pointStyle = pointStyle;
  p->color = color;
  return addPlot(r, std::move(p));
}

int PlotLine(int panel, int control, double x1, double y1, double x2, double y2, int color) {
  GraphRef r = graphRef(panel, control);
  if (r.error) return r.error;
  auto p = std::make_shared<UilPlotInfo>();
  p->kind = UilPlotInfo::Line;
  p->x1 = x1;
  p->y1 = y1;
  p->x2 = x2;
  p->y2 = y2;
  p->color = color;
  return addPlot(r, std::move(p));
}

int PlotRectangle(int panel, int control, double x1, double y1, double x2, double y2, int frameColor,
                  int fillColor) {
  GraphRef r = graphRef(panel, control);
  if (r.error) return r.error;
  auto p = std::make_shared<UilPlotInfo>();
  p->kind = UilPlotInfo::Rectangle;
  p->x1 = x1;
  p->y1 = y1;
  p->x2 = x2;
  p->y2 = y2;
  p->color = frameColor;
  p->fillColor = fillColor;
  return addPlot(r, std::move(p));
}

int PlotText(int panel, int control, double x, double y, const char *text, const char *font, int textColor,
             int backgroundColor) {
  GraphRef r = graphRef(panel, control);
  if (r.error) return r.error;
  if (!text) return UIL_ERR_BAD_VALUE;
  auto p = std::make_shared<UilPlotInfo>();
  p->kind = UilPlotInfo::Text;
  p->x1 = x;
  p->y1 = y;
  p->text = text;
  // A null font is stored as an empty string, and a null text is refused.
  p->font = font ? font : "";
  p->color = textColor;
  p->backgroundColor = backgroundColor;
  return addPlot(r, std::move(p));
}

int DeleteGraphPlot(int panel, int control, int plotHandle, int refresh) {
  GraphRef r = graphRef(panel, control);
  if (r.error) return r.error;
  Graph &g = *r.graph;
  // Any refresh value other than VAL_DELAYED_DRAW deletes at once.
  bool immediate = refresh != VAL_DELAYED_DRAW;
  if (plotHandle == VAL_ALL_PLOTS) {
    if (immediate) removePlots(g, [](const UilPlotInfo &) { return true; });
    else
      for (auto &p : g.plots) p->pendingDelete = true;
  } else {
    // This search also finds plots already marked, so deleting a marked plot again succeeds, and
    // with an immediate refresh it removes that plot at once.
    auto it = std::find_if(g.plots.begin(), g.plots.end(),
                           [&](const std::shared_ptr<UilPlotInfo> &p) { return p->handle == plotHandle; });
    if (it == g.plots.end()) return UIL_ERR_BAD_PLOT;
    if (immediate) removePlots(g, [plotHandle](const UilPlotInfo &p) { return p.handle == plotHandle; });
    else (*it)->pendingDelete = true;
  }
  // Runs for both kinds of delete, because livePlot and this check both treat marked plots as
  // gone.
  updateSnappedCursors(g);
  notifyGraph(panel, *r.ctrl, immediate);
  return 0;
}

int SetPlotAttribute(int panel, int control, int plotHandle, int attribute, int value) {
  GraphRef r = graphRef(panel, control);
  if (r.error) return r.error;
  UilPlotInfo *plot = livePlot(*r.graph, plotHandle);
  if (!plot) return UIL_ERR_BAD_PLOT;
  // The plot is checked before the attribute, so a stale handle is reported first. Snappable is
  // the only attribute accepted.
  if (attribute != ATTR_PLOT_SNAPPABLE) return UIL_ERR_BAD_ATTRIBUTE;
  plot->snappable = value != 0;
  return 0;
}

int RefreshGraph(int panel, int control) {
  GraphRef r = graphRef(panel, control);
  if (r.error) return r.error;
  Graph &g = *r.graph;
  // This is the one place, besides an immediate delete, where marked plots leave the list.
  removePlots(g, [](const UilPlotInfo &p) { return p.pendingDelete; });
  updateSnappedCursors(g);
  notifyGraph(panel, *r.ctrl, true);
  return 0;
}

int SetAxisScalingMode(int panel, int control, int axis, int mode, double min, double max) {
  GraphRef r = graphRef(panel, control);
  if (r.error) return r.error;
  UilAxisInfo *a = axisOf(*r.graph, axis);
  if (!a) return UIL_ERR_BAD_VALUE;
  // A manual range is stored only after it passes the check, so a refused call leaves the axis
  // unchanged.
  if (mode == VAL_MANUAL) {
    // A range the graph cannot map (an end beyond the doubles' reach, a span
    // that overflows or shrinks into the denormals) is refused.
    if (!RepresentableSpan(min, max)) return UIL_ERR_BAD_VALUE;
    a->min = min;
    a->max = max;
  } else if (mode != VAL_AUTOSCALE) {
    return UIL_ERR_BAD_VALUE;
  }
  a->mode = mode;
  // Setting either mode on the right axis turns it on, and nothing here turns it off.
  if (axis == VAL_RIGHT_YAXIS) r.graph->rightYAxis = 1;
  notifyGraph(panel, *r.ctrl, r.graph->refreshImmediately != 0);
  return 0;
}

// Autoscaled axes report the range of the live plots.
int GetAxisScalingMode(int panel, int control, int axis, int *mode, double *min, double *max) {
  GraphRef r = graphRef(panel, control);
  if (r.error) return r.error;
  UilAxisInfo *a = axisOf(*r.graph, axis);
  if (!a) return UIL_ERR_BAD_VALUE;
  double lo = a->min, hi = a->max;
  Graph &g = *r.graph;
  // The cache is valid only when it was filled at the current revision. Its initial ~0 makes the
  // first call scan.
  if (a->mode == VAL_AUTOSCALE && g.autoRangeRevision[axis] == g.revision) {
    lo = g.autoMin[axis];
    hi = g.autoMax[axis];
  } else if (a->mode == VAL_AUTOSCALE) {
    double l = HUGE_VAL, h = -HUGE_VAL;
    for (auto &p : r.graph->plots) {
      if (p->pendingDelete) continue;
      // Both Y axes scan the same plots, so they report the same autoscaled range.
      bool x = axis == VAL_XAXIS;
      if (p->kind == UilPlotInfo::Waveform && p->count > 0) {
        if (x) {
          // Uses both ends with min and max, so a negative dx gives the same range as a positive
          // one.
          double e = p->x0 + p->dx * (p->count - 1);
          l = std::min({l, p->x0, e});
          h = std::max({h, p->x0, e});
        } else {
          // Every sample is read through gain and offset, so the cost grows with the length of
          // each record.
          for (int i = 0; i < p->count; ++i) {
            double v = p->waveformValue(i);
            l = std::min(l, v);
            h = std::max(h, v);
          }
        }
      } else if (p->kind == UilPlotInfo::XY) {
        for (double v : x ? p->x : p->y) {
          l = std::min(l, v);
          h = std::max(h, v);
        }
      }
    }
    // Only when no live plot has data does l stay above h, and the stored manual range is reported
    // and cached instead.
    if (l <= h) {
      // Kept within the graph's reach, so the span reported is a finite number.
      lo = std::clamp(l, -kAxisLimit, kAxisLimit);
      hi = std::clamp(h, -kAxisLimit, kAxisLimit);
    }
    // Long records make this scan costly; the view asks on every repaint.
    g.autoRangeRevision[axis] = g.revision;
    g.autoMin[axis] = lo;
    g.autoMax[axis] = hi;
  }
  if (mode) *mode = a->mode;
  if (min) *min = lo;
  if (max) *max = hi;
  return 0;
}

// X is set first. If X fails, Y is left untouched, and if Y fails, the new X setting stays.
int SetAxisRange(int panel, int control, int xMode, double xMin, double xMax, int yMode, double yMin,
                 double yMax) {
  int r = SetAxisScalingMode(panel, control, VAL_XAXIS, xMode, xMin, xMax);
  if (r) return r;
  return SetAxisScalingMode(panel, control, VAL_LEFT_YAXIS, yMode, yMin, yMax);
}

// The graph and one of its cursors (numbered from 1).
static GraphRef cursorRef(int panel, int control, int cursor) {
  GraphRef r = graphRef(panel, control);
  if (r.error) return r;
  // The returned cursor pointer refers to an element of the cursors vector and is valid only until
  // that vector changes size.
  if (cursor < 1 || cursor > static_cast<int>(r.graph->cursors.size())) r.error = UIL_ERR_BAD_CURSOR;
  else r.cursor = &r.graph->cursors[static_cast<size_t>(cursor - 1)];
  return r;
}

// Puts a cursor at (x, y); a snapping cursor then moves to the nearest point of a plot.
static int placeCursor(Graph &g, UilCursorInfo &c, double x, double y) {
  // Non-finite coordinates are refused before any field changes.
  if (!std::isfinite(x) || !std::isfinite(y)) return UIL_ERR_BAD_VALUE;
  c.x = x;
  c.y = y;
  // The cursor is freed first, so a snapping cursor with no snappable plot in range stays free at
  // (x, y).
  c.plot = c.index = -1;
  if (c.mode == VAL_CURSOR_SNAP) snapCursor(g, c, x, y);
  return 0;
}

int SetGraphCursor(int panel, int control, int cursor, double x, double y) {
  GraphRef r = cursorRef(panel, control, cursor);
  if (r.error) return r.error;
  if (int e = placeCursor(*r.graph, *r.cursor, x, y)) return e;
  notifyGraph(panel, *r.ctrl, true);
  return 0;
}

int GetGraphCursor(int panel, int control, int cursor, double *x, double *y) {
  GraphRef r = cursorRef(panel, control, cursor);
  if (r.error) return r.error;
  UilCursorInfo *c = r.cursor;
  if (x) *x = c->x;
  if (y) *y = c->y;
  return 0;
}

int SetGraphCursorIndex(int panel, int control, int cursor, int plotHandle, int pointIndex) {
  GraphRef r = cursorRef(panel, control, cursor);
  if (r.error) return r.error;
  UilCursorInfo *c = r.cursor;
  const UilPlotInfo *plot = livePlot(*r.graph, plotHandle);
  if (!plot) return UIL_ERR_BAD_PLOT;
  double x, y;
  // The cursor is attached to the point and takes its coordinates whatever its mode, free cursors
  // included.
  if (!pointOf(*plot, pointIndex, &x, &y)) return UIL_ERR_BAD_INDEX;
  c->plot = plotHandle;
  c->index = pointIndex;
  c->x = x;
  c->y = y;
  notifyGraph(panel, *r.ctrl, true);
  return 0;
}

int GetGraphCursorIndex(int panel, int control, int cursor, int *plotHandle, int *pointIndex) {
  GraphRef r = cursorRef(panel, control, cursor);
  if (r.error) return r.error;
  UilCursorInfo *c = r.cursor;
  // A free cursor reports -1 for both values.
  if (plotHandle) *plotHandle = c->plot;
  if (pointIndex) *pointIndex = c->index;
  return 0;
}

int SetCursorAttribute(int panel, int control, int cursor, int attribute, int value) {
  GraphRef r = cursorRef(panel, control, cursor);
  if (r.error) return r.error;
  UilCursorInfo *c = r.cursor;
  switch (attribute) {
    case ATTR_CROSS_HAIR_STYLE:
      // Accepts only values from VAL_CROSS_FULL to VAL_CROSS_NONE, so the order of those constants
      // matters.
      if (value < VAL_CROSS_FULL || value > VAL_CROSS_NONE) return UIL_ERR_BAD_VALUE;
      c->crossHairStyle = value;
      break;
    case ATTR_CURSOR_POINT_STYLE:
      if (value < 0 || value > VAL_PT_NONE) return UIL_ERR_BAD_VALUE;
      c->pointStyle = value;
      break;
    case ATTR_CURSOR_COLOR: c->color = value; break;
    case ATTR_CURSOR_MODE:
      if (value != VAL_CURSOR_FREE && value != VAL_CURSOR_SNAP) return UIL_ERR_BAD_VALUE;
      c->mode = value;
      // Switching to snap does not move the cursor. It snaps at its next placement.
      if (value == VAL_CURSOR_FREE) c->plot = c->index = -1;
      break;
    case ATTR_CURSOR_ENABLED: c->enabled = value ? 1 : 0; break;
    default: return UIL_ERR_BAD_ATTRIBUTE;
  }
  notifyGraph(panel, *r.ctrl, true);
  return 0;
}

int GetCursorAttribute(int panel, int control, int cursor, int attribute, int *value) {
  GraphRef r = cursorRef(panel, control, cursor);
  if (r.error) return r.error;
  UilCursorInfo *c = r.cursor;
  // The cursor is validated before the output pointer, so a bad cursor is reported even when value
  // is null.
  if (!value) return UIL_ERR_BAD_VALUE;
  switch (attribute) {
    case ATTR_CROSS_HAIR_STYLE: *value = c->crossHairStyle; return 0;
    case ATTR_CURSOR_POINT_STYLE: *value = c->pointStyle; return 0;
    case ATTR_CURSOR_COLOR: *value = c->color; return 0;
    case ATTR_CURSOR_MODE: *value = c->mode; return 0;
    case ATTR_CURSOR_ENABLED: *value = c->enabled; return 0;
    default: return UIL_ERR_BAD_ATTRIBUTE;
  }
}

int SetActiveGraphCursor(int panel, int control, int cursor) {
  // The active cursor is kept through the control attribute, and moveCursorByOperator writes
  // activeCursor directly.
  return SetCtrlAttribute(panel, control, ATTR_ACTIVE_CURSOR, cursor);
}

int GetActiveGraphCursor(int panel, int control, int *cursor) {
  return GetCtrlAttribute(panel, control, ATTR_ACTIVE_CURSOR, cursor);
}

// Used by the view feed: the operator dragged a cursor.
namespace uil {
int moveCursorByOperator(int panel, int control, int cursor, double x, double y) {
  GraphRef r = cursorRef(panel, control, cursor);
  if (r.error) return r.error;
  UilCursorInfo *c = r.cursor;
  // A disabled cursor cannot be dragged, though program calls such as SetGraphCursor still move
  // it.
  if (!c->enabled) return UIL_ERR_BAD_VALUE;
  if (int e = placeCursor(*r.graph, *c, x, y)) return e;
  // The dragged cursor becomes active only after a successful placement.
  r.graph->activeCursor = cursor;
  notifyGraph(panel, *r.ctrl, true);
  return 0;
}
} // namespace uil
