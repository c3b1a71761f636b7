// chart.h - the query times of the table as a chart: time against the number of other windows,
// both axes logarithmic, one line per program, as a standalone SVG file.
#pragma once

#include "bench/results.h"

#include <ostream>

namespace bench {

void writeQueryChart(std::ostream& out, const Report& report);

}  // namespace bench
