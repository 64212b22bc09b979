// The frame writer as a differential property: for any two frames, its
// bytes fed to a real terminal emulator over the first give exactly the
// second, character, colour and cursor.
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
    render_caps caps = {data[0] & 1 ? 256 : 8, true};
    static screen_frame a, b;
    make_frames(data + 1, size - 1, a, b);
    vterm_screen vt;
    render_pen pen;
    std::string out;
    render_frame(nullptr, a, caps, pen, out);
    render_frame(&a, b, caps, pen, out);
    vt.feed(out);
    for (int r = 1; r <= screen_rows; r++)
        for (int c = 1; c <= screen_cols; c++) {
            const screen_cell &cell = b.cells[r - 1][c - 1];
            if (vt.char_at(c, r) != cp437_to_unicode(cell.ch)) abort();
            if (vt.dos_attr(c, r) != cell.attr) abort();
        }
    if (vt.cursor_col() != b.cursor_col + 1 || vt.cursor_row() != b.cursor_row + 1) abort();
    if (vt.bells() != 0 || !vt.title().empty()) abort();
    return 0;
}
