// Every decision taken on the strength of a TERM name, in one table: one row
// per terminal family, matched by name whether or not terminfo has the
// entry (st-256color and putty-256color come with ncurses-term, not with
// the base entries). The row gives what the name alone can tell; terminfo,
// where it knows the name, gives colours, bce, the alternate screen and
// keypad-transmit mode.
//
// What changes the drawing is trusted only where every terminal answering
// to the name does it: cursor moves, SGR, the erasures, bce where terminfo
// says. REP (CSI n b) is in terminfo's xterm-256color, yet mosh, which says
// xterm-256color, ignores it, and tmux before 3.5 repeats only ASCII: no
// row sends it. Private modes that a terminal not knowing them ignores
// (xterm's 1036) go only to the families that know them; synchronized
// output only to a terminal that has answered that it has it, asked (DECRQM)
// only of the families whose terminals read a query they do not know as one
// sequence and drop it.
#include "console/term_profile.h"

#include "console/render.h"

#include <cstring>

namespace {

struct family_row {
    const char *name;     // the row, for tests and notes
    const char *names[8]; // TERM names; "x-*" is x and every name starting "x-"
    key_family keys;
    bool can_draw;
    bool meta_escape; // xterm's Alt-sends-Escape mode is asked for
    bool ask_modes;   // DECRQM queries are sent (synchronized output, the alternate screen)
};

// clang-format off
const family_row rows[] = {
    // Cannot move its cursor: nothing is drawn.
    {"dumb",   {"dumb"},                         family_xterm, false, false, false},
    // The Linux console: F1-F5 as ESC [ [ A-E, VT220's F11-F20 as Shift+F1-F10.
    // Its parser ends a sequence at the first byte it does not know: a
    // query's final byte would be shown, so none is sent.
    {"linux",  {"linux", "linux-*"},             family_linux, true,  false, false},
    // rxvt and rxvt-unicode: modifiers in the final byte ($ ^ @), Shift+F1 as F11.
    {"rxvt",   {"rxvt", "rxvt-*"},               family_rxvt,  true,  false, true},
    // PuTTY and pterm in their default function keys (ESC [ n ~): Shift+F1 is
    // F11's CSI 23~; Ctrl+arrows take the cursor-key form plain arrows do not.
    {"putty",  {"putty", "putty-*"},             family_putty, true,  false, true},
    // st: Delete as CSI P and Insert as CSI 4 h until keypad-transmit mode is
    // on, which st's terminfo entry asks for; the row reads both ways.
    {"st",     {"st-*", "stterm-*"},              family_st,    true,  false, true},
    // GNU screen and tmux: xterm's keys, and an outer terminal's passed
    // through. Neither knows xterm's Alt-key mode (nor passes it on).
    {"screen", {"screen*", "tmux*"},               family_xterm, true,  false, true},
    // DEC's terminals and the ANSI console entries: xterm's keys, no Alt-key
    // mode, and none of the modes a query would ask after.
    {"vt",     {"vt100", "vt100-*", "vt102*", "vt220*", "vt320*", "vt420*", "vt52*", "ansi*"},
                                                 family_xterm, true,  false, false},
    // xterm and everything else, TERM unset or unknown included: xterm's keys
    // (VTE, Konsole, kitty, Alacritty, mosh say xterm-256color), and 1036,
    // which terminals that do not know it ignore.
    {"xterm",  {"*"},                            family_xterm, true,  true,  true},
};
// clang-format on

bool name_matches(const char *pattern, const char *term) {
    size_t n = strlen(pattern);
    if (n > 0 && pattern[n - 1] == '*') {
        if (n >= 2 && pattern[n - 2] == '-' && strncmp(term, pattern, n - 2) == 0 &&
            term[n - 2] == '\0')
            return true; // "x-*" holds x itself
        return strncmp(term, pattern, n - 1) == 0;
    }
    return strcmp(term, pattern) == 0;
}

const family_row &row_for(const char *term) {
    const char *name = term ? term : "";
    for (const family_row &row : rows)
        for (const char *pattern : row.names)
            if (pattern && name_matches(pattern, name)) return row;
    return rows[sizeof rows / sizeof *rows - 1];
}

// A name that gets xterm's keys (xterm's own rows, screen's, or no row of
// its own) whose terminfo entry gives VT220's function keys F13-F20 in
// their VT220 places, F15 as CSI 28~ among them, sends them for Shift+F3 to
// Shift+F10 as rxvt and the Linux console do (Eterm, screen.rxvt,
// screen.linux): Shift+F1 is then CSI 23~, F11's number elsewhere. Its F1
// tells the console (ESC [ [ A) from rxvt.
key_family keys_by_terminfo(key_family by_name, const terminfo_facts &facts) {
    if (by_name != family_xterm) return by_name;
    if (facts.f13_key != "\x1b[25~" || facts.f15_key != "\x1b[28~") return by_name;
    return facts.f1_key == "\x1b[[A" ? family_linux : family_rxvt;
}

} // namespace

key_family key_family_for_term(const char *term) { return row_for(term).keys; }

term_profile term_profile_for(const char *term, const terminfo_facts *facts) {
    const family_row &row = row_for(term);
    term_profile p;
    p.row = row.name;
    p.keys = row.keys;
    p.can_draw = row.can_draw;
    p.meta_escape = row.meta_escape;
    p.ask_modes = row.ask_modes;
    if (facts) {
        p.colours = facts->colours;
        p.bce = facts->bce, p.ech = facts->ech;
        p.enter_alt = facts->enter_alt, p.leave_alt = facts->leave_alt;
        p.keypad_on = facts->keypad_on, p.keypad_off = facts->keypad_off;
        p.keys = keys_by_terminfo(p.keys, *facts);
        // Paper, or no cursor addressing: as dumb, nothing can be drawn.
        if (facts->hardcopy || facts->no_cursor_address) p.can_draw = false;
    } else {
        // No TERM, or one terminfo does not know: an ECMA-48 terminal with 8
        // colours, perhaps one of xterm's kin (the alternate screen's private
        // mode is ignored where it is not known). Keypad-transmit mode is not
        // asked for: its keys are read as the row says they come without it.
        p.colours = 8;
        p.bce = p.ech = false;
        // Nor is it asked anything: it may as well be a console that shows
        // a query it does not know.
        p.ask_modes = false;
        p.enter_alt = render_xterm_enter_alt, p.leave_alt = render_xterm_leave_alt;
    }
    // PuTTY's keypad-transmit string sets application cursor keys, which
    // swaps its arrows' two forms.
    if (p.keys == family_putty && p.keypad_on.find("\x1b[?1h") != std::string::npos)
        p.keys = family_putty_app;
    return p;
}
