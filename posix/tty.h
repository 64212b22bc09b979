// The terminal backend's parts and what they tell each other. Each part
// keeps its own state file-static, to itself; this header is all they
// share.
//
//   terminal.cpp     start-up (what the terminal is), and the backend's hooks:
//                    it joins the key reader and the frame output, deciding
//                    when a frame is presented and what the too-small notice
//                    does with the keys (Ctrl+C leaves)
//   tty_input.cpp    waiting for and reading standard input, under the shared
//                    key reader (console/key_reader.h)
//   tty_output.cpp   frames to the screen: only what changed, the notice, the bell
//   tty_screen.cpp   the screen's descriptor, its size and the bounded write
//   tty_modes.cpp    raw mode, taking the terminal and giving it back
//   tty_jobs.cpp     job control: whether the program may have the terminal now
//   tty_signals.cpp  every signal: redraw requests, hang-up, the ways out
//
// Who calls whom: terminal.cpp calls every other part; tty_input.cpp only
// waits and reads for the shared key reader, asking tty_signals.cpp whether
// to wake or end, and calls nothing of the output side; tty_output.cpp and
// tty_modes.cpp write through tty_screen.cpp. The modes and the signals call
// each other: the handlers in tty_signals.cpp give the terminal back and take
// it again through tty_modes.cpp, and tty_modes.cpp asks the signal part for
// a redraw once it has taken the terminal, and tty_jobs.cpp whether it may
// take it.
#pragma once

#include "console/console.h"
#include "console/key_reader.h"
#include "console/keys.h"
#include "console/render.h"

#include <string>

// ---- The screen (tty_screen.cpp) ------------------------------------------------
// Opens the controlling terminal as the screen or, without one, the terminal
// standard input reads from; false when there is neither.
bool screen_open();
void screen_close(); // before anything is drawn: the program runs unseen after all
int screen_fd();     // the screen, for asking about it; -1 when the program runs unseen
// The screen is this session's controlling terminal, so job control holds:
// otherwise it is the keys' terminal of another session, always ours to draw on.
bool screen_is_controlling();
// The terminal's size in cols and rows; false (both untouched) when it gives none.
bool screen_size(int &cols, int &rows);
// Writes to the screen (false when there is none or it failed). It waits for
// a slow terminal while the program runs, and for a second at most once the
// program is leaving (screen_leaving) or the terminal has hung up.
bool screen_write(const void *data, size_t len);
// The same, for the way back from a signal handler: always with the bounded
// wait. A write it interrupted may have left a sequence open: it says whether
// one was under way (screen_write_under_way).
bool screen_write_hurried(const void *data, size_t len);
bool screen_write_under_way();
void screen_leaving(); // safe in a signal handler
// Taken again (after a suspend): a terminal that was stuck gets its wait again.
void screen_retry();

// ---- Modes (tty_modes.cpp) --------------------------------------------------------
// What taking the terminal means: raw standard input when it is a terminal,
// and the bytes that take the screen and give it back.
// The bytes that give the screen back: from anywhere (a signal, a frame cut
// short), after a whole last frame (the cursor shown), and after one that
// also left the terminal's own colours.
struct way_back {
    std::string any, coloured, plain;
};
void modes_init(bool stdin_is_tty, const std::string &enter_seq, const way_back &back);
// Standard input's raw mode keeps output processing but sends LF as itself
// (ONLCR off), so that a line feed moves straight down, as full-screen
// programs have it; the frame writer counts on that when the screen is that
// terminal.
// The last frame went out whole (output_left_whole), in the terminal's own
// colours or not: the way back need not show the cursor, nor perhaps set
// the colours.
void modes_leave_after_last_frame(bool own_colours);
// Raw mode and the screen taken, where they may be taken now (modes_ready);
// what the screen shows is unknown afterwards.
// Safe in a signal handler.
void modes_take();
// Before the screen is drawn: whether the program has the terminal now, in
// the foreground. A terminal left behind in the background is let go of (the
// shell has it). With take set, a terminal not had is taken where it may be:
// with keys from the terminal, in the background, that stops the program
// until `fg`; with keys from elsewhere, only in the foreground.
bool modes_ready(bool take);
// Raw mode again, when taken (a shell may have changed the modes during a
// suspend); continued in the background, the terminal is let go of instead.
// Safe in a signal handler.
void modes_raw_again();
// terminal_restore (host/host.h) is this part's too: the way back.

// ---- Job control (tty_jobs.cpp) -----------------------------------------------------
// Both safe in a signal handler.
// The program's process group is the screen's foreground group (or there is no screen).
bool jobs_in_foreground();
// Returns true once it is, the program stopped meanwhile by SIGTTOU as a
// background job; false where it cannot be: an orphaned group, the terminal gone.
bool jobs_wait_for_foreground();

// ---- Signals (tty_signals.cpp) ------------------------------------------------------
// SIGCONT asks for a redraw, SIGWINCH for one once the size has settled
// (and only if it changed), SIGHUP ends the input, terminating signals
// restore the terminal and end the program.
void signals_install();
int signals_wake_fd();         // readable when a signal wants the key wait to wake; -1 if none
void signals_drain();          // empties it
void signals_ask_redraw();     // safe in a signal handler
bool signals_redraw_pending(); // a redraw is due now
// Ms until a redraw is due (a resize still settling), 0 when one is due
// now, -1 when none is: the key wait sleeps no longer than this.
int signals_redraw_wait_ms();
bool signals_take_redraw(); // whether a redraw was asked for, clearing the request
bool signals_hung_up();

// ---- Input (tty_input.cpp) ------------------------------------------------------------
// Starts the shared key reader (console/key_reader.h) on standard input;
// typed bytes are read in cs, the locale's character set, and the
// terminal's answers to its queries, which come among the keys, go to
// on_report (none is asked for where it is null). The reader's
// key_reader_fill then reads the keys.
void input_init(key_family family, const charset *cs, void (*on_report)(const mode_report &));

// ---- Output (tty_output.cpp) ----------------------------------------------------------
// caps.cols and caps.rows are read from the screen here.
void output_init(const render_caps &caps);
// Shows the frame (or the notice when the terminal is too small for it),
// with one bell when any rang since the last. After a redraw request the
// size is read again and everything is drawn. The last frame of the program
// is drawn as render_last_frame draws it.
void output_present(const screen_frame &frame, bool redraw, bool last);
bool output_notice_up(); // the notice stands instead of the screen
void output_bell();      // rings with the next frame
// The terminal answered a query: what it has is used from the next frame on.
void output_mode_answer(int mode, int value);
// The last frame went out whole (every frame ends with the cursor shown),
// and whether it left the terminal's own colours.
bool output_left_whole();
bool output_left_plain();
