// The frame writer, checked by playing its bytes into a real terminal
// emulator and by what it sends.
#include "console/render.h"

#include "base/cp437.h"
#include "tests/vterm_screen.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

const render_caps colour16 = {256, true};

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

// Every cell of the emulator shows the frame's glyph in its colours.
void expect_shows(const vterm_screen &vt, const screen_frame &f, const render_caps &caps) {
    for (int r = 1; r <= screen_rows; r++)
        for (int c = 1; c <= screen_cols; c++) {
            const screen_cell &cell = f.cells[r - 1][c - 1];
            uint32_t want = cp437_to_unicode(cell.ch);
            ASSERT_EQ(vt.char_at(c, r), want) << "at " << c << "," << r;
            if (caps.colours >= 8) {
                ASSERT_EQ(vt.dos_attr(c, r), cell.attr) << "at " << c << "," << r;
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
    put(f, 1, 25, "\xb0\xb1\xb2\xdb\x01\x02\xe0\xfe", 0x4E); // glyphs and a bright colour
    f.cursor_col = 49, f.cursor_row = 17;
    return f;
}

TEST(Render, FirstFrameDrawsEverything) {
    for (render_caps caps : {render_caps{256, true}, render_caps{8, true}}) {
        screen_frame f = menu_like_frame();
        std::string out;
        render_pen pen;
        render_frame(nullptr, f, caps, pen, out);
        vterm_screen vt;
        vt.feed("\x1b[31mjunk already on the terminal");
        vt.feed(out);
        expect_shows(vt, f, caps);
    }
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
    // Several rows are drawn with the cursor hidden, in synchronized output.
    screen_frame two_rows = after;
    put(two_rows, 30, 16, "more", 0x70);
    std::string more;
    render_pen pen2 = pen;
    render_frame(&before, two_rows, colour16, pen2, more);
    EXPECT_EQ(more.substr(0, 14), "\x1b[?2026h\x1b[?25l");
    EXPECT_EQ(more.substr(more.size() - 14), "\x1b[?25h\x1b[?2026l");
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
    std::string out;
    render_pen pen;
    render_frame(nullptr, f, colour16, pen, out);
    // Past the writer's own preamble, no C0 or C1 control but its own ESC.
    for (size_t i = 0; i < out.size(); i++) {
        unsigned char b = (unsigned char)out[i];
        if (b == 0x1b) {
            ASSERT_EQ(out[i + 1], '[') << "at " << i;
            continue;
        }
        ASSERT_FALSE(b < 0x20 || b == 0x7f) << "control byte " << (int)b << " at " << i;
    }
    vterm_screen vt;
    vt.feed(out);
    expect_shows(vt, f, colour16);
    EXPECT_EQ(vt.bells(), 0);
    EXPECT_EQ(vt.title(), "");
}

TEST(Render, ChangesAnywhereLandWhereTheyBelong) {
    screen_frame a = menu_like_frame(), b = a;
    put(b, 80, 1, "Z", 0x0F);    // the last column, where terminals wrap
    put(b, 1, 2, "Y", 0x70);     // just after it
    put(b, 78, 25, "end", 0x2A); // the bottom-right cell
    put(b, 40, 10, "ab", 0x1F);
    put(b, 44, 10, "cd", 0x1F); // a short gap bridged
    b.cursor_col = 79, b.cursor_row = 24;
    std::string first, diff;
    render_pen pen;
    render_frame(nullptr, a, colour16, pen, first);
    render_frame(&a, b, colour16, pen, diff);
    vterm_screen vt;
    vt.feed(first);
    vt.feed(diff);
    expect_shows(vt, b, colour16);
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

TEST(Render, EightColourTerminalsGetBoldForBright) {
    screen_frame f = blank_frame();
    put(f, 1, 1, "W", 0x1F);
    put(f, 2, 1, "g", 0x17);
    std::string out;
    render_pen pen;
    render_frame(nullptr, f, {8, true}, pen, out);
    auto sgr = sgr_sequences(out);
    EXPECT_NE(std::find(sgr.begin(), sgr.end(), "1;37;44"), sgr.end()) << out;
    EXPECT_NE(std::find(sgr.begin(), sgr.end(), "22"), sgr.end()) << out;
    out.clear();
    pen = render_pen();
    render_frame(nullptr, f, {16, true}, pen, out);
    sgr = sgr_sequences(out);
    EXPECT_NE(std::find(sgr.begin(), sgr.end(), "97;44"), sgr.end()) << out;
    for (const auto &s : sgr)
        EXPECT_TRUE(s != "1" && s.substr(0, 2) != "1;") << "bold in " << s;
}

TEST(Render, WithoutUtf8OnlyAsciiShows) {
    screen_frame f = blank_frame();
    put(f, 1, 1, "ok\xb0\x01", 0x07);
    std::string out;
    render_pen pen;
    render_frame(nullptr, f, {8, false}, pen, out);
    EXPECT_NE(out.find("ok??"), std::string::npos);
    for (unsigned char b : out)
        EXPECT_LT(b, 0x80);
}

TEST(Render, ASmallerTerminalGetsTheTopLeftPartAndNothingScrolls) {
    screen_frame f = menu_like_frame(), g = f;
    put(g, 1, 25, "out of sight", 0x1F); // row 25 changes unseen
    put(g, 75, 24, "tail", 0x4E);        // reaches column 78
    render_caps small = colour16;
    small.cols = 78, small.rows = 24;
    vterm_screen vt(24, 78);
    std::string first, diff;
    render_pen pen;
    render_frame(nullptr, f, small, pen, first);
    render_frame(&f, g, small, pen, diff);
    vt.feed(first + diff);
    for (int r = 1; r <= 24; r++)
        for (int c = 1; c <= 78; c++)
            ASSERT_EQ(vt.char_at(c, r), cp437_to_unicode(g.cells[r - 1][c - 1].ch))
                << c << "," << r;
    EXPECT_EQ(vt.row_text(24).substr(74, 4), "tail");
    EXPECT_EQ(vt.cursor_col(), g.cursor_col + 1);
    EXPECT_EQ(vt.cursor_row(), g.cursor_row + 1);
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

} // namespace
