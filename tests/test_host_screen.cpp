// What both backends do alike when the screen is smaller than the model:
// the fit test, the notice's line, and the keys held under it.
#include "console/host_screen.h"

#include "console/keys.h"
#include "console/render.h"

#include "tests/support.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Sets every cell, so that a case's own mark and cursor are all that can decide whether the frame
// fits.
screen_frame blank_frame() {
    screen_frame f;
    for (auto &row : f.cells)
        for (screen_cell &c : row)
            c = {' ', 0x70}; // blanks in a colour still fit
    // The top left corner is inside even a screen of one cell.
    f.cursor_col = f.cursor_row = 0;
    return f;
}

struct fit_case {
    const char *name;
    int cols, rows;
    // Columns and rows count from 0, so a mark in column 79 needs a screen 80 wide.
    int mark_col, mark_row; // a character there; -1: none
    int cursor_col, cursor_row;
    bool fits;
};
// GoogleTest finds this by the argument's type and prints the name for a failing case; without it
// the struct would be shown as raw bytes.
void PrintTo(const fit_case &c, std::ostream *os) { *os << c.name; }

// clang-format off
const fit_case fit_cases[] = {
    {"whole_screen",                80, 25, 79, 24, 0,  0,  true},
    {"larger_terminal",             132, 50, 79, 24, 79, 24, true},
    {"last_row_blank_fits_80x24",   80, 24, 79, 23, 5,  23, true},
    {"a_character_on_the_last_row", 80, 24, 0,  24, 0,  0,  false},
    {"a_character_past_the_width",  79, 25, 79, 0,  0,  0,  false},
    {"a_character_just_inside",     79, 25, 78, 24, 0,  0,  true},
    {"just_inside_both",            79, 24, 78, 23, 78, 23, true},
    {"the_cursor_below",            80, 24, -1, -1, 0,  24, false},
    {"the_cursor_right",            79, 25, -1, -1, 79, 0,  false},
    {"nothing_on_a_tiny_screen",    1,  1,  -1, -1, 0,  0,  true},
};
// clang-format on

class Fits : public ::testing::TestWithParam<fit_case> {};

TEST_P(Fits, OnlyWhenNothingIsLostFromSight) {
    const fit_case &c = GetParam();
    screen_frame f = blank_frame();
    // The cells are indexed row first, the other way round from the order of the fields.
    if (c.mark_col >= 0) f.cells[c.mark_row][c.mark_col].ch = 'x';
    f.cursor_col = c.cursor_col, f.cursor_row = c.cursor_row;
    EXPECT_EQ(frame_fits(f, c.cols, c.rows), c.fits);
}

INSTANTIATE_TEST_SUITE_P(Cases, Fits, ::testing::ValuesIn(fit_cases), case_name<fit_case>);

std::string line_for(int cols, int rows, const char *name) {
    // Longer than the longest wording expected below, 71 characters at 79x24, so that the width
    // and not the buffer decides.
    char line[96];
    int len = notice_line(cols, rows, name, line, sizeof line);
    return std::string(line, (size_t)len);
}

TEST(Notice, TheLongestWordingThatFits) {
    EXPECT_EQ(line_for(79, 24, "terminal"),
              "Plovix needs a larger terminal than 79x24; Ctrl+C leaves without saving");
    EXPECT_EQ(line_for(79, 24, "window"),
              "Plovix needs a larger window than 79x24; Ctrl+C leaves without saving");
    EXPECT_EQ(line_for(60, 20, "terminal"),
              "Plovix needs more than 60x20; Ctrl+C leaves without saving");
    // This wording is exactly 50 characters long, so a line may fill the whole width; the one for
    // 60 columns has 58 and no longer fits.
    EXPECT_EQ(line_for(50, 20, "terminal"), "Plovix needs more than 50x20; Ctrl+C quits unsaved");
    EXPECT_EQ(line_for(40, 20, "terminal"), "40x20 too small; Ctrl+C quits");
    // When even the shortest wording is too long it is cut at the width, here after 10 characters.
    EXPECT_EQ(line_for(10, 3, "terminal"), "10x3 too s");
    for (int cols = 1; cols <= 100; cols++)
        EXPECT_LE(line_for(cols, 10, "terminal").size(), (size_t)cols) << cols;
    char tiny[8];
    // Here the buffer is the limit, not the width: of its 8 bytes, 7 are counted as text.
    EXPECT_EQ(notice_line(80, 5, "terminal", tiny, sizeof tiny), 7);
}

// The terminal's notice is the same line, placed by the frame writer.
TEST(Notice, TheTerminalShowsTheSameLine) {
    // The widths reach each wording and the cut: at 70 the longest, 71 characters, just fails to
    // fit.
    for (int cols : {79, 70, 60, 50, 40, 20, 5}) {
        std::string bytes;
        render_pen pen;
        render_notice(cols, 10, pen, bytes);
        std::string line = line_for(cols, 10, "terminal");
        ASSERT_GE(bytes.size(), line.size());
        // Other output may come before the text, so only the tail is compared; the size check
        // above keeps the subtraction from wrapping.
        EXPECT_EQ(bytes.substr(bytes.size() - line.size()), line) << cols;
    }
}

void count_interrupt();
int interrupts = 0;
void count_interrupt() { interrupts++; }

TEST(HeldKeys, AreKeptUntilTheScreenIsBackAndCtrlCActsAtOnce) {
    console_reset();
    // The counter outlives a test, so a repeated run would otherwise start from the old count.
    interrupts = 0;
    EXPECT_FALSE(notice_release_keys(false)); // nothing held
    notice_hold_key({'q', 0}, count_interrupt);
    notice_hold_key({0, scan_pgdn}, count_interrupt);
    EXPECT_EQ(interrupts, 0);
    EXPECT_FALSE(notice_release_keys(true)); // still up: kept
    // Ctrl+C calls the handler even while the notice is up, and it is not held: the reads at the
    // end do not find it.
    notice_hold_key({key_ctrl_c, 0}, count_interrupt);
    EXPECT_EQ(interrupts, 1);
    // True only when keys were handed over, so the second call, with nothing left, gives false.
    EXPECT_TRUE(notice_release_keys(false)); // back: they act, once
    EXPECT_FALSE(notice_release_keys(false));
    EXPECT_EQ(con_read_key(), 'q');
    // A key without a character is read in two steps, 0 and then its scan code, so the two held
    // keys take three reads, in the order they were pressed.
    EXPECT_EQ(con_read_key(), 0);
    EXPECT_EQ(con_read_key(), scan_pgdn);
}

} // namespace
