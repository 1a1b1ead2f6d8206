// Plots as inline SVG for the report page: nothing but elements and text,
// no script, style sheet or font from anywhere, so the page shows the same
// offline and in any browser.
#pragma once

#include <string>
#include <utility>
#include <vector>

// A vertical line at x with its label, drawn over the data.
struct PlotMark {
  double x = 0;
  std::string label;
  std::string colour;
};
// A shaded stretch of x, behind the data.
struct PlotBand {
  double from = 0, to = 0;
  std::string colour;
};

// Points (x ascending) as a line, or as bars one x unit wide (whole x).
// A log axis leaves out points of 0 or less there.
struct XYPlot {
  std::string title;  // what a screen reader says of it
  std::string xLabel, yLabel;
  bool xLog = false, yLog = false;
  bool bars = false;
  std::vector<std::pair<double, double>> points;
  std::vector<PlotMark> marks;
  std::vector<PlotBand> bands;
};
std::string svgPlot(const XYPlot& plot);

// One bar per named category.
struct BarPlot {
  std::string title;
  std::string yLabel;
  std::vector<std::pair<std::string, double>> bars;
};
std::string svgBars(const BarPlot& plot);

// Text made safe inside HTML and SVG elements and attribute values.
std::string escapeHtml(const std::string& text);

// A number for an axis: 1, 20, 500, 1k, 25k, 3M and so on.
std::string shortNumber(double v);
