// driver_switch_list_test.cpp - other programs' windows: listing them and posting to them.
#include "pm/x11/switch_list.h"
#include "tests/x11/driver_fixture.h"
#include "tools/xdesktop/child_process.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

namespace xtest {
namespace {

using namespace std::chrono_literals;

class ForeignTest : public DriverTest {
protected:
    std::vector<pm::SwitchEntry> list() {
        auto entries = driver_->switchList();
        EXPECT_TRUE(entries.has_value());
        return entries.value_or(std::vector<pm::SwitchEntry>{});
    }
    static std::optional<size_t> indexOf(const std::vector<pm::SwitchEntry>& entries, xcb_window_t window) {
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].hwnd == window) return i;
        return std::nullopt;
    }
};

TEST_P(ForeignTest, ListsTopLevelWindowsOldestFirstWithTitles) {
    ForeignWindow first(server_, "Orvalent - Fax Window");
    ForeignWindow second(server_, "Second window");
    ForeignWindow hidden(server_, "Hidden from the task bar", {.skipTaskbar = true});
    ForeignWindow legacy(server_, "Only WM_NAME", {.netWmName = false});
    ASSERT_TRUE(waitManaged(server_, {first.id(), second.id(), hidden.id(), legacy.id()}));

    const auto entries = list();
    const auto i1 = indexOf(entries, first.id()), i2 = indexOf(entries, second.id()),
               i3 = indexOf(entries, hidden.id()), i4 = indexOf(entries, legacy.id());
    ASSERT_TRUE(i1 && i2 && i3 && i4);
    EXPECT_LT(*i1, *i2);
    EXPECT_LT(*i2, *i3);
    EXPECT_LT(*i3, *i4);
    EXPECT_EQ(entries[*i1].title, "Orvalent - Fax Window");
    EXPECT_EQ(entries[*i2].title, "Second window");
    EXPECT_EQ(entries[*i4].title, "Only WM_NAME");
    EXPECT_FALSE(entries[*i1].hidden);
    EXPECT_TRUE(entries[*i3].hidden);
}

TEST_P(ForeignTest, ADesktopWithNoOtherProgramGivesAnEmptyList) {
    const auto entries = driver_->switchList();
    ASSERT_TRUE(entries.has_value());
    EXPECT_TRUE(entries->empty());
}

TEST_P(ForeignTest, LeavesOutWindowsThatAreNotShown) {
    ForeignWindow shown(server_, "Shown");
    ForeignWindow unmapped(server_, "Never mapped", {.map = false});
    ASSERT_TRUE(waitManaged(server_, {shown.id()}));
    const auto entries = list();
    EXPECT_TRUE(indexOf(entries, shown.id()));
    EXPECT_FALSE(indexOf(entries, unmapped.id()));
}

TEST_P(ForeignTest, TitlesAreFetchedOnlyAsFarAsTheLayerCanUseThem) {
    const std::string huge(1 << 20, 'x');
    ForeignWindow hostile(server_, huge);
    ASSERT_TRUE(waitManaged(server_, {hostile.id()}));
    const auto entries = list();
    const auto i = indexOf(entries, hostile.id());
    ASSERT_TRUE(i);
    EXPECT_EQ(entries[*i].title, std::string(pm::x11::kTitleFetchLongs * 4, 'x'));
}

TEST_P(ForeignTest, PostReachesTheWindowInTheWireFormatInOrder) {
    ForeignWindow target(server_, "Orvalent - Fax Window");
    ASSERT_TRUE(driver_->postToForeign(target.id(), WM_COMMAND, 119, 0x00010002));
    ASSERT_TRUE(driver_->postToForeign(target.id(), WM_SYSCOMMAND, SC_MINIMIZE, 0));
    const auto posted = server_.drainPosted();  // both posts returned: the server took them
    EXPECT_EQ(posted, (std::vector<PostedMessage>{{target.id(), WM_COMMAND, 119, 0x00010002},
                                                  {target.id(), WM_SYSCOMMAND, SC_MINIMIZE, 0}}));
}

TEST_P(ForeignTest, PostToAVanishedWindowFailsAndTheDriverCarriesOn) {
    ForeignWindow gone(server_, "Orvalent - Fax Window");
    const xcb_window_t id = gone.id();
    gone.destroy();
    server_.sync();
    EXPECT_FALSE(driver_->postToForeign(id, WM_COMMAND, 119, 0x00010002));

    ForeignWindow alive(server_, "Still here");
    ASSERT_TRUE(waitManaged(server_, {alive.id()}));
    EXPECT_TRUE(indexOf(list(), alive.id()));
    EXPECT_TRUE(driver_->postToForeign(alive.id(), WM_COMMAND, 1, 2));
    EXPECT_EQ(server_.drainPosted(), (std::vector<PostedMessage>{{alive.id(), WM_COMMAND, 1, 2}}));
}

// How many requests `look` sends on the driver's connection (each request takes the next
// sequence number; the two GetInputFocus around it count one).
size_t requestsOf(xcb_connection_t* c, const std::function<void()>& look) {
    const auto before = xcb_get_input_focus(c);
    look();
    const auto after = xcb_get_input_focus(c);
    xcb_discard_reply(c, before.sequence);
    xcb_discard_reply(c, after.sequence);
    return after.sequence - before.sequence - 1;
}

TEST_P(ForeignTest, LooksSeeEveryChangeMadeSinceThePreviousLook) {
    ForeignWindow renamed(server_, "Orvalent - Fax Windo");
    ForeignWindow legacy(server_, "Old name", {.netWmName = false});
    ForeignWindow hiding(server_, "Hiding later");
    ForeignWindow ending(server_, "Ending");
    ForeignWindow steady(server_, "Steady");
    ASSERT_TRUE(waitManaged(server_, {renamed.id(), legacy.id(), hiding.id(), ending.id(), steady.id()}));
    const auto first = list();
    ASSERT_TRUE(indexOf(first, ending.id()));

    renamed.setTitle("Orvalent - Fax Window");
    legacy.setTitle("New name");
    hiding.setSkipTaskbar(true);
    ending.destroy();
    ForeignWindow later(server_, "Started later");
    ASSERT_TRUE(waitManaged(server_, {later.id()}));

    // The second look right after the changes; the third with nothing changed in between
    // must give the same.
    for (int look = 2; look <= 3; ++look) {
        SCOPED_TRACE(look);
        const auto entries = list();
        const auto r = indexOf(entries, renamed.id()), l = indexOf(entries, legacy.id()),
                   h = indexOf(entries, hiding.id()), s = indexOf(entries, steady.id()),
                   n = indexOf(entries, later.id());
        ASSERT_TRUE(r && l && h && s && n);
        EXPECT_EQ(entries[*r].title, "Orvalent - Fax Window");
        EXPECT_EQ(entries[*l].title, "New name");
        EXPECT_TRUE(entries[*h].hidden);
        EXPECT_EQ(entries[*s].title, "Steady");
        EXPECT_FALSE(entries[*s].hidden);
        EXPECT_EQ(entries[*n].title, "Started later");
        EXPECT_FALSE(indexOf(entries, ending.id())) << "a window that ended is still listed";
    }
}

// A program that ends frees its range of window ids, and the next program to connect is
// given the same range: its first window has the id the ended program's first window had.
TEST_P(ForeignTest, AWindowWithTheIdOfOneThatEndedIsReadAfresh) {
    auto openProgram = [&](std::string_view title) {
        pm::x11::ConnectionPtr c{xcb_connect(server_.display().c_str(), nullptr)};
        const xcb_window_t w = xcb_generate_id(c.get());
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c.get())).data;
        xcb_create_window(c.get(), XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 200, 50, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_change_property(c.get(), XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            static_cast<uint32_t>(title.size()), title.data());
        xcb_map_window(c.get(), w);
        free(xcb_get_input_focus_reply(c.get(), xcb_get_input_focus(c.get()), nullptr));
        return std::pair{std::move(c), w};
    };
    auto [before, endedId] = openProgram("Fax setup");
    ASSERT_TRUE(waitManaged(server_, {endedId}));
    ASSERT_TRUE(indexOf(list(), endedId));
    before.reset();  // the program ends, and its window with it
    ASSERT_TRUE(waitUntil([&] { return !server_.viewable(endedId); }, 5s));
    // And the manager has let it go: until then its list still holds the id, and would pass
    // for the new window's before the manager took that one in (then drops it, for a moment
    // listing neither).
    ASSERT_TRUE(waitUntil([&] { return !std::ranges::count(server_.clientList(), endedId); }, 5s));

    auto [after, newId] = openProgram("Orvalent - Fax Window");
    ASSERT_EQ(newId, endedId) << "the server gave the new program another range of ids";
    ASSERT_TRUE(waitManaged(server_, {newId}));
    const auto entries = list();
    const auto i = indexOf(entries, newId);
    ASSERT_TRUE(i);
    EXPECT_EQ(entries[*i].title, "Orvalent - Fax Window");
}

// Windows the list knows are not asked again: with a hundred windows, a look that finds
// nothing changed sends only the few requests about the root; under the manager the last look
// found, only the one for its list.
TEST_P(ForeignTest, ALookWithNothingChangedAsksNothingOfTheWindows) {
    std::vector<std::unique_ptr<ForeignWindow>> windows;
    std::vector<xcb_window_t> ids;
    for (int i = 0; i < 100; ++i) {
        windows.push_back(std::make_unique<ForeignWindow>(server_, "Window " + std::to_string(i)));
        ids.push_back(windows.back()->id());
    }
    ASSERT_TRUE(waitManaged(server_, ids));
    xcb_connection_t* c = driver_->connection();
    const bool managerList = server_.hasWindowManager();
    EXPECT_GE(requestsOf(c, [&] { list(); }), 4 * ids.size());  // the first look reads every window
    EXPECT_LT(requestsOf(c, [&] { list(); }), 10u);
    EXPECT_LE(requestsOf(c, [&] { list(); }), managerList ? 1u : 9u);
    windows[50]->setTitle("Renamed");
    const size_t afterRename = requestsOf(c, [&] {
        const auto entries = list();
        const auto i = indexOf(entries, ids[50]);
        ASSERT_TRUE(i);
        EXPECT_EQ(entries[*i].title, "Renamed");
    });
    EXPECT_LE(afterRename, (managerList ? 1u : 9u) + 5u);
}

// Without a manager every child of the root is asked whether it is viewable, and the answer is
// kept for an unmapped window as for a mapped one (its map or unmap would drop it): a look that
// finds nothing changed asks nothing of the unmapped windows either.
TEST_P(ForeignTest, AnUnmappedWindowKnownIsNotAskedAgain) {
    std::vector<std::unique_ptr<ForeignWindow>> unmapped;
    for (int i = 0; i < 20; ++i)
        unmapped.push_back(std::make_unique<ForeignWindow>(server_, "Unmapped " + std::to_string(i),
                                                           ForeignWindowOptions{.map = false}));
    ForeignWindow shown(server_, "Shown");
    ASSERT_TRUE(waitManaged(server_, {shown.id()}));
    xcb_connection_t* c = driver_->connection();
    const auto first = list();
    EXPECT_TRUE(indexOf(first, shown.id()));
    EXPECT_FALSE(indexOf(first, unmapped.front()->id()));
    EXPECT_LE(requestsOf(c, [&] { list(); }), server_.hasWindowManager() ? 1u : 9u);
}

// Whether the driver's connection selects the changes of `window`'s properties, asked of the
// server on that connection.
bool watchedByDriver(xcb_connection_t* c, xcb_window_t window) {
    const pm::x11::XcbPtr<xcb_get_window_attributes_reply_t> a{
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr)};
    return a && (a->your_event_mask & XCB_EVENT_MASK_PROPERTY_CHANGE);
}

// A window renamed more often than it is looked at (a terminal, a browser tab) is not watched
// but read at every look: each look returns what every window holds at that moment, however
// many renames came between looks, and a rename into the fax title is seen at the next look
// whether the window was watched or not. Once it settles it is watched again.
TEST_P(ForeignTest, AWindowRenamedBetweenLooksIsSeenAsItIsAtEachLook) {
    ForeignWindow busy(server_, "Terminal");
    ForeignWindow quiet(server_, "Quiet");
    ASSERT_TRUE(waitManaged(server_, {busy.id(), quiet.id()}));
    xcb_connection_t* c = driver_->connection();
    const std::string fax = "Orvalent - Fax Window";
    auto look = [&](const std::string& busyTitle) {
        const auto entries = list();
        const auto b = indexOf(entries, busy.id()), q = indexOf(entries, quiet.id());
        ASSERT_TRUE(b && q);
        EXPECT_EQ(entries[*b].title, busyTitle);
        EXPECT_EQ(entries[*q].title, "Quiet");
        EXPECT_EQ(std::ranges::count_if(entries, [&](const pm::SwitchEntry& e) { return e.title == fax; }),
                  busyTitle == fax ? 1 : 0);
    };
    look("Terminal");
    ASSERT_TRUE(watchedByDriver(c, busy.id()));

    struct Case {
        const char* what;
        int renames;       // before the last, each to a title of its own
        std::string last;  // empty: no rename at all
        bool watchedAfter;
        bool wmNameOnly = false;  // then its _NET_WM_NAME removed, and WM_NAME alone set to `last`
    };
    const Case cases[] = {
        {"a storm of renames ending in the fax title", 40, fax, false},
        {"a storm ending away from it", 40, "Terminal 40", false},
        {"a storm, then its UTF-8 name removed: its WM_NAME", 40, "xterm", false, true},
        {"a storm that gives it a UTF-8 name again", 40, "Terminal 40", false},
        {"its UTF-8 name removed while not watched, no storm", 0, "xterm", false, true},
        {"no rename while not watched", 0, "", false},
        {"one rename into the fax title while not watched", 0, fax, false},
        {"one rename away while not watched", 0, "Terminal", false},
        {"a storm that comes back to the same title", 40, "Terminal", false},
    };
    std::string title = "Terminal";
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        for (int i = 0; i < k.renames; ++i) busy.setTitle("Terminal " + std::to_string(i));
        if (k.wmNameOnly) {
            xcb_delete_property(server_.connection(), busy.id(), server_.atom("_NET_WM_NAME"));
            xcb_change_property(server_.connection(), XCB_PROP_MODE_REPLACE, busy.id(), XCB_ATOM_WM_NAME,
                                XCB_ATOM_STRING, 8, static_cast<uint32_t>(k.last.size()), k.last.data());
            server_.sync();
            title = k.last;
        } else if (!k.last.empty()) {
            busy.setTitle(title = k.last);
        }
        look(title);
        look(title);  // and again with nothing changed in between
        EXPECT_EQ(watchedByDriver(c, busy.id()), k.watchedAfter);
        EXPECT_TRUE(watchedByDriver(c, quiet.id()));
    }

    // Settled: looks that read the same of it, then it is watched again, and a rename is still
    // seen; a look that finds nothing changed asks nothing of the windows again.
    ASSERT_TRUE(waitUntil(
        [&] {
            look(title);
            return watchedByDriver(c, busy.id());
        },
        10s));
    look(title);
    busy.setTitle(fax);
    look(fax);
    EXPECT_TRUE(watchedByDriver(c, busy.id()));
    look(fax);
    EXPECT_LE(requestsOf(c, [&] { list(); }), server_.hasWindowManager() ? 1u : 9u);
}

// The layer's own frame is listed like any window, but the events the layer selected on it
// must stay as they were: the list watches other programs' windows only.
TEST_P(ForeignTest, LooksLeaveTheEventsOfTheLayersOwnWindowsAlone) {
    const TestFrame t = createFrame({0, 0, 240, 80}, "VESK2");
    xcb_connection_t* c = driver_->connection();
    auto maskOf = [&](xcb_window_t w) {
        pm::x11::XcbPtr<xcb_get_window_attributes_reply_t> a{
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr)};
        return a ? a->your_event_mask : 0u;
    };
    const uint32_t frameMask = maskOf(t.frame), clientMask = maskOf(t.client);
    ASSERT_NE(frameMask, 0u);
    list();
    list();
    EXPECT_EQ(maskOf(t.frame), frameMask);
    EXPECT_EQ(maskOf(t.client), clientMask);
    // Hidden, the frame leaves the manager's list, and the list forgets it.
    driver_->show(t.frame, false);
    if (server_.hasWindowManager()) {
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto listed = server_.clientList();
                return std::ranges::find(listed, t.frame) == listed.end();
            },
            5s));
    }
    list();
    EXPECT_EQ(maskOf(t.frame), frameMask);
}

// A desktop as a manager without a client list (twm) keeps it: the test's connection redirects
// the root's children, and each program's window stands in a frame of its own, beside a title
// bar window, marked as a client with WM_STATE. One program's window stands on the root itself.
class ManagedTreeTest : public ForeignTest {
protected:
    void SetUp() override {
        const uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
        xcb_change_window_attributes(c_, server_.root(), XCB_CW_EVENT_MASK, &redirect);
        server_.sync();
    }

    // A window made and mapped by the manager's connection, titled `title` unless empty.
    xcb_window_t make(xcb_window_t parent, std::string_view title, bool client) {
        const xcb_window_t w = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, parent, 0, 0, 100, 40, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        if (!title.empty())
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                                static_cast<uint32_t>(title.size()), title.data());
        if (client) setClient(w, true);
        xcb_map_window(c_, w);
        return w;
    }
    // A program's window in a frame with a title bar; returns the program's window.
    xcb_window_t framed(std::string_view title) {
        const xcb_window_t frame = make(server_.root(), "", false);
        make(frame, title, false);  // the title bar, named like the window it stands for
        const xcb_window_t client = make(frame, title, true);
        server_.sync();
        return client;
    }
    void setClient(xcb_window_t w, bool client) {
        const xcb_atom_t wmState = server_.atom("WM_STATE");
        const uint32_t normal[] = {1, XCB_WINDOW_NONE};
        if (client)
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, wmState, wmState, 32, 2, normal);
        else
            xcb_delete_property(c_, w, wmState);
        server_.sync();
    }
    static std::vector<std::string> titles(const std::vector<pm::SwitchEntry>& entries) {
        std::vector<std::string> t;
        for (const auto& e : entries) t.push_back(e.title);
        return t;
    }

    xcb_connection_t* c_ = server_.connection();
};

TEST_P(ManagedTreeTest, ListsTheClientWindowsInStackingOrderAndFollowsTheirChanges) {
    const xcb_window_t alpha = framed("Alpha");
    const xcb_window_t fax = framed("Orvalent - Fax Windo");
    const xcb_window_t onRoot = make(server_.root(), "On the root", true);
    const xcb_window_t gamma = framed("Gamma");
    server_.sync();
    EXPECT_EQ(titles(list()), (std::vector<std::string>{"Alpha", "Orvalent - Fax Windo", "On the root", "Gamma"}));

    xcb_connection_t* driver = driver_->connection();
    const size_t warm = requestsOf(driver, [&] { list(); });
    // The root's children are asked whether they are clients and what they hold, their
    // children whether they are clients; no title is asked again.
    EXPECT_LE(warm, 4u + 2u * 4u + 2u * 3u + 2u);

    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, fax, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 21,
                        "Orvalent - Fax Window");
    setClient(alpha, false);  // withdrawn
    EXPECT_EQ(titles(list()), (std::vector<std::string>{"Orvalent - Fax Window", "On the root", "Gamma"}));
    setClient(alpha, true);
    xcb_destroy_window(c_, onRoot);
    server_.sync();
    EXPECT_EQ(titles(list()), (std::vector<std::string>{"Alpha", "Orvalent - Fax Window", "Gamma"}));
    EXPECT_EQ(list().back().hwnd, gamma);
}

INSTANTIATE_TEST_SUITE_P(X11, ManagedTreeTest, ::testing::Values(Manager::None), managerName);

INSTANTIATE_TEST_SUITE_P(X11, ForeignTest, ::testing::Values(Manager::None, Manager::Openbox), managerName);

}  // namespace
}  // namespace xtest
