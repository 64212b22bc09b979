// The frame writer. Only the cells that differ are sent; the cursor moves
// between them by the cheaper of a forward step and a full position, and
// colours are sent only when they change.
#include "console/render.h"

#include "base/cp437.h"

#include <cstdio>
#include <cstring>

// DOS numbers its colours blue-green-red, ANSI red-green-blue.
static const unsigned char dos_to_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

static void put_number(std::string &out, int n) {
    char buf[12];
    int i = sizeof buf;
    do
        buf[--i] = (char)('0' + n % 10);
    while ((n /= 10) > 0);
    out.append(buf + i, sizeof buf - (size_t)i);
}

static void set_colours(std::string &out, render_pen &p, unsigned char attr,
                        const render_caps &caps) {
    if (caps.colours < 8 || attr == p.attr) return;
    p.attr = attr;
    int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
    int want_bold = 0, fg_code, bg_code = 40 + dos_to_ansi[bg];
    if (fg < 8) {
        fg_code = 30 + dos_to_ansi[fg];
    } else if (caps.colours >= 16) {
        fg_code = 90 + dos_to_ansi[fg & 7];
    } else {
        fg_code = 30 + dos_to_ansi[fg & 7];
        want_bold = 1;
    }
    // Bold stands for bright only in 8 colours, so only there is it tracked.
    bool need_bold = caps.colours < 16 && p.bold != want_bold;
    if (fg_code == p.fg && bg_code == p.bg && !need_bold) return;
    out += "\x1b[";
    bool first = true;
    auto item = [&](int n) {
        if (!first) out += ';';
        put_number(out, n);
        first = false;
    };
    if (need_bold) item(want_bold ? 1 : 22);
    if (fg_code != p.fg) item(fg_code);
    if (bg_code != p.bg) item(bg_code);
    out += 'm';
    p.fg = fg_code, p.bg = bg_code;
    if (caps.colours < 16) p.bold = want_bold;
}

// The UTF-8 form of every glyph, made once.
struct glyph_bytes {
    char bytes[256][4];
    unsigned char len[256];
    glyph_bytes() {
        for (int c = 0; c < 256; c++)
            len[c] = (unsigned char)utf8_encode(cp437_to_unicode((unsigned char)c), bytes[c]);
    }
};

static void put_glyph(std::string &out, unsigned char ch, const render_caps &caps) {
    if (ch >= 0x20 && ch < 0x7F) {
        out += (char)ch;
    } else if (!caps.utf8) {
        out += ch == 0 ? ' ' : '?';
    } else {
        static const glyph_bytes utf8;
        out.append(utf8.bytes[ch], utf8.len[ch]);
    }
}

// Moves the cursor by the shortest sequence: a step along the row when the
// terminal's position is known and on the same row, else a full position.
static void move_to(std::string &out, int row, int col, int cur_row, int cur_col) {
    out += "\x1b[";
    if (row == cur_row && cur_col >= 0 && col != cur_col) {
        int n = col > cur_col ? col - cur_col : cur_col - col;
        if (n > 1) put_number(out, n);
        out += col > cur_col ? 'C' : 'D';
        return;
    }
    put_number(out, row + 1);
    out += ';';
    put_number(out, col + 1);
    out += 'H';
}

static bool same(const screen_cell &a, const screen_cell &b) {
    return a.ch == b.ch && a.attr == b.attr;
}

void render_frame(const screen_frame *prev, const screen_frame &next, const render_caps &caps,
                  render_pen &p, std::string &out) {
    int rows = caps.rows < screen_rows ? caps.rows : screen_rows;
    int cols = caps.cols < screen_cols ? caps.cols : screen_cols;
    int first_row = 0, last_row = rows - 1;
    if (prev) {
        first_row = rows, last_row = -1;
        for (int r = 0; r < rows; r++)
            if (memcmp(prev->cells[r], next.cells[r], sizeof next.cells[r]) != 0) {
                if (first_row > r) first_row = r;
                last_row = r;
            }
    }
    // A change on one row goes out as it is; anything larger is drawn with
    // the cursor hidden and inside synchronized-output brackets, so that no
    // half-drawn frame is ever seen.
    bool bracketed = last_row > first_row || !prev;
    if (bracketed) out += "\x1b[?2026h\x1b[?25l";
    // Where the terminal's cursor is known to stand; -1 when unknown (after
    // the last column, where terminals differ).
    int cur_row = prev ? prev->cursor_row : 0, cur_col = prev ? prev->cursor_col : 0;
    if (!prev) {
        out += "\x1b[0m\x1b[H\x1b[2J";
        p = render_pen();
        p.bold = 0;
    }
    for (int r = first_row; r <= last_row; r++) {
        for (int c = 0; c < cols; c++) {
            const screen_cell &cell = next.cells[r][c];
            if (prev && same(cell, prev->cells[r][c])) continue;
            if (r != cur_row || c != cur_col) {
                // A short run of unchanged cells in the current colours is
                // cheaper to draw again than to step over.
                bool bridged = false;
                if (prev && r == cur_row && c > cur_col && c - cur_col <= 3) {
                    bridged = true;
                    for (int k = cur_col; k < c; k++)
                        if (next.cells[r][k].attr != cell.attr || next.cells[r][k].ch < 0x20 ||
                            next.cells[r][k].ch > 0x7E)
                            bridged = false;
                    if (bridged) {
                        set_colours(out, p, cell.attr, caps);
                        for (int k = cur_col; k < c; k++)
                            put_glyph(out, next.cells[r][k].ch, caps);
                    }
                }
                if (!bridged) move_to(out, r, c, cur_row, cur_col);
            }
            set_colours(out, p, cell.attr, caps);
            put_glyph(out, cell.ch, caps);
            cur_row = r;
            cur_col = c + 1;
            if (cur_col == cols) cur_row = cur_col = -1;
        }
    }
    bool cursor_fits = next.cursor_row < rows && next.cursor_col < cols;
    if (cursor_fits && (cur_row != next.cursor_row || cur_col != next.cursor_col))
        move_to(out, next.cursor_row, next.cursor_col, cur_row, cur_col);
    if (bracketed) out += "\x1b[?25h\x1b[?2026l";
}

void render_notice(int term_cols, int term_rows, render_pen &pen, std::string &out) {
    // The shorter line where the longer one would be cut; either is cut to
    // the width when even it does not fit.
    char line[96];
    int len = snprintf(line, sizeof line,
                       "Plovix needs a larger terminal than %dx%d; Ctrl+C leaves without saving",
                       term_cols, term_rows);
    if (len > term_cols)
        len = snprintf(line, sizeof line, "Plovix needs more than %dx%d; Ctrl+C quits unsaved",
                       term_cols, term_rows);
    if (len > term_cols) len = term_cols;
    out += "\x1b[0m\x1b[2J";
    move_to(out, (term_rows + 1) / 2 - 1, (term_cols - len) / 2, -1, -1);
    out.append(line, (size_t)len);
    pen = render_pen();
}
