// The built program in a pseudo-terminal of 80x25, its screen read back
// through libvterm: what a user sees and what the terminal is left as.
#include "tests/e2e/pty_session.h"
#include "tests/e2e/screen_walk.h"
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

// The terminal's output modes as stty leaves them. The first run's change
// from the notices to the menu redraws every row from its first column: the
// writer's way to a row's start must suit what the modes do to CR and LF.
struct output_modes_case {
    const char *name;
    tcflag_t set, clear; // output modes set on the terminal, and taken off it
};

// clang-format off
const output_modes_case output_modes_cases[] = {
    {"usual",          0,     0},
    {"ocrnl",          OCRNL, 0},     // a CR goes out as LF
    {"ocrnl no onlcr", OCRNL, ONLCR}, // and a LF as itself, not CR LF
    {"no opost",       0,     OPOST}, // nothing translated at all: a LF is a LF
};
// clang-format on

class FirstRun : public ::testing::TestWithParam<output_modes_case> {};

TEST_P(FirstRun, TheNoticesThenTheMenuInColour) {
    temp_dir t;
    pty_session::options o;
    o.oflag_set = GetParam().set, o.oflag_clear = GetParam().clear;
    pty_session s(t.path, o);
    ASSERT_TRUE(s.wait_for("Hit Enter to Continue..."));
    s.settle();
    EXPECT_TRUE(s.screen().alt_screen());
    const std::vector<walk_step> steps = {
        {"",
         "",
         {{places::first_run_missing, "File: zendle.cfg does not exist..."},
          {places::first_run_creating, "Creating zendle.cfg with default values."},
          {places::first_run_prompt, "Hit Enter to Continue..."}},
         places::first_run_answer,
         {{places::first_run_missing, 0x07}}},
        {"\r",
         "Enter Your Choice:",
         {{places::title, "Plovix: Configuration Program for Zendle: Version 1.1L Beta"},
          {places::menu_taglines, "[T]aglines : Set Path and Name of Taglines File"},
          {places::menu_exit, "[X] Exit"}},
         places::menu_answer,
         {{places::title_bar, 0x70},
          {places::main_area, 0x1F}, // blue main area
          {places::menu_box, 0x70},  // the box
          {places::main_area_low, 0x1F}}},
    };
    ASSERT_NO_FATAL_FAILURE(walk(s, steps));

    s.send("x");
    EXPECT_EQ(exit_code(s.wait_exit()), 0);
    expect_modes_as_found(s);
    EXPECT_EQ(t.read("zendle.cfg"), default_record());
}

INSTANTIATE_TEST_SUITE_P(Cases, FirstRun, ::testing::ValuesIn(output_modes_cases),
                         case_name<output_modes_case>);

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
    // Ctrl+S alone is a key too, not the terminal's output stopped: its bell
    // comes, and so does Ctrl+Q's.
    s.send("\x13");
    s.settle();
    EXPECT_EQ(s.screen().bells(), 3);
    s.send("\x11");
    s.settle();
    EXPECT_EQ(s.screen().bells(), 4);
    const std::vector<walk_step> steps = {
        {del, "Tagline File Path: taglines.txt"},
        {f10, "Debugging Default: OFF"}, // F10 at the display opens the toggle straight away
        {" \r", "Enter Your Choice:"},
        {"q", "Quoting Default: SMART"},
        {" ", "Quoting Default: REGULAR", {}, places::toggle_value},
        {"\r", "Enter Your Choice:"},
    };
    ASSERT_NO_FATAL_FAILURE(walk(s, steps));
    std::string saved = t.read("zendle.cfg"); // saved on leaving the toggle, before X
    EXPECT_EQ(record_switch(saved, offset_quoting), 0);
    EXPECT_EQ(record_switch(saved, offset_debug), 1);
    s.send(shift_f5);
    EXPECT_EQ(exit_code(s.wait_exit()), 0);
    expect_modes_as_found(s);
}

TEST(Terminal, TheTaglineEntryTypedAndSearched) {
    temp_dir t("/tmp/plXXXXXX"); // names DOS can hold all the way, for the search to store
    t.write("zendle.cfg", default_record());
    t.mkdir("gfiles");
    t.write("gfiles/taglines.msg", "tags");
    t.write("my-tags.txt", "");
    t.write("TAGLINES.TXT", "tags");
    pty_session s(t.path);
    const std::vector<walk_step> typed = {
        {"", "Enter Your Choice:"},
        {"t", "Hit RETURN on a Blank Line for Autosearch"},
        {"my-tags.txt\r", "my-tags.txt is not a valid taglines filename"},
        {"\rtaglines.txt\r", "Using File: taglines.txt"},
        {"\r", "Enter Your Choice:"},
    };
    ASSERT_NO_FATAL_FAILURE(walk(s, typed));
    EXPECT_EQ(t.read("zendle.cfg").substr(offset_tagline_path, 13),
              std::string("taglines.txt\0", 13));

    unlink((t.path + "/TAGLINES.TXT").c_str());
    ASSERT_NO_FATAL_FAILURE(walk(s, {{"t\r", "Using file: C:"}, {"\r", "Enter Your Choice:"}}));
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
    const std::vector<walk_step> steps = {
        {"q", "", {}, {}, {}, {}, {}, 150}, // held for the screen, acted on once it is back
        {"",
         "Quoting Default: SMART",
         {{places::title, "Plovix"}},
         places::toggle_value,
         {{places::title_bar, 0x70}},
         {},
         {80, 25}},
    };
    ASSERT_NO_FATAL_FAILURE(walk(s, steps));
    s.send("\rx");
    EXPECT_EQ(exit_code(s.wait_exit()), 0);
}

// ---- Slow terminals and signals ----------------------------------------------------
// Resumes until the program's writes stop: nothing reads what it writes, and
// every resume redraws the whole screen (a resize to the same size would
// not), so the redraws fill the terminal. True once they have stopped.
bool fill_the_terminal(pty_session &s) {
    for (int i = 0; i < 200; i++) {
        s.signal(SIGCONT);
        usleep(2000);
    }
    usleep(100000);
    return s.unread_output() >= 4000;
}

// A terminal whose output is suspended from the start: the first bytes that
// take the screen cannot go out. The modes are changed already, so a signal
// now must put them back.
TEST(Terminal, ASignalWhileTheFirstBytesWaitPutsTheModesBack) {
    temp_dir t;
    t.write("zendle.cfg", default_record());
    pty_session::options o;
    o.output_stopped = true;
    pty_session s(t.path, o);
    bool raw = false;
    for (int i = 0; i < 500 && !raw; i++, usleep(10000))
        raw = !(s.modes().c_lflag & ICANON);
    ASSERT_TRUE(raw) << "the program never took the terminal";
    usleep(50000); // on its way to the first write
    s.signal(SIGTERM);
    EXPECT_EQ(exit_code(s.wait_exit(8000, false)), 128 + SIGTERM);
    struct termios a = s.modes_at_start(), b = s.modes();
    EXPECT_EQ(a.c_lflag, b.c_lflag);
    EXPECT_EQ(a.c_iflag, b.c_iflag);
    EXPECT_EQ(t.read("zendle.cfg"), default_record());
}

// A signal that cuts a frame short, perhaps inside a sequence: the way back
// starts with CAN, which ends whatever sequence was open, so that none of
// its bytes is swallowed, and it shows the cursor and leaves the alternate
// screen.
TEST(Terminal, ASignalThatCutsAFrameClosesItsSequenceFirst) {
    temp_dir t;
    t.write("zendle.cfg", default_record());
    pty_session s(t.path);
    ASSERT_TRUE(s.wait_for("Enter Your Choice:"));
    ASSERT_TRUE(fill_the_terminal(s)) << "the program's writes never stopped";
    s.signal(SIGTERM);
    EXPECT_EQ(exit_code(s.wait_exit(8000)), 128 + SIGTERM); // read again: the way back goes out
    const std::string &out = s.output();
    size_t cancel = out.rfind('\x18');
    ASSERT_NE(cancel, std::string::npos) << "no CAN after the cut frame";
    // The way back follows the CAN at once, whole: default colours and the
    // cursor shown among it (keypad mode and the alternate screen go first
    // where the terminal has them).
    std::string back = out.substr(cancel + 1);
    EXPECT_EQ(back.substr(0, 2), "\x1b[") << "the way back right after the CAN";
    EXPECT_NE(back.find("\x1b[0m"), std::string::npos) << "default colours on the way back";
    EXPECT_NE(back.find("\x1b[?25h"), std::string::npos) << "the cursor shown on the way back";
    expect_modes_as_found(s);
}

// Leaving with a terminal that reads nothing: the first write that finds it
// stuck waits its second, and every later one (the last frame, the way back)
// is tried without waiting, so that the whole way out takes a second, not
// one for each write.
TEST(Terminal, AStuckTerminalIsWaitedForOnceOnTheWayOut) {
    temp_dir t;
    t.write("zendle.cfg", default_record());
    std::string log = t.path + "/waits.log";
    pty_session::options o;
    o.env = {std::string("LD_PRELOAD=") + FAULT_SHIM, "PLOVIX_TEST_FAULT=log_stuck:" + log,
             "ASAN_OPTIONS=verify_asan_link_order=0"};
    pty_session s(t.path, o);
    ASSERT_TRUE(s.wait_for("Enter Your Choice:"));
    ASSERT_TRUE(fill_the_terminal(s)) << "the program's writes never stopped";
    s.signal(SIGHUP); // leaves as X does: the save, the last frame, the way back
    EXPECT_EQ(exit_code(s.wait_exit(8000, false)), 0);
    std::string waits = t.exists("waits.log") ? t.read("waits.log") : "";
    EXPECT_EQ(waits, "stuck\n") << "waits that ran out of time on the way out";
    EXPECT_EQ(s.modes().c_lflag, s.modes_at_start().c_lflag);
}

// While the program runs, a terminal that takes its output late (a link that
// stalls for longer than the way out would wait) is waited for: the frame
// arrives whole once it reads again.
TEST(Terminal, ATerminalThatStallsIsWaitedForWhileTheProgramRuns) {
    temp_dir t;
    t.write("zendle.cfg", default_record());
    pty_session s(t.path);
    ASSERT_TRUE(s.wait_for("Enter Your Choice:"));
    s.settle();
    s.suspend_output(true);
    s.send("t");
    usleep(1500000);
    s.suspend_output(false);
    ASSERT_NO_FATAL_FAILURE(walk(s, {{"",
                                      "Hit RETURN on a Blank Line for Autosearch",
                                      {{places::title, "Plovix"}},
                                      places::entry_field,
                                      {{places::title_bar, 0x70}, {{1, 24}, 0x1F}}},
                                     {"\r", "No Tagline File Found"}}));
    s.send("\rx");
    EXPECT_EQ(exit_code(s.wait_exit()), 0);
}

// Over a slow link a key's bytes trickle in: the Escape wait starts again
// with each byte, so ESC, [ and A 30 ms apart are still the Up key (a bell at
// the menu), not Escape and letters (A opens the autosave toggle). A
// sequence the wait does cut leaves the next key whole.
TEST(Terminal, KeysTricklingInOverASlowLinkStayKeys) {
    temp_dir t;
    t.write("zendle.cfg", default_record());
    pty_session s(t.path);
    ASSERT_TRUE(s.wait_for("Enter Your Choice:"));
    s.settle();
    for (const char *byte : {"\x1b", "[", "A"}) {
        s.send(byte);
        usleep(30000);
    }
    s.settle(300);
    EXPECT_TRUE(s.shows("Enter Your Choice:"));
    EXPECT_FALSE(s.shows("Autosave Default:")) << "the Up key came apart";
    EXPECT_EQ(s.screen().bells(), 1);
    // Cut by the wait: a short sequence, then one longer than any key.
    for (const std::string &cut : {std::string("\x1b[1"), "\x1b[" + std::string(40, '1')}) {
        s.send(cut);
        s.settle(300);
        s.send("q");
        ASSERT_TRUE(s.wait_for("Quoting Default: SMART")) << "the q after a cut sequence";
        s.send("\r");
        ASSERT_TRUE(s.wait_for("Enter Your Choice:"));
    }
    s.send("x");
    EXPECT_EQ(exit_code(s.wait_exit()), 0);
    EXPECT_EQ(t.read("zendle.cfg"), default_record());
}

// A character whose bytes arrive further apart than the Escape wait (a
// congested link) still arrives whole: its lead byte waits for the rest.
// And an Escape before a whole sequence is that key with Alt: Alt+F10
// (scan code 113, "q") opens the quoting toggle, not Escape then F10's
// debugging toggle.
// An unknown sequence longer than any key, its rest a moment later (well
// inside the Escape wait): one dropped sequence, not loose keys ("2", ";",
// "3"... each a bell at the menu). The q after it is a key.
TEST(Terminal, TheRestOfAnOverLongSequenceIsDroppedToo) {
    temp_dir t;
    t.write("zendle.cfg", default_record());
    pty_session s(t.path);
    ASSERT_TRUE(s.wait_for("Enter Your Choice:"));
    s.settle();
    s.send("\x1b[" + std::string(34, '1'));
    usleep(30000); // read apart, as the trickling keys above are
    s.send("2;3;4~q");
    ASSERT_TRUE(s.wait_for("Quoting Default: SMART")) << "the q after the sequence";
    EXPECT_EQ(s.screen().bells(), 0);
    s.send("\r");
    ASSERT_TRUE(s.wait_for("Enter Your Choice:"));
    s.send("x");
    EXPECT_EQ(exit_code(s.wait_exit()), 0);
    EXPECT_EQ(t.read("zendle.cfg"), default_record());
}

TEST(Terminal, ACharacterSplitBySlowLinkAndAltBeforeASequence) {
    temp_dir t;
    t.write("zendle.cfg", default_record());
    pty_session s(t.path);
    ASSERT_TRUE(s.wait_for("Enter Your Choice:"));
    s.send("\x1b\x1b[21~");
    ASSERT_TRUE(s.wait_for("Quoting Default:")) << "Alt+F10 did not open the quoting toggle";
    EXPECT_FALSE(s.shows("Debugging Default:"));
    s.send("\r");
    ASSERT_TRUE(s.wait_for("Enter Your Choice:"));
    s.send("t");
    ASSERT_TRUE(s.wait_for("Hit RETURN on a Blank Line for Autosearch"));
    s.settle();
    s.send("\xc3");
    usleep(300000); // six Escape waits
    s.send("\xa9");
    EXPECT_TRUE(s.wait_for("\xc3\xa9")) << "the split character was lost";
    s.send("\x7f\r"); // rubbed out: the search on a blank line, then back to the menu
    ASSERT_TRUE(s.wait_for("Hit Return to Continue..."));
    s.send("\r");
    ASSERT_TRUE(s.wait_for("Enter Your Choice:"));
    s.send("x");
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

// ---- Odd outputs and sizes ---------------------------------------------------------
// Every cell of the screen: its character and its colours.
std::string cells_of(const vterm_screen &vt) {
    std::string cells;
    for (int r = 1; r <= 25; r++)
        for (int c = 1; c <= 80; c++)
            cells +=
                std::to_string(vt.char_at(c, r)) + "/" + std::to_string(vt.dos_attr(c, r)) + " ";
    return cells;
}

// Every screen in turn, the whole screen taken at each: the menu, a toggle
// flipped, the settings display, the tagline entry, its search's answer.
std::vector<std::string> every_screen_cells(const pty_session::options &o) {
    temp_dir t;
    t.write("zendle.cfg", default_record());
    pty_session s(t.path, o);
    std::vector<std::string> shots;
    const std::pair<const char *, const char *> steps[] = {
        {"", "Enter Your Choice:"},
        {"q", "Quoting Default: SMART"},
        {" ", "Quoting Default: REGULAR"},
        {"\r", "Enter Your Choice:"},
        {"s", "Hit Enter to Return to Main Menu..."},
        {"\r", "Enter Your Choice:"},
        {"t", "Hit RETURN on a Blank Line for Autosearch"},
        {"\r", "No Tagline File Found: Tagline Function Disabled"},
        {"\r", "Enter Your Choice:"},
    };
    for (const auto &step : steps) {
        s.send(step.first);
        EXPECT_TRUE(s.wait_for(step.second)) << step.second;
        s.settle();
        shots.push_back(cells_of(s.screen()));
    }
    s.send("x");
    EXPECT_EQ(exit_code(s.wait_exit()), 0);
    return shots;
}

// Without output processing (stty -opost) the terminal moves nothing for
// the program: every screen must come out the same, cell for cell, as on a
// terminal with the usual modes.
TEST(OutputModes, WithoutOpostEveryScreenIsTheSameCellForCell) {
    std::vector<std::string> usual = every_screen_cells({});
    pty_session::options o;
    o.oflag_clear = OPOST;
    std::vector<std::string> raw = every_screen_cells(o);
    ASSERT_EQ(raw.size(), usual.size());
    for (size_t i = 0; i < usual.size(); i++)
        EXPECT_EQ(raw[i], usual[i]) << "screen " << i + 1;
}

// A terminal that says nothing of its size (0x0, as some serial lines and
// emulators report) is taken as the 80x25 that DOS's screen was.
TEST(Terminal, ASizeOfNothingIsTakenAsEightyByTwentyFive) {
    temp_dir t;
    t.write("zendle.cfg", default_record());
    pty_session::options o;
    o.argv = {"sh", "-c", "stty rows 0 cols 0 && exec '" + std::string(plovix_binary()) + "'"};
    pty_session s(t.path, o);
    const std::vector<walk_step> steps = {
        {"",
         "Enter Your Choice:",
         {{places::title, "Plovix: Configuration Program for Zendle: Version 1.1L Beta"},
          {places::menu_exit, "[X] Exit"}},
         places::menu_answer,
         {{places::title_bar, 0x70}, {places::main_area_low, 0x1F}, {{80, 25}, 0x1F}},
         {"needs more than"}},
        {"q", "Quoting Default: SMART", {}, places::toggle_value},
        {"\r", "Enter Your Choice:"},
    };
    ASSERT_NO_FATAL_FAILURE(walk(s, steps));
    s.send("x");
    EXPECT_EQ(exit_code(s.wait_exit()), 0);
    expect_modes_as_found(s);
}

// Standard output a pipe whose reader is gone, the keys and the screen the
// terminal's: the notices are lost with the pipe (no SIGPIPE ends the run),
// the screen works, the record is made, and the terminal is put back.
TEST(Terminal, AnOutputPipeWithNoReaderLosesOnlyTheNotices) {
    temp_dir t;
    pty_session::options o;
    // The reader closes its end and ends before the program starts. SIGPIPE
    // as a login shell leaves it, whatever this test process did with it.
    o.argv = {"env", "--default-signal=PIPE", "sh", "-c",
              "{ while [ ! -e reader-gone ]; do sleep 0.01; done; sleep 0.05; " +
                  std::string(plovix_binary()) +
                  "; echo $? > status; } | { exec 0<&-; : > reader-gone; }"};
    pty_session s(t.path, o);
    ASSERT_TRUE(s.wait_for("Hit Enter to Continue...", 10000));
    EXPECT_FALSE(s.shows("does not exist")) << "the notices went to the screen, not the pipe";
    s.send("\r");
    ASSERT_TRUE(s.wait_for("Enter Your Choice:"));
    s.send("x");
    s.wait_exit(10000);
    ASSERT_TRUE(t.exists("status"));
    EXPECT_EQ(t.read("status"), "0\n");
    EXPECT_EQ(t.read("zendle.cfg"), default_record());
    expect_modes_as_found(s);
}

// What the program writes from X on: the last frame and the way back.
std::string way_out(bool stall) {
    temp_dir t;
    t.write("zendle.cfg", default_record());
    pty_session s(t.path);
    EXPECT_TRUE(s.wait_for("Enter Your Choice:"));
    s.settle();
    size_t from = s.output().size();
    if (stall) s.suspend_output(true);
    s.send("x");
    if (stall) {
        usleep(500000);
        s.suspend_output(false);
    }
    EXPECT_EQ(exit_code(s.wait_exit(8000)), 0);
    expect_modes_as_found(s);
    return s.output().substr(from);
}

// A terminal that stops reading for half a second as the program leaves
// (a link that stalls) and then reads again is within the wait the way out
// gives it: it gets every byte, as a terminal that never stalled does.
TEST(Terminal, AStallOnTheWayOutLosesNoByte) {
    std::string usual = way_out(false);
    ASSERT_NE(usual.find("\x1b[?1049l"), std::string::npos) << "no way back on leaving";
    EXPECT_EQ(way_out(true), usual);
}

} // namespace
