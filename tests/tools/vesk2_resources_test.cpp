// The resources the utility's executable carries, as pmrc generated them from
// vesk2.rc and vesk2.def, and the desktop entry installed with it.
#include "test_files.h"

#include "pm/resources.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace {

std::span<const std::byte> resource(ULONG type, ULONG id) {
    for (const pm::Resource& r : pm::moduleResources())
        if (r.type == type && r.id == id)
            return r.data;
    return {};
}

TEST(Vesk2Resources, AcceleratorTableIsAltCInBothCases) {
    const std::span<const std::byte> table = resource(RT_ACCELTABLE, 256);
    const std::vector<std::byte> expected = {
        std::byte{0x02}, std::byte{0x00}, std::byte{0xB5}, std::byte{0x01},  // 2 entries, codepage 437
        std::byte{0x21}, std::byte{0x00}, std::byte{0x63}, std::byte{0x00}, std::byte{0x01}, std::byte{0x01},
        std::byte{0x21}, std::byte{0x00}, std::byte{0x43}, std::byte{0x00}, std::byte{0x01}, std::byte{0x01}};
    EXPECT_TRUE(std::equal(table.begin(), table.end(), expected.begin(), expected.end()));
}

TEST(Vesk2Resources, IconIsTheCommittedFile) {
    const std::span<const std::byte> icon = resource(RT_POINTER, 256);
    const std::vector<std::byte> file = readBytes(sourceFile("vesk2.ico"));
    ASSERT_EQ(icon.size(), 3130u);
    EXPECT_TRUE(std::equal(icon.begin(), icon.end(), file.begin(), file.end()));
    EXPECT_EQ(pm::moduleResources().size(), 2u);
}

TEST(Vesk2Resources, ModuleAttributes) {
    const pm::ModuleInfo& info = pm::moduleInfo();
    EXPECT_STREQ(info.name, "VESK2");
    EXPECT_STREQ(info.description, "Orvalent Auto Receive");
    EXPECT_EQ(info.stackSize, 8192u);
    EXPECT_TRUE(info.windowApi);
}

// The desktop entry says what the module definition says, so a desktop shows
// the utility under its description and groups its windows by their class.
TEST(Vesk2Resources, DesktopEntryAgreesWithTheModule) {
    std::istringstream in(readText(sourceFile("vesk2.desktop")));
    std::map<std::string, std::string> keys;
    std::string line;
    std::getline(in, line);
    ASSERT_EQ(line, "[Desktop Entry]");
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    EXPECT_EQ(keys["Name"], pm::moduleInfo().description);
    EXPECT_EQ(keys["StartupWMClass"], pm::moduleInfo().name);
    EXPECT_EQ(keys["Exec"], "vesk2");
    EXPECT_EQ(keys["Icon"], "vesk2");
    EXPECT_EQ(keys["Type"], "Application");
    EXPECT_EQ(keys["Categories"], "Office;");
}

}  // namespace
