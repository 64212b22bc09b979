/*
 * Prices a screen change in bytes from a terminal's own terminfo strings. bound_terminal_for
 * copies those strings out once; lower_bound_bytes then walks the changed cells in reading order
 * and adds a cursor move, a colour change and a glyph for each. Cursor and pen travel in
 * bound_state, so each call starts where the last one ended and way_out_bound prices the exit from
 * the same state. A capability the terminal lacks is an empty string, which the move and colour
 * helpers turn into a huge cost so that std::min passes over it.
 */
#include "bench/lower_bound.h"

#include <algorithm>
#include <cstring>
#include <curses.h>
#include <term.h>

namespace {

// tigetstr answers null for an absent capability and (char *)-1 for a name that is not a string
// capability; both become the empty string.
std::string cap(const char *name) {
    const char *s = tigetstr((char *)name);
    if (!s || s == (const char *)-1) return "";
    // Padding ($<...>) is not sent as bytes by the writer, nor counted here.
    std::string out;
    for (const char *p = s; *p; p++) {
        if (p[0] == '$' && p[1] == '<') {
            const char *e = strchr(p, '>');
            if (e) {
                // Left on the '>', which the loop's p++ then steps over: "a$<5>b" gives "ab". A
                // "$<" that is never closed is kept as ordinary text.
                p = e;
                continue;
            }
        }
        out += *p;
    }
    return out;
}

// A parameterised string's length for its arguments; huge where the
// terminal has none.
constexpr size_t none = 1u << 20;
size_t with(const std::string &s, int a) { return s.empty() ? none : strlen(tiparm(s.c_str(), a)); }
size_t with(const std::string &s, int a, int b) {
    return s.empty() ? none : strlen(tiparm(s.c_str(), a, b));
}
size_t times(const std::string &one, int n) { return one.empty() ? none : one.size() * (size_t)n; }

// With cr the way is priced as column 0 and then right again: from 40 to 2 with a one-byte cr and
// a three-byte cuf1, that route costs at most 1 + 2 * 3 = 7.
size_t horizontal(const bound_terminal &t, int from, int to) {
    if (from == to) return 0;
    size_t best = with(t.hpa, to);
    if (to > from) best = std::min({best, with(t.cuf, to - from), times(t.cuf1, to - from)});
    if (to < from) best = std::min({best, with(t.cub, from - to), times(t.cub1, from - to)});
    if (!t.cr.empty())
        best = std::min(best,
                        t.cr.size() + (to == 0 ? 0 : std::min(with(t.cuf, to), times(t.cuf1, to))));
    return best;
}

size_t move_cost(const bound_terminal &t, int fr, int fc, int r, int c) {
    if (fr == r && fc == c) return 0;
    size_t best = with(t.cup, r, c);
    if (r == 0 && c == 0 && !t.home.empty()) best = std::min(best, t.home.size());
    // From an unknown position only the absolute moves, cup and home, can be priced; the relative
    // ones need a start.
    if (fr < 0 || fc < 0) return best;
    if (fr == r) return std::min(best, horizontal(t, fc, c));
    size_t v = with(t.vpa, r);
    if (r > fr) v = std::min({v, with(t.cud, r - fr), times(t.cud1, r - fr)});
    if (r < fr) v = std::min({v, with(t.cuu, fr - r), times(t.cuu1, fr - r)});
    return std::min(best, v + horizontal(t, fc, c));
}

// The look as SGR must set it: on a blank the foreground and bold do not
// show, so whatever the pen holds serves.
vterm_look wanted(const vterm_look &cell, const vterm_look &pen) {
    vterm_look w = cell;
    if (cell.ch == ' ') w.fg = pen.fg, w.bold = pen.bold;
    return w;
}

size_t colour_cost(const std::string &cap_str, int from, int to) {
    if (from == to) return 0;
    if (to < 0) return none; // back to the default: op or sgr0
    return with(cap_str, to);
}

// Takes the cheaper of two routes: change only what differs, or send sgr0 and set the whole look
// again.
size_t sgr_cost(const bound_terminal &t, const vterm_look &from, const vterm_look &to) {
    auto set_all = [&](const vterm_look &p) {
        size_t n = 0;
        if (p.bold) n += t.bold.empty() ? none : t.bold.size();
        if (p.reverse) n += t.rev.empty() ? none : t.rev.size();
        if (p.underline) n += t.smul.empty() ? none : t.smul.size();
        if (p.fg >= 0) n += with(t.setaf, p.fg);
        if (p.bg >= 0) n += with(t.setab, p.bg);
        return n;
    };
    bool same = from.fg == to.fg && from.bg == to.bg && from.bold == to.bold &&
                from.reverse == to.reverse && from.underline == to.underline;
    if (same) return 0;
    size_t reset = t.sgr0.empty() ? none : t.sgr0.size() + set_all(to);
    bool attr_off = (from.bold && !to.bold) || (from.reverse && !to.reverse) ||
                    (from.underline && !to.underline);
    // No string that turns off a single attribute is priced, so dropping one always goes through
    // sgr0.
    if (attr_off) return reset;
    size_t n = 0;
    if (to.bold && !from.bold) n += t.bold.empty() ? none : t.bold.size();
    if (to.reverse && !from.reverse) n += t.rev.empty() ? none : t.rev.size();
    if (to.underline && !from.underline) n += t.smul.empty() ? none : t.smul.size();
    bool to_default = (to.fg < 0 && from.fg >= 0) || (to.bg < 0 && from.bg >= 0);
    if (to_default) {
        if (t.op.empty()) return reset;
        // op puts both colours back to default, so a colour that is to stay must be set again.
        // Going from 7 on 4 to 7 on default costs op plus setaf.
        n += t.op.size();
        if (to.fg >= 0) n += with(t.setaf, to.fg);
        if (to.bg >= 0) n += with(t.setab, to.bg);
    } else {
        n += colour_cost(t.setaf, from.fg, to.fg) + colour_cost(t.setab, from.bg, to.bg);
    }
    return std::min(n, reset);
}

size_t glyph_bytes(uint32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

} // namespace

bound_terminal bound_terminal_for(const std::string &term) {
    bound_terminal t;
    int err = 0;
    if (setupterm(term.c_str(), 1, &err) != OK) return t;
    t.known = true;
    int n = tigetnum((char *)"colors");
    // tigetnum is negative for a missing number, which counts as no colours.
    t.colours = n > 0 ? n : 0;
    t.cup = cap("cup"), t.hpa = cap("hpa"), t.vpa = cap("vpa");
    t.cuf = cap("cuf"), t.cub = cap("cub"), t.cuu = cap("cuu"), t.cud = cap("cud");
    t.cuf1 = cap("cuf1"), t.cub1 = cap("cub1"), t.cuu1 = cap("cuu1"), t.cud1 = cap("cud1");
    t.cr = cap("cr"), t.home = cap("home");
    t.setaf = cap("setaf"), t.setab = cap("setab"), t.op = cap("op"), t.sgr0 = cap("sgr0");
    t.bold = cap("bold"), t.rev = cap("rev"), t.smul = cap("smul");
    t.rmcup = cap("rmcup"), t.rmkx = cap("rmkx"), t.clear = cap("clear");
    // Must come after the last cap call; the strings are already copies in t and outlive the
    // terminal entry.
    del_curterm(cur_term);
    return t;
}

size_t lower_bound_bytes(const bound_terminal &t, const screen_looks &a, const screen_looks &b,
                         int end_row, int end_col, bound_state &st) {
    size_t total = 0;
    int rows = (int)b.size(), cols = rows ? (int)b[0].size() : 0;
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) {
            if (a[r][c].looks_like(b[r][c])) continue;
            total += move_cost(t, st.row, st.col, r, c);
            vterm_look w = wanted(b[r][c], st.pen);
            total += sgr_cost(t, st.pen, w);
            st.pen = w;
            total += glyph_bytes(b[r][c].ch);
            // The next cell in the row then starts at the cursor, so its move costs 0 and a run
            // pays for one move only.
            st.row = r, st.col = c + 1;
            if (st.col >= cols) st.row = st.col = -1; // terminals differ on where it is now
        }
    total += move_cost(t, st.row, st.col, end_row, end_col);
    st.row = end_row, st.col = end_col;
    return total;
}

size_t way_out_bound(const bound_terminal &t, bool clear, bool alt_key_mode,
                     const bound_state &state) {
    const vterm_look &p = state.pen;
    bool coloured = p.fg >= 0 || p.bg >= 0 || p.bold || p.reverse || p.underline;
    // Here a missing string adds 0 instead of the huge cost, since there is nothing to send for
    // it.
    size_t n = coloured ? t.sgr0.size() : 0;
    if (clear) n += t.clear.size();
    n += t.rmkx.size() + t.rmcup.size();
    if (alt_key_mode) n += strlen("\x1b[?1036r");
    return n;
}
