// near_miss_titles.h - titles that come close to the fax window's without being it. The
// utility compares titles byte for byte, so it must take none of them, on the simulated
// desktop and on a real X server alike.
#pragma once

#include <ostream>

namespace vesk2test {

struct NearMiss {
    const char* name;  // for test names
    const char* title;
};

inline void PrintTo(const NearMiss& miss, std::ostream* os) { *os << miss.name; }

inline constexpr NearMiss kNearMisses[] = {
    {"lower_case", "orvalent - fax window"},
    {"upper_case", "ORVALENT - FAX WINDOW"},
    {"leading_blank", " Orvalent - Fax Window"},
    {"trailing_blank", "Orvalent - Fax Window "},
    {"trailing_tab", "Orvalent - Fax Window\t"},
    {"double_blank", "Orvalent  - Fax Window"},
    {"prefix", "Orvalent - Fax"},
    {"longer", "Orvalent - Fax Window 2"},
    {"preceded", "The Orvalent - Fax Window"},
    {"contains", "[Orvalent - Fax Window]"},
    {"en_dash", "Orvalent \xE2\x80\x93 Fax Window"},
    {"own_window", "Orvalent Auto Receive"},
    {"empty", ""},
};

}  // namespace vesk2test
