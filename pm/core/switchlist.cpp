// The system switch list, copied into a program's buffer in the SWBLOCK layout.
#include "pm/core/state.h"

#include <algorithm>
#include <cstring>
#include <string_view>

using namespace pm;
using namespace pm::core;

ULONG EXPENTRY WinQuerySwitchList(HAB, PSWBLOCK pswblk, ULONG usDataLength) {
    State* st = state();
    if (!st) return 0;
    auto entries = st->driver().switchList();
    if (!entries) return 0;
    if (!pswblk || usDataLength == 0) return static_cast<ULONG>(entries->size());
    if (usDataLength < sizeof(ULONG)) return 0;

    // Only whole entries fit. When there are more than fit, the newest are kept: the
    // list runs from the oldest to the newest.
    const std::size_t capacity = (usDataLength - sizeof(ULONG)) / sizeof(SWENTRY);
    const std::size_t count = std::min(capacity, entries->size());
    const std::size_t first = entries->size() - count;

    auto* bytes = reinterpret_cast<unsigned char*>(pswblk);
    for (std::size_t i = 0; i < count; ++i) {
        const SwitchEntry& from = (*entries)[first + i];
        SWENTRY entry{};
        entry.hswitch = static_cast<HSWITCH>(first + i + 1);
        entry.swctl.hwnd = from.hwnd;
        entry.swctl.idProcess = from.pid;
        entry.swctl.uchVisibility = from.hidden ? SWL_INVISIBLE : SWL_VISIBLE;
        entry.swctl.fbJump = SWL_JUMPABLE;
        // Titles are copied as bytes, cut to fit, and always end in NUL. NULs at the end are
        // terminators some programs store with the text; a NUL inside a title would end it early
        // and pass a longer title off as a shorter one: it becomes '?'. Where only the start of
        // a title was read, the NULs it ends with are inside the title.
        const std::string_view title(from.title.data(), from.titleContinues ? from.title.size()
                                                                            : from.title.find_last_not_of('\0') + 1);
        const std::size_t length = std::min(title.size(), sizeof(entry.swctl.szSwtitle) - 1);
        std::replace_copy(title.begin(), title.begin() + static_cast<std::ptrdiff_t>(length), entry.swctl.szSwtitle,
                          '\0', '?');
        std::memcpy(bytes + sizeof(ULONG) + i * sizeof(SWENTRY), &entry, sizeof(entry));
    }
    const auto copied = static_cast<ULONG>(count);
    std::memcpy(bytes, &copied, sizeof(copied));
    return copied;
}
