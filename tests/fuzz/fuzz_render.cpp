// The frame writer as a differential property: for any two frames and any
// kind of terminal, its bytes fed to a real terminal emulator playing that
// kind over the first give exactly the second, character, colour (or video
// attribute) and cursor; and the final clear leaves the terminal's own
// colours. The emulator without bce erases in no colour, so a writer that
// relied on an erase's colour there would show the wrong cells.
#include "base/charset.h"
#include "base/cp437.h"
#include "console/render.h"
#include "tests/vterm_screen.h"

#include <cstdint>
#include <cstdlib>
#include <string>

static void make_frames(const uint8_t *data, size_t size, screen_frame &a, screen_frame &b) {
    // The bytes paint runs of cells: where, how long, which byte, which colours.
    for (auto &row : a.cells)
        for (auto &c : row)
            c = {' ', 0x07};
    a.cursor_col = a.cursor_row = 0;
    size_t i = 0;
    auto next = [&]() -> unsigned { return i < size ? data[i++] : 0; };
    screen_frame *f = &a;
    while (i < size) {
        unsigned op = next();
        if (op == 0xFF) { // the rest paints the second frame
            b = a;
            f = &b;
            continue;
        }
        int pos = (int)((op << 8 | next()) % (screen_rows * screen_cols));
        int len = (int)(next() % 40) + 1;
        unsigned char ch = (unsigned char)next(), attr = (unsigned char)(next() & 0x7F);
        for (int k = 0; k < len && pos + k < screen_rows * screen_cols; k++)
            f->cells[(pos + k) / screen_cols][(pos + k) % screen_cols] = {
                (unsigned char)(ch + (k & 1)), attr};
        f->cursor_col = (int)(next() % screen_cols);
        f->cursor_row = (int)(next() % screen_rows);
    }
    if (f == &a) b = a;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    static const charset latin1 = [] {
        charset cs;
        charset_build(cs, "ISO-8859-1");
        return cs;
    }();
    // The first byte picks the terminal: colours, erase, brackets, line feeds,
    // the character set.
    unsigned k = data[0];
    render_caps caps;
    caps.colours = (k & 3) == 0 ? 256 : (k & 3) == 1 ? 8 : (k & 3) == 2 ? 16 : 0;
    caps.bce = k & 4, caps.ech = k & 8, caps.synchronized = k & 16;
    caps.newline = k & 32 ? newline_return : newline_down;
    if (k & 64) caps.glyphs = &latin1;
    vterm_kind kind;
    kind.bce = caps.bce, kind.crlf = caps.newline == newline_return, kind.latin1 = caps.glyphs;
    static screen_frame a, b;
    make_frames(data + 1, size - 1, a, b);
    vterm_screen vt(screen_rows, screen_cols, kind);
    render_pen pen;
    std::string out;
    render_frame(nullptr, a, caps, pen, out);
    render_frame(&a, b, caps, pen, out);
    vt.feed(out);
    for (int r = 1; r <= screen_rows; r++)
        for (int c = 1; c <= screen_cols; c++) {
            const screen_cell &cell = b.cells[r - 1][c - 1];
            uint32_t want =
                caps.glyphs ? (unsigned char)latin1.out[cell.ch][0] : cp437_to_unicode(cell.ch);
            if (vt.char_at(c, r) != want) abort();
            if (caps.colours >= 8) {
                if (vt.dos_attr(c, r) != cell.attr) abort();
            } else {
                int bg = cell.attr >> 4 & 7;
                if (vt.reverse(c, r) != (bg == colour_light_grey)) abort();
                if (vt.underline(c, r) != (bg == colour_green)) abort();
                if (want != ' ' && vt.bold(c, r) != ((cell.attr & 8) != 0)) abort();
            }
        }
    if (vt.cursor_col() != b.cursor_col + 1 || vt.cursor_row() != b.cursor_row + 1) abort();
    if (vt.bells() != 0 || !vt.title().empty()) abort();
    if (k & 128) {
        screen_frame clear;
        for (auto &row : clear.cells)
            for (auto &c : row)
                c = {' ', 0x07};
        clear.cursor_col = clear.cursor_row = 0;
        out.clear();
        render_last_frame(&b, clear, caps, pen, out);
        vt.feed(out);
        for (int r = 1; r <= screen_rows; r++)
            for (int c = 1; c <= screen_cols; c++)
                if (vt.char_at(c, r) != ' ' || vt.dos_attr(c, r) != -1 || vt.reverse(c, r) ||
                    vt.underline(c, r))
                    abort();
    }
    return 0;
}
