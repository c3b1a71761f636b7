// languages_test.cpp - the utility in the person's language, as a real process on Xvfb: the
// label its catalog gives, drawn with every glyph, and its mnemonic pressed on that language's
// keyboard layout; Alt+c in every language; and the window in many languages side by side
// (the README's picture).
#include "tests/support/manager.h"
#include "tests/support/utility_run.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

namespace xtest {
namespace {

using namespace std::chrono_literals;

struct Language {
    const char* code;     // LANGUAGE, under the C.UTF-8 locale
    const char* label;    // the label as the program's diagnostics tell it, '~' included
    uint32_t mnemonic;    // the keysym of the marked letter on that language's layout
    const char* layout;   // the XKB layout its people type on
};

const Language kLanguages[] = {
    {"en", "~Cancel", XKB_KEY_c, "us"},
    {"de", "~Abbrechen", XKB_KEY_a, "de"},
    {"fr", "~Annuler", XKB_KEY_a, "fr"},  // on the key marked A of an AZERTY keyboard
    {"it", "A~nnulla", XKB_KEY_n, "it"},
    {"ru", "~Отмена", XKB_KEY_Cyrillic_o, "ru"},
    {"el", "~Ακύρωση", XKB_KEY_Greek_alpha, "gr"},
    {"he", "~ביטול", XKB_KEY_hebrew_bet, "il"},
    {"ar", "~ألغِ", XKB_KEY_Arabic_hamzaonalef, "ara"},
    {"ja", "キャンセル(~C)", XKB_KEY_c, "jp"},
    {"zh_CN", "取消(~C)", XKB_KEY_c, "cn"},
    {"ko", "취소(~C)", XKB_KEY_c, "kr"},
};

// The utility in a language: LANGUAGE picks the catalog, under a UTF-8 locale every system has.
std::vector<std::string> speaking(const char* code) {
    return {"/usr/bin/env", "PM_DEBUG=1", "LANG=C.UTF-8", "LC_ALL=", std::string("LANGUAGE=") + code};
}

void setLayout(XServer& server, const char* layout) {
    const std::string line = "setxkbmap -display " + server.display() + " -layout " + layout + " >/dev/null";
    ASSERT_EQ(std::system(line.c_str()), 0) << line;
}

// What the utility told of its label once drawn: `label "..." of window ... drawn, N
// characters without a glyph`.
bool drawnAs(Utility& utility, const std::string& label, int missing) {
    return utility.said().find("label \"" + label + "\" of window") != std::string::npos &&
           utility.said().find("drawn, " + std::to_string(missing) + " characters without a glyph") != std::string::npos;
}

enum class Press { Mnemonic, AltC };

class LanguageTest : public ::testing::TestWithParam<std::tuple<Language, Press>> {};

TEST_P(LanguageTest, TheLabelIsTheLanguagesAndItsKeysEndTheWait) {
    const auto& [language, press] = GetParam();
    XServer server;
    setLayout(server, language.layout);
    Utility utility(server, speaking(language.code));
    utility.waitShown();
    ASSERT_TRUE(waitUntil([&] { return drawnAs(utility, language.label, 0); }, 10s)) << utility.said();
    ASSERT_TRUE(waitUntil([&] { return utility.hasFocus(); }, 10s)) << "the utility never got the focus";
    if (press == Press::Mnemonic) {
        server.key(language.mnemonic, kAltKey);
    } else {
        // The key a US keyboard marks C, whatever that layout writes on it.
        constexpr uint8_t kKeyMarkedC = 54;
        server.keyCode(kKeyMarkedC, kAltKey);
    }
    EXPECT_EQ(utility.waitExit(), kRanNormally) << utility.said();
}

INSTANTIATE_TEST_SUITE_P(Languages, LanguageTest,
                         ::testing::Combine(::testing::ValuesIn(kLanguages),
                                            ::testing::Values(Press::Mnemonic, Press::AltC)),
                         [](const auto& p) {
                             return std::string(std::get<0>(p.param).code) +
                                    (std::get<1>(p.param) == Press::Mnemonic ? "Mnemonic" : "AltC");
                         });

// Bad or missing catalogs and locales: the program's own English label, and the wait still
// ends with Alt+c.
struct Fallback {
    const char* name;
    std::vector<std::string> environment;
    const char* catalog = nullptr;  // when set: the program runs from a folder of its own whose
                                    // German catalog holds these bytes
};

class FallbackTest : public ::testing::TestWithParam<Fallback> {};

TEST_P(FallbackTest, ShowsTheProgramsOwnLabel) {
    XServer server;
    std::vector<std::string> wrapper{"/usr/bin/env", "-u", "LANG", "-u", "LANGUAGE", "-u", "LC_ALL", "-u",
                                     "LC_MESSAGES", "-u", "LC_CTYPE", "PM_DEBUG=1"};
    wrapper.insert(wrapper.end(), GetParam().environment.begin(), GetParam().environment.end());
    std::filesystem::path folder;
    if (GetParam().catalog) {
        folder = std::filesystem::temp_directory_path() / ("vesk2-catalog-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder / "locale/de/LC_MESSAGES");
        std::ofstream(folder / "locale/de/LC_MESSAGES/vesk2.mo", std::ios::binary) << GetParam().catalog;
        // The program copied beside that folder and run from there, with the same environment:
        // the shell is given the program's path as $0.
        std::string command = "cp \"$0\" " + (folder / "vesk2").string() + " && exec";
        for (const std::string& word : wrapper) command += " '" + word + "'";
        command += " " + (folder / "vesk2").string();
        wrapper = {"/bin/sh", "-c", command};
    }
    Utility utility(server, wrapper);
    utility.waitShown();
    ASSERT_TRUE(waitUntil([&] { return drawnAs(utility, "~Cancel", 0); }, 10s)) << utility.said();
    ASSERT_TRUE(waitUntil([&] { return utility.hasFocus(); }, 10s));
    server.key(XKB_KEY_c, kAltKey);
    EXPECT_EQ(utility.waitExit(), kRanNormally) << utility.said();
    if (!folder.empty()) std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, FallbackTest,
    ::testing::Values(Fallback{"NoLanguage", {}}, Fallback{"C", {"LANG=C", "LANGUAGE=de"}},
                      Fallback{"NoCatalog", {"LANG=C.UTF-8", "LANGUAGE=eo"}},
                      Fallback{"UnknownLocale", {"LANG=xx_YY.UTF-8"}},
                      // A catalog whose magic number is right but whose tables lie far past its end.
                      Fallback{"MalformedCatalog", {"LANG=C.UTF-8", "LANGUAGE=de"},
                               "\xde\x12\x04\x95\x00\x00\x00\x00\x01\x00\x00\x00\xff\xff\xff\x7f"
                               "\xff\xff\xff\x7f\x00\x00\x00\x00\x00\x00\x00\x00"},
                      Fallback{"NotACatalog", {"LANG=C.UTF-8", "LANGUAGE=de"}, "<html>not found</html>"}),
    [](const auto& p) { return std::string(p.param.name); });

// The window in many languages side by side, as the README shows it.
TEST(LanguagesPicture, ManyWindowsSideBySide) {
    const char* codes[] = {"en", "de", "ru", "el", "ja", "zh_CN", "ko", "ar", "he", "uk"};
    constexpr int kColumns = 5, kGap = 12, kWidth = 240, kHeight = 80;
    const int rows = (std::size(codes) + kColumns - 1) / kColumns;
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kGap + kColumns * (kWidth + kGap),
                                                          kGap + rows * (kHeight + kGap));
    cairo_t* cr = cairo_create(picture);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    for (size_t i = 0; i < std::size(codes); ++i) {
        XServer server;
        const auto manager = startManager(server);
        Utility utility(server, speaking(codes[i]));
        utility.waitShown();
        ASSERT_TRUE(waitUntil([&] { return utility.said().find("0 characters without a glyph") != std::string::npos; },
                              10s))
            << codes[i] << ": " << utility.said();
        ASSERT_TRUE(waitUntil([&] { return server.outerGeometry(utility.frame()) == ScreenRect{0, 0, kWidth, kHeight}; },
                              10s));
        std::vector<uint32_t> shot = server.pixels({0, 0, kWidth, kHeight});
        cairo_surface_t* image = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(shot.data()),
                                                                     CAIRO_FORMAT_RGB24, kWidth, kHeight, kWidth * 4);
        const int column = static_cast<int>(i) % kColumns, row = static_cast<int>(i) / kColumns;
        cairo_set_source_surface(cr, image, kGap + column * (kWidth + kGap), kGap + row * (kHeight + kGap));
        cairo_paint(cr);
        cairo_surface_destroy(image);
        utility.clickCancel();
        EXPECT_EQ(utility.waitExit(), kRanNormally);
    }
    cairo_destroy(cr);
    std::filesystem::create_directories(SCREENSHOT_DIR);
    EXPECT_EQ(cairo_surface_write_to_png(picture, SCREENSHOT_DIR "/vesk2-languages.png"), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(picture);
}

}  // namespace
}  // namespace xtest
