// The frame writer: the bytes that turn what a terminal shows into a new
// frame. A pure function of the two frames and the terminal's capabilities,
// kept apart from the model and from the terminal so that it can be tested
// and measured on its own.
//
// Sequences it emits (ECMA-48 and the DEC private modes every terminal here
// knows or ignores):
//   CSI ? 2026 h / l    begin / end synchronized output  } around frames that
//   CSI ? 25 l / h      hide / show the cursor           } change more than a row
//   CSI row ; col H     cursor position
//   CSI n C, CSI n D    cursor forward, back, on the same row
//   CSI 0 m, CSI 1 m, CSI 22 m, CSI 30-37 m, CSI 90-97 m, CSI 40-47 m   colours
//   CSI 2 J             erase the display (first frame, and the notice)
#pragma once

#include "console/console.h"

#include <string>

struct render_caps {
    int colours; // 16 or more: bright foregrounds as 90-97; 8: as bold; under 8: no colour
    bool utf8;   // glyphs as UTF-8; otherwise ASCII as itself and the rest as '?'
    // The terminal's size. Cells beyond it are never sent, nor is the cursor
    // moved there: a smaller terminal shows the frame's top-left part.
    int cols = screen_cols, rows = screen_rows;
};

// The colours the terminal was left drawing in, carried from one frame to the
// next so that an unchanged pen is not sent again; -1 where unknown.
struct render_pen {
    int fg = -1, bg = -1, bold = -1;
    int attr = -1; // the DOS attribute those stand for
};

// Appends to out what turns the terminal from prev into next, and updates
// pen. With prev null the terminal's contents are unknown and everything is
// drawn.
void render_frame(const screen_frame *prev, const screen_frame &next, const render_caps &caps,
                  render_pen &pen, std::string &out);

// Instead of a frame, when the terminal is too small to show one: the
// terminal cleared in its default colours and one centred line saying so.
// What the terminal shows is unknown afterwards, and so is its pen.
void render_notice(int term_cols, int term_rows, render_pen &pen, std::string &out);
