/*
 * Draws line plots and bar charts as SVG text. svgPlot() and svgBars() first find the range of
 * their data, let scaleOf() round it to a Scale, and use that Scale to turn values into positions
 * on a canvas of fixed size. Elements are then appended from back to front, since SVG paints later
 * ones over earlier ones: moving an append changes what covers what. Titles and labels go through
 * escapeHtml(), and numbers on the axes through shortNumber().
 */
#include "views/svg_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double kWidth = 760, kHeight = 300;
constexpr double kLeft = 70, kRight = 20, kTop = 20, kBottom = 50;
// The plot area is 670 by 230. The wide left margin holds the y tick labels and the turned axis
// label, the bottom one the x ticks and their label.
constexpr double kPlotW = kWidth - kLeft - kRight, kPlotH = kHeight - kTop - kBottom;
const char kInk[] = "#1f4e79";
const char kGrid[] = "#dddddd";

std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

// Maps data to the plot area, linearly or by log10.
struct Scale {
  double lo = 0, hi = 1;
  bool log = false;
  // A negative size turns the axis round: y passes the bottom edge and -kPlotH, as SVG's y grows
  // downwards. On a scale of 0 to 100, 50 lands at 250 - 115 = 135. lo and hi must differ, and a
  // log scale needs lo and v above 0.
  double at(double v, double from, double size) const {
    const double a = log ? std::log10(lo) : lo, b = log ? std::log10(hi) : hi;
    const double t = ((log ? std::log10(v) : v) - a) / (b - a);
    return from + t * size;
  }
};

// Ticks: powers of ten on a log axis, steps of 1, 2 or 5 times a power of
// ten (five to ten of them) on a linear one.
std::vector<double> ticks(const Scale& s) {
  std::vector<double> out;
  if (s.log) {
    // The factors 1.0001 and 0.9999 allow for rounding, which could otherwise drop the tick at
    // either end.
    for (double p = std::pow(10.0, std::floor(std::log10(s.lo))); p <= s.hi * 1.0001; p *= 10)
      if (p >= s.lo * 0.9999) out.push_back(p);
    return out;
  }
  const double span = s.hi - s.lo;
  // Starts from the power of ten at or below a fifth of the span and takes the first multiple that
  // gives at most ten steps. A span of 104 starts at 10, which would give 10.4 steps, so the step
  // becomes 20.
  double step = std::pow(10.0, std::floor(std::log10(span / 5)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (span / (step * m) <= 10) {
      step *= m;
      break;
    }
  // Starts at the first multiple of step not below lo; the tiny allowance keeps a tick that falls
  // on hi despite summed rounding.
  for (double t = std::ceil(s.lo / step) * step; t <= s.hi + step * 1e-9; t += step) out.push_back(t);
  return out;
}

// A range that holds every value and starts at a round number; a log range
// from a power of ten up to one.
Scale scaleOf(double lo, double hi, bool log, bool fromZero) {
  Scale s;
  s.log = log;
  if (log) {
    // A log range covers at least one decade, so its ends never coincide: 3 to 700 becomes 1 to
    // 1000, and a lone 1 becomes 1 to 10.
    lo = std::max(lo, 1.0);
    hi = std::max(hi, lo * 10);
    s.lo = std::pow(10.0, std::floor(std::log10(lo)));
    s.hi = std::pow(10.0, std::ceil(std::log10(hi)));
  } else {
    s.lo = fromZero ? std::min(0.0, lo) : lo;
    // Leaves 4% of room at the top, so 0 to 100 becomes 0 to 104. If the range is empty, 1 is
    // added instead, which keeps at() from dividing by 0.
    s.hi = hi > s.lo ? hi + (hi - s.lo) * 0.04 : s.lo + 1;
  }
  return s;
}

std::string text(double x, double y, const std::string& s, const char* anchor, const std::string& extra = "") {
  return "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\" text-anchor=\"" + anchor + "\"" + extra + ">" +
         escapeHtml(s) + "</text>\n";
}

std::string open(const std::string& title) {
  return "<svg viewBox=\"0 0 " + num(kWidth) + " " + num(kHeight) + "\" width=\"" + num(kWidth) + "\" height=\"" +
         num(kHeight) + "\" role=\"img\" aria-label=\"" + escapeHtml(title) +
         "\" font-family=\"sans-serif\" font-size=\"12\">\n<title>" + escapeHtml(title) + "</title>\n" +
         "<rect x=\"0\" y=\"0\" width=\"" + num(kWidth) + "\" height=\"" + num(kHeight) + "\" fill=\"#ffffff\"/>\n";
}

// The y axis: grid lines, tick labels and its label.
std::string yAxis(const Scale& y, const std::string& label) {
  std::string out;
  for (double t : ticks(y)) {
    const double py = y.at(t, kTop + kPlotH, -kPlotH);
    out += "<line x1=\"" + num(kLeft) + "\" y1=\"" + num(py) + "\" x2=\"" + num(kLeft + kPlotW) + "\" y2=\"" +
           num(py) + "\" stroke=\"" + kGrid + "\"/>\n";
    out += text(kLeft - 6, py + 4, shortNumber(t), "end");
  }
  // The rotation is about the label's own anchor point, so the text turns in place and reads
  // upwards.
  out += text(16, kTop + kPlotH / 2, label, "middle",
              " transform=\"rotate(-90 16 " + num(kTop + kPlotH / 2) + ")\"");
  return out;
}

std::string frame() {
  return "<rect x=\"" + num(kLeft) + "\" y=\"" + num(kTop) + "\" width=\"" + num(kPlotW) + "\" height=\"" +
         num(kPlotH) + "\" fill=\"none\" stroke=\"#888888\"/>\n";
}

}  // namespace

std::string escapeHtml(const std::string& s) {
  std::string out;
  // One pass over the input, so the & of an entity just written is not escaped again. Quotes are
  // replaced as well because the result also goes into attributes such as aria-label.
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string shortNumber(double v) {
  static const char* const kUnits[] = {"", "k", "M", "G", "T", "P"};
  size_t u = 0;
  double a = std::fabs(v);
  // 1500 gives 1.5k and 2000000 gives 2M. The largest unit has no successor, so bigger values just
  // grow in front of the P.
  while (a >= 1000 && u + 1 < std::size(kUnits)) {
    a /= 1000;
    v /= 1000;
    ++u;
  }
  char buf[32];
  if (std::fabs(v - std::round(v)) < 1e-9)
    std::snprintf(buf, sizeof buf, "%.0f%s", v, kUnits[u]);
  else
    std::snprintf(buf, sizeof buf, "%.1f%s", v, kUnits[u]);
  return buf;
}

std::string svgPlot(const XYPlot& plot) {
  std::vector<std::pair<double, double>> pts;
  // A log axis has no place for 0 or less, so such points go before the range is taken.
  for (const auto& p : plot.points)
    if ((!plot.xLog || p.first > 0) && (!plot.yLog || p.second > 0)) pts.push_back(p);
  double xlo = 1e300, xhi = -1e300, yhi = 0, ylo = 1e300;
  for (const auto& [x, y] : pts) {
    xlo = std::min(xlo, x);
    xhi = std::max(xhi, x);
    ylo = std::min(ylo, y);
    yhi = std::max(yhi, y);
  }
  // Marks widen the x range so that a line beyond the data is still shown; bands do not, which
  // lets them be open-ended.
  for (const PlotMark& m : plot.marks) {
    xlo = std::min(xlo, m.x);
    xhi = std::max(xhi, m.x);
  }
  // With nothing to show, the limits are still crossed; one value gives scaleOf() a start, 1 on a
  // log axis because log10(0) is not finite.
  if (xlo > xhi) xlo = xhi = plot.xLog ? 1 : 0;
  if (ylo > yhi) ylo = yhi = plot.yLog ? 1 : 0;
  // Bars are one unit wide: room for half of one at either end.
  const Scale x = plot.bars && !plot.xLog ? scaleOf(xlo - 0.5, xhi + 0.5, false, false)
                                          : scaleOf(xlo, xhi, plot.xLog, false);
  const Scale y = scaleOf(ylo, yhi, plot.yLog, true);
  // Clamping ends a band that reaches past the axis at the edge of the plot area.
  auto px = [&](double v) { return x.at(std::clamp(v, x.lo, x.hi), kLeft, kPlotW); };
  auto py = [&](double v) { return y.at(std::clamp(v, y.lo, y.hi), kTop + kPlotH, -kPlotH); };

  std::string out = open(plot.title);
  for (const PlotBand& b : plot.bands)
    if (b.to > b.from)
      out += "<rect x=\"" + num(px(b.from)) + "\" y=\"" + num(kTop) + "\" width=\"" + num(px(b.to) - px(b.from)) +
             "\" height=\"" + num(kPlotH) + "\" fill=\"" + b.colour + "\"/>\n";
  out += yAxis(y, plot.yLabel);
  for (double t : ticks(x)) {
    const double tx = px(t);
    out += "<line x1=\"" + num(tx) + "\" y1=\"" + num(kTop + kPlotH) + "\" x2=\"" + num(tx) + "\" y2=\"" +
           num(kTop + kPlotH + 5) + "\" stroke=\"#888888\"/>\n";
    out += text(tx, kTop + kPlotH + 18, shortNumber(t), "middle");
  }
  out += text(kLeft + kPlotW / 2, kHeight - 8, plot.xLabel, "middle");
  if (plot.bars) {
    // Bars as one path: thousands of them stay one element.
    const double w = std::max(1.0, px(x.lo + 1) - px(x.lo));
    std::string d;
    for (const auto& [vx, vy] : pts) {
      const double top = py(vy), left = px(vx) - w / 2;
      // Each bar is a closed shape of its own: up from the base line, across by w, and down again.
      d.append("M").append(num(left)).append(" ").append(num(kTop + kPlotH)).append("V").append(num(top));
      d.append("H").append(num(left + w)).append("V").append(num(kTop + kPlotH)).append("Z");
    }
    if (!d.empty()) out += "<path d=\"" + d + "\" fill=\"" + kInk + "\"/>\n";
  } else if (!pts.empty()) {
    std::string d;
    for (const auto& [vx, vy] : pts) d.append(d.empty() ? "M" : "L").append(num(px(vx))).append(" ").append(num(py(vy)));
    out += "<path d=\"" + d + "\" fill=\"none\" stroke=\"" + kInk + "\" stroke-width=\"2\"/>\n";
  }
  for (size_t i = 0; i < plot.marks.size(); ++i) {
    const PlotMark& m = plot.marks[i];
    const double mx = px(m.x);
    out += "<line x1=\"" + num(mx) + "\" y1=\"" + num(kTop) + "\" x2=\"" + num(mx) + "\" y2=\"" +
           num(kTop + kPlotH) + "\" stroke=\"" + m.colour + "\" stroke-width=\"2\" stroke-dasharray=\"6 3\"/>\n";
    // Labels one under the other, so that near marks stay readable; on the
    // left of a mark in the right half.
    const bool left = mx > kLeft + kPlotW * 0.6;
    out += text(mx + (left ? -4 : 4), kTop + 14 + 14 * static_cast<double>(i), m.label, left ? "end" : "start",
                " fill=\"" + m.colour + "\"");
  }
  return out + frame() + "</svg>\n";
}

std::string svgBars(const BarPlot& plot) {
  double yhi = 0;
  for (const auto& b : plot.bars) yhi = std::max(yhi, b.second);
  // If all values are 0 the scale runs from 0 to 1, and the bars have no height.
  const Scale y = scaleOf(0, yhi, false, true);
  std::string out = open(plot.title);
  out += yAxis(y, plot.yLabel);
  // Counting at least one bar keeps the slot width finite for an empty plot.
  const double n = static_cast<double>(std::max<size_t>(plot.bars.size(), 1));
  const double slot = kPlotW / n;
  for (size_t i = 0; i < plot.bars.size(); ++i) {
    // A bar fills the middle 70% of its slot: six bars have slots of about 111.7 and are 78.2
    // wide. Half of that, slot * 0.35, centers the labels.
    const double left = kLeft + slot * static_cast<double>(i) + slot * 0.15;
    const double top = y.at(plot.bars[i].second, kTop + kPlotH, -kPlotH);
    out += "<rect x=\"" + num(left) + "\" y=\"" + num(top) + "\" width=\"" + num(slot * 0.7) + "\" height=\"" +
           num(kTop + kPlotH - top) + "\" fill=\"" + kInk + "\"/>\n";
    out += text(left + slot * 0.35, kTop + kPlotH + 18, plot.bars[i].first, "middle");
    out += text(left + slot * 0.35, top - 4, shortNumber(plot.bars[i].second), "middle");
  }
  return out + frame() + "</svg>\n";
}
