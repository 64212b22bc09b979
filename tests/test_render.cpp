// The frame writer, checked by playing its bytes into a real terminal
// emulator made to behave as each kind of terminal does, and by what it
// sends.
#include "console/render.h"

#include "base/charset.h"
#include "base/cp437.h"
#include "tests/support.h"
#include "tests/vterm_screen.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

render_caps caps_of(int colours, bool bce, bool ech, bool synchronized, render_newline nl) {
    render_caps c;
    c.colours = colours, c.bce = bce, c.ech = ech, c.synchronized = synchronized, c.newline = nl;
    return c;
}

const render_caps colour16 = caps_of(256, false, false, false, newline_down);

// The terminals the writer meets, as terminfo describes them, and the
// emulator playing each one (a pseudo-terminal's usual modes send LF as CR LF).
struct term_kind {
    const char *name;
    render_caps caps;
    vterm_kind vt;
};
// clang-format off
const term_kind kinds[] = {
    {"xterm_256color",      caps_of(256, true,  true,  true,  newline_return),   {true,  true,  false}},
    {"xterm_raw_output",    caps_of(256, true,  true,  true,  newline_down),     {true,  false, false}},
    {"screen_256color",     caps_of(256, false, false, false, newline_return),   {false, true,  false}},
    {"linux",               caps_of(8,   true,  true,  false, newline_return),   {true,  true,  false}},
    {"vt100",               caps_of(0,   false, false, false, newline_return),   {false, true,  false}},
    {"vt220",               caps_of(0,   false, true,  false, newline_return),   {false, true,  false}},
    {"no_cr_or_lf",         caps_of(8,   false, false, false, newline_unusable), {false, false, false}},
};
// clang-format on

screen_frame blank_frame() {
    screen_frame f;
    for (auto &row : f.cells)
        for (auto &c : row)
            c = {' ', 0x07};
    f.cursor_col = f.cursor_row = 0;
    return f;
}

void put(screen_frame &f, int col, int row, const std::string &text, unsigned char attr) {
    for (size_t i = 0; i < text.size(); i++)
        f.cells[row - 1][col - 1 + i] = {(unsigned char)text[i], attr};
}

// What a cell byte shows as: its CP437 glyph in UTF-8, otherwise the one
// byte the character set writes, read as Latin-1.
uint32_t shown_char(const render_caps &caps, unsigned char ch) {
    if (!caps.glyphs || caps.glyphs->utf8) return cp437_to_unicode(ch);
    return (unsigned char)caps.glyphs->out[ch][0];
}

// Every cell of the emulator shows the frame's glyph in its colours or,
// without colour, in the video attributes standing for them (bold does not
// show on a blank).
void expect_shows(const vterm_screen &vt, const screen_frame &f, const render_caps &caps,
                  int rows = screen_rows, int cols = screen_cols) {
    for (int r = 1; r <= rows; r++)
        for (int c = 1; c <= cols; c++) {
            const screen_cell &cell = f.cells[r - 1][c - 1];
            uint32_t want = shown_char(caps, cell.ch);
            ASSERT_EQ(vt.char_at(c, r), want) << "at " << c << "," << r;
            int bg = cell.attr >> 4 & 7;
            if (caps.colours >= 8) {
                ASSERT_EQ(vt.dos_attr(c, r), cell.attr) << "at " << c << "," << r;
            } else {
                ASSERT_EQ(vt.reverse(c, r), bg == colour_light_grey) << "at " << c << "," << r;
                ASSERT_EQ(vt.underline(c, r), bg == colour_green) << "at " << c << "," << r;
                if (want != ' ') {
                    ASSERT_EQ(vt.bold(c, r), (cell.attr & 8) != 0) << c << "," << r;
                }
            }
        }
    EXPECT_EQ(vt.cursor_col(), f.cursor_col + 1);
    EXPECT_EQ(vt.cursor_row(), f.cursor_row + 1);
    EXPECT_TRUE(vt.cursor_visible());
}

screen_frame menu_like_frame() {
    screen_frame f = blank_frame();
    for (int r = 2; r <= 25; r++)
        put(f, 1, r, std::string(80, ' '), 0x1F);
    put(f, 1, 1, std::string(80, ' '), 0x70);
    put(f, 10, 1, "Plovix: Configuration Program for Zendle: Version 1.1L Beta", 0x70);
    for (int r = 5; r <= 20; r++)
        put(f, 10, r, std::string(61, ' '), 0x70);
    put(f, 17, 7, "[T]aglines : Set Path and Name of Taglines File", 0x70);
    put(f, 31, 18, "Enter Your Choice: ", 0x70);
    put(f, 20, 22, "field   ", 0x2F); // the entry's green
    put(f, 1, 25,
        "\xb0\xb1\xb2\xdb\x01\x02\xe0\xfe==========", 0x4E); // glyphs, a run, a bright colour
    f.cursor_col = 49, f.cursor_row = 17;
    return f;
}

// A later screen over the menu: a wider box, other text, blanks over text.
screen_frame toggle_like_frame() {
    screen_frame f = menu_like_frame();
    for (int r = 5; r <= 20; r++)
        put(f, 5, r, std::string(71, ' '), 0x70);
    put(f, 26, 10, "Quoting Default: SMART", 0x70);
    put(f, 20, 22, "        ", 0x1F);
    f.cursor_col = 30, f.cursor_row = 13;
    return f;
}

class Kinds : public ::testing::TestWithParam<term_kind> {};

TEST_P(Kinds, FramesOverFramesShowExactlyTheLastOne) {
    const term_kind &k = GetParam();
    screen_frame menu = menu_like_frame(), toggle = toggle_like_frame();
    screen_frame edges = toggle;
    put(edges, 80, 1, "Z", 0x0F);    // the last column, where terminals wrap
    put(edges, 1, 2, "Y", 0x70);     // just after it
    put(edges, 78, 25, "end", 0x2A); // the bottom-right cell
    put(edges, 40, 12, "ab", 0x1F);
    put(edges, 44, 12, "cd", 0x1F); // a short gap
    edges.cursor_col = 79, edges.cursor_row = 24;
    vterm_screen vt(25, 80, k.vt);
    vt.feed("\x1b[31;47;7mjunk already on the terminal\x1b[4m");
    std::string out;
    render_pen pen;
    const screen_frame *prev = nullptr;
    for (const screen_frame *f : {&menu, &toggle, &menu, &edges, &menu}) {
        out.clear();
        render_frame(prev, *f, k.caps, pen, out);
        vt.feed(out);
        expect_shows(vt, *f, k.caps);
        prev = f;
    }
}

// An erase fills with the pen's colours only where the terminal says it
// does: elsewhere every erase is made with the pen at its defaults.
TEST_P(Kinds, ErasesOnlyWhatTheTerminalErasesAndUsesOnlyWhatItHas) {
    const term_kind &k = GetParam();
    std::string out;
    render_pen pen;
    screen_frame menu = menu_like_frame(), toggle = toggle_like_frame();
    render_frame(nullptr, menu, k.caps, pen, out);
    render_frame(&menu, toggle, k.caps, pen, out);
    render_frame(&toggle, menu, k.caps, pen, out);
    bool coloured = false; // the pen holds a colour or a video attribute
    for (size_t i = 0; (i = out.find("\x1b[", i)) != std::string::npos; i += 2) {
        size_t j = i + 2;
        while (j < out.size() && (isdigit((unsigned char)out[j]) || out[j] == ';'))
            j++;
        std::string params = out.substr(i + 2, j - i - 2);
        char final = out[j];
        if (final == 'm') { // bold alone does not show on what an erase leaves
            coloured = false;
            for (size_t at = 0; at <= params.size();) {
                size_t semi = std::min(params.find(';', at), params.size());
                int n = semi > at ? std::stoi(params.substr(at, semi - at)) : 0;
                coloured = coloured || (n != 0 && n != 1 && n != 22);
                at = semi + 1;
            }
        }
        if (final == 'X') {
            EXPECT_TRUE(k.caps.ech) << "ECH without the capability";
        }
        if (final == 'b') {
            ADD_FAILURE() << "REP, which no terminal is trusted with";
        }
        if ((final == 'K' || final == 'X' || final == 'J') && !k.caps.bce) {
            EXPECT_FALSE(coloured) << "an erase in colour at " << i;
        }
    }
    if (k.caps.newline == newline_unusable) {
        EXPECT_EQ(out.find_first_of("\r\n"), std::string::npos);
    }
    // Without colour only the video attributes a VT100 has: it lacks the
    // codes that turn one of them off (22, 24, 27).
    if (k.caps.colours < 8) {
        for (size_t i = 0; (i = out.find("\x1b[", i)) != std::string::npos; i += 2) {
            size_t j = i + 2;
            while (j < out.size() && (isdigit((unsigned char)out[j]) || out[j] == ';'))
                j++;
            if (j >= out.size() || out[j] != 'm') continue;
            std::string params = out.substr(i + 2, j - i - 2) + ";";
            for (size_t at = 0, semi; (semi = params.find(';', at)) != std::string::npos;
                 at = semi + 1) {
                std::string p = params.substr(at, semi - at);
                EXPECT_TRUE(p == "" || p == "0" || p == "1" || p == "4" || p == "7")
                    << "SGR " << p << " at " << i;
            }
        }
    }
}

// A full redraw (after a resize, or the terminal handed back by a suspend)
// knows nothing of the colours the terminal is in: whatever it was left in
// by the shell meanwhile, the frame shows in its own.
TEST_P(Kinds, AFullRedrawForgetsTheColoursTheTerminalWasIn) {
    const term_kind &k = GetParam();
    screen_frame menu = menu_like_frame(), toggle = toggle_like_frame();
    vterm_screen vt(25, 80, k.vt);
    std::string out;
    render_pen pen;
    render_frame(nullptr, menu, k.caps, pen, out);
    render_frame(&menu, toggle, k.caps, pen, out);
    vt.feed(out);
    for (const char *shell : {"\x1b[0;31;42;1;4;7m$ fg", "\x1b[0m$ fg", "\x1b[0;44;97m$ fg"}) {
        vt.feed(shell);
        out.clear();
        render_frame(nullptr, toggle, k.caps, pen, out);
        vt.feed(out);
        expect_shows(vt, toggle, k.caps);
    }
}

// A run of one character ending at or just before the last column, where
// terminals differ on the cursor and where a repeat could wrap: the cells
// after it, on the next row, stay where they are.
// Back to a row's start, on the next row and on the same one: where the
// output modes turn CR or LF into something else, neither is sent.
TEST_P(Kinds, TheWayToARowsStartSuitsTheNewlineMode) {
    const term_kind &k = GetParam();
    screen_frame before = menu_like_frame(), after = before;
    put(after, 40, 12, "ab", 0x1F);
    put(after, 1, 13, "Yes", 0x1F);              // the next row's first column
    after.cursor_col = 0, after.cursor_row = 12; // back over it
    vterm_screen vt(25, 80, k.vt);
    std::string first, out;
    render_pen pen;
    render_frame(nullptr, before, k.caps, pen, first);
    render_frame(&before, after, k.caps, pen, out);
    vt.feed(first + out);
    expect_shows(vt, after, k.caps);
    if (k.caps.newline == newline_unusable) {
        EXPECT_EQ(out.find_first_of("\r\n"), std::string::npos) << out;
    } else {
        // Where they may be sent they are the shortest way: the frame asks for them.
        EXPECT_NE(out.find('\r'), std::string::npos) << out;
        EXPECT_NE(out.find('\n'), std::string::npos) << out;
    }
}

TEST_P(Kinds, RunsOfOneCharacterUpToTheRowsEnd) {
    const term_kind &k = GetParam();
    screen_frame before = menu_like_frame(), after = before;
    put(after, 60, 3, std::string(21, '='), 0x1E); // to the last column
    put(after, 1, 4, "Y", 0x70);
    put(after, 61, 5, std::string(19, '-'), 0x1E); // to the column before it
    put(after, 80, 5, "|", 0x70);
    put(after, 62, 6, std::string(17, '#'), 0x1E); // to two before it
    put(after, 79, 6, "ab", 0x70);
    put(after, 78, 7, "\xc4\xc4\xc4", 0x1E); // short runs of a glyph of three bytes
    put(after, 1, 8, "\xc4\xc4", 0x1E);
    put(after, 79, 9, "\xc4\xc4", 0x4E);
    after.cursor_col = 0, after.cursor_row = 9;
    for (const screen_frame *prev :
         {(const screen_frame *)nullptr, (const screen_frame *)&before}) {
        vterm_screen vt(25, 80, k.vt);
        std::string out;
        render_pen pen;
        render_frame(nullptr, before, k.caps, pen, out);
        render_frame(prev, after, k.caps, pen, out);
        vt.feed(out);
        expect_shows(vt, after, k.caps);
    }
}

// Which cells a terminal got a glyph for and which only an erase, from the
// writer's bytes: the cursor moves and erasures it sends, and every other
// byte a glyph (UTF-8 continuation bytes are part of one).
struct cell_history {
    enum state { unknown, written, erased };
    state cells[screen_rows][screen_cols] = {};
    int row = 0, col = 0;
    bool lf_returns; // the terminal's modes send LF as CR LF

    explicit cell_history(const render_caps &caps) : lf_returns(caps.newline == newline_return) {}
    void erase(int r, int from, int to) {
        for (int c = from; c < to && c < screen_cols; c++)
            cells[r][c] = erased;
    }
    void feed(const std::string &bytes) {
        for (size_t i = 0; i < bytes.size(); i++) {
            unsigned char b = (unsigned char)bytes[i];
            if (b == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
                size_t j = i + 2;
                bool priv = j < bytes.size() && bytes[j] == '?';
                std::vector<int> params(1, -1);
                for (; j < bytes.size() && !(bytes[j] >= 0x40 && bytes[j] <= 0x7e); j++) {
                    char p = bytes[j];
                    if (p == ';') params.push_back(-1);
                    if (p >= '0' && p <= '9')
                        params.back() = (params.back() < 0 ? 0 : params.back()) * 10 + (p - '0');
                }
                ASSERT_LT(j, bytes.size()) << "a sequence left open";
                char final = bytes[j];
                int n = params[0] < 1 ? 1 : params[0];
                i = j;
                if (priv) continue;
                switch (final) {
                case 'H':
                    row = n - 1;
                    col = params.size() > 1 && params[1] > 0 ? params[1] - 1 : 0;
                    break;
                case 'A': row -= n; break;
                case 'B': row += n; break;
                case 'C': col += n; break;
                case 'D': col -= n; break;
                case 'X': erase(row, col, col + n); break;
                case 'K': erase(row, col, screen_cols); break;
                case 'J':
                    erase(row, col, screen_cols);
                    for (int r = row + 1; r < screen_rows; r++)
                        erase(r, 0, screen_cols);
                    break;
                case 'b': ADD_FAILURE() << "REP"; break;
                }
                continue;
            }
            if (b == '\r') {
                col = 0;
            } else if (b == '\n') {
                row++;
                if (lf_returns) col = 0;
            } else if (b == '\b') {
                col--;
            } else if (b >= 0x20 && (b < 0x80 || b >= 0xC0)) {
                ASSERT_TRUE(row >= 0 && row < screen_rows && col >= 0 && col < screen_cols)
                    << "a glyph off the screen at " << row << "," << col;
                cells[row][col] = written;
                if (col < screen_cols - 1) col++; // the last column's wrap is never relied on
            } else if (b < 0x20 && b != 0x07) {
                ADD_FAILURE() << "control byte " << (int)b;
            }
        }
    }
};

// The cursor never rests on a cell that only an erase made blank: some
// terminals (alacritty, foot) draw it in an erased cell's default colours,
// which vanish on a light-grey box. Frames: a first one (the cursor on the
// box's blanks, which the writer would rather erase), one that moves it to
// a blank of the box the first frame left, one that moves nothing but the
// cursor, onto the blue area the first frame erased, one that blanks the
// cursor's row, one that blanks a row to its end around the cursor.
TEST_P(Kinds, TheCursorRestsOnAWrittenCell) {
    const term_kind &k = GetParam();
    screen_frame menu = menu_like_frame(), toggle = toggle_like_frame();
    screen_frame cursor_only = toggle;
    cursor_only.cursor_row = 22, cursor_only.cursor_col = 40;
    screen_frame cleared = cursor_only; // the cursor's row wiped to blanks in the box
    put(cleared, 5, 23, std::string(71, ' '), 0x70);
    screen_frame back = cleared;
    back.cursor_row = 21, back.cursor_col = 60;
    screen_frame untitled = back; // the title goes: blanks to the row's end, the cursor among them
    put(untitled, 1, 1, std::string(80, ' '), 0x70);
    untitled.cursor_row = 0, untitled.cursor_col = 30;
    // And the cursor alone moved along each of those rows, onto cells that
    // the frame before left erased.
    screen_frame along_cleared = cleared, along_title = untitled, along_menu = menu;
    along_cleared.cursor_col = 66, along_title.cursor_col = 50;
    along_menu.cursor_row = 5, along_menu.cursor_col = 6;
    const screen_frame *steps[] = {&menu, &toggle,   &cursor_only, &cleared, &along_cleared,
                                   &back, &untitled, &along_title, &menu,    &along_menu};
    cell_history h(k.caps);
    vterm_screen vt(25, 80, k.vt);
    render_pen pen;
    const screen_frame *prev = nullptr;
    for (size_t step = 0; step < sizeof steps / sizeof *steps; step++) {
        const screen_frame *f = steps[step];
        std::string out;
        render_frame(prev, *f, k.caps, pen, out);
        ASSERT_NO_FATAL_FAILURE(h.feed(out));
        vt.feed(out);
        ASSERT_NO_FATAL_FAILURE(expect_shows(vt, *f, k.caps));
        EXPECT_EQ(h.row, f->cursor_row);
        EXPECT_EQ(h.col, f->cursor_col);
        EXPECT_EQ(h.cells[f->cursor_row][f->cursor_col], cell_history::written)
            << "the cursor rests on an erased cell at " << f->cursor_row << "," << f->cursor_col
            << " after step " << step << ": " << testing::PrintToString(out);
        prev = f;
    }
}

// Writing the cursor's cell costs a byte or two, not a move: the prompt's
// cell after its text, then one back.
TEST(Render, WritingTheCursorsCellCostsAboutAByte) {
    screen_frame before = menu_like_frame(), after = before;
    put(after, 31, 18, "Enter Your Choice:x", 0x70); // the echo, then Backspace
    std::string first, echo, rubout;
    render_pen pen;
    render_frame(nullptr, before, colour16, pen, first);
    render_frame(&before, after, colour16, pen, echo);
    render_frame(&after, before, colour16, pen, rubout);
    // A step back, a space, one more.
    EXPECT_LE(rubout.size(), 4u) << testing::PrintToString(rubout);
    // An entry field of 60 blanks appearing with the cursor on its first
    // cell, where the terminal erases in colour: that cell is written and
    // the rest still erased, not 60 spaces.
    render_caps xterm = caps_of(256, true, true, false, newline_down);
    screen_frame field = before;
    put(field, 9, 11, std::string(60, ' '), 0x2F);
    field.cursor_row = 10, field.cursor_col = 8;
    std::string menu_bytes, field_bytes;
    render_pen xpen;
    render_frame(nullptr, before, xterm, xpen, menu_bytes);
    render_frame(&before, field, xterm, xpen, field_bytes);
    EXPECT_LE(field_bytes.size(), 24u) << testing::PrintToString(field_bytes);
    vterm_screen vt;
    vt.feed(menu_bytes + field_bytes);
    expect_shows(vt, field, xterm);
}

TEST_P(Kinds, TheFinalClearLeavesTheTerminalsOwnColours) {
    const term_kind &k = GetParam();
    screen_frame menu = menu_like_frame(), clear = blank_frame();
    std::string out, last;
    render_pen pen;
    render_frame(nullptr, menu, k.caps, pen, out);
    render_last_frame(&menu, clear, k.caps, pen, last);
    vterm_screen vt(25, 80, k.vt);
    vt.feed(out + last);
    for (int r = 1; r <= 25; r++)
        for (int c = 1; c <= 80; c++) {
            ASSERT_EQ(vt.char_at(c, r), (uint32_t)' ');
            ASSERT_EQ(vt.dos_attr(c, r), -1) << "not in the default colours at " << c << "," << r;
            ASSERT_FALSE(vt.reverse(c, r) || vt.underline(c, r));
        }
    EXPECT_EQ(vt.cursor_col(), 1);
    EXPECT_EQ(vt.cursor_row(), 1);
    EXPECT_LE(last.size(), 9u) << "one erase, not a frame of blanks";
    // Any other last frame is drawn as it is.
    screen_frame other = menu;
    put(other, 1, 1, "Fatal", 0x07);
    std::string fatal;
    render_last_frame(&clear, other, k.caps, pen, fatal);
    vt.feed(fatal);
    expect_shows(vt, other, k.caps);
}

INSTANTIATE_TEST_SUITE_P(Terminals, Kinds, ::testing::ValuesIn(kinds), case_name<term_kind>);

TEST(Render, ALargerTerminalKeepsItsOwnColoursBeyondTheFrame) {
    render_caps caps = kinds[0].caps;
    caps.cols = 100, caps.rows = 30;
    vterm_screen vt(30, 100, kinds[0].vt);
    std::string out;
    render_pen pen;
    screen_frame menu = menu_like_frame(), toggle = toggle_like_frame();
    render_frame(nullptr, menu, caps, pen, out);
    render_frame(&menu, toggle, caps, pen, out);
    vt.feed(out);
    expect_shows(vt, toggle, caps);
    for (int r = 1; r <= 30; r++)
        for (int c = r > 25 ? 1 : 81; c <= 100; c++)
            ASSERT_EQ(vt.dos_attr(c, r), -1) << c << "," << r;
}

// Beyond the 80x25 screen the terminal keeps its own colours, yet the
// blue of the screen still costs one erase: the first frame on a larger
// terminal costs an erase a row more, not a space a cell.
TEST(Render, ALargerTerminalsFirstFrameCostsAboutAnEraseARowMore) {
    std::string base;
    render_pen pen;
    render_frame(nullptr, menu_like_frame(), kinds[0].caps, pen, base);
    for (auto size : {std::pair<int, int>{81, 25}, {100, 30}, {200, 50}, {80, 30}}) {
        render_caps caps = kinds[0].caps;
        caps.cols = size.first, caps.rows = size.second;
        std::string out;
        render_pen p;
        render_frame(nullptr, menu_like_frame(), caps, p, out);
        EXPECT_LE(out.size(), base.size() + 7 * 25 + 12) << size.first << "x" << size.second;
        vterm_screen vt(size.second, size.first, kinds[0].vt);
        vt.feed("\x1b[44mjunk\x1b[2J");
        vt.feed(out);
        expect_shows(vt, menu_like_frame(), caps);
        for (int r = 1; r <= size.second; r++)
            for (int c = r > 25 ? 1 : 81; c <= size.first; c++)
                ASSERT_EQ(vt.dos_attr(c, r), -1) << c << "," << r;
    }
}

TEST(Render, AFirstFrameStartsFromItsCommonestBackground) {
    // Where the terminal erases in colour, the blue that fills most of the
    // menu costs one erase, and the frame is well under a cell a byte.
    std::string out;
    render_pen pen;
    render_frame(nullptr, menu_like_frame(), kinds[0].caps, pen, out);
    size_t erase = out.find("\x1b[H\x1b[J");
    ASSERT_NE(erase, std::string::npos);
    EXPECT_NE(out.substr(0, erase).find("44m"), std::string::npos) << "erased in blue";
    EXPECT_LT(out.size(), 600u);
}

TEST(Render, UnchangedFrameSendsNothingButTheCursor) {
    screen_frame f = menu_like_frame();
    std::string out;
    render_pen pen;
    render_frame(&f, f, colour16, pen, out);
    EXPECT_EQ(out, "");
    screen_frame moved = f;
    moved.cursor_col = 5;
    render_frame(&f, moved, colour16, pen, out);
    EXPECT_EQ(out, "\x1b[44D"); // back along the row: the shortest move
    out.clear();
    moved.cursor_row = 3;
    render_frame(&f, moved, colour16, pen, out);
    EXPECT_EQ(out, "\x1b[4;6H");
    out.clear();
    screen_frame below = f; // the start of the next row: CR and LF
    below.cursor_row = 18, below.cursor_col = 0;
    render_frame(&f, below, colour16, pen, out);
    EXPECT_EQ(out.size(), 2u) << out;
}

TEST(Render, OneChangedWordSendsAboutItsLength) {
    screen_frame before = menu_like_frame();
    put(before, 30, 14, "Quoting Default: SMART  ", 0x70);
    screen_frame after = before;
    put(after, 30, 14, "Quoting Default: REGULAR", 0x70);
    vterm_screen vt;
    std::string first, out;
    render_pen pen;
    render_frame(nullptr, before, colour16, pen, first);
    render_frame(&before, after, colour16, pen, out);
    // "REGULAR" over "SMART  ": the seven cells, a move there and back and at
    // most one colour change; a change on one row needs no brackets.
    EXPECT_LE(out.size(), 7u + 2 * 8u + 8u) << out;
    EXPECT_EQ(out.find("\x1b[?2026h"), std::string::npos);
    // Several rows are drawn with the cursor hidden, in synchronized output
    // where the terminal has said it has it, and only there.
    screen_frame two_rows = after;
    put(two_rows, 30, 16, "more", 0x70);
    std::string more, unsynchronized;
    render_pen pen2 = pen, pen3 = pen;
    render_caps synchronized = colour16;
    synchronized.synchronized = true;
    render_frame(&before, two_rows, synchronized, pen2, more);
    EXPECT_EQ(more.substr(0, 14), "\x1b[?2026h\x1b[?25l");
    EXPECT_EQ(more.substr(more.size() - 14), "\x1b[?25h\x1b[?2026l");
    render_frame(&before, two_rows, colour16, pen3, unsynchronized);
    EXPECT_EQ(unsynchronized.find("2026"), std::string::npos) << unsynchronized;
    EXPECT_EQ(unsynchronized.substr(0, 6), "\x1b[?25l");
    EXPECT_EQ(unsynchronized.size() + 16, more.size());
    vt.feed(first);
    vt.feed(out);
    expect_shows(vt, after, colour16);
}

TEST(Render, ControlBytesInCellsReachTheTerminalOnlyAsGlyphs) {
    screen_frame f = blank_frame();
    put(f, 1, 1,
        "\x1b]0;owned\x07\x1b[2J\r\x9b"
        "1;1H\x08\x0a\x0d\x00",
        0x07);
    f.cells[0][20] = {0, 0x07};
    charset latin1;
    charset_build(latin1, "ISO-8859-1");
    for (const charset *cs : {&charset_utf8(), (const charset *)&latin1}) {
        render_caps caps = kinds[0].caps;
        caps.glyphs = cs;
        std::string out;
        render_pen pen;
        render_frame(nullptr, f, caps, pen, out);
        // No C0 or C1 control but the writer's own: ESC starting its
        // sequences, and CR, LF and BS moving the cursor.
        for (size_t i = 0; i < out.size(); i++) {
            unsigned char b = (unsigned char)out[i];
            if (b == 0x1b) {
                ASSERT_EQ(out[i + 1], '[') << "at " << i;
                continue;
            }
            if (b == '\r' || b == '\n' || b == '\b') continue;
            ASSERT_FALSE(b < 0x20 || b == 0x7f) << "control byte " << (int)b << " at " << i;
            if (!cs->utf8) {
                ASSERT_FALSE(b >= 0x80 && b < 0xA0) << "C1 byte " << (int)b;
            }
        }
        vterm_kind kind = kinds[0].vt;
        kind.latin1 = !cs->utf8;
        vterm_screen vt(25, 80, kind);
        vt.feed(out);
        expect_shows(vt, f, caps);
        EXPECT_EQ(vt.bells(), 0);
        EXPECT_EQ(vt.title(), "");
    }
}

// The parameter lists of every SGR sequence in out.
std::vector<std::string> sgr_sequences(const std::string &out) {
    std::vector<std::string> found;
    for (size_t i = 0; (i = out.find("\x1b[", i)) != std::string::npos; i += 2) {
        size_t j = i + 2;
        while (j < out.size() && (isdigit((unsigned char)out[j]) || out[j] == ';'))
            j++;
        if (j < out.size() && out[j] == 'm') found.push_back(out.substr(i + 2, j - i - 2));
    }
    return found;
}

bool has_item(const std::vector<std::string> &sgr, const std::string &item) {
    for (const auto &s : sgr)
        if ((";" + s + ";").find(";" + item + ";") != std::string::npos) return true;
    return false;
}

TEST(Render, EightColourTerminalsGetBoldForBright) {
    screen_frame f = blank_frame();
    put(f, 1, 1, "W", 0x1F);
    put(f, 2, 1, "g", 0x17);
    std::string out;
    render_pen pen;
    render_frame(nullptr, f, caps_of(8, false, false, false, newline_down), pen, out);
    auto sgr = sgr_sequences(out);
    EXPECT_TRUE(has_item(sgr, "1") && has_item(sgr, "37") && has_item(sgr, "44")) << out;
    EXPECT_TRUE(has_item(sgr, "22")) << out;
    out.clear();
    pen = render_pen();
    render_frame(nullptr, f, caps_of(16, false, false, false, newline_down), pen, out);
    sgr = sgr_sequences(out);
    EXPECT_TRUE(has_item(sgr, "97") && has_item(sgr, "44")) << out;
    EXPECT_FALSE(has_item(sgr, "1")) << "bold in " << out;
}

TEST(Render, WithoutColourTheLayoutShowsInVideoAttributes) {
    const term_kind &vt100 = kinds[4];
    std::string out;
    render_pen pen;
    screen_frame menu = menu_like_frame();
    render_frame(nullptr, menu, vt100.caps, pen, out);
    vterm_screen vt(25, 80, vt100.vt);
    vt.feed(out);
    EXPECT_TRUE(vt.reverse(1, 1));     // the title bar
    EXPECT_TRUE(vt.reverse(10, 5));    // the menu box
    EXPECT_TRUE(vt.reverse(17, 7));    // its text
    EXPECT_FALSE(vt.reverse(5, 10));   // the blue main area
    EXPECT_FALSE(vt.reverse(71, 20));  //
    EXPECT_TRUE(vt.underline(20, 22)); // the green field
    EXPECT_FALSE(vt.reverse(20, 22));
    EXPECT_TRUE(vt.bold(20, 22)); // its bright foreground
    EXPECT_FALSE(vt.bold(17, 7)); // black on grey
    EXPECT_EQ(vt.dos_attr(1, 1), -1) << "no colour sent";
    for (const auto &s : sgr_sequences(out))
        for (const char *colour : {"3", "4", "9"})
            EXPECT_FALSE(s.find(colour) == 0 && s.size() == 2) << s;
}

TEST(Render, OtherCharacterSetsShowWhatTheyHaveAndQuestionMarks) {
    screen_frame f = blank_frame();
    put(f, 1, 1, "ok\x82\x81\x9c\xb0\x01", 0x07); // é ü £, a shade block, a face
    charset ascii, latin1;
    charset_build(ascii, "ANSI_X3.4-1968");
    charset_build(latin1, "ISO-8859-1");
    struct {
        const charset *cs;
        std::string shown;
    } cases[] = {{&ascii, "ok?????"}, {&latin1, "ok\xe9\xfc\xa3??"}};
    for (const auto &c : cases) {
        render_caps caps = colour16;
        caps.glyphs = c.cs;
        std::string out;
        render_pen pen;
        render_frame(nullptr, f, caps, pen, out);
        EXPECT_NE(out.find(c.shown), std::string::npos) << out;
    }
}

// A character set filled in again where the last one stood is another
// terminal's: what the writer knows of glyphs goes by what the set holds,
// not by where it is.
TEST(Render, ACharacterSetRefilledInPlaceIsTakenAnew) {
    screen_frame f = blank_frame();
    put(f, 1, 1, "ok\x82\x81\x9c", 0x07); // é ü £
    charset cs;
    const struct {
        const char *codeset;
        std::string shown;
    } sets[] = {{"UTF-8", "ok\xc3\xa9\xc3\xbc\xc2\xa3"},
                {"ISO-8859-1", "ok\xe9\xfc\xa3"},
                {"ANSI_X3.4-1968", "ok???"},
                {"UTF-8", "ok\xc3\xa9\xc3\xbc\xc2\xa3"}};
    for (const auto &set : sets) {
        charset_build(cs, set.codeset); // the same address every time
        render_caps caps = colour16;
        caps.glyphs = &cs;
        std::string out;
        render_pen pen;
        render_frame(nullptr, f, caps, pen, out);
        EXPECT_NE(out.find(set.shown), std::string::npos)
            << set.codeset << ": " << testing::PrintToString(out);
    }
}

TEST(Render, ASmallerTerminalGetsTheTopLeftPartAndNothingScrolls) {
    screen_frame f = menu_like_frame(), g = f;
    put(g, 1, 25, "out of sight", 0x1F); // row 25 changes unseen
    put(g, 75, 24, "tail", 0x4E);        // reaches column 78
    for (const term_kind &k : kinds) {
        render_caps small = k.caps;
        small.cols = 78, small.rows = 24;
        vterm_screen vt(24, 78, k.vt);
        std::string first, diff;
        render_pen pen;
        render_frame(nullptr, f, small, pen, first);
        render_frame(&f, g, small, pen, diff);
        vt.feed(first + diff);
        expect_shows(vt, g, small, 24, 78);
        EXPECT_EQ(vt.row_text(24).substr(74, 4), "tail") << k.name;
    }
}

TEST(Render, TheNoticeStandsAloneInTheMiddleOfASmallTerminal) {
    vterm_screen vt(20, 60);
    std::string first, notice;
    render_pen pen;
    render_frame(nullptr, menu_like_frame(), colour16, pen, first);
    vt.feed(first.substr(0, 200)); // some of a frame already there, and a pen set
    render_notice(60, 20, pen, notice);
    vt.feed(notice);
    int found = 0;
    for (int r = 1; r <= 20; r++) {
        std::string row = vt.row_text(r);
        size_t at = row.find("Plovix needs");
        if (at == std::string::npos) {
            EXPECT_EQ(row, std::string(60, ' ')) << "row " << r;
            continue;
        }
        found = r;
        std::string line = row.substr(at, row.find_last_not_of(' ') + 1 - at);
        EXPECT_NE(line.find("60x20"), std::string::npos) << line;
        EXPECT_EQ(at, (60 - line.size()) / 2) << "centred";
        EXPECT_EQ(vt.dos_attr((int)at + 1, r), -1); // in the terminal's own colours
    }
    EXPECT_EQ(found, 10);
    // What the terminal shows and its pen are unknown now: the next frame is whole.
    EXPECT_EQ(pen.attr, -1);
}

TEST(Render, TakingAndGivingBackTheScreen) {
    std::string take, back, frame;
    render_take_screen(render_xterm_enter_alt, true, false, take);
    render_give_back_screen(render_xterm_leave_alt, true, false, false, back);
    vterm_screen vt;
    vt.feed("\x1b[0mthe user's own screen");
    vt.feed(take);
    EXPECT_TRUE(vt.alt_screen());
    render_pen pen;
    render_frame(nullptr, menu_like_frame(), colour16, pen, frame);
    vt.feed(frame + "\x1b[?25l" + back); // even with the cursor left hidden
    EXPECT_FALSE(vt.alt_screen());
    EXPECT_TRUE(vt.cursor_visible());
    EXPECT_EQ(vt.row_text(1).substr(0, 21), "the user's own screen");
    // xterm's Alt-sends-Escape is saved before it is set and put back as it
    // was, not forced off.
    size_t saved = take.find("\x1b[?1036s"), set = take.find("\x1b[?1036h");
    EXPECT_TRUE(saved != std::string::npos && set != std::string::npos && saved < set) << take;
    EXPECT_NE(back.find("\x1b[?1036r"), std::string::npos) << back;
    EXPECT_EQ(back.find("\x1b[?1036l"), std::string::npos) << back;
    // Without an alternate screen the way back still undoes the rest.
    std::string plain;
    render_give_back_screen("", false, false, false, plain);
    EXPECT_EQ(plain.find("1049"), std::string::npos);
    EXPECT_EQ(plain.find("1036"), std::string::npos);
    vterm_screen no_alt;
    no_alt.feed("\x1b[?25l" + plain); // a frame cut with the cursor hidden
    EXPECT_TRUE(no_alt.cursor_visible());
}

// What a terminal answers to the queries decides what the writer may use:
// DECRQM's 1 and 2 (set, reset) and 3 (always set) say the mode is there,
// 0 (unknown) and 4 (always reset) that it is not.
TEST(Render, TheTerminalsAnswersDecideTheBracketsAndTheLastClear) {
    const struct {
        int mode, value;
        bool synchronized, alt_in_use;
    } cases[] = {
        {2026, 1, true, false},  {2026, 2, true, false},  {2026, 3, true, false},
        {2026, 0, false, false}, {2026, 4, false, false}, {1049, 1, false, true},
        {1049, 3, false, true},  {1049, 2, false, false}, {1049, 0, false, false},
        {25, 1, false, false},
    };
    for (const auto &c : cases) {
        render_caps caps = colour16;
        render_mode_answer(c.mode, c.value, caps);
        EXPECT_EQ(caps.synchronized, c.synchronized) << c.mode << ";" << c.value;
        EXPECT_EQ(caps.alt_screen_in_use, c.alt_in_use) << c.mode << ";" << c.value;
    }
    // A later answer overrides an earlier one.
    render_caps caps = colour16;
    render_mode_answer(2026, 2, caps);
    render_mode_answer(2026, 0, caps);
    EXPECT_FALSE(caps.synchronized);
}

// The final clear of an alternate screen known to be in use, about to be
// left, is not sent; without that answer it is (GNU screen ignores the
// alternate screen by default), once, in the terminal's own colours, and the
// way back after it sets no colours again.
TEST(Render, TheLastClearOnlyWhereTheScreenStays) {
    screen_frame menu = menu_like_frame(), cleared = blank_frame();
    for (bool in_use : {false, true}) {
        render_caps caps = colour16;
        caps.alt_screen_in_use = in_use;
        render_pen pen;
        std::string first, last;
        render_frame(nullptr, menu, caps, pen, first);
        render_last_frame(&menu, cleared, caps, pen, last);
        if (in_use) {
            EXPECT_EQ(last, "");
            EXPECT_FALSE(render_pen_is_default(pen));
            continue;
        }
        vterm_screen vt;
        vt.feed(first + last);
        for (int r = 1; r <= screen_rows; r++)
            for (int c = 1; c <= screen_cols; c++)
                ASSERT_EQ(vt.dos_attr(c, r), -1) << c << "," << r;
        EXPECT_TRUE(render_pen_is_default(pen));
        EXPECT_EQ(last.find("\x1b[0m"), std::string::npos) << testing::PrintToString(last);
        std::string plain;
        render_give_back_screen(render_xterm_leave_alt, false, true, true, plain);
        EXPECT_EQ(plain, render_xterm_leave_alt); // no SGR that changes nothing
        std::string coloured;
        render_give_back_screen(render_xterm_leave_alt, false, false, true, coloured);
        EXPECT_EQ(coloured, std::string("\x1b[0m") + render_xterm_leave_alt);
    }
}

// The queries go after the alternate screen is entered, so that the
// answer for it says whether it is in use; the alternate screen is asked
// after only where it is xterm's.
TEST(Render, TheQueriesGoWithTheBytesThatTakeTheScreen) {
    std::string take, other, none;
    render_take_screen(render_xterm_enter_alt, false, true, take);
    size_t alt = take.find(render_xterm_enter_alt), sync = take.find("\x1b[?2026$p"),
           screen_q = take.find("\x1b[?1049$p");
    ASSERT_NE(sync, std::string::npos) << take;
    ASSERT_NE(screen_q, std::string::npos) << take;
    EXPECT_LT(alt, screen_q);
    render_take_screen("\x1b"
                       "7\x1b[?47h",
                       false, true, other); // rxvt's own screen
    EXPECT_NE(other.find("\x1b[?2026$p"), std::string::npos);
    EXPECT_EQ(other.find("1049"), std::string::npos);
    render_take_screen(render_xterm_enter_alt, false, false, none);
    EXPECT_EQ(none, render_xterm_enter_alt);
}

TEST(Render, TheNoticeKeepsTheSizeAndTheWayOutOnNarrowTerminals) {
    struct {
        int cols;
        const char *shown; // on the middle row, at least this
    } cases[] = {
        {79, "Ctrl+C leaves without saving"},
        {60, "Ctrl+C leaves without saving"},
        {45, "Ctrl+C"},
        {30, "Ctrl+C"},
        {29, "Ctrl+C quits"},
        {27, "27x12"}, // narrower than the shortest wording: cut to the width
        {12, "12x12"},
        {5, "5x12"},
    };
    for (const auto &c : cases) {
        vterm_screen vt(12, c.cols);
        std::string notice;
        render_pen pen;
        render_notice(c.cols, 12, pen, notice);
        EXPECT_EQ(notice.find('-'), std::string::npos) << c.cols << ": no negative position";
        vt.feed(notice);
        std::string row = vt.row_text(6);
        std::string size = std::to_string(c.cols) + "x12";
        EXPECT_NE(row.find(size), std::string::npos) << c.cols << ": " << row;
        EXPECT_NE(row.find(c.shown), std::string::npos) << c.cols << ": " << row;
        // One line: nothing wraps onto the next row, nothing else shows.
        for (int r = 1; r <= 12; r++) {
            if (r == 6) continue;
            EXPECT_EQ(vt.row_text(r), std::string((size_t)c.cols, ' ')) << c.cols << ", row " << r;
        }
        EXPECT_EQ(vt.cursor_row(), 6) << c.cols;
    }
}

} // namespace
