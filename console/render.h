// The frame writer: the bytes that turn what a terminal shows into a new
// frame. A pure function of the two frames and the terminal's capabilities,
// kept apart from the model and from the terminal so that it can be tested
// and measured on its own.
//
// Sequences it emits (ECMA-48, and the DEC private modes every terminal here
// knows or ignores):
//   CSI ? 2026 h / l    begin / end synchronized output, where the terminal
//                       has said it has it                } around frames that
//   CSI ? 25 l / h      hide / show the cursor            } change more than a row
//   CSI row ; col H     cursor position
//   CSI n A/B/C/D       cursor up, down, forward, back
//   CR, LF, BS          to the row's start, a row down, a column back
//   CSI ... m           colours (0, 1, 22, 30-37, 90-97, 40-47) or, without
//                       colour, video attributes (0, 1, 4, 7)
//   CSI J, CSI K        erase the display from home, the row from the cursor
//   CSI n X             erase n characters (where the terminal has it)
//   CSI 2 J             erase the display, for the notice of a terminal too small
//   BEL                 the bell, with the next frame
// and around all frames, taking the screen and giving it back:
//   smcup / rmcup       the alternate screen, as terminfo has it
//   smkx / rmkx         keypad-transmit mode, as terminfo has it (added by
//                       the backend, posix/terminal.cpp)
//   CSI ? 1036 s/h/r    xterm: Alt sends Escape (saved, set, restored)
//   CSI ? 2026 $ p      DECRQM: asks whether the terminal has synchronized
//   CSI ? 1049 $ p      output, and whether the alternate screen is in use
//   CSI 0 m, CSI ? 25 h default colours and the cursor shown, on the way out
//                       (where the last frame did not leave them so)
//   CAN                 closing a sequence a signal cut short, before that
// Erasing fills with the current background only where the terminal says so
// (terminfo's bce); elsewhere blanks in a colour are written as spaces.
#pragma once

#include "console/console.h"

#include <bitset>
#include <string>

struct charset;

// How a line feed reaches the terminal, from the terminal's output modes.
enum render_newline {
    newline_down,     // as itself: one row down, the column kept
    newline_return,   // as CR LF (the usual ONLCR): the start of the next row
    newline_unusable, // the modes change CR or LF otherwise: neither is sent
};

struct render_caps {
    // 16 or more: bright foregrounds as 90-97; 8 to 15: as bold; under 8 no
    // colour: a light grey background as reverse video, a green one as
    // underline, a bright foreground as bold.
    int colours = 256;
    const charset *glyphs = nullptr; // the terminal's character set; null: UTF-8
    bool bce = false;                // erasing fills with the current background
    bool ech = false;                // erases characters in place (ECH)
    // The terminal answered that it has synchronized output (DECRQM of mode
    // 2026): frames of more than a row go inside its brackets.
    bool synchronized = false;
    // The terminal answered that its alternate screen is in use (DECRQM of
    // mode 1049): a last frame that only clears it, about to be discarded,
    // is not sent.
    bool alt_screen_in_use = false;
    render_newline newline = newline_down;
    // The terminal's size. Cells beyond it are never sent, nor is the cursor
    // moved there: a smaller terminal shows the frame's top-left part.
    int cols = screen_cols, rows = screen_rows;
};

// The drawing state the terminal was left in, carried from one frame to the
// next so that an unchanged pen is not sent again; -1 where unknown.
struct render_pen {
    int attr = -1; // the DOS attribute it was set for; -2: the terminal's own colours
    signed char fg = -1, bg = -1, bold = -1, reverse = -1, underline = -1;
    // Cells an erase left blank and no glyph has been written to since (row
    // by row): the cursor is never left resting on one.
    std::bitset<screen_rows * screen_cols> erased;
};
// The pen is the terminal's own colours (the way back need not set them).
bool render_pen_is_default(const render_pen &pen);

// Appends to out what turns the terminal from prev into next, and updates
// pen. With prev null the terminal's contents are unknown and everything is
// drawn.
void render_frame(const screen_frame *prev, const screen_frame &next, const render_caps &caps,
                  render_pen &pen, std::string &out);

// The program's last frame. When it is blank in light grey on black (the
// final clear), the terminal is cleared in its own default colours instead,
// so that a terminal with a light background is not left black, or not at
// all where its alternate screen, about to be left, is known to be in use;
// any other last frame is drawn as render_frame draws it.
void render_last_frame(const screen_frame *prev, const screen_frame &next, const render_caps &caps,
                       render_pen &pen, std::string &out);

// Instead of a frame, when the terminal is too small to show one: the
// terminal cleared in its default colours and one centred line saying so.
// What the terminal shows is unknown afterwards, and so is its pen.
void render_notice(int term_cols, int term_rows, render_pen &pen, std::string &out);

// The bytes that take the screen at the start (the alternate screen where
// there is one, xterm's Escape-prefixed Alt where asked, and with ask_modes
// the DECRQM queries whose answers render_mode_answer reads) and give it
// back at the end, undoing both, in the terminal's own colours (unless
// colours_left says the last frame left them so) with the cursor shown
// (unless cursor_shown says a whole last frame did).
void render_take_screen(const std::string &enter_alt, bool meta_escape, bool ask_modes,
                        std::string &out);
// The alternate screen of a terminal that terminfo does not know: xterm's,
// which terminals without one ignore.
extern const char render_xterm_enter_alt[], render_xterm_leave_alt[];
void render_give_back_screen(const std::string &leave_alt, bool meta_escape, bool colours_left,
                             bool cursor_shown, std::string &out);
// What a terminal's answer to one of those queries (its mode and the DECRQM
// value: 1 set, 2 reset, 3 always set, 4 always reset, 0 unknown) lets the
// frame writer use.
void render_mode_answer(int mode, int value, render_caps &caps);
// Ends whatever control sequence the last bytes may have left open.
constexpr char render_cancel_byte = 0x18;

// The bell, added to the frame it is sent with.
void render_bell(std::string &out);
