// Resizes as a window dragged by its corner sends them: the screen is drawn
// again once the size has settled, and only when it changed, so that a storm
// of them costs about one frame, and a terminal larger than 80x25 costs
// about what an 80x25 one does.
#include "tests/e2e/pty_session.h"
#include "tests/support.h"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

// The menu as it stands once the program is up.
void expect_menu(const pty_session &s) {
    EXPECT_TRUE(s.shows("Plovix: Configuration Program for Zendle: Version 1.1L Beta"));
    EXPECT_TRUE(s.shows("[X] Exit"));
    EXPECT_TRUE(s.shows("Enter Your Choice:"));
}

// Waits (a bounded poll) until the program has taken a SIGWINCH and gone
// back to sleep: no SIGWINCH pending, and asleep in its key wait.
bool resize_taken(pid_t pid) {
    for (int i = 0; i < 400; i++) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        bool pending = false, asleep = false;
        while (std::getline(in, line)) {
            if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0)
                pending =
                    pending || (std::stoull(line.substr(7), nullptr, 16) >> (SIGWINCH - 1)) & 1;
            if (line.rfind("State:", 0) == 0) asleep = line.find('S') != std::string::npos;
        }
        if (!pending && asleep) return true;
        usleep(5000);
    }
    return false;
}

size_t first_frame_bytes(const temp_dir &t, int cols, int rows) {
    pty_session s(t.path, cols, rows);
    EXPECT_TRUE(s.wait_for("Enter Your Choice:"));
    s.settle();
    return s.bytes_read();
}

TEST(Resize, AStormCostsAboutOneFrameAndEndsOnTheWholeScreen) {
    temp_dir t;
    t.write("zendle.cfg", default_record());
    size_t frame = first_frame_bytes(t, 100, 30);
    pty_session s(t.path, 80, 25);
    ASSERT_TRUE(s.wait_for("Enter Your Choice:"));
    s.settle();
    size_t before = s.bytes_read();
    long long t0 = s.now_us();
    for (int i = 0; i < 300; i++) {
        if (i % 2)
            s.resize(80, 25);
        else
            s.resize(100, 30);
        usleep(2000);
    }
    s.resize(100, 30);
    long long storm_ms = (s.now_us() - t0) / 1000;
    s.settle(300);
    // A frame at most every half second of the storm, and one once it is over.
    size_t frames_allowed = (size_t)(storm_ms / 500) + 2;
    EXPECT_LE(s.bytes_read() - before, frames_allowed * frame)
        << "a storm of " << storm_ms << " ms";
    expect_menu(s);
}

TEST(Resize, TheSameSizeAgainDrawsNothing) {
    temp_dir t;
    t.write("zendle.cfg", default_record());
    pty_session s(t.path, 80, 25);
    ASSERT_TRUE(s.wait_for("Enter Your Choice:"));
    s.settle();
    size_t before = s.bytes_read();
    s.resize(80, 25);
    s.settle(300);
    EXPECT_EQ(s.bytes_read(), before);
}

// Cut to 60x20 and back before the size settles: the terminal lost the cut
// cells, so the screen comes back whole.
TEST(Resize, SmallerAndBackIsAChange) {
    if (program_emulated())
        GTEST_SKIP() << "under qemu-user /proc tells the emulator's state, not the program's: a "
                        "SIGWINCH the emulator has taken may not have reached the program yet, "
                        "so the cut size cannot be known seen before the size comes back";
    temp_dir t;
    t.write("zendle.cfg", default_record());
    pty_session s(t.path, 80, 25);
    ASSERT_TRUE(s.wait_for("Enter Your Choice:"));
    s.settle();
    s.resize(60, 20);
    ASSERT_TRUE(resize_taken(s.pid()));
    s.resize(80, 25);
    s.settle(300);
    expect_menu(s);
}

// Beyond the 80x25 screen the terminal keeps its own colours: a larger
// terminal's first frame costs about an erase a row more, not a cell a byte.
TEST(Resize, ALargerTerminalsFirstFrameCostsAboutAnEraseARowMore) {
    temp_dir t;
    t.write("zendle.cfg", default_record());
    size_t base = first_frame_bytes(t, 80, 25);
    for (int cols : {81, 100, 200}) {
        int rows = cols == 81 ? 25 : cols == 100 ? 30 : 50;
        size_t larger = first_frame_bytes(t, cols, rows);
        // An erase to the end of the row, a colour change, and one erase
        // below: a handful of bytes a row.
        EXPECT_LE(larger, base + 8 * 25 + 16) << cols << "x" << rows;
    }
}

// ---- Resizes the program could not look at one by one --------------------------------
const char title_text[] = "Plovix: Configuration Program for Zendle: Version 1.1L Beta";

// How many times needle stands in hay from position from.
size_t count_from(const std::string &hay, const std::string &needle, size_t from) {
    size_t n = 0;
    for (size_t at = hay.find(needle, from); at != std::string::npos; at = hay.find(needle, at + 1))
        n++;
    return n;
}

// The program is held in a write (the terminal's output suspended) while
// the window goes to 60x20 and back, each resize taken by the handler on its
// own: when it next looks, the size is the one it drew, but two resizes came
// and the cut cells are gone. That is a change: one whole redraw (the one
// frame that carries the title bar again), and the screen whole.
TEST(Resize, TwoResizesBetweenTwoLooksGiveOneWholeRedraw) {
    temp_dir t;
    t.write("zendle.cfg", default_record());
    pty_session s(t.path, 80, 25);
    ASSERT_TRUE(s.wait_for("Enter Your Choice:"));
    s.settle();
    ASSERT_EQ(count_from(s.output(), title_text, 0), 1u) << "the title is not sent whole once";
    s.suspend_output(true);
    s.send("q"); // the toggle screen's frame cannot go out: the program waits in its write
    usleep(100000);
    s.resize(60, 20);
    usleep(50000);
    s.resize(80, 25);
    usleep(50000);
    size_t from = s.output().size();
    s.suspend_output(false);
    ASSERT_TRUE(s.wait_for("Quoting Default: SMART"));
    s.settle(400);
    EXPECT_EQ(count_from(s.output(), title_text, from), 1u) << "whole redraws after the resizes";
    EXPECT_TRUE(s.shows(title_text));
    EXPECT_EQ(s.screen().dos_attr(80, 1), 0x70) << "the title bar's cut end";
    EXPECT_EQ(s.screen().dos_attr(80, 25), 0x1F) << "the blue area's cut corner";
    EXPECT_TRUE(s.shows("Hit SPACEBAR to Toggle Value"));
}

// A drag that goes on (a resize every 50 ms for a second and a half) is
// drawn during it, not only once it stops: a whole frame at least comes
// before the last resize.
TEST(Resize, ALongDragIsDrawnBeforeItStops) {
    temp_dir t;
    t.write("zendle.cfg", default_record());
    pty_session s(t.path, 80, 25);
    ASSERT_TRUE(s.wait_for("Enter Your Choice:"));
    s.settle();
    size_t from = s.output().size();
    for (int i = 0; i < 30; i++) {
        if (i % 2)
            s.resize(80, 25);
        else
            s.resize(100, 30);
        s.settle(50, 50); // reads what comes meanwhile, for 50 ms
    }
    size_t during = count_from(s.output(), title_text, from);
    s.resize(100, 30);
    s.settle(300);
    EXPECT_GE(during, 1u) << "nothing drawn in 1.5 s of resizes";
    expect_menu(s);
}

// ---- Each screen on a terminal just too small for it --------------------------------
// A terminal smaller than 80x25 shows a screen whose cut cells are blank and
// whose cursor it holds; one row shorter than the screen's last row with a
// character in it gets the notice instead, and so does one row shorter than
// its cursor needs, or one column narrower than its rightmost character. At
// the size the screen needs, it shows again.
struct short_case {
    const char *name;
    bool first_run;    // no zendle.cfg: the first-run notice comes first
    std::string keys;  // from the menu (or the first run's start) to the screen
    const char *shows; // a text the screen shows
};

// clang-format off
const short_case short_cases[] = {
    {"the first-run notice", true,  "",            "Hit Enter to Continue..."},
    {"the menu",             false, "",            "Enter Your Choice:"},
    {"a toggle",             false, "q",           "Hit SPACEBAR to Toggle Value"},
    {"the settings",         false, "s",           "Hit Enter to Return to Main Menu..."},
    {"the tagline entry",    false, "t",           "Hit RETURN on a Blank Line for Autosearch"},
    {"the search's answer",  false, "t\r",         "No Tagline File Found"},
    {"a path not found",     false, "tnone.txt\r", "File Not Found"},
};
// clang-format on

// The last row (from 1) with a character other than a space.
int last_written_row(const vterm_screen &vt) {
    int last = 0;
    for (int r = 1; r <= vt.rows(); r++)
        if (vt.row_text(r).find_first_not_of(' ') != std::string::npos) last = r;
    return last;
}

// The rightmost column (from 1) with a character other than a space.
int last_written_col(const vterm_screen &vt) {
    int last = 0;
    for (int r = 1; r <= vt.rows(); r++) {
        size_t at = vt.row_text(r).find_last_not_of(' ');
        if (at != std::string::npos) last = std::max(last, (int)at + 1);
    }
    return last;
}

class SmallerByOne : public ::testing::TestWithParam<short_case> {};

// At cols x rows the notice stands, naming that size, and the screen is gone.
void expect_notice_at(pty_session &s, const short_case &c, int cols, int rows, const char *why) {
    std::string size = std::to_string(cols) + "x" + std::to_string(rows);
    s.resize(cols, rows);
    EXPECT_TRUE(s.wait_for(size)) << why << ", on a terminal of " << size;
    s.settle();
    EXPECT_FALSE(s.shows(c.shows)) << why << ", on a terminal of " << size;
}

// At cols x rows the screen is back, the notice gone.
void expect_screen_at(pty_session &s, const short_case &c, int cols, int rows) {
    std::string size = std::to_string(cols) + "x" + std::to_string(rows);
    s.resize(cols, rows);
    EXPECT_TRUE(s.wait_for(c.shows)) << "on a terminal of " << size;
    s.settle();
    EXPECT_FALSE(s.shows("Ctrl+C")) << "the notice, on a terminal of " << size;
}

TEST_P(SmallerByOne, GetsTheNoticeAndTheScreenAtTheSizeItNeeds) {
    const short_case &c = GetParam();
    temp_dir t;
    if (!c.first_run) t.write("zendle.cfg", default_record());
    pty_session s(t.path, 80, 25);
    if (!c.first_run) {
        ASSERT_TRUE(s.wait_for("Enter Your Choice:"));
    }
    s.send(c.keys);
    ASSERT_TRUE(s.wait_for(c.shows));
    s.settle();
    const vterm_screen &vt = s.screen();
    int last_row = last_written_row(vt), last_col = last_written_col(vt);
    int rows = std::max(last_row, vt.cursor_row()), cols = std::max(last_col, vt.cursor_col());
    ASSERT_GT(last_row, 1);
    ASSERT_LT(rows, 25) << "no screen writes on row 25";
    ASSERT_LT(cols, 80);

    expect_notice_at(s, c, 80, last_row - 1, "a row with text cut");
    expect_screen_at(s, c, 80, rows);
    if (rows > last_row) expect_notice_at(s, c, 80, rows - 1, "the cursor's row cut");
    expect_notice_at(s, c, last_col - 1, 25, "a column with text cut");
    expect_screen_at(s, c, cols, 25);
    if (cols > last_col) expect_notice_at(s, c, cols - 1, 25, "the cursor's column cut");
    expect_screen_at(s, c, cols, rows);
    EXPECT_EQ(last_written_row(vt), last_row);
    EXPECT_EQ(last_written_col(vt), last_col);
}

INSTANTIATE_TEST_SUITE_P(Cases, SmallerByOne, ::testing::ValuesIn(short_cases),
                         case_name<short_case>);

// ---- From one too-small size to another --------------------------------------------
// The notice names the terminal's size as it is now, centred on it: after a
// resize to a second size too small, the old size is nowhere on the screen,
// and the notice stands on the middle row with as many blanks either side
// (one more on the right where the count is odd).
struct small_to_small_case {
    const char *name;
    int cols1, rows1, cols2, rows2;
};

// clang-format off
const small_to_small_case small_to_small_cases[] = {
    {"smaller",       60, 20, 50, 16},
    {"wider_shorter", 60, 20, 75, 11},
    {"narrower",      60, 24, 40, 24},
    {"taller",        60, 12, 60, 21},
};
// clang-format on

class SmallToSmall : public ::testing::TestWithParam<small_to_small_case> {};

// The notice on the screen at cols x rows: one row of text, naming that size,
// in the middle.
void expect_centred_notice(const pty_session &s, int cols, int rows) {
    std::string size = std::to_string(cols) + "x" + std::to_string(rows);
    const vterm_screen &vt = s.screen();
    int at = 0;
    for (int r = 1; r <= vt.rows(); r++) {
        if (vt.row_text(r).find_first_not_of(' ') == std::string::npos) continue;
        EXPECT_EQ(at, 0) << "a second row of text, row " << r << ", at " << size;
        at = r;
    }
    ASSERT_GT(at, 0) << "nothing on the screen at " << size;
    EXPECT_TRUE(at == (rows + 1) / 2 || at == rows / 2 + 1)
        << "the notice on row " << at << " of " << rows;
    std::string line = vt.row_text(at);
    EXPECT_NE(line.find(size), std::string::npos) << line;
    EXPECT_NE(line.find("Ctrl+C"), std::string::npos) << line;
    size_t left = line.find_first_not_of(' '), right = cols - 1 - line.find_last_not_of(' ');
    EXPECT_TRUE(right == left || right == left + 1)
        << "not centred: " << left << " blanks left, " << right << " right, at " << size;
}

TEST_P(SmallToSmall, TheNoticeNamesTheNewSizeAtTheNewCentre) {
    const small_to_small_case &c = GetParam();
    temp_dir t;
    t.write("zendle.cfg", default_record());
    pty_session s(t.path, 80, 25);
    ASSERT_TRUE(s.wait_for("Enter Your Choice:"));
    s.settle();
    std::string first = std::to_string(c.cols1) + "x" + std::to_string(c.rows1);
    std::string second = std::to_string(c.cols2) + "x" + std::to_string(c.rows2);
    s.resize(c.cols1, c.rows1);
    ASSERT_TRUE(s.wait_for(first));
    s.settle();
    ASSERT_NO_FATAL_FAILURE(expect_centred_notice(s, c.cols1, c.rows1));
    s.resize(c.cols2, c.rows2);
    EXPECT_TRUE(s.wait_for(second)) << "the notice still names " << first;
    s.settle();
    EXPECT_FALSE(s.shows(first));
    ASSERT_NO_FATAL_FAILURE(expect_centred_notice(s, c.cols2, c.rows2));
    s.resize(80, 25);
    ASSERT_TRUE(s.wait_for("Enter Your Choice:"));
    s.settle();
    expect_menu(s);
    EXPECT_FALSE(s.shows(second));
}

INSTANTIATE_TEST_SUITE_P(Cases, SmallToSmall, ::testing::ValuesIn(small_to_small_cases),
                         case_name<small_to_small_case>);

} // namespace
