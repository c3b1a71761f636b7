// pmrc as the build runs it: a real process, real files. On a mistake it
// prints `file:line: message`, fails, and leaves its outputs untouched.
#include "test_files.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Runs the built pmrc through the shell in a scratch directory of its own and checks the exit
// status, the text on stderr and the files left behind. SetUp fills the directory with the inputs
// the scripts name, each test adds its script, and TearDown removes it all. Calling pmrc stores
// the error text in errors, so a test must look at it before the next call replaces it.
class PmrcProcess : public testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("pmrc_cli_test_" + std::to_string(getpid()));

    // copy_file throws if its target exists, so each test depends on TearDown having emptied the
    // directory, whose name stays the same for the whole process.
    void SetUp() override {
        fs::create_directories(dir);
        fs::copy_file(sourceFile("vesk2.h"), dir / "vesk2.h");
        fs::copy_file(sourceFile("vesk2.ico"), dir / "vesk2.ico");
        fs::copy_file(sourceFile("vesk2.def"), dir / "vesk2.def");
    }
    void TearDown() override { fs::remove_all(dir); }

    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    // Runs pmrc in `dir`; returns its exit status, its stderr in `errors`.
    int pmrc(const std::string& arguments) {
        const std::string command =
            "cd '" + dir.string() + "' && '" PMRC "' " + arguments + " 2> stderr.txt";
        const int status = std::system(command.c_str());
        errors = readText(dir / "stderr.txt");
        // std::system returns a wait status, not an exit code: exit code 1 arrives as 256 on
        // Linux. A shell that did not exit normally gives -1, which no test expects.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        // directory_iterator gives no fixed order, so the names are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string errors;
};

TEST_F(PmrcProcess, WritesTheSourceAndItsDependencies) {
    fs::copy_file(sourceFile("vesk2.rc"), dir / "vesk2.rc");
    ASSERT_EQ(pmrc("--def vesk2.def --depfile out.d -o out.cpp vesk2.rc"), 0) << errors;
    EXPECT_EQ(errors, "");
    const std::string source = readText(dir / "out.cpp");
    EXPECT_NE(source.find("pm::moduleResources()"), std::string::npos);
    EXPECT_NE(source.find("{RT_ACCELTABLE, 256, kResource1}"), std::string::npos);
    EXPECT_EQ(readText(dir / "out.d"), "out.cpp: \\\n  vesk2.rc \\\n  vesk2.h \\\n  vesk2.ico \\\n  vesk2.def\n");
}

TEST_F(PmrcProcess, OnAMistakeReportsItAndWritesNothing) {
    write("app.rc", "#include \"vesk2.h\"\nICON ID_MAINWND vesk2.ico\nACCELTABLE ID_MAINWND\nBEGIN\n"
                    "    \"c\", ID_CANCEL, CHAR, ALT\n    \"x\", ID_NOPE, CHAR, ALT\nEND\n");
    EXPECT_EQ(pmrc("--depfile out.d -o out.cpp app.rc"), 1);
    EXPECT_EQ(errors, "app.rc:6: undefined identifier 'ID_NOPE'\n");
    // Neither out.cpp nor out.d is in the list; stderr.txt comes from the redirection in pmrc().
    EXPECT_EQ(files(), (std::vector<std::string>{"app.rc", "stderr.txt", "vesk2.def", "vesk2.h", "vesk2.ico"}));
}

TEST_F(PmrcProcess, OnAMistakeLeavesEarlierOutputAlone) {
    write("out.cpp", "// from an earlier run\n");
    write("app.rc", "ICON ID_MAINWND vesk2.ico\n");
    EXPECT_EQ(pmrc("-o out.cpp app.rc"), 1);
    EXPECT_EQ(errors, "app.rc:1: undefined identifier 'ID_MAINWND'\n");
    EXPECT_EQ(readText(dir / "out.cpp"), "// from an earlier run\n");
}

TEST_F(PmrcProcess, RejectsAMissingScriptAndBadArguments) {
    EXPECT_EQ(pmrc("-o out.cpp none.rc"), 1);
    EXPECT_EQ(errors, "none.rc: cannot read the resource script\n");
    // Status 2 marks a wrong command line, 1 a failed compile.
    EXPECT_EQ(pmrc("vesk2.rc"), 2);  // no output named
    EXPECT_NE(errors.find("usage: pmrc"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "out.cpp"));
}

}  // namespace
