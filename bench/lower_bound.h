// The least bytes a change of screen can cost on a terminal, from that
// terminal's own terminfo entry: for each run of changed cells its glyphs,
// the cheapest move to it from where the cursor stands, and the SGR its
// colours need; then the move to the final cursor. Nothing else counts: no
// erase (which only the writer's own cleverness would use), no REP, no
// extension the terminal has not proved. The measure a writer is held to.
#pragma once

#include "tests/vterm_screen.h"

#include <string>
#include <vector>

using screen_looks = std::vector<std::vector<vterm_look>>;

// What the bound knows of a terminal: its terminfo strings, read once.
struct bound_terminal {
    bool known = false;
    int colours = 0;
    std::string cup, hpa, vpa, cuf, cub, cuu, cud, cuf1, cub1, cuu1, cud1, cr, home;
    std::string setaf, setab, op, sgr0, bold, rev, smul;
    std::string rmcup, rmkx, clear;
};
bound_terminal bound_terminal_for(const std::string &term);

// The pen and cursor the bound's own drawing is left at, carried from one
// step to the next.
struct bound_state {
    int row = 0, col = 0; // 0-based; -1 when unknown (after the last column)
    vterm_look pen = {' ', -1, -1, false, false, false};
};

// The bytes from a to b (cursor at end_row, end_col, 0-based), and the state
// after them.
size_t lower_bound_bytes(const bound_terminal &t, const screen_looks &a, const screen_looks &b,
                         int end_row, int end_col, bound_state &state);

// The least the way out can cost: the final clear (terminfo's clear, in the
// terminal's own colours) unless the terminal has said that its alternate
// screen, about to be left, is in use, and otherwise the colours put back
// (sgr0) where they were left set; then what undoes what taking the
// terminal set: rmkx, rmcup, and the restore of xterm's Alt-key mode where
// it was set (CSI ? 1036 r).
size_t way_out_bound(const bound_terminal &t, bool clear, bool alt_key_mode,
                     const bound_state &state);
