// The terminals sysops have, end to end through libvterm: each TERM at 80x25,
// 80x24 and a size too small; TERM unset, empty and dumb; closed standard
// descriptors; pastes far longer than any buffer; typeahead's cost in bytes.
#include "tests/e2e/pty_session.h"
#include "tests/e2e/screen_walk.h"
#include "tests/support.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int exit_code(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

void expect_left_clean(const pty_session &s) {
    struct termios a = s.modes_at_start(), b = s.modes();
    EXPECT_EQ(a.c_iflag, b.c_iflag);
    EXPECT_EQ(a.c_lflag, b.c_lflag);
    EXPECT_EQ(memcmp(a.c_cc, b.c_cc, sizeof a.c_cc), 0);
    EXPECT_FALSE(s.screen().alt_screen());
    EXPECT_TRUE(s.screen().cursor_visible());
    // Whether or not the terminal has an alternate screen, nothing of the
    // program stays on it: the final clear was drawn before it was left.
    for (int r = 1; r <= s.screen().rows(); r++)
        EXPECT_EQ(s.screen().row_text(r).find_first_not_of(' '), std::string::npos) << "row " << r;
}

// The program under another environment: TERM unset, or a shell line.
pty_session::options with_argv(std::vector<std::string> argv, const std::string &term = "dumb") {
    pty_session::options o;
    o.argv = std::move(argv);
    o.term = term;
    return o;
}

std::string up_keys(int n) {
    std::string s;
    for (int i = 0; i < n; i++)
        s += "\x1b[A";
    return s;
}

// ---- Every screen, on every terminal and size ---------------------------------
struct terminal_case {
    const char *name;
    const char *term; // null: TERM unset
    int cols, rows;
    bool fits;              // the screens show; otherwise the notice
    bool bce;               // the terminal erases in colour (as its terminfo says; unknown: not)
    bool colour;            // it shows colours
    tcflag_t oflag = 0;     // output modes set on it beyond the usual
    tcflag_t oflag_off = 0; // and usual ones taken off it
};

// clang-format off
const terminal_case terminal_cases[] = {
    {"xterm 80x25",          "xterm-256color",        80, 25, true,  true,  true},
    {"xterm 80x24",          "xterm-256color",        80, 24, true,  true,  true},
    {"xterm too small",      "xterm-256color",        60, 20, false, true,  true},
    {"xterm with ocrnl",     "xterm-256color",        80, 24, true,  true,  true,  OCRNL},
    {"xterm ocrnl no onlcr", "xterm-256color",        80, 24, true,  true,  true,  OCRNL, ONLCR},
    {"screen 80x24",         "screen-256color",       80, 24, true,  false, true},
    {"tmux 80x24",           "tmux-256color",         80, 24, true,  false, true},
    {"rxvt unicode 80x24",   "rxvt-unicode-256color", 80, 24, true,  true,  true},
    {"linux 80x25",          "linux",                 80, 25, true,  true,  true},
    {"linux 80x24",          "linux",                 80, 24, true,  true,  true},
    {"linux too small",      "linux",                 79, 17, false, true,  true},
    {"vt100 80x24",          "vt100",                 80, 24, true,  false, false},
    {"vt100 too small",      "vt100",                 40, 12, false, false, false},
    {"unknown TERM 80x24",   "no-such-terminal",      80, 24, true,  false, true},
    {"TERM empty 80x25",     "",                      80, 25, true,  false, true},
    {"TERM unset 80x25",     nullptr,                 80, 25, true,  false, true},
    {"TERM unset 80x24",     nullptr,                 80, 24, true,  false, true},
    {"TERM unset too small", nullptr,                 67, 24, false, false, true},
};
// clang-format on

// The menu's colours, where the terminal shows colours: blue around the
// box, erased or drawn, whatever screen was over it before.
const std::vector<colour_at> menu_colours = {
    {places::title_bar, 0x70},     {places::main_area, 0x1F}, {places::menu_box, 0x70},
    {places::main_area_low, 0x1F}, {{80, 24}, 0x1F},          {{1, 24}, 0x1F}};
const std::vector<colour_at> menu_edges = {
    {places::title_bar, 0x70}, {{80, 1}, 0x70}, {{1, 3}, 0x1F},
    {{80, 3}, 0x1F},           {{1, 24}, 0x1F}, {{80, 24}, 0x1F}};

// Every screen once: the menu, a toggle flipped, the settings display, the
// tagline entry and its search; then X.
const std::vector<walk_step> every_screen = {
    {"",
     "Enter Your Choice:",
     {{places::title, "Plovix: Configuration Program for Zendle: Version 1.1L Beta"},
      {places::menu_exit, "[X] Exit"}},
     places::menu_answer},
    {"q", "Quoting Default: SMART"},
    {" ",
     "Quoting Default: REGULAR",
     {{places::toggle_line, "Quoting Default: REGULAR"}},
     places::toggle_value},
    {"\r", "Enter Your Choice:"},
    {"s",
     "Hit Enter to Return to Main Menu...",
     {{places::settings_quoting, "Quoting Default: REGULAR"},
      {places::settings_tagline, "Tagline File Path: taglines.txt"}}},
    {"\r", "Enter Your Choice:"},
    {"t", "Hit RETURN on a Blank Line for Autosearch", {}, places::entry_field},
    {"\r", "No Tagline File Found: Tagline Function Disabled"},
    {"\r", "Enter Your Choice:"},
};

class EveryTerminal : public ::testing::TestWithParam<terminal_case> {};

TEST_P(EveryTerminal, ShowsEveryScreenOrTheNotice) {
    const terminal_case &c = GetParam();
    temp_dir t;
    t.write("zendle.cfg", default_record());
    pty_session::options o;
    o.cols = c.cols, o.rows = c.rows;
    o.vt.bce = c.bce;
    o.oflag_set = c.oflag, o.oflag_clear = c.oflag_off;
    if (c.term) {
        o.term = c.term;
    } else {
        o.argv = {"env", "-u", "TERM", plovix_binary()};
    }
    pty_session s(t.path, o);
    const vterm_screen &vt = s.screen();
    if (!c.fits) {
        std::string size = std::to_string(c.cols) + "x" + std::to_string(c.rows);
        ASSERT_TRUE(s.wait_for(size));
        s.send("q \r"); // held for the screen: nothing happens unseen
        s.settle();
        EXPECT_FALSE(s.shows("Quoting")) << "the notice stays up";
        // One line, centred, in the middle row.
        std::string line = vt.row_text((c.rows + 1) / 2);
        size_t at = line.find_first_not_of(' '), len = line.find_last_not_of(' ') + 1 - at;
        EXPECT_EQ(at, (c.cols - len) / 2) << line;
        EXPECT_NE(line.find("Ctrl+C"), std::string::npos) << line;
        s.send("\x03");
        EXPECT_EQ(exit_code(s.wait_exit()), 128 + SIGINT);
        EXPECT_EQ(t.read("zendle.cfg"), default_record());
        struct termios a = s.modes_at_start(), b = s.modes();
        EXPECT_EQ(a.c_lflag, b.c_lflag);
        return;
    }
    // The first menu in its colours; the later ones over what the screens
    // before them left (their wider boxes stay), blue at the edges.
    std::vector<walk_step> steps = every_screen;
    if (c.colour) {
        steps[0].colours = menu_colours;
        for (size_t i = 1; i < steps.size(); i++)
            if (steps[i].wait_for == "Enter Your Choice:") steps[i].colours = menu_edges;
    }
    ASSERT_NO_FATAL_FAILURE(walk(s, steps));
    s.send("x");
    EXPECT_EQ(exit_code(s.wait_exit()), 0);
    expect_left_clean(s);
    std::string saved = t.read("zendle.cfg");
    EXPECT_EQ(record_switch(saved, offset_quoting), 0);
    EXPECT_EQ(saved.substr(offset_tagline_path, 9), std::string("DISABLED\0", 9));
}

INSTANTIATE_TEST_SUITE_P(Cases, EveryTerminal, ::testing::ValuesIn(terminal_cases),
                         case_name<terminal_case>);

TEST(SmallTerminal, KeysWaitForTheScreenAndActOnceItIsBack) {
    temp_dir t;
    t.write("zendle.cfg", default_record());
    pty_session s(t.path, 60, 20);
    // The lone Escape at the end is settled by the Escape wait, and held like
    // the rest: none of them acts while the notice is up.
    ASSERT_NO_FATAL_FAILURE(walk(s, {{"", "60x20"}, {"q \r\x1b", "", {}, {}, {}, {}, {}, 300}}));
    EXPECT_EQ(t.read("zendle.cfg"), default_record()); // nothing happened unseen
    ASSERT_NO_FATAL_FAILURE(walk(s, {{"", "Enter Your Choice:", {}, {}, {}, {}, {80, 24}}}));
    s.settle();
    EXPECT_EQ(record_switch(t.read("zendle.cfg"), offset_quoting), 0); // then all of it did
    // The menu writes nothing past column 68 and row 18: a terminal of 70x20
    // shows it whole, and the screens it opens.
    const std::vector<walk_step> back = {
        {"", "", {{places::title, "Plovix"}}, places::menu_answer, {{places::title_bar, 0x70}}},
        {"", "", {{places::menu_prompt, "Enter Your Choice:"}}, {}, {}, {"Plovix needs"}, {70, 20}},
        {"s", "Tagline File Path: taglines.txt"},
        {"\r", "Enter Your Choice:"},
        {"", "80x17", {}, {}, {}, {}, {80, 17}},
        {"", "Enter Your Choice:", {}, {}, {}, {}, {80, 25}},
    };
    ASSERT_NO_FATAL_FAILURE(walk(s, back));
    s.send("x");
    EXPECT_EQ(exit_code(s.wait_exit()), 0);
}

// ---- TERM=dumb ---------------------------------------------------------------------
TEST(DumbTerminal, WithItsKeysItSaysSoAndEndsBeforeAnyFile) {
    temp_dir t;
    pty_session s(t.path, 80, 25, "dumb");
    EXPECT_EQ(exit_code(s.wait_exit()), 1);
    EXPECT_EQ(s.screen().row_text(1),
              "plovix: cannot draw on a terminal of type dumb; set TERM to the terminal's type ");
    EXPECT_EQ(s.screen().row_text(2), std::string(80, ' '));
    EXPECT_EQ(s.screen().cursor_row(), 2); // one line, ended
    EXPECT_EQ(s.screen().cursor_col(), 1);
    EXPECT_EQ(t.list(), std::vector<std::string>{});
    struct termios a = s.modes_at_start(), b = s.modes();
    EXPECT_EQ(a.c_lflag, b.c_lflag);
}

// A terminal that terminfo says is paper (tty33) or cannot address its
// cursor (glasstty) is refused as dumb is, the line naming its own TERM.
class CannotDraw : public ::testing::TestWithParam<const char *> {};

TEST_P(CannotDraw, WithItsKeysItSaysSoNamingItsType) {
    std::string term = GetParam();
    if (system(("infocmp " + term + " >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "terminfo has no entry " << term << " (ncurses-term)";
    temp_dir t;
    pty_session s(t.path, 80, 25, term);
    EXPECT_EQ(exit_code(s.wait_exit()), 1);
    std::string line =
        "plovix: cannot draw on a terminal of type " + term + "; set TERM to the terminal's type";
    ASSERT_LE(line.size(), 160u);
    std::string shown = s.screen().row_text(1) + s.screen().row_text(2);
    EXPECT_EQ(shown, line + std::string(160 - line.size(), ' ')); // one line, however it wraps
    EXPECT_EQ(s.screen().row_text(3), std::string(80, ' '));
    EXPECT_EQ(t.list(), std::vector<std::string>{});
    EXPECT_FALSE(s.screen().alt_screen());
    struct termios a = s.modes_at_start(), b = s.modes();
    EXPECT_EQ(a.c_lflag, b.c_lflag);
}

INSTANTIATE_TEST_SUITE_P(Terms, CannotDraw, ::testing::Values("glasstty", "tty33"));

TEST(DumbTerminal, WithPipedKeysItRunsUnseen) {
    temp_dir t;
    pty_session s(
        t.path,
        with_argv({"sh", "-c", std::string("printf '\\rq \\rx' | '") + plovix_binary() + "'"}));
    EXPECT_EQ(exit_code(s.wait_exit()), 0);
    EXPECT_TRUE(s.shows("File: zendle.cfg does not exist..."));
    EXPECT_FALSE(s.shows("Enter Your Choice:"));
    EXPECT_FALSE(s.screen().alt_screen());
    EXPECT_EQ(record_switch(t.read("zendle.cfg"), offset_quoting), 0);
}

// ---- Closed standard descriptors ------------------------------------------------------
struct closed_case {
    const char *name;
    std::vector<int> closed;
};

// clang-format off
const closed_case closed_cases[] = {
    {"standard input",            {0}},
    {"standard input and output", {0, 1}},
    {"all three",                 {0, 1, 2}},
    {"standard output",           {1}},
};
// clang-format on

class ClosedDescriptors : public ::testing::TestWithParam<closed_case> {};

// With no terminal: a closed standard input is an input at its end, not the
// signal pipe waited on for ever.
TEST_P(ClosedDescriptors, WithNoTerminalTheRunEndsAsAtTheEndOfInput) {
    const closed_case &c = GetParam();
    temp_dir t;
    t.write("zendle.cfg", default_record() + "extra");
    int keys[2];
    ASSERT_EQ(pipe(keys), 0);
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        dup2(keys[0], 0);
        close(keys[0]), close(keys[1]);
        for (int fd : c.closed)
            close(fd);
        alarm(10);
        execl(plovix_binary(), "plovix", (char *)nullptr);
        _exit(127);
    }
    close(keys[0]);
    // With standard input open, it has an Escape to wait out first. With it
    // closed the pipe may have no reader left by now: the write fails with
    // EPIPE instead of ending the test by SIGPIPE.
    struct sigaction ignore = {}, was;
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &was);
    ssize_t wrote = write(keys[1], "a \x1b", 3);
    int write_errno = errno;
    sigaction(SIGPIPE, &was, nullptr);
    close(keys[1]);
    if (c.closed[0] != 0) {
        EXPECT_EQ(wrote, 3);
    } else {
        EXPECT_TRUE(wrote == 3 || (wrote < 0 && write_errno == EPIPE)) << strerror(write_errno);
    }
    int st;
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "status " << st;
    std::string saved = t.read("zendle.cfg");
    EXPECT_EQ(saved.size(), 86u); // saved as X saves
    bool stdin_open = c.closed[0] != 0;
    EXPECT_EQ(record_switch(saved, offset_autosave), stdin_open ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClosedDescriptors, ::testing::ValuesIn(closed_cases),
                         case_name<closed_case>);

// On a terminal: the terminal opened for the screen does not become the
// keys, in cooked mode; the keys are at their end at once.
TEST(ClosedDescriptorsOnATerminal, AClosedStandardInputIsNoTerminal) {
    temp_dir t;
    t.write("zendle.cfg", default_record() + "extra");
    pty_session s(t.path, with_argv({"sh", "-c", std::string("exec '") + plovix_binary() + "' <&-",
                                     "xterm-256color"}));
    int st = s.wait_exit();
    EXPECT_EQ(exit_code(st), 0);
    expect_left_clean(s);
    EXPECT_EQ(t.read("zendle.cfg"), default_record());
}

// ---- Pastes ----------------------------------------------------------------------------
// However the input is cut into reads and buffers, a key's bytes stay one
// key: a loose "A" from a cut cursor key would open the autosave toggle.
TEST(Paste, CursorKeysAcrossTheInputBufferStayKeys) {
    for (int lead = 0; lead < 3; lead++) {
        temp_dir t;
        t.write("zendle.cfg", default_record());
        run_result r = run_headless(std::string((size_t)lead, '?') + up_keys(1366) + " \rx");
        EXPECT_EQ(r.status, 0) << lead;
        EXPECT_EQ(t.read("zendle.cfg"), default_record()) << lead;
        EXPECT_EQ(r.out, std::string((size_t)lead + 2 * 1366 + 2, '\a')) << lead;
    }
}

// An unknown sequence longer than the input buffer is dropped whole: not a
// byte of it reaches the menu, where each loose one would ring the bell.
TEST(Paste, ASequenceLongerThanTheBufferIsDroppedWhole) {
    temp_dir t;
    t.write("zendle.cfg", default_record());
    run_result r = run_headless("\x1b[" + std::string(6000, '1') + ";2~q \rx");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(record_switch(t.read("zendle.cfg"), offset_quoting), 0);
}

TEST(Paste, TwentyThousandCursorKeysTypeNothingInTheEntry) {
    temp_dir t;
    t.write("zendle.cfg", default_record());
    pty_session s(t.path);
    ASSERT_TRUE(s.wait_for("Enter Your Choice:"));
    s.send("t");
    ASSERT_TRUE(s.wait_for("Hit RETURN on a Blank Line for Autosearch"));
    const char *keys[] = {"\x1b[A",  "\x1bOB", "\x1b[C",    "\x1b[H",  "\x1b[F",
                          "\x1b[5~", "\x1bOP", "\x1b[1;5C", "\x1b[3~", "\x1b[1;3A"};
    std::string paste;
    for (int i = 0; i < 20000; i++)
        paste += keys[i % 10];
    s.send(paste);
    s.settle();
    ASSERT_NO_FATAL_FAILURE(
        walk(s, {{"",
                  "",
                  {{places::entry_field, std::string(places::entry_field_width, ' ')}},
                  places::entry_field}}));
    s.send("\r"); // a blank line: the search
    ASSERT_TRUE(s.wait_for("No Path or Filename Entered: Initiating Auto Search..."));
    s.send("\rx");
    EXPECT_EQ(exit_code(s.wait_exit()), 0);
}

TEST(Paste, AltLeftBracketIsOneKeyThatTheEntryDrops) {
    temp_dir t;
    t.write("zendle.cfg", default_record());
    pty_session s(t.path);
    ASSERT_TRUE(s.wait_for("Enter Your Choice:"));
    s.send("t");
    ASSERT_TRUE(s.wait_for("Hit RETURN on a Blank Line for Autosearch"));
    s.send("\x1b[");
    s.settle(200); // past the Escape wait
    s.send("Q\r");
    ASSERT_TRUE(s.wait_for("File Not Found: Q "));
    s.send("\r");
    ASSERT_TRUE(s.wait_for("Enter full path and name for tagline file:"));
    s.signal(SIGTERM);
    EXPECT_EQ(exit_code(s.wait_exit()), 128 + SIGTERM);
}

// ---- Typeahead -------------------------------------------------------------------------
// A paste of any length costs a few frames, not one a key; the screen it
// ends on is drawn exactly. Counted in bytes, never timed.
TEST(Typeahead, APasteCostsAFewFramesNotOneAKey) {
    temp_dir t;
    t.write("zendle.cfg", default_record());
    pty_session s(t.path);
    ASSERT_TRUE(s.wait_for("Enter Your Choice:"));
    s.send("q");
    ASSERT_TRUE(s.wait_for("Quoting Default: SMART"));
    s.settle();
    size_t before = s.bytes_read();
    s.send(" ");
    ASSERT_TRUE(s.wait_for("Quoting Default: REGULAR"));
    s.settle();
    size_t one_frame = s.bytes_read() - before;
    ASSERT_GT(one_frame, 0u);

    before = s.bytes_read();
    const int spaces = 20001;
    s.send(std::string(spaces, ' '));
    s.settle(300);
    size_t pasted = s.bytes_read() - before;
    EXPECT_TRUE(s.shows("Quoting Default: SMART "));
    EXPECT_EQ(s.screen().cursor_col(), places::toggle_value.col);
    // The input arrives in the terminal's chunks of a few kilobytes: a frame
    // for each at the most, where there was one for each key.
    EXPECT_LE(pasted, 64 * one_frame) << pasted << " bytes, one frame " << one_frame;

    // Unknown keys at the menu: their bells between two frames sound once.
    s.send("\r");
    ASSERT_TRUE(s.wait_for("Enter Your Choice:"));
    s.settle();
    int bells = s.screen().bells();
    s.send("1234567890");
    s.settle();
    EXPECT_EQ(s.screen().bells(), bells + 1);
    // The frames after it ring no more.
    s.send("q");
    ASSERT_TRUE(s.wait_for("Quoting Default: SMART"));
    s.send("\r");
    ASSERT_TRUE(s.wait_for("Enter Your Choice:"));
    s.settle();
    EXPECT_EQ(s.screen().bells(), bells + 1);
    s.send("x");
    EXPECT_EQ(exit_code(s.wait_exit()), 0);
    EXPECT_EQ(record_switch(t.read("zendle.cfg"), offset_quoting), 1);
}

} // namespace
