// Hostile input, end to end: odd files where zendle.cfg should be, paths
// that carry terminal controls, pastes far past the field, bytes that are
// not keys.
#include "tests/e2e/pty_session.h"
#include "tests/support.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int exit_code(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

TEST(Hostile, ADanglingLinkIsCreatedThroughAndStaysALink) {
    temp_dir t;
    ASSERT_EQ(symlink("real.cfg", (t.path + "/zendle.cfg").c_str()), 0);
    EXPECT_EQ(run_headless("\rx").status, 0);
    struct stat st;
    lstat((t.path + "/zendle.cfg").c_str(), &st);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(t.read("real.cfg").size(), 86u);
}

TEST(Hostile, FilesOfEveryLengthComeOutAsOneRecord) {
    std::mt19937 rng(86);
    for (size_t len = 0; len <= 200; len += (len < 90 ? 1 : 11)) {
        temp_dir t;
        std::string bytes(len, '\0');
        for (char &c : bytes)
            c = (char)rng();
        t.write("zendle.cfg", bytes);
        EXPECT_EQ(run_headless("x").status, 0) << len;
        std::string saved = t.read("zendle.cfg");
        ASSERT_EQ(saved.size(), 86u) << len;
        size_t keep = std::min<size_t>(len, 86);
        EXPECT_EQ(saved.substr(0, keep), bytes.substr(0, keep)) << len;
        EXPECT_EQ(saved.substr(keep), std::string(86 - keep, '\0')) << len;
    }
}

TEST(Hostile, ControlsInThePathShowAsGlyphsAndDoNothing) {
    temp_dir t;
    // OSC retitle, CSI clear and move, BEL, CR and the 8-bit CSI.
    std::string path = "\x1b]0;owned\x07\x1b[2J\x1b[1;1H\r\x9b"
                       "5A";
    t.write("zendle.cfg", test_record().path(path));
    pty_session s(t.path);
    ASSERT_TRUE(s.wait_for("Enter Your Choice:"));
    s.send("s");
    ASSERT_TRUE(s.wait_for("Tagline File Path: "));
    s.settle();
    const vterm_screen &vt = s.screen();
    // The path is written as formatted write writes: BEL sounds the bell and
    // CR returns to the window's first column; every other byte is a glyph.
    // None of it reaches the terminal as a control.
    EXPECT_EQ(vt.title(), "");
    EXPECT_EQ(vt.bells(), 1);
    EXPECT_EQ(vt.row_text(1).substr(9, 6), "Plovix"); // not cleared
    EXPECT_EQ(vt.char_at(33, 12), 0x2190u);           // ESC as a left arrow
    EXPECT_EQ(vt.char_at(34, 12), (uint32_t)']');
    EXPECT_EQ(vt.char_at(41, 12), (uint32_t)'d');
    EXPECT_EQ(vt.char_at(42, 12), 0x2190u);
    EXPECT_EQ(vt.char_at(51, 12), (uint32_t)'H');
    EXPECT_EQ(vt.char_at(5, 12), 0x00A2u); // after the CR, 0x9B as a cent sign
    EXPECT_EQ(vt.char_at(7, 12), (uint32_t)'A');
    EXPECT_EQ(vt.cursor_row(), 17); // where the display left it, not moved by the path
    s.send("\rx");
    EXPECT_EQ(exit_code(s.wait_exit()), 0);
    EXPECT_EQ(t.read("zendle.cfg"), test_record().path(path));
}

TEST(Hostile, APathWithNoTerminatorShowsOnlyItsEightyBytes) {
    temp_dir t;
    std::string r = test_record().path("").debug(1);
    r.replace(offset_tagline_path, 80, std::string(80, 'p'));
    t.write("zendle.cfg", r);
    pty_session s(t.path);
    ASSERT_TRUE(s.wait_for("Enter Your Choice:"));
    s.send("s");
    ASSERT_TRUE(s.wait_for("Debugging Default: ON"));
    s.settle();
    // 43 on the path's row, 37 on the next, and not a byte from behind it.
    EXPECT_EQ(s.screen().row_text(12).substr(32, 43), std::string(43, 'p'));
    EXPECT_EQ(s.screen().row_text(13).substr(4, 38), std::string(37, 'p') + " ");
    s.send("\rx");
    EXPECT_EQ(exit_code(s.wait_exit()), 0);
    EXPECT_EQ(t.read("zendle.cfg"), r); // saved as it stood, all 86 bytes
}

TEST(Hostile, APasteOfFiveThousandCharactersIsCutAtTheField) {
    temp_dir t;
    t.write("zendle.cfg", default_record());
    pty_session s(t.path);
    ASSERT_TRUE(s.wait_for("Enter Your Choice:"));
    s.send("t");
    ASSERT_TRUE(s.wait_for("Hit RETURN on a Blank Line for Autosearch"));
    std::string paste;
    for (int i = 0; i < 5000; i++)
        paste += (char)('a' + i % 26);
    s.send(paste + "\r");
    ASSERT_TRUE(s.wait_for("Path too long: at most 79 characters"));
    s.send("\r");
    ASSERT_TRUE(s.wait_for("Enter full path and name for tagline file:"));
    s.settle();
    EXPECT_FALSE(s.shows("Path too long"));
    s.send("\x1b[15;2~Q\r"); // an extended key in the entry is dropped whole
    ASSERT_TRUE(s.wait_for("File Not Found: Q "));
    s.signal(SIGTERM);
    EXPECT_EQ(exit_code(s.wait_exit()), 128 + SIGTERM);
    EXPECT_EQ(t.read("zendle.cfg"), default_record());
}

TEST(Hostile, BytesThatAreNotKeysChangeNothingAnywhere) {
    temp_dir t;
    t.write("zendle.cfg", default_record());
    pty_session s(t.path);
    const std::string junk =
        "\xff\xfe\x80\xc3\x28\xed\xa0\x80\xf8\x88\x80\x80\x80\x1b[999;999;999z";
    ASSERT_TRUE(s.wait_for("Enter Your Choice:"));
    s.send(junk);
    s.settle();
    EXPECT_EQ(s.screen().bells(), 1); // "\xc3\x28": the bad lead byte dropped, '(' is a key
    s.send("q");
    ASSERT_TRUE(s.wait_for("Quoting Default: SMART"));
    s.send(junk + "\r");
    ASSERT_TRUE(s.wait_for("Enter Your Choice:"));
    s.send("s");
    ASSERT_TRUE(s.wait_for("Hit Enter to Return to Main Menu..."));
    s.send("\xff\xfe");
    s.send("\r");
    ASSERT_TRUE(s.wait_for("Enter Your Choice:"));
    s.send("t");
    ASSERT_TRUE(s.wait_for("Hit RETURN on a Blank Line for Autosearch"));
    s.send(junk + "\r");
    ASSERT_TRUE(s.wait_for("File Not Found: ("));
    s.send("\r");
    s.send(std::string("\x1b[15;2~") + "x"); // at the entry: types X and x
    s.settle();
    s.signal(SIGTERM);
    EXPECT_EQ(exit_code(s.wait_exit()), 128 + SIGTERM);
    EXPECT_EQ(t.read("zendle.cfg"), default_record());
}

TEST(Hostile, ACurrentDirectoryTooLongToStoreDisablesTaglines) {
    temp_dir t("/tmp/plXXXXXX"); // names DOS can hold: only the length is wrong
    std::string deep = t.path;
    for (int i = 0; i < 9; i++)
        deep += "/AAAAAAAA";
    std::filesystem::create_directories(deep + "/GFILES");
    std::ofstream(deep + "/zendle.cfg", std::ios::binary) << default_record();
    std::ofstream(deep + "/GFILES/TAGLINES.TXT") << "tags";
    std::ofstream(deep + "/GFILES/TAGPTRS.DAT") << "ptr";
    pty_session s(deep);
    ASSERT_TRUE(s.wait_for("Enter Your Choice:"));
    s.send("t\r");
    ASSERT_TRUE(s.wait_for("No Tagline File Found: Tagline Function Disabled"));
    s.send("\rx");
    EXPECT_EQ(exit_code(s.wait_exit()), 0);
    std::ifstream in(deep + "/zendle.cfg", std::ios::binary);
    std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(saved.substr(offset_tagline_path, 9), std::string("DISABLED\0", 9));
    EXPECT_EQ(access((deep + "/GFILES/TAGPTRS.DAT").c_str(), F_OK), 0);
}

} // namespace
