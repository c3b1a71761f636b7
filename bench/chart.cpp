// chart.cpp - an SVG drawn by hand: decades as grid lines, a polyline and dots per program.
#include "bench/chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace bench {
namespace {

// One line of the chart. The function picks that program's time out of a query result; a value of
// 0 or less counts as not measured and is left out everywhere.
struct Series {
    const char* name;
    const char* colour;
    std::function<double(const QueryResult&)> microseconds;
};

std::string number(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", v);
    return buffer;
}

std::string timeLabel(double microseconds) {
    // The grid passes powers of ten: 100 becomes "100.0", cut at the point to 100 µs, while 10000
    // becomes 10 ms.
    if (microseconds < 1000) return number(microseconds).substr(0, number(microseconds).find('.')) + " µs";
    if (microseconds < 1e6) return std::to_string(static_cast<long>(microseconds / 1000)) + " ms";
    return std::to_string(static_cast<long>(microseconds / 1e6)) + " s";
}

}  // namespace

void writeQueryChart(std::ostream& out, const Report& report) {
    const std::vector<Series> series = {
        {"ours, first look", "#d62728", [](const QueryResult& q) { return q.oursFirstUs; }},
        {"ours, later looks", "#e377c2", [](const QueryResult& q) { return q.oursUs; }},
        {"floor", "#2ca02c", [](const QueryResult& q) { return q.floorUs; }},
        {"naive", "#1f77b4", [](const QueryResult& q) { return q.naiveUs; }},
        {"wmctrl -l", "#9467bd", [](const QueryResult& q) { return q.wmctrlUs; }},
        {"xdotool search", "#ff7f0e", [](const QueryResult& q) { return q.xdotoolUs; }},
    };
    std::vector<const QueryResult*> points;
    // Zero windows has no place on a logarithmic axis.
    for (const QueryResult& q : report.queries)
        if (q.windows > 0) points.push_back(&q);
    // Both start beyond the expected times, so the first positive one replaces them. Highest
    // staying 0 means that nothing was measured.
    double lowest = 1e18, highest = 0;
    for (const QueryResult* q : points)
        for (const Series& s : series)
            if (const double v = s.microseconds(*q); v > 0) {
                lowest = std::min(lowest, v);
                highest = std::max(highest, v);
            }
    // Leaves the stream untouched when there is nothing to draw. The lines below rely on it:
    // front() and back() need a point, and the logarithms need positive values.
    if (points.empty() || highest <= 0) return;
    // Takes the first and last points as the ends of the axis, so the report must hold its queries
    // in ascending order of windows.
    const double fewest = points.front()->windows, most = points.back()->windows;
    // Whole decades on both axes.
    const double xFrom = std::floor(std::log10(fewest)), xTo = std::max(std::ceil(std::log10(most)), xFrom + 1);
    // Times from 45 to 20000 µs give exponents 1 to 5, an axis from 10 µs to 100 ms. The max keeps
    // at least one decade: if every time were exactly 100, floor and ceil would both be 2, and y
    // would divide by zero.
    const double yFrom = std::floor(std::log10(lowest)), yTo = std::max(std::ceil(std::log10(highest)), yFrom + 1);

    // The plot area is 470 by 380 after the margins; the wide right one holds the legend.
    const double width = 720, height = 480, left = 80, right = 170, top = 40, bottom = 60;
    const double plotW = width - left - right, plotH = height - top - bottom;
    // On an axis from 1 to 1000 windows, 10 windows lie a third of the way along: 80 + 470 / 3,
    // about 236.7.
    auto x = [&](double windows) { return left + (std::log10(windows) - xFrom) / (xTo - xFrom) * plotW; };
    // SVG counts y downwards, so the height is subtracted from the bottom edge: the lowest decade
    // lies at 420, the highest at 40.
    auto y = [&](double us) { return top + plotH - (std::log10(us) - yFrom) / (yTo - yFrom) * plotH; };

    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
        << "\" viewBox=\"0 0 " << width << ' ' << height << "\" font-family=\"sans-serif\" font-size=\"12\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
        << "<text x=\"" << left << "\" y=\"24\" font-size=\"14\">One switch-list query: time against the number "
           "of other windows (openbox)</text>\n";
    // Grid: every decade, labelled, and the measured window counts on the horizontal axis.
    for (double d = yFrom; d <= yTo; ++d) {
        // d is the exponent, not the time. Both ends are whole numbers, so steps of one meet the
        // top decade exactly.
        const double py = y(std::pow(10, d));
        // The label sits 4 units lower than its line because SVG places text by its baseline; this
        // centres it by eye.
        out << "<line x1=\"" << left << "\" y1=\"" << number(py) << "\" x2=\"" << left + plotW << "\" y2=\""
            << number(py) << "\" stroke=\"#ddd\"/>\n"
            << "<text x=\"" << left - 6 << "\" y=\"" << number(py + 4) << "\" text-anchor=\"end\">"
            << timeLabel(std::pow(10, d)) << "</text>\n";
    }
    for (const QueryResult* q : points) {
        const double px = x(q->windows);
        out << "<line x1=\"" << number(px) << "\" y1=\"" << top << "\" x2=\"" << number(px) << "\" y2=\""
            << top + plotH << "\" stroke=\"#eee\"/>\n"
            << "<text x=\"" << number(px) << "\" y=\"" << top + plotH + 18 << "\" text-anchor=\"middle\">"
            << q->windows << "</text>\n";
    }
    out << "<rect x=\"" << left << "\" y=\"" << top << "\" width=\"" << plotW << "\" height=\"" << plotH
        << "\" fill=\"none\" stroke=\"#444\"/>\n"
        << "<text x=\"" << number(left + plotW / 2) << "\" y=\"" << height - 16
        << "\" text-anchor=\"middle\">other windows (log scale)</text>\n"
        << "<text transform=\"translate(18 " << number(top + plotH / 2)
        << ") rotate(-90)\" text-anchor=\"middle\">time per query (log scale)</text>\n";
    // One line per program, its name in the legend on the right.
    double legendY = top + 10;
    // Later series are painted over earlier ones where they meet.
    for (const Series& s : series) {
        std::string path;
        // A point without a measurement is skipped, and the polyline then joins its neighbours
        // straight across the gap.
        for (const QueryResult* q : points)
            if (const double v = s.microseconds(*q); v > 0)
                path += number(x(q->windows)) + "," + number(y(v)) + " ";
        // A program with no measurements gets no legend entry either, and as legendY stays put,
        // the legend shows no hole.
        if (path.empty()) continue;
        out << "<polyline fill=\"none\" stroke=\"" << s.colour << "\" stroke-width=\"2\" points=\"" << path
            << "\"/>\n";
        // The dots show which points were measured, and they are all there is to see of a series
        // with a single point.
        for (const QueryResult* q : points)
            if (const double v = s.microseconds(*q); v > 0)
                out << "<circle cx=\"" << number(x(q->windows)) << "\" cy=\"" << number(y(v)) << "\" r=\"3\" fill=\""
                    << s.colour << "\"/>\n";
        out << "<line x1=\"" << left + plotW + 14 << "\" y1=\"" << legendY << "\" x2=\"" << left + plotW + 34
            << "\" y2=\"" << legendY << "\" stroke=\"" << s.colour << "\" stroke-width=\"2\"/>\n"
            << "<text x=\"" << left + plotW + 40 << "\" y=\"" << legendY + 4 << "\">" << s.name << "</text>\n";
        // Legend rows are 20 units apart: 50, 70, 90 and so on.
        legendY += 20;
    }
    out << "</svg>\n";
}

}  // namespace bench
