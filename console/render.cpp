// The frame writer. Only the cells that differ are sent, and each stretch of
// them in the cheapest way the terminal offers: a first frame starts from
// the whole screen erased in its most common background, runs of blanks are
// erased where the terminal erases in colour, the cursor moves by the
// shortest of an absolute position, a relative move, CR, LF and BS, and
// colours are sent only when they change. The costs weighed are the bytes
// that reach the terminal (a LF that the terminal's modes send as CR LF
// counts two). No character is repeated by REP (CSI n b): terminals that
// answer to a name whose terminfo entry has it (mosh, tmux before 3.5 for
// anything but ASCII) do not all do it, and none can be asked whether it does.
#include "console/render.h"

#include "console/host_screen.h"

#include "base/charset.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

// DOS numbers its colours blue-green-red, ANSI red-green-blue.
static const unsigned char dos_to_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr int default_colours = -2; // render_pen::attr for the terminal's own colours

static int digits(int n) { return n < 10 ? 1 : n < 100 ? 2 : n < 1000 ? 3 : 4; }

static void put_number(std::string &out, int n) {
    char buf[12];
    int i = sizeof buf;
    do
        buf[--i] = (char)('0' + n % 10);
    while ((n /= 10) > 0);
    out.append(buf + i, sizeof buf - (size_t)i);
}

// ---- How cells look on this terminal -----------------------------------------
// Two cells look the same when they write the same bytes in the same visible
// attributes; only cells that look different are sent. A cell's look is a
// key: the lowest byte writing the same glyph, and its attribute's class
// (the attribute itself in colour; without colour, the video attributes,
// where bold does not show on a blank).
struct sgr_state {
    signed char fg, bg, bold, reverse, underline; // SGR codes; 39/49 the defaults
};

constexpr int look_default = 0x80; // attribute class of a blank in the terminal's own colours

// How colours are shown: bright foregrounds as colours of their own, as
// bold, or no colour at all (video attributes instead).
enum colour_mode { sixteen_colours, eight_colours, no_colour };

static colour_mode colour_mode_for(const render_caps &caps) {
    return caps.colours >= 16 ? sixteen_colours : caps.colours >= 8 ? eight_colours : no_colour;
}

struct look_table {
    const charset *cs;         // the glyphs it was made for
    colour_mode mode;          // and how colours show
    unsigned char glyph[256];  // the lowest byte writing the same glyph as each byte
    bool blank[256];           // the byte writes a space
    uint16_t glyph_key[256];   // glyph << 8
    unsigned char cls[2][128]; // attribute class, for a glyph [that is not, that is] a blank
    bool erasable[128];        // an erase in this attribute's pen gives its blank
    sgr_state pen_for[128];    // the SGR state that shows each attribute
    sgr_state defaults;        // the terminal's own colours
};

// ---- State -------------------------------------------------------------------
// The look table of the last terminal drawn for, made again only when the
// character set's glyphs, the colour mode or bce change (it depends on
// nothing else). The glyphs are compared by content and kept as a copy: a
// character set filled in again at the same address is another terminal's.
struct look_cache {
    look_table table;   // the last terminal's, when valid
    charset glyphs;     // the glyphs it was made for; table.cs points here
    bool valid = false; // table has been made
    bool bce = false;   // the bce it was made for
};
static look_cache cached_look;

static bool same_glyphs(const charset &a, const charset &b) {
    return memcmp(a.out_len, b.out_len, sizeof a.out_len) == 0 &&
           memcmp(a.out, b.out, sizeof a.out) == 0;
}

static const look_table &look_for(const render_caps &caps) {
    const charset &given = caps.glyphs ? *caps.glyphs : charset_utf8();
    colour_mode mode = colour_mode_for(caps);
    look_table &t = cached_look.table;
    if (cached_look.valid && t.mode == mode && cached_look.bce == caps.bce &&
        same_glyphs(cached_look.glyphs, given))
        return t;
    cached_look.glyphs = given;
    const charset *cs = &cached_look.glyphs;
    t.cs = cs, t.mode = mode;
    cached_look.bce = caps.bce;
    // Only one-byte glyphs can coincide ('?' for every glyph a set lacks;
    // byte 0 and the space): a longer form is the glyph of one byte alone.
    int first_with[256];
    for (int &f : first_with)
        f = -1;
    for (int b = 0; b < 256; b++) {
        int first = b;
        if (cs->out_len[b] == 1) {
            int &f = first_with[(unsigned char)cs->out[b][0]];
            if (f < 0) f = b;
            first = f;
        }
        t.glyph[b] = (unsigned char)first;
        t.blank[b] = cs->out_len[b] == 1 && cs->out[b][0] == ' ';
    }
    t.defaults = {39, 49, 0, 0, 0};
    for (int a = 0; a < 128; a++) {
        int fg = a & 0x0F, bg = (a >> 4) & 0x07;
        sgr_state p = t.defaults;
        if (mode == no_colour) {
            p.reverse = bg == colour_light_grey;
            p.underline = bg == colour_green;
            p.bold = fg >= 8;
            t.cls[0][a] = (unsigned char)(p.reverse | p.underline << 1 | p.bold << 2);
            t.cls[1][a] = (unsigned char)(t.cls[0][a] & 3); // bold does not show on a blank
            t.erasable[a] = t.cls[1][a] == 0;
        } else {
            p.bg = (signed char)(40 + dos_to_ansi[bg]);
            p.fg =
                (signed char)((fg >= 8 && mode == sixteen_colours ? 90 : 30) + dos_to_ansi[fg & 7]);
            p.bold = mode == eight_colours && fg >= 8;
            t.cls[0][a] = t.cls[1][a] = (unsigned char)a;
            t.erasable[a] = caps.bce;
        }
        t.pen_for[a] = p;
    }
    for (int b = 0; b < 256; b++)
        t.glyph_key[b] = (uint16_t)(t.glyph[b] << 8);
    cached_look.valid = true;
    return t;
}

static uint16_t key_of(const look_table &lk, screen_cell c) {
    return (uint16_t)(lk.glyph_key[c.ch] | lk.cls[lk.blank[c.ch]][c.attr & 0x7F]);
}

// The key of a blank left by an erase in attribute a (or in the defaults).
static uint16_t erased_key(const look_table &lk, int a) {
    int cls = a == default_colours ? (lk.mode == no_colour ? 0 : look_default) : lk.cls[1][a];
    return (uint16_t)(lk.glyph[(unsigned char)' '] << 8 | cls);
}

// ---- Colours -------------------------------------------------------------------
static bool same_sgr(const sgr_state &a, const sgr_state &b) {
    return a.fg == b.fg && a.bg == b.bg && a.bold == b.bold && a.reverse == b.reverse &&
           a.underline == b.underline;
}

// Appends one SGR parameter to buf, after a ';' unless it is the first.
static void put_sgr_param(char *buf, int &len, int n) {
    if (len > 2) buf[len++] = ';';
    char d[4];
    int k = 0;
    do
        d[k++] = (char)('0' + n % 10);
    while ((n /= 10) > 0);
    while (k > 0)
        buf[len++] = d[--k];
}

// The shorter of changing only what differs (where the terminal has the
// codes that turn attributes off) and starting from SGR 0. buf has room for 40.
static int sgr_bytes(const render_pen &from, const sgr_state &to, bool mono, char *buf) {
    char a[40], b[40];
    int la = 2, lb = 2;
    a[0] = b[0] = '\x1b', a[1] = b[1] = '[';
    bool incremental = true;
    auto flag = [&](signed char now, signed char want, int on, int off) {
        if (now == want) return;
        if (!want && mono) incremental = false; // a VT100 has no codes that turn one off
        put_sgr_param(a, la, want ? on : off);
    };
    flag(from.bold, to.bold, 1, 22);
    flag(from.reverse, to.reverse, 7, 27);
    flag(from.underline, to.underline, 4, 24);
    if (from.fg != to.fg) {
        if (mono) incremental = false;
        put_sgr_param(a, la, to.fg);
    }
    if (from.bg != to.bg) {
        if (mono) incremental = false;
        put_sgr_param(a, la, to.bg);
    }
    if (la == 2) return 0;
    a[la++] = 'm';
    if (to.bold) put_sgr_param(b, lb, 1);
    if (to.reverse) put_sgr_param(b, lb, 7);
    if (to.underline) put_sgr_param(b, lb, 4);
    if (to.fg != 39) put_sgr_param(b, lb, to.fg);
    if (to.bg != 49) put_sgr_param(b, lb, to.bg);
    if (lb > 2) {
        memmove(b + 4, b + 2, (size_t)lb - 2); // "0;" in front
        b[2] = '0', b[3] = ';';
        lb += 2;
    }
    b[lb++] = 'm';
    if (incremental && la <= lb) {
        memcpy(buf, a, (size_t)la);
        return la;
    }
    memcpy(buf, b, (size_t)lb);
    return lb;
}

// ---- The writer's state while it works on one frame ---------------------------
struct writer {
    std::string &out;
    const render_caps &caps;
    const look_table &lk;
    render_pen &pen;
    int cols, rows; // what is drawn: the frame within the terminal's size
    int row, col;   // where the terminal's cursor stands; -1 when unknown
    // The cell the cursor is to rest on, which must be written, not only
    // erased (an erase may not cover it); -1 when none must be.
    int keep_row, keep_col;
};

static void set_pen(writer &w, int attr) {
    if (attr == w.pen.attr) return;
    const sgr_state &to = attr == default_colours ? w.lk.defaults : w.lk.pen_for[attr];
    char buf[40];
    int n = sgr_bytes(w.pen, to, w.lk.mode == no_colour, buf);
    w.out.append(buf, (size_t)n);
    w.pen.fg = to.fg, w.pen.bg = to.bg, w.pen.bold = to.bold, w.pen.reverse = to.reverse,
    w.pen.underline = to.underline;
    w.pen.attr = attr;
}

// A writer for one frame: what is drawn is the frame within the terminal's
// size, and where the cursor stands is not known yet.
static writer writer_for(const render_caps &caps, render_pen &pen, std::string &out) {
    return {out,
            caps,
            look_for(caps),
            pen,
            caps.cols < screen_cols ? caps.cols : screen_cols,
            caps.rows < screen_rows ? caps.rows : screen_rows,
            -1,
            -1,
            -1,
            -1};
}

// ---- Cursor moves ----------------------------------------------------------------
static int step_cost(int n) { return n == 1 ? 3 : 3 + digits(n); } // CSI n A/B/C/D

static int position_cost(int r, int c) { // CSI r ; c H, with its short forms
    if (c == 0) return r == 0 ? 3 : 3 + digits(r + 1);
    return 4 + digits(r + 1) + digits(c + 1);
}

enum horizontal_way { stay, forward, back_spaces, back, from_start };

static int horizontal_cost(const writer &w, int from, int to, horizontal_way *way) {
    bool cr = w.caps.newline != newline_unusable;
    int best = 0;
    *way = stay;
    if (to == from) return 0;
    int n = to > from ? to - from : from - to;
    if (to > from) {
        best = step_cost(n), *way = forward;
    } else {
        best = n, *way = back_spaces;
        if (step_cost(n) < best) best = step_cost(n), *way = back;
    }
    if (cr && 1 + (to ? step_cost(to) : 0) < best)
        best = 1 + (to ? step_cost(to) : 0), *way = from_start;
    return best;
}

enum vertical_way { absolute, same_row, line_feeds, line_returns, down, up };

struct move_plan {
    int cost;
    vertical_way v;
    horizontal_way h;
};

static move_plan plan_move(const writer &w, int from_r, int from_c, int r, int c) {
    if (r < 0) return {0, same_row, stay}; // nowhere in particular
    move_plan best = {position_cost(r, c), absolute, stay};
    if (from_r == r && from_c == c) return {0, same_row, stay};
    if (from_r < 0 || from_c < 0) return best;
    horizontal_way h;
    auto consider = [&](int cost, vertical_way v, horizontal_way hw) {
        if (cost < best.cost) best = {cost, v, hw};
    };
    if (from_r == r) {
        int cost = horizontal_cost(w, from_c, c, &h);
        consider(cost, same_row, h);
        return best;
    }
    int d = r > from_r ? r - from_r : from_r - r;
    int cost = step_cost(d) + horizontal_cost(w, from_c, c, &h);
    consider(cost, r > from_r ? down : up, h);
    if (r > from_r && w.caps.newline == newline_down) {
        cost = d + horizontal_cost(w, from_c, c, &h);
        consider(cost, line_feeds, h);
    }
    if (r > from_r && w.caps.newline == newline_return) {
        cost = 2 * d + horizontal_cost(w, 0, c, &h);
        consider(cost, line_returns, h);
    }
    return best;
}

static void put_step(std::string &out, int n, char final) {
    out += "\x1b[";
    if (n > 1) put_number(out, n);
    out += final;
}

static void move_to(writer &w, int r, int c) {
    if (w.row == r && w.col == c) return;
    move_plan p = plan_move(w, w.row, w.col, r, c);
    if (p.cost == 0) return;
    int from_c = w.col;
    switch (p.v) {
    case absolute:
        w.out += "\x1b[";
        if (r > 0 || c > 0) put_number(w.out, r + 1);
        if (c > 0) {
            w.out += ';';
            put_number(w.out, c + 1);
        }
        w.out += 'H';
        w.row = r, w.col = c;
        return;
    case same_row: break;
    case line_feeds: w.out.append((size_t)(r - w.row), '\n'); break;
    case line_returns:
        w.out.append((size_t)(r - w.row), '\n');
        from_c = 0;
        break;
    case down: put_step(w.out, r - w.row, 'B'); break;
    case up: put_step(w.out, w.row - r, 'A'); break;
    }
    switch (p.h) {
    case stay: break;
    case forward: put_step(w.out, c - from_c, 'C'); break;
    case back_spaces: w.out.append((size_t)(from_c - c), '\b'); break;
    case back: put_step(w.out, from_c - c, 'D'); break;
    case from_start:
        w.out += '\r';
        if (c > 0) put_step(w.out, c, 'C');
        break;
    }
    w.row = r, w.col = c;
}

// ---- Cells ---------------------------------------------------------------------
static void advance(writer &w, int n) {
    w.col += n;
    // After the last column terminals differ on where the cursor is.
    if (w.col >= w.cols) w.row = w.col = -1;
}

static void put_glyph(writer &w, unsigned char ch) {
    const charset &cs = *w.lk.cs;
    if (cs.out_len[ch] == 1)
        w.out += cs.out[ch][0];
    else
        w.out.append(cs.out[ch], cs.out_len[ch]);
}

static int erase_cost(int n) { return 3 + (n > 1 ? digits(n) : 0); } // CSI n X

// What the pen knows of cells left blank by an erase and not written since.
static void mark_erased(render_pen &pen, int r, int from, int to) {
    for (int c = from; c < to && c < screen_cols; c++)
        pen.erased.set((size_t)(r * screen_cols + c));
}
static void mark_written(render_pen &pen, int r, int from, int to) {
    for (int c = from; c < to && c < screen_cols; c++)
        pen.erased.reset((size_t)(r * screen_cols + c));
}

// ---- One row -------------------------------------------------------------------
// Where the cursor is wanted once this row is done: the next change, or the
// frame's cursor.
struct target {
    int row, col;
};

static int next_needed(const uint16_t *nk, const uint16_t *ok, int from, int end) {
    for (int c = from; c < end; c++)
        if (nk[c] != ok[c]) return c;
    return -1;
}

// Draws the cells of row r before end that differ; then is where the cursor
// is wanted afterwards.
static void draw_span(writer &w, int r, const screen_cell *cells, const uint16_t *nk,
                      const uint16_t *ok, int end, target then) {
    int i = next_needed(nk, ok, 0, end);
    while (i >= 0 && i < end) {
        move_to(w, r, i);
        const screen_cell cell = cells[i];
        unsigned char a = cell.attr & 0x7F;
        // The cells from here that look alike: all of them (up to the last
        // that changed) for an erase, which may cover unchanged ones for
        // free, and those that changed, one after another.
        int n = 1, changed = 1;
        while (i + n < end && nk[i + n] == nk[i])
            n++;
        while (n > 1 && nk[i + n - 1] == ok[i + n - 1])
            n--;
        // The cell the cursor will rest on is a run of its own: written
        // alone, so that the blanks beside it may still be erased.
        if (w.keep_row == r && i < w.keep_col && i + n > w.keep_col) n = w.keep_col - i;
        if (w.keep_row == r && i == w.keep_col) n = 1;
        while (changed < n && nk[i + changed] != ok[i + changed])
            changed++;
        int j = next_needed(nk, ok, i + changed, end);
        if (w.lk.blank[cell.ch] && n > 1 && w.caps.ech && w.lk.erasable[a]) {
            // Erasing leaves the cursor where it is; writing moves it past.
            int jn = next_needed(nk, ok, i + n, end);
            target after = jn >= 0 ? target{r, jn} : then;
            int row_after = i + n < w.cols ? r : -1;
            int cost_write = n + plan_move(w, row_after, i + n, after.row, after.col).cost;
            int cost_erase = erase_cost(n) + plan_move(w, r, i, after.row, after.col).cost;
            if (cost_erase < cost_write) {
                set_pen(w, a);
                put_step(w.out, n, 'X');
                mark_erased(w.pen, r, i, i + n);
                i = jn >= 0 ? jn : end;
                continue;
            }
        }
        set_pen(w, a);
        n = changed;
        for (int k = 0; k < n; k++)
            put_glyph(w, cell.ch);
        mark_written(w.pen, r, i, i + n);
        advance(w, n);
        i += n;
        if (j < 0) break;
        // Unchanged cells up to the next change: drawn again when that is
        // shorter than stepping over them and they need no other pen.
        if (w.row == r && j > i) {
            int bytes = 0;
            bool same_pen = true;
            for (int k = i; k < j && same_pen; k++) {
                same_pen = same_sgr(w.lk.pen_for[cells[k].attr & 0x7F], w.lk.pen_for[a]);
                bytes += w.lk.cs->out_len[cells[k].ch];
            }
            if (same_pen && bytes < plan_move(w, r, i, r, j).cost) {
                for (int k = i; k < j; k++)
                    put_glyph(w, cells[k].ch);
                mark_written(w.pen, r, i, j);
                advance(w, j - i);
            }
        }
        i = j;
    }
}

static void draw_row(writer &w, int r, const screen_cell *cells, const uint16_t *nk,
                     const uint16_t *ok, target then) {
    int end = w.cols;
    // Blanks to the row's end in one erasable attribute: one erase where
    // that is shorter than drawing the ones that changed. An erase reaches
    // the terminal's edge, so it is used only where the frame reaches it.
    unsigned char tail_attr = cells[w.cols - 1].attr & 0x7F;
    if (w.caps.cols <= screen_cols && w.lk.blank[cells[w.cols - 1].ch] &&
        w.lk.erasable[tail_attr]) {
        int t = w.cols - 1;
        while (t > 0 && nk[t - 1] == nk[w.cols - 1])
            t--;
        if (w.keep_row == r && w.keep_col >= t) t = w.keep_col + 1; // written, not erased
        int d = next_needed(nk, ok, t, w.cols);
        if (d >= 0) {
            int changed = 0, runs = 0;
            for (int c = d; c < w.cols; c++)
                if (nk[c] != ok[c]) {
                    changed++;
                    if (c == d || nk[c - 1] == ok[c - 1]) runs++;
                }
            int draw_cost = changed + 4 * (runs - 1);
            if (draw_cost > 3) end = d;
        }
    }
    target span_then = end < w.cols ? target{r, end} : then;
    draw_span(w, r, cells, nk, ok, end, span_then);
    if (end < w.cols) {
        move_to(w, r, end);
        set_pen(w, tail_attr);
        w.out += "\x1b[K";
        mark_erased(w.pen, r, end, w.cols);
    }
}

// ---- Frames --------------------------------------------------------------------
static void keys_of_row(const look_table &lk, const screen_cell *cells, int n, uint16_t *keys) {
    for (int c = 0; c < n; c++)
        keys[c] = key_of(lk, cells[c]);
}

// The attribute whose blanks, erased, leave least to draw on a first frame,
// or the defaults where no erase gives a blank of the frame. Of the two
// attributes with most blanks, the one leaving fewest stretches to draw
// (each costs a move and a colour) wins.
static int fill_attr(const writer &w, const uint16_t (*keys)[screen_cols], const int *blanks) {
    if (w.lk.mode == no_colour || !w.caps.bce) return default_colours;
    int best = -1, second = -1;
    for (int a = 0; a < 128; a++) {
        if (blanks[a] == 0) continue;
        if (best < 0 || blanks[a] > blanks[best])
            second = best, best = a;
        else if (second < 0 || blanks[a] > blanks[second])
            second = a;
    }
    if (best < 0) return default_colours;
    if (second < 0) return best;
    uint16_t f0 = erased_key(w.lk, best), f1 = erased_key(w.lk, second);
    int s0 = 0, s1 = 0;
    for (int r = 0; r < w.rows; r++) {
        const uint16_t *k = keys[r];
        // A stretch starts where a cell differs from the fill and the one
        // before it did not; runs of one look are passed over at once.
        bool in0 = false, in1 = false;
        for (int c = 0; c < w.cols; c++) {
            if (c > 0 && k[c] == k[c - 1]) continue;
            bool d0 = k[c] != f0, d1 = k[c] != f1;
            s0 += d0 && !in0, s1 += d1 && !in1;
            in0 = d0, in1 = d1;
        }
    }
    return s1 < s0 ? second : best;
}

// On a terminal larger than the screen the cells beyond it keep the
// terminal's own colours, but the first frame's erase filled them with its
// colour: they are erased again in the defaults, one erase to the end of
// each row past the screen's last column and one erase below its last row.
static void erase_beyond_the_screen(writer &w) {
    bool wider = w.caps.cols > screen_cols, taller = w.caps.rows > screen_rows;
    if (!wider && !taller) return;
    set_pen(w, default_colours);
    if (wider)
        for (int r = 0; r < w.rows; r++) {
            move_to(w, r, screen_cols);
            w.out += "\x1b[K";
        }
    if (taller) {
        move_to(w, screen_rows, 0);
        w.out += "\x1b[J";
    }
}

void render_frame(const screen_frame *prev, const screen_frame &next, const render_caps &caps,
                  render_pen &pen, std::string &out) {
    writer w = writer_for(caps, pen, out);
    uint16_t fill_key = 0;
    if (prev) w.row = prev->cursor_row, w.col = prev->cursor_col;
    // The look of every cell of the new frame, and the first changed cell
    // of each row (so which rows change).
    uint16_t keys[screen_rows][screen_cols];
    int first[screen_rows];
    bool row_changed[screen_rows];
    int blanks[128] = {0}; // on a first frame, the blanks of each attribute
    for (int r = 0; r < w.rows; r++) {
        row_changed[r] = !prev || memcmp(prev->cells[r], next.cells[r], sizeof next.cells[r]) != 0;
        if (!row_changed[r]) continue;
        if (prev) {
            keys_of_row(w.lk, next.cells[r], w.cols, keys[r]);
            continue;
        }
        for (int c = 0; c < w.cols; c++) {
            screen_cell cell = next.cells[r][c];
            keys[r][c] = key_of(w.lk, cell);
            blanks[cell.attr & 0x7F] += w.lk.blank[cell.ch];
        }
    }
    int fill = default_colours;
    if (!prev) fill = fill_attr(w, keys, blanks), fill_key = erased_key(w.lk, fill);
    bool cursor_fits = next.cursor_row < w.rows && next.cursor_col < w.cols;
    target final_cursor = cursor_fits ? target{next.cursor_row, next.cursor_col} : target{-1, -1};
    // The cell the cursor rests on is written, never only erased: some
    // terminals (alacritty, foot) draw the cursor in an erased cell's
    // default colours, which vanish on a light-grey box. It is written when
    // an earlier erase left it so, and whenever its row changes, since an
    // erase of this frame's might cover it, changed or not.
    if (cursor_fits) {
        int kr = next.cursor_row, kc = next.cursor_col;
        bool was_erased = pen.erased.test((size_t)(kr * screen_cols + kc));
        if (!prev || row_changed[kr] || was_erased) w.keep_row = kr, w.keep_col = kc;
        if (w.keep_row >= 0 && !row_changed[kr]) {
            row_changed[kr] = true;
            keys_of_row(w.lk, next.cells[kr], w.cols, keys[kr]);
        }
    }
    // What the terminal shows of row r before this frame, by look; the cell
    // that must be written counts as showing something else.
    constexpr uint16_t never_shown = 0xFFFF; // no look has this key
    uint16_t ok[screen_cols];
    auto old_keys = [&](int r) {
        if (prev)
            keys_of_row(w.lk, prev->cells[r], w.cols, ok);
        else
            for (int c = 0; c < w.cols; c++)
                ok[c] = fill_key;
        if (w.keep_row == r) ok[w.keep_col] = never_shown;
    };
    int first_row = -1, last_row = -1;
    for (int r = 0; r < w.rows; r++) {
        first[r] = -1;
        if (!row_changed[r]) continue;
        old_keys(r);
        for (int c = 0; c < w.cols; c++)
            if (keys[r][c] != ok[c]) {
                first[r] = c;
                break;
            }
        if (first[r] < 0) continue;
        if (first_row < 0) first_row = r;
        last_row = r;
    }
    // A change on one row goes out as it is; anything larger is drawn with
    // the cursor hidden, and inside synchronized-output brackets where the
    // terminal has said it has them, so that no half-drawn frame is seen.
    bool bracketed = last_row > first_row || !prev;
    if (bracketed && caps.synchronized) out += "\x1b[?2026h";
    if (bracketed) out += "\x1b[?25l";
    if (!prev) {
        // Whatever the terminal showed goes, in the colour most of the frame's
        // blanks have where the terminal erases in colour.
        pen = render_pen();
        set_pen(w, fill);
        out += "\x1b[H\x1b[J";
        pen.erased.set();
        w.row = w.col = 0;
        if (fill != default_colours) erase_beyond_the_screen(w);
    }
    for (int r = first_row; r >= 0 && r <= last_row; r++) {
        if (first[r] < 0) continue;
        target then = final_cursor;
        for (int k = r + 1; k <= last_row; k++)
            if (first[k] >= 0) {
                then = {k, first[k]};
                break;
            }
        old_keys(r);
        draw_row(w, r, next.cells[r], keys[r], ok, then);
    }
    if (cursor_fits) move_to(w, next.cursor_row, next.cursor_col);
    if (bracketed) out += "\x1b[?25h";
    if (bracketed && caps.synchronized) out += "\x1b[?2026l";
}

static bool is_final_clear(const screen_frame &f) {
    // A cleared row is spaces in 0x07 (byte 0 shows as a blank too).
    static const struct blank_row {
        screen_cell cells[screen_cols];
        blank_row() {
            for (screen_cell &c : cells)
                c = {' ', 0x07};
        }
    } blank;
    for (const auto &row : f.cells)
        if (memcmp(row, blank.cells, sizeof row) != 0)
            for (const screen_cell &c : row)
                if ((c.ch != ' ' && c.ch != 0) || c.attr != 0x07) return false;
    return true;
}

bool render_pen_is_default(const render_pen &pen) { return pen.attr == default_colours; }

void render_last_frame(const screen_frame *prev, const screen_frame &next, const render_caps &caps,
                       render_pen &pen, std::string &out) {
    if (!is_final_clear(next)) {
        render_frame(prev, next, caps, pen, out);
        return;
    }
    // The alternate screen goes with everything on it: a terminal that
    // ignores it (GNU screen's default) has not said it is in use.
    if (caps.alt_screen_in_use) return;
    writer w = writer_for(caps, pen, out);
    if (pen.attr != default_colours) {
        out += "\x1b[m";
        pen = render_pen();
        pen.fg = 39, pen.bg = 49, pen.bold = pen.reverse = pen.underline = 0;
        pen.attr = default_colours;
    }
    out += "\x1b[H\x1b[J";
    w.row = w.col = 0;
    if (next.cursor_row < w.rows && next.cursor_col < w.cols)
        move_to(w, next.cursor_row, next.cursor_col);
}

void render_notice(int term_cols, int term_rows, render_pen &pen, std::string &out) {
    // The one wording every host shows (console/host_screen.h).
    char line[96];
    int len = notice_line(term_cols, term_rows, "terminal", line, sizeof line);
    out += "\x1b[0m\x1b[2J\x1b[";
    put_number(out, (term_rows + 1) / 2);
    out += ';';
    put_number(out, (term_cols - len) / 2 + 1);
    out += 'H';
    out.append(line, (size_t)len);
    pen = render_pen();
}

const char render_xterm_enter_alt[] = "\x1b[?1049h", render_xterm_leave_alt[] = "\x1b[?1049l";

constexpr int mode_synchronized = 2026, mode_alt_screen = 1049;

void render_take_screen(const std::string &enter_alt, bool meta_escape, bool ask_modes,
                        std::string &out) {
    out += enter_alt;
    if (meta_escape) out += "\x1b[?1036s\x1b[?1036h";
    if (!ask_modes) return;
    // Asked once the alternate screen is entered, so that its answer says
    // whether it is in use; only where the screen taken is xterm's.
    out += "\x1b[?2026$p";
    if (enter_alt.find(render_xterm_enter_alt) != std::string::npos) out += "\x1b[?1049$p";
}

void render_give_back_screen(const std::string &leave_alt, bool meta_escape, bool colours_left,
                             bool cursor_shown, std::string &out) {
    if (!colours_left) out += "\x1b[0m";
    if (!cursor_shown) out += "\x1b[?25h";
    if (meta_escape) out += "\x1b[?1036r";
    out += leave_alt;
}

void render_mode_answer(int mode, int value, render_caps &caps) {
    if (mode == mode_synchronized) caps.synchronized = value >= 1 && value <= 3;
    if (mode == mode_alt_screen) caps.alt_screen_in_use = value == 1 || value == 3;
}

void render_bell(std::string &out) { out += '\a'; }
