// The terminal backend's parts and what they tell each other. Each part
// keeps its own state file-static; this header is all they share.
//
//   tty_modes.cpp    the terminal's modes, taking and restoring it, signals
//   tty_input.cpp    reading standard input, buffering, the Escape wait
//   tty_output.cpp   presenting frames, the too-small notice, the bell
//   terminal.cpp     start-up: what the terminal is, wiring the backend
#pragma once

#include "console/console.h"
#include "console/keys.h"
#include "console/render.h"

#include <string>

// ---- Modes, restore and signals (tty_modes.cpp) -----------------------------
// What taking the terminal means: raw standard input when it is a terminal,
// and the bytes that take the screen (tty_fd, or -1 for none) and give it back.
void modes_init(bool stdin_is_tty, int tty_fd, const std::string &enter_seq,
                const std::string &leave_seq);
// Raw mode and the screen taken; what the screen shows is unknown afterwards.
void modes_take();
bool modes_taken(); // taken and not given back
// Writes to the screen (false when there is none or it failed). It waits for
// a slow terminal while the program runs, and for a second at most once the
// program is leaving (modes_leaving) or the terminal has hung up.
bool screen_write(const void *data, size_t len);
void modes_leaving();
// Signals: SIGWINCH and SIGCONT ask for a redraw, SIGHUP ends the input,
// terminating signals restore the terminal and end the program.
void signals_install();
int signals_wake_fd(); // readable when a signal wants the key wait to wake; -1 if none
void signals_drain();  // empties it
bool signals_redraw_pending();
bool signals_take_redraw(); // whether a redraw was asked for, clearing the request
bool signals_hung_up();

// ---- Input (tty_input.cpp) ----------------------------------------------------
// Typed bytes are read in cs, the locale's character set.
void input_init(key_family family, const charset *cs);
// The console's fill hook: decodes standard input into the key queue.
bool input_fill(bool block);

// ---- Output (tty_output.cpp) --------------------------------------------------
// tty_fd is the screen, or -1 when the program runs unseen.
void output_init(int tty_fd, const render_caps &caps);
// Shows the frame (or the notice when the terminal is too small for it),
// with one bell when any rang since the last.
void output_present(const screen_frame &frame);
bool output_notice_up(); // the notice stands instead of the screen
// The program's last frame, as it ends (the final clear in the terminal's
// own colours).
void output_present_last(const screen_frame &frame);
void output_bell(); // rings with the next frame
