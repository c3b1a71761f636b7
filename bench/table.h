// table.h - the bench's one table, in Markdown, with the commands behind each column.
#pragma once

#include "bench/results.h"

#include <ostream>

namespace bench {

void printTable(std::ostream& out, const Report& report);

}  // namespace bench
