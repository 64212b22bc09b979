// The built program in a pseudo-terminal of 80x25, its screen read back
// through libvterm: what a user sees and what the terminal is left as.
#include "tests/e2e/pty_session.h"
#include "tests/support.h"

#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char shift_f5[] = "\x1b[15;2~", up[] = "\x1b[A", f10[] = "\x1b[21~", del[] = "\x1b[3~";

void expect_modes_as_found(const pty_session &s) {
    struct termios a = s.modes_at_start(), b = s.modes();
    EXPECT_EQ(a.c_iflag, b.c_iflag);
    EXPECT_EQ(a.c_oflag, b.c_oflag);
    EXPECT_EQ(a.c_lflag, b.c_lflag);
    EXPECT_EQ(a.c_cflag, b.c_cflag);
    EXPECT_EQ(memcmp(a.c_cc, b.c_cc, sizeof a.c_cc), 0);
    EXPECT_FALSE(s.screen().alt_screen());
    EXPECT_TRUE(s.screen().cursor_visible());
}

int exit_code(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

TEST(Terminal, FirstRunScreenThenTheMenuInColour) {
    temp_dir t;
    pty_session s(t.path);
    ASSERT_TRUE(s.wait_for("Hit Enter to Continue..."));
    s.settle();
    const vterm_screen &vt = s.screen();
    EXPECT_TRUE(vt.alt_screen());
    EXPECT_EQ(vt.row_text(1).substr(0, 34), "File: zendle.cfg does not exist...");
    EXPECT_EQ(vt.row_text(2).substr(0, 40), "Creating zendle.cfg with default values.");
    EXPECT_EQ(vt.row_text(10).substr(27, 24), "Hit Enter to Continue...");
    EXPECT_EQ(vt.dos_attr(1, 1), 0x07);
    EXPECT_EQ(vt.cursor_col(), 52);
    EXPECT_EQ(vt.cursor_row(), 10);

    s.send("\r");
    ASSERT_TRUE(s.wait_for("Enter Your Choice:"));
    s.settle();
    EXPECT_EQ(vt.row_text(1).substr(9, 59),
              "Plovix: Configuration Program for Zendle: Version 1.1L Beta");
    EXPECT_EQ(vt.row_text(7).substr(16, 47), "[T]aglines : Set Path and Name of Taglines File");
    EXPECT_EQ(vt.row_text(17).substr(16, 8), "[X] Exit");
    EXPECT_EQ(vt.dos_attr(1, 1), 0x70);  // title bar
    EXPECT_EQ(vt.dos_attr(5, 10), 0x1F); // blue main area
    EXPECT_EQ(vt.dos_attr(10, 5), 0x70); // the box
    EXPECT_EQ(vt.dos_attr(71, 20), 0x1F);
    EXPECT_EQ(vt.cursor_col(), 50);
    EXPECT_EQ(vt.cursor_row(), 18);

    s.send("x");
    EXPECT_EQ(exit_code(s.wait_exit()), 0);
    expect_modes_as_found(s);
    EXPECT_EQ(t.read("zendle.cfg"), default_record());
}

TEST(Terminal, ExtendedKeysReachTheMenu) {
    temp_dir t;
    t.write("zendle.cfg", default_record());
    pty_session s(t.path);
    ASSERT_TRUE(s.wait_for("Enter Your Choice:"));
    s.send(up);
    s.settle();
    // Its 0, then its scan code 72 ('H'): two bells between two frames, which
    // the terminal sounds once.
    EXPECT_EQ(s.screen().bells(), 1);
    s.send("\x03\x1a\x13\x11"); // Ctrl+C, Ctrl+Z, Ctrl+S, Ctrl+Q: keys, not signals
    s.settle();
    EXPECT_EQ(s.screen().bells(), 2);
    s.send(del);
    ASSERT_TRUE(s.wait_for("Tagline File Path: taglines.txt"));
    s.send(f10); // F10 at the display opens the debugging toggle straight away
    ASSERT_TRUE(s.wait_for("Debugging Default: OFF"));
    s.send(" \r");
    ASSERT_TRUE(s.wait_for("Enter Your Choice:"));
    s.send("q");
    ASSERT_TRUE(s.wait_for("Quoting Default: SMART"));
    s.send(" ");
    ASSERT_TRUE(s.wait_for("Quoting Default: REGULAR"));
    s.settle();
    EXPECT_EQ(s.screen().cursor_col(), 31);
    EXPECT_EQ(s.screen().cursor_row(), 14);
    s.send("\r");
    ASSERT_TRUE(s.wait_for("Enter Your Choice:"));
    std::string saved = t.read("zendle.cfg"); // saved on leaving the toggle, before X
    EXPECT_EQ(record_switch(saved, offset_quoting), 0);
    EXPECT_EQ(record_switch(saved, offset_debug), 1);
    s.send(shift_f5);
    EXPECT_EQ(exit_code(s.wait_exit()), 0);
    expect_modes_as_found(s);
}

TEST(Terminal, TheTaglineEntryTypedAndSearched) {
    temp_dir t;
    t.write("zendle.cfg", default_record());
    t.mkdir("gfiles");
    t.write("gfiles/taglines.msg", "tags");
    t.write("my-tags.txt", "");
    t.write("TAGLINES.TXT", "tags");
    pty_session s(t.path);
    ASSERT_TRUE(s.wait_for("Enter Your Choice:"));
    s.send("t");
    ASSERT_TRUE(s.wait_for("Hit RETURN on a Blank Line for Autosearch"));
    s.send("my-tags.txt\r");
    ASSERT_TRUE(s.wait_for("my-tags.txt is not a valid taglines filename"));
    s.send("\r");
    s.send("taglines.txt\r");
    ASSERT_TRUE(s.wait_for("Using File: taglines.txt"));
    s.send("\r");
    ASSERT_TRUE(s.wait_for("Enter Your Choice:"));
    EXPECT_EQ(t.read("zendle.cfg").substr(offset_tagline_path, 13),
              std::string("taglines.txt\0", 13));

    unlink((t.path + "/TAGLINES.TXT").c_str());
    s.send("t\r");
    ASSERT_TRUE(s.wait_for("Using file: C:"));
    s.send("\r");
    ASSERT_TRUE(s.wait_for("Enter Your Choice:"));
    std::string cwd = "C:" + t.path;
    for (char &c : cwd)
        if (c == '/') c = '\\';
    std::string want = cwd + "\\GFILES\\TAGLINES.MSG";
    EXPECT_EQ(t.read("zendle.cfg").substr(offset_tagline_path, want.size() + 1),
              want + std::string(1, '\0'));
    s.send("x");
    EXPECT_EQ(exit_code(s.wait_exit()), 0);
}

TEST(Terminal, AFatalErrorLeavesItsLineReadable) {
    temp_dir t;
    t.mkdir("zendle.cfg");
    pty_session s(t.path);
    EXPECT_EQ(exit_code(s.wait_exit()), 1);
    expect_modes_as_found(s);
    EXPECT_TRUE(s.shows("Fatal Error opening zendle.cfg for reading..."));
}

TEST(Terminal, SignalsFromOutsideRestoreTheTerminal) {
    struct {
        int sig;
        int exit_status; // -1: dies by the signal itself
    } cases[] = {
        {SIGTERM, 128 + SIGTERM}, {SIGINT, 128 + SIGINT}, {SIGQUIT, 128 + SIGQUIT}, {SIGSEGV, -1}};
    for (auto c : cases) {
        temp_dir t;
        t.write("zendle.cfg", default_record());
        pty_session s(t.path);
        ASSERT_TRUE(s.wait_for("Enter Your Choice:"));
        s.send("q ");
        ASSERT_TRUE(s.wait_for("Quoting Default: REGULAR"));
        s.signal(c.sig);
        int st = s.wait_exit();
        if (c.exit_status >= 0)
            EXPECT_EQ(exit_code(st), c.exit_status) << c.sig;
        else
            EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == c.sig) << c.sig;
        expect_modes_as_found(s);
        EXPECT_EQ(t.read("zendle.cfg"), default_record()) << "nothing saved on signal " << c.sig;
    }
}

TEST(Terminal, AHangupSavesAsXDoes) {
    temp_dir t;
    t.write("zendle.cfg", default_record());
    pty_session s(t.path);
    ASSERT_TRUE(s.wait_for("Enter Your Choice:"));
    s.send("q ");
    ASSERT_TRUE(s.wait_for("Quoting Default: REGULAR"));
    s.signal(SIGHUP);
    EXPECT_EQ(exit_code(s.wait_exit()), 0);
    EXPECT_EQ(record_switch(t.read("zendle.cfg"), offset_quoting), 0);
}

TEST(Terminal, ASmallTerminalGetsTheNoticeThenTheScreenBack) {
    temp_dir t;
    t.write("zendle.cfg", default_record());
    pty_session s(t.path, 60, 20);
    ASSERT_TRUE(s.wait_for("Plovix needs more than 60x20; Ctrl+C leaves without saving"));
    EXPECT_FALSE(s.shows("Enter Your Choice:"));
    s.send("q"); // held for the screen, acted on once it is back
    s.settle();
    s.resize(80, 25);
    ASSERT_TRUE(s.wait_for("Quoting Default: SMART"));
    s.settle();
    EXPECT_EQ(s.screen().row_text(1).substr(9, 6), "Plovix");
    EXPECT_EQ(s.screen().dos_attr(1, 1), 0x70);
    EXPECT_EQ(s.screen().cursor_col(), 31);
    s.send("\rx");
    EXPECT_EQ(exit_code(s.wait_exit()), 0);
}

TEST(Terminal, AWaitingProgramUsesNoCpuAndDoesNotWake) {
    temp_dir t;
    t.write("zendle.cfg", default_record());
    pty_session s(t.path);
    ASSERT_TRUE(s.wait_for("Enter Your Choice:"));
    s.settle(300);
    pty_session::usage before = s.usage_now();
    sleep(3);
    pty_session::usage after = s.usage_now();
    EXPECT_EQ(after.cpu_ticks - before.cpu_ticks, 0);
    EXPECT_EQ(after.switches - before.switches, 0); // asleep in poll, never woken
    s.send("x");
    EXPECT_EQ(exit_code(s.wait_exit()), 0);
}

} // namespace
