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

// A first run through one's own dangling link to a name so long that the
// temporary ".NAME.XXXXXX" would not fit beside it: the new file still
// appears whole, by a shorter temporary name, and none is left.
TEST(Hostile, ADanglingLinkToALongNameIsCreatedWhole) {
    for (size_t len : {248u, 250u, 255u}) {
        temp_dir t;
        std::string name(len, 'n');
        ASSERT_EQ(symlink(name.c_str(), (t.path + "/zendle.cfg").c_str()), 0);
        run_result r = run_headless("\rx");
        EXPECT_EQ(r.status, 0) << len << r.err;
        EXPECT_EQ(r.err, "") << len;
        EXPECT_EQ(t.read(name), default_record()) << len;
        EXPECT_EQ(t.list(), (std::vector<std::string>{name, "zendle.cfg"})) << len;
    }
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

// Names and entries that speak to the terminal, as standard error gets them:
// a directory another user named, a drives entry. What reaches the terminal
// holds no control byte (in a UTF-8 locale none that is not UTF-8 either),
// and a text from outside is carried at 256 bytes at most, then a mark.
struct message_case {
    const char *name;
    std::string dir;    // a directory of this name, holding a zendle.cfg that is a directory
    std::string drives; // or PLOVIX_DRIVES, when dir is empty
    const char *locale;
};

// clang-format off
const message_case message_cases[] = {
    {"a directory that retitles and clears", "x\033]2;OWNED\007\033[2J",   "", "C.UTF-8"},
    {"a directory with an 8-bit CSI",        "x\x9b" "2J\x9d" "0;x\x9c",   "", "C.UTF-8"},
    {"a directory with a C1 CSI in UTF-8",   "x\xc2\x9b" "2J",             "", "C.UTF-8"},
    {"a directory not in UTF-8",             "x\xff\xfe\xc3",              "", "C.UTF-8"},
    {"a C1 CSI in the C locale",             "x\x9b" "2J\xc2\x9b" "2J",    "", "C"},
    {"a long name of escapes",               std::string(250, '\033'),     "", "C.UTF-8"},
    {"a drives entry that retitles",         "", "\033]2:OWNED\007\033[2J=/a",  "C.UTF-8"},
    {"a drives entry with C1 and bad UTF-8", "", "C=\x9b" "2J\xff",            "C.UTF-8"},
    {"a drives entry of 100,000 escapes",    "", "C=" + std::string(100000, '\033'), "C.UTF-8"},
};
// clang-format on

class HostileMessage : public ::testing::TestWithParam<message_case> {};

TEST_P(HostileMessage, ReachesTheTerminalEscapedAndBounded) {
    const message_case &c = GetParam();
    temp_dir t;
    std::string dir = t.path;
    if (!c.dir.empty()) {
        dir += "/" + c.dir;
        t.mkdir(c.dir + "/zendle.cfg");
    }
    headless_options o;
    o.dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(o.dir_fd, 0);
    o.env = {std::string("LC_ALL=") + c.locale};
    if (c.dir.empty()) o.env.push_back("PLOVIX_DRIVES=" + c.drives);
    run_result r = run_headless("x", o);
    close(o.dir_fd);
    EXPECT_EQ(r.status, 1);
    bool utf8 = std::string(c.locale) != "C";
    ASSERT_FALSE(r.err.empty());
    ASSERT_EQ(r.err.back(), '\n');
    std::string line = r.err.substr(0, r.err.size() - 1);
    // Every byte from 0x80 up in these names is hostile: in UTF-8 none is
    // part of a character, so none may pass; elsewhere the C1 bytes may not.
    for (size_t i = 0; i < line.size(); i++) {
        unsigned char b = (unsigned char)line[i];
        ASSERT_FALSE(b < 0x20 || b == 0x7F) << i << ": " << line;
        ASSERT_FALSE(utf8 ? b >= 0x80 : b >= 0x80 && b < 0xA0) << i << ": " << line;
    }
    // The prefix, the quoted text at its bound and its mark, the reason.
    EXPECT_LE(line.size(), std::string("plovix: ").size() + 256 + 5 + 80) << line.size();
    if (c.dir.empty()) {
        EXPECT_EQ(line.rfind("plovix: PLOVIX_DRIVES: \"", 0), 0u) << line;
        EXPECT_EQ(t.list(), std::vector<std::string>{}); // nothing touched
    } else {
        EXPECT_EQ(r.out, "Fatal Error opening zendle.cfg for reading...\n");
        EXPECT_NE(line.find(": Is a directory"), std::string::npos) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileMessage, ::testing::ValuesIn(message_cases),
                         case_name<message_case>);

// A FIFO or a device as zendle.cfg is no file to read: the reason says so,
// where no call of the system's gave one, and nothing waits on it.
TEST(Hostile, AFifoOrADeviceAsTheRecordIsNotARegularFile) {
    for (bool fifo : {true, false}) {
        temp_dir t;
        std::string file = t.path + "/zendle.cfg";
        if (fifo) {
            ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
        } else {
            ASSERT_EQ(symlink("/dev/null", file.c_str()), 0);
        }
        run_result r = run_headless("x");
        EXPECT_EQ(r.status, 1) << fifo;
        EXPECT_EQ(r.out, "Fatal Error opening zendle.cfg for reading...\n") << fifo;
        EXPECT_EQ(r.err, "plovix: " + file + ": not a regular file\n") << fifo;
    }
}

} // namespace
