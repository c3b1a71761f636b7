// frame_record.cpp - the bookkeeping of the sizes asked of a frame's X window.
#include "pm/x11/frame_record.h"

#include "pm/x11/x_geometry.h"

#include <algorithm>

namespace pm::x11 {
namespace {

// Sizes asked before the last that a late answer is recognised by.
constexpr size_t kEarlierSizesKept = 4;

bool sameSize(const Size& asked, Size shown) {
    return dimension(asked.cx) == shown.cx && dimension(asked.cy) == shown.cy;
}

}  // namespace

void FrameRecord::asking(const Rect& inner) {
    if (inner.cx != asked.cx || inner.cy != asked.cy) {
        // A manager still taking the window in may answer one of these late.
        earlierSizes.push_back({asked.cx, asked.cy});
        if (earlierSizes.size() > kEarlierSizesKept) earlierSizes.erase(earlierSizes.begin());
        askedAgain = 0;
    }
    answered = false;
    asked = inner;
}

bool FrameRecord::leftAtEarlierSize(Size shown) const {
    return !sameSize({asked.cx, asked.cy}, shown) &&
           std::ranges::any_of(earlierSizes, [&](const Size& size) { return sameSize(size, shown); });
}

}  // namespace pm::x11
