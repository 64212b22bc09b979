// The console model: formatted write, windows, clears, colours, teletype
// output, the key queue and line input.
#include "tests/support.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// The start and the end count from the window's corner, the cells from the screen's. In the window
// 11,11 to 20,12 a start at 3,2 is screen cell 13,12; the line feed there scrolls the window, so
// the 'a' drawn in that cell is looked for at 13,11.
struct write_case {
    const char *name;
    int left, top, right, bottom; // window
    int col, row;                 // start, window-relative
    std::string text;
    int end_col, end_row;                          // cursor afterwards, window-relative
    std::vector<std::tuple<int, int, char>> cells; // absolute (col, row, char)
    int bells;
};

// clang-format off
const write_case write_cases[] = {
    // name                                             window           start  text                        end     cells (absolute)                          bells
    {"wraps after the last column",                     1, 1, 10, 3,     9, 1,  "abc",                      2, 2,   {{9, 1, 'a'}, {10, 1, 'b'}, {1, 2, 'c'}},   0},
    {"drawing the bottom-right cell scrolls",           1, 1, 10, 3,     10, 3, "z",                        1, 3,   {{10, 2, 'z'}, {10, 3, ' '}},               0},
    {"line feed keeps the column",                      1, 1, 80, 25,    4, 1,  "a\nb",                     6, 2,   {{4, 1, 'a'}, {5, 2, 'b'}},                 0},
    {"line feed on the bottom row scrolls",             11, 11, 20, 12,  3, 2,  "a\nb",                     5, 2,   {{13, 11, 'a'}, {14, 12, 'b'}, {13, 12, ' '}}, 0},
    {"carriage return goes to column 1",                6, 2, 30, 4,     5, 2,  "ab\rc",                    2, 2,   {{6, 3, 'c'}, {11, 3, 'b'}},                0},
    {"backspace stops at column 1 and erases nothing",  1, 1, 80, 25,    2, 1,  "x\b\b\by",                2, 1,   {{1, 1, 'y'}, {2, 1, 'x'}},                 0},
    {"bell rings and draws nothing",                    1, 1, 80, 25,    3, 3,  "\a",                       3, 3,   {{3, 3, ' '}},                              1},
    {"NUL, tab and Escape are glyphs",                  1, 1, 80, 25,    1, 1,  std::string("\0\t\x1b", 3), 4, 1,   {{1, 1, '\0'}, {2, 1, '\t'}, {3, 1, '\x1b'}}, 0},
};
// clang-format on

class ConsoleWrite : public ::testing::TestWithParam<write_case> {};

// A glyph in the window's last column moves the cursor to the next row at once, not when another
// glyph follows. So "z" at 10,3 of a ten by three window scrolls straight away: the z ends up on
// row 2 and the cursor at 1,3.
TEST_P(ConsoleWrite, DrawsAndMovesAsTheDosConsole) {
    const write_case &c = GetParam();
    test_console_reset();
    // Mark the rows so that scrolling shows.
    for (int r = 1; r <= 25; r++)
        for (int col = 1; col <= 80; col++) {
            con_goto(col, r);
            con_putch(' ');
        }
    // The window has to be set before the cursor, because con_goto counts from the window's corner
    // and ignores places outside the window.
    con_window(c.left, c.top, c.right, c.bottom);
    con_goto(c.col, c.row);
    // The length is passed along because one case holds a NUL, which has to be drawn as a glyph
    // and not end the text.
    con_write(c.text.data(), c.text.size());
    EXPECT_EQ(con_where_col(), c.end_col);
    EXPECT_EQ(con_where_row(), c.end_row);
    for (auto [col, row, ch] : c.cells)
        EXPECT_EQ(screen_row(row)[col - 1], ch) << "at " << col << "," << row;
    EXPECT_EQ(bells_rung(), c.bells);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConsoleWrite, ::testing::ValuesIn(write_cases),
                         case_name<write_case>);

TEST(Console, ScrollingBlanksTheNewRowInTheCurrentColours) {
    test_console_reset();
    con_window(1, 1, 10, 3);
    con_fg(colour_green);
    con_bg(colour_blue);
    con_goto(1, 3);
    con_printf("0123456789"); // fills the bottom row, so the window scrolls
    EXPECT_EQ(screen_row(2).substr(0, 10), "0123456789");
    EXPECT_EQ(screen_row(3).substr(0, 10), "          ");
    // The background sits in the high four bits and the foreground in the low: blue 1 and green 2
    // make 0x12. The row that scrolled in must carry it even though it holds blanks.
    EXPECT_EQ(attr_at(5, 3), 0x12);
    EXPECT_EQ(attr_at(11, 3), 0x07); // outside the window nothing moved
}

TEST(Console, WindowsOffTheScreenOrInsideOutAreIgnored) {
    test_console_reset();
    con_window(10, 5, 70, 20);
    con_goto(3, 3);
    // Each window breaks one rule: left below 1, top below 1, right past 80, bottom past 25, right
    // less than left, bottom less than top.
    for (auto w : {std::array<int, 4>{0, 1, 80, 25},
                   {1, 0, 80, 25},
                   {1, 1, 81, 25},
                   {1, 1, 80, 26},
                   {20, 5, 19, 10},
                   {5, 9, 10, 8}}) {
        con_window(w[0], w[1], w[2], w[3]);
        // Window cell 3,3 is screen column 10 + 3 - 1 = 12 and row 5 + 3 - 1 = 7. A refused window
        // must not move the cursor either.
        EXPECT_EQ(cursor_col(), 12);
        EXPECT_EQ(cursor_row(), 7);
    }
    // The window is 70 - 10 + 1 = 61 columns by 20 - 5 + 1 = 16 rows. A move outside it would be
    // ignored, so reaching column 70 shows that the old limits still hold.
    con_goto(61, 16); // still the old window's last cell
    EXPECT_EQ(cursor_col(), 70);
}

TEST(Console, MovesOutsideTheWindowAreIgnored) {
    test_console_reset();
    con_window(10, 5, 70, 20);
    con_goto(5, 5);
    // Columns run from 1 to 61 and rows from 1 to 16, so 62 and 17 are one too far. A move with
    // one bad coordinate is dropped whole: for 1,0 the column stays 5 as well.
    for (auto p : {std::pair{0, 1}, {1, 0}, {62, 1}, {1, 17}, {-3, 2}}) {
        con_goto(p.first, p.second);
        EXPECT_EQ(con_where_col(), 5);
        EXPECT_EQ(con_where_row(), 5);
    }
}

TEST(Console, ClearsUseTheCurrentColoursAndStayInTheWindow) {
    test_console_reset();
    con_window(10, 5, 70, 20);
    con_fg(colour_black);
    con_bg(colour_white); // the background keeps three bits: light grey
    EXPECT_EQ(con_attr(), 0x70);
    // Starting away from the corner makes it show that the clear also moves the cursor to the
    // window's first cell, screen 10,5.
    con_goto(30, 8);
    con_clear();
    EXPECT_EQ(cursor_col(), 10);
    EXPECT_EQ(cursor_row(), 5);
    EXPECT_EQ(attr_at(10, 5), 0x70);
    EXPECT_EQ(attr_at(70, 20), 0x70);
    // These three cells lie just outside the left, right and bottom edges and must keep the
    // attribute they had after the reset.
    EXPECT_EQ(attr_at(9, 5), 0x07);
    EXPECT_EQ(attr_at(71, 20), 0x07);
    EXPECT_EQ(attr_at(10, 21), 0x07);

    con_goto(1, 3);
    con_printf("some text here");
    // A new foreground between the writing and the clearing tells the two apart: "some" keeps
    // 0x70, while the cells from the cursor to the window's right edge become 0x7F.
    con_fg(colour_white);
    con_goto(5, 3);
    con_clear_eol();
    EXPECT_EQ(con_where_col(), 5); // the cursor stays
    // Window row 3 is screen row 7, and the window's 61 columns start at index 9. Four letters
    // stay, so 57 blanks follow.
    EXPECT_EQ(screen_row(7).substr(9, 61), "some" + std::string(57, ' '));
    EXPECT_EQ(attr_at(14, 7), 0x7F);
    EXPECT_EQ(attr_at(70, 7), 0x7F);
    EXPECT_EQ(attr_at(71, 7), 0x07);
    EXPECT_EQ(attr_at(13, 7), 0x70);
}

TEST(Console, ForegroundKeepsTheBackground) {
    test_console_reset();
    con_bg(colour_blue);
    con_fg(14); // yellow
    // Each setter replaces its own half of the attribute: blue 1 above yellow 14 is 0x1E, and the
    // later red leaves the E alone.
    EXPECT_EQ(con_attr(), 0x1E);
    con_bg(12); // 12 & 7 = 4, red
    EXPECT_EQ(con_attr(), 0x4E);
}

TEST(Console, StandardOutputOnTheScreenIsTeletype) {
    // The argument decides where standard output goes: true puts it on the model's screen, false
    // collects the bytes for stdout_written.
    test_console_reset(true);
    con_window(10, 5, 20, 8);
    con_fg(colour_black);
    con_bg(colour_white);
    con_clear(); // window cells now 0x70, cursor at screen (10,5)
    stdout_printf("ab\ncd");
    // Keeps the attributes of the cells it covers; "\n" goes to column 1.
    EXPECT_EQ(screen_row(5).substr(9, 2), "ab");
    EXPECT_EQ(attr_at(10, 5), 0x70);
    EXPECT_EQ(screen_row(6).substr(0, 2), "cd");
    // Column 1 is left of the window, which starts at column 10, so this cell was not cleared and
    // still has 0x07.
    EXPECT_EQ(attr_at(1, 6), 0x07);
    // It wraps at the screen's edge, not the window's, and scrolls the screen.
    con_window(1, 1, 80, 25);
    // From column 79 the x and y fill the row to column 80, and the z needs a new one. The screen
    // scrolls, which leaves "xy" on row 24 and z at the start of row 25.
    con_goto(79, 25);
    stdout_printf("xyz");
    EXPECT_EQ(screen_row(24).substr(78, 2), "xy");
    EXPECT_EQ(screen_row(25)[0], 'z');
    EXPECT_EQ(screen_row(4).substr(9, 2), "ab"); // everything moved up one row
    stdout_printf("\a");
    EXPECT_EQ(bells_rung(), 1);
}

TEST(Console, StandardOutputElsewhereGetsTheBytes) {
    test_console_reset(false);
    stdout_printf("File: %s does not exist...\n\a", "zendle.cfg");
    EXPECT_EQ(stdout_written(), "File: zendle.cfg does not exist...\n\a");
    EXPECT_EQ(screen_row(1), std::string(80, ' ')); // the screen goes on without it
    // The bell went out as a byte with the rest of the text, so the model does not count it.
    EXPECT_EQ(bells_rung(), 0);
}

TEST(ConsoleKeys, ExtendedKeyGivesZeroThenItsScanCode) {
    test_console_reset();
    key_push(0, scan_pgdn); // typed ahead: waiting already
    key_push('q', 0);
    // An extended key takes two reads, and the queue must report a key waiting between them, or a
    // caller that polls first would miss the scan code.
    EXPECT_TRUE(con_key_waiting());
    EXPECT_EQ(con_read_key(), 0);
    EXPECT_TRUE(con_key_waiting());
    EXPECT_EQ(con_read_key(), scan_pgdn);
    EXPECT_EQ(con_read_key(), 'q');
    EXPECT_FALSE(con_key_waiting());
    EXPECT_THROW(con_read_key(), out_of_keys);
}

TEST(ConsoleKeys, ReadWithScanCodeTakesTheKeyWhole) {
    test_console_reset();
    press(scan_f1 + 9); // F10
    type(" ");
    // An extended key comes back in one read, with its scan code in the high byte and zero in the
    // low; a plain character comes back as its own code.
    EXPECT_EQ(con_read_key_scan(), (scan_f1 + 9) << 8);
    EXPECT_EQ(con_read_key_scan(), ' ');
}

TEST(ConsoleKeys, ReadWithEchoShowsTheCode) {
    test_console_reset();
    type("s");
    con_goto(5, 5);
    EXPECT_EQ(con_read_key_echo(), 's');
    EXPECT_EQ(screen_row(5)[4], 's');
    EXPECT_EQ(cursor_col(), 6);
}

// Typeahead: a frame is presented only when the program waits for a key and
// none is waiting. The program here echoes every key until they run out.
struct typeahead_case {
    const char *name;
    std::vector<std::pair<bool, std::string>> arrivals; // (pasted, keys), in order
    size_t frames;                                      // the last one at the wait that ends
};

// clang-format off
const typeahead_case typeahead_cases[] = {
    {"each key typed on its own meets a frame",  {{false, "abc"}},                          4},
    {"a paste meets only the frame before it",   {{true, "abc"}},                           2},
    {"typed, then pasted, then typed",           {{false, "a"}, {true, "bcd"}, {false, "e"}}, 4},
    {"a paste longer than the key queue",        {{true, std::string(20000, 'p')}},         2},
    {"bells in a paste ring on the model",       {{true, "a\ab\a"}},                        2},
};
// clang-format on

class Typeahead : public ::testing::TestWithParam<typeahead_case> {};

// Typed keys arrive one at a time, so "abc" gives a frame before each key and one at the wait that
// finds none left: four. Pasted keys are all there after the first wait, which leaves that frame
// and the last: two.
TEST_P(Typeahead, FramesOnlyWhereNoKeyIsWaiting) {
    const typeahead_case &c = GetParam();
    test_console_reset();
    std::string all;
    for (const auto &[pasted, keys] : c.arrivals) {
        pasted ? paste(keys) : type(keys);
        all += keys;
    }
    size_t read = 0;
    try {
        // The loop has no exit of its own; out_of_keys, thrown by the read that finds nothing
        // left, ends it.
        for (;;) {
            con_read_key_echo();
            read++;
        }
    } catch (out_of_keys) {
    }
    EXPECT_EQ(read, all.size());
    // This must stop the test on a mismatch, since the lines below take the first and the last
    // frame.
    ASSERT_EQ(presented_frames().size(), c.frames);
    EXPECT_EQ(screen_row(presented_frames()[0], 1), std::string(80, ' ')); // before any key
    // The screen the keys end on is drawn exactly.
    EXPECT_EQ(memcmp(&presented_frames().back(), &console_frame(), sizeof(screen_frame)), 0);
    // A bell rings on the model at once, the screen as it stands then.
    size_t bells = 0;
    // For "a\ab\a" the first bell must see "a" on the screen and the second "ab". Earlier bells
    // are taken out of the expected text because they draw nothing.
    for (size_t i = 0; i < all.size(); i++) {
        if (all[i] != '\a') continue;
        ASSERT_LT(bells, frames_at_bells().size());
        std::string before = all.substr(0, i);
        before.erase(std::remove(before.begin(), before.end(), '\a'), before.end());
        EXPECT_EQ(text_at(frames_at_bells()[bells], 1, 1, (int)before.size()), before);
        bells++;
    }
    EXPECT_EQ((size_t)bells_rung(), bells);
}

INSTANTIATE_TEST_SUITE_P(Cases, Typeahead, ::testing::ValuesIn(typeahead_cases),
                         case_name<typeahead_case>);

struct line_case {
    const char *name;
    std::vector<std::pair<int, int>> keys; // (ch, scan)
    // This counts the terminating NUL: with 4, three characters fit, and the fourth key is neither
    // stored nor echoed.
    int max;
    std::string text;  // what is returned
    std::string shown; // row 1 afterwards, trailing blanks dropped
    int end_col;
};

const int bs = key_backspace, enter = key_enter, esc = key_escape;

// clang-format off
const line_case line_cases[] = {
    {"typed text",                               {{'a', 0}, {'b', 0}, {enter, 0}},                      81, "ab",       "ab",       3},
    {"enter alone",                              {{enter, 0}},                                          81, "",         "",         1},
    {"backspace erases on screen",               {{'a', 0}, {'b', 0}, {bs, 0}, {enter, 0}},             81, "a",        "a",        2},
    {"left arrow erases",                        {{'a', 0}, {'b', 0}, {0, scan_left}, {enter, 0}},      81, "a",        "a",        2},
    {"backspace on an empty line does nothing",  {{bs, 0}, {0, scan_left}, {'z', 0}, {enter, 0}},       81, "z",        "z",        2},
    {"other extended keys are dropped whole",    {{0, scan_up}, {0, scan_f1}, {'k', 0}, {enter, 0}},    81, "k",        "k",        2},
    {"control characters are kept and shown",    {{1, 0}, {esc, 0}, {enter, 0}},                        81, "\x01\x1b", "\x01\x1b", 3},
    {"keys past the maximum are ignored",        {{'1', 0}, {'2', 0}, {'3', 0}, {'4', 0}, {enter, 0}},  4,  "123",      "123",      4},
};
// clang-format on

class LineInput : public ::testing::TestWithParam<line_case> {};

TEST_P(LineInput, CollectsAndEchoes) {
    const line_case &c = GetParam();
    test_console_reset();
    for (auto [ch, scan] : c.keys)
        key_push(ch, scan);
    char buf[128];
    // The filler makes a missing terminator show, as the X's would then become part of the string
    // compared below.
    memset(buf, 'X', sizeof buf);
    int n = con_read_line(buf, c.max);
    EXPECT_EQ(n, (int)c.text.size());
    EXPECT_EQ(std::string(buf), c.text);
    std::string row = screen_row(1);
    // On a blank row the search gives npos, and npos + 1 is 0, so the whole row is erased and
    // compares equal to an empty text.
    row.erase(row.find_last_not_of(' ') + 1);
    EXPECT_EQ(row, c.shown);
    EXPECT_EQ(cursor_col(), c.end_col);
}

INSTANTIATE_TEST_SUITE_P(Cases, LineInput, ::testing::ValuesIn(line_cases), case_name<line_case>);

// Backspace takes a character off the line even where the cursor cannot go back to erase it, so
// screen and result may differ. Ten letters less five leave "abcde", while the f stays visible at
// the end of the upper row.
TEST(LineInputEdge, BackspaceNeverPassesTheWindowsLeftEdge) {
    test_console_reset();
    con_window(5, 5, 14, 8); // ten columns
    con_goto(5, 1);
    type("abcdefghij"); // six on row 1, four on row 2
    type("\b\b\b\b\b"); // four erase row 2; the fifth leaves 'f' on screen
    type("\r");
    char buf[32];
    EXPECT_EQ(con_read_line(buf, sizeof buf), 5);
    EXPECT_STREQ(buf, "abcde");
    // Window cell 5,1 is screen column 9 of row 5, which is index 8 in the row.
    EXPECT_EQ(screen_row(5).substr(8, 6), "abcdef");
    EXPECT_EQ(screen_row(6).substr(4, 10), std::string(10, ' '));
    // The cursor rests at window cell 1,2, screen 5,6: the fifth backspace did not take it up to
    // the row above.
    EXPECT_EQ(cursor_row(), 6);
    EXPECT_EQ(cursor_col(), 5);
}

// A note kept for the end (a save whose directory could not be flushed)
// goes to standard error once, however often it was kept, when the program
// ends, and before the reason of a fatal end.
void note_twice_then_fail() {
    console_note_at_end("plovix: a note\n");
    console_note_at_end("plovix: another\n");
    console_note_at_end("plovix: a note\n");
    console_fatal("Fatal\n", "plovix: the reason\n");
}

TEST(ConsoleDeathTest, NotesForTheEndGoOutOnceBeforeTheReason) {
    test_console_reset();
    EXPECT_EXIT(note_twice_then_fail(), ::testing::ExitedWithCode(1),
                "^plovix: a note\nplovix: another\nplovix: the reason\n$");
    EXPECT_EXIT(
        {
            console_note_at_end("plovix: a note\n");
            console_exit(0);
        },
        ::testing::ExitedWithCode(0), "^plovix: a note\n$");
}

} // namespace
