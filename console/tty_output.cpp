// The screen side of the terminal backend: presents the model by sending
// only what changed since the last frame, puts up the notice when the
// terminal is too small, and rings the bell. Every screen byte comes from
// the frame writer (console/render.h); this part only decides when, and
// writes them in one go.
#include "console/tty.h"

#include "base/fdio.h"

#include <sys/ioctl.h>

// ---- State -------------------------------------------------------------------
static int tty_fd = -1;    // the screen; -1 when the program runs unseen
static render_caps caps;   // what the screen can show
static screen_frame shown; // what the terminal shows, when shown_valid
static bool shown_valid;
static bool notice_shown; // the too-small notice is up
static int term_cols = screen_cols, term_rows = screen_rows;
static std::string frame_bytes; // reused for every frame
static render_pen pen;          // the colours the terminal was left in

static void read_size() {
    struct winsize ws;
    if (ioctl(tty_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0)
        term_cols = ws.ws_col, term_rows = ws.ws_row;
}

void output_init(int fd, const render_caps &c) {
    tty_fd = fd;
    caps = c;
    if (tty_fd >= 0) read_size();
}

static void present(const screen_frame &frame, bool last) {
    if (tty_fd < 0 || !modes_taken()) return;
    if (signals_take_redraw()) {
        read_size();
        shown_valid = false;
        notice_shown = false;
    }
    frame_bytes.clear();
    if (term_cols < screen_cols || term_rows < screen_rows) {
        if (!notice_shown) render_notice(term_cols, term_rows, pen, frame_bytes);
        notice_shown = true;
        shown_valid = false;
    } else {
        if (last)
            render_last_frame(shown_valid ? &shown : nullptr, frame, caps, pen, frame_bytes);
        else
            render_frame(shown_valid ? &shown : nullptr, frame, caps, pen, frame_bytes);
        shown = frame;
        shown_valid = true;
    }
    (void)fd_write_all(tty_fd, frame_bytes.data(), frame_bytes.size());
}

void output_present(const screen_frame &frame) { present(frame, false); }

void output_present_last(const screen_frame &frame) { present(frame, true); }

void output_bell() {
    if (tty_fd >= 0) (void)fd_write_all(tty_fd, "\a", 1);
}
