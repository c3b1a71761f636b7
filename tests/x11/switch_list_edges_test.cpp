// switch_list_edges_test.cpp - desktops at the edges of what the switch list meets: a manager
// whose list runs ahead of its windows or names its own check window, a list longer than the
// layer reads at once, withdrawn clients, titles longer than the layer reads.
//
// The test's own connection plays the window manager: an EWMH one by setting the root's
// _NET_SUPPORTING_WM_CHECK and _NET_CLIENT_LIST itself, one without a client list by redirecting
// the root's children and marking clients with WM_STATE.
#include "pm/x11/entry_properties.h"
#include "pm/x11/x11_driver.h"
#include "tools/xdesktop/xserver.h"

#include <gtest/gtest.h>

#include <xcb/xcb_icccm.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace xtest {
namespace {

const std::string kFax = "Orvalent - Fax Window";

class SwitchListEdges : public testing::Test {
protected:
    SwitchListEdges() : driver_(pm::x11::X11Driver::open(server_.display().c_str())) {}

    std::vector<pm::SwitchEntry> list() {
        auto entries = driver_->switchList();
        EXPECT_TRUE(entries.has_value());
        return entries.value_or(std::vector<pm::SwitchEntry>{});
    }
    std::optional<pm::SwitchEntry> entryOf(xcb_window_t window) {
        for (auto& e : list())
            if (e.hwnd == window) return e;
        return std::nullopt;
    }

    // Makes the window `id` (from xcb_generate_id) with a WM_NAME, mapped.
    void make(xcb_window_t id, std::string_view title, xcb_window_t parent = XCB_WINDOW_NONE) {
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, id, parent ? parent : server_.root(), 0, 0, 100, 40, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        rename(id, title);
        xcb_map_window(c_, id);
        server_.sync();
    }
    xcb_window_t make(std::string_view title, xcb_window_t parent = XCB_WINDOW_NONE) {
        const xcb_window_t id = xcb_generate_id(c_);
        make(id, title, parent);
        return id;
    }
    void rename(xcb_window_t w, std::string_view title) {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            static_cast<uint32_t>(title.size()), title.data());
        server_.sync();
    }

    // An EWMH manager: a check window that names itself, named by the root.
    xcb_window_t startManager() {
        const xcb_window_t check = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, check, server_.root(), -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t supporting = server_.atom("_NET_SUPPORTING_WM_CHECK");
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, check, supporting, XCB_ATOM_WINDOW, 32, 1, &check);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, server_.root(), supporting, XCB_ATOM_WINDOW, 32, 1, &check);
        server_.sync();
        return check;
    }
    void publish(const std::vector<xcb_window_t>& clients) {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, server_.root(), server_.atom("_NET_CLIENT_LIST"),
                            XCB_ATOM_WINDOW, 32, static_cast<uint32_t>(clients.size()), clients.data());
        server_.sync();
    }

    XServer server_;
    xcb_connection_t* c_ = server_.connection();
    std::unique_ptr<pm::x11::X11Driver> driver_;
};

// The manager lists a window before the window exists (or a listed window ended and its id came
// back): watching it failed at that look, so it must be watched afresh when it is read again,
// or its later rename into the fax window's title is never seen.
TEST_F(SwitchListEdges, AWindowListedBeforeItExistedIsWatchedOnceItDoes) {
    startManager();
    const xcb_window_t early = xcb_generate_id(c_);
    publish({early});
    EXPECT_FALSE(entryOf(early)) << "a window that does not exist is listed";

    make(early, "Setting up");
    ASSERT_TRUE(entryOf(early));
    EXPECT_EQ(entryOf(early)->title, "Setting up");
    rename(early, kFax);
    for (int look = 0; look < 2; ++look) {
        const auto entry = entryOf(early);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->title, kFax) << "look " << look << " after the rename";
    }
}

// The manager's check window in its own list for one look: the list forgetting it must not stop
// the watch that tells of the manager's end. Once the manager has died, leaving its properties
// on the root, a fax window mapped on the bare root is found.
TEST_F(SwitchListEdges, TheManagersEndIsSeenAfterItListedItsOwnCheckWindow) {
    const xcb_window_t check = startManager();
    const xcb_window_t terminal = make("Terminal");
    publish({terminal, check});
    list();
    list();
    publish({terminal});
    list();
    list();

    xcb_destroy_window(c_, check);  // the manager dies; the root keeps its properties
    const xcb_window_t fax = make(kFax);
    const auto entry = entryOf(fax);
    ASSERT_TRUE(entry) << "the dead manager's list is still used";
    EXPECT_EQ(entry->title, kFax);
}

// A list longer than the layer reads at once: the newest windows are the ones kept.
TEST_F(SwitchListEdges, OfAVeryLongClientListTheNewestAreRead) {
    startManager();
    const xcb_window_t old = make("Old");
    const xcb_window_t fax = make(kFax);
    std::vector<xcb_window_t> clients(70'000, old);
    clients.back() = fax;
    publish(clients);
    const auto entries = list();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().hwnd, fax);
    EXPECT_EQ(entries.back().title, kFax);
}

// Under a manager without a client list, a client is a window with WM_STATE, unless that state
// is Withdrawn: then the manager has let it go (or not taken it yet), whatever its title says.
TEST_F(SwitchListEdges, WithdrawnClientsAreNotListedUnderAManagerWithoutAClientList) {
    const uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    xcb_change_window_attributes(c_, server_.root(), XCB_CW_EVENT_MASK, &redirect);
    const xcb_atom_t wmState = server_.atom("WM_STATE");
    auto setState = [&](xcb_window_t w, uint32_t state) {
        const uint32_t value[] = {state, XCB_WINDOW_NONE};
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, wmState, wmState, 32, 2, value);
        server_.sync();
    };
    const xcb_window_t onRoot = make(kFax);
    const xcb_window_t frame = make("");
    const xcb_window_t framed = make(kFax, frame);
    const xcb_window_t iconic = make("Iconic");
    setState(onRoot, XCB_ICCCM_WM_STATE_WITHDRAWN);
    setState(framed, XCB_ICCCM_WM_STATE_WITHDRAWN);
    setState(iconic, XCB_ICCCM_WM_STATE_ICONIC);
    auto entries = list();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].hwnd, iconic);

    setState(framed, XCB_ICCCM_WM_STATE_NORMAL);
    entries = list();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].hwnd, framed);
}

// Only the start of a long title is read. Where that start ends in NULs, they are inside the
// title, not its end: the fax window's title followed by 300 NULs and more is not the fax
// window's title. Where the whole title was read, NULs at its end are terminators.
TEST_F(SwitchListEdges, ATitleLongerThanWhatIsReadIsKnownToGoOn) {
    const size_t fetched = pm::x11::kTitleFetchLongs * 4;
    struct Case {
        std::string title;
        bool continues;
    } cases[] = {
        {kFax + std::string(300, '\0') + " (copy)", true},
        {kFax + std::string(fetched - kFax.size(), '\0'), false},
        {kFax + std::string(fetched, 'x'), true},
    };
    for (const Case& c : cases) {
        const xcb_window_t w = make(c.title);
        const auto entry = entryOf(w);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->title, c.title.substr(0, fetched));
        EXPECT_EQ(entry->titleContinues, c.continues) << "title of " << c.title.size() << " bytes";
    }
}

// The title is _NET_WM_NAME where it holds one in UTF-8, else WM_NAME where that is text (in
// Latin-1, UTF-8 or compound text): a program that sets both is listed by its UTF-8 name.
TEST_F(SwitchListEdges, TheTitleIsTheUtf8NameWhereThereIsOneElseAWmNameThatIsText) {
    const xcb_atom_t utf8 = server_.atom("UTF8_STRING");
    struct Case {
        const char* name;
        std::optional<std::pair<xcb_atom_t, std::string>> netWmName;  // its type and bytes
        xcb_atom_t wmNameType;
        std::string wmName;
        std::string title;  // as listed
    } cases[] = {
        {"both set", std::pair{utf8, kFax}, XCB_ATOM_STRING, "Orvalent - Fax", kFax},
        {"an empty UTF-8 name", std::pair{utf8, std::string{}}, XCB_ATOM_STRING, "Legacy", "Legacy"},
        {"a UTF-8 name of another type", std::pair{xcb_atom_t{XCB_ATOM_STRING}, std::string{"Wrong type"}},
         XCB_ATOM_STRING, "Legacy", "Legacy"},
        {"compound text", std::nullopt, server_.atom("COMPOUND_TEXT"), "Compound", "Compound"},
        {"a WM_NAME that is no text", std::nullopt, XCB_ATOM_INTEGER, "Not text", ""},
    };
    startManager();
    std::vector<xcb_window_t> windows;
    for (const Case& c : cases) {
        const xcb_window_t w = make(c.wmName);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, c.wmNameType, 8,
                            static_cast<uint32_t>(c.wmName.size()), c.wmName.data());
        if (c.netWmName)
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, server_.atom("_NET_WM_NAME"), c.netWmName->first, 8,
                                static_cast<uint32_t>(c.netWmName->second.size()), c.netWmName->second.data());
        windows.push_back(w);
    }
    publish(windows);
    for (size_t i = 0; i < windows.size(); ++i) {
        const auto entry = entryOf(windows[i]);
        ASSERT_TRUE(entry) << cases[i].name;
        EXPECT_EQ(entry->title, cases[i].title) << cases[i].name;
    }
}

}  // namespace
}  // namespace xtest
