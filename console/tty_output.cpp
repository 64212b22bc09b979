// The screen side of the terminal backend: presents the model by sending
// only what changed since the last frame, puts up the notice when the
// terminal is too small to show it, and rings the bell with the next frame. Every screen byte comes
// from the frame writer (console/render.h); this part only decides when, and writes them in one go.
#include "console/tty.h"

#include "base/fdio.h"

#include <sys/ioctl.h>

// ---- State -------------------------------------------------------------------
static int tty_fd = -1;    // the screen; -1 when the program runs unseen
static render_caps caps;   // what the screen can show, its size included
static screen_frame shown; // what the terminal shows, when shown_valid
static bool shown_valid;
static bool notice_shown;       // the too-small notice is up instead of the screen
static bool bell_pending;       // a bell rang since the last frame went out
static std::string frame_bytes; // reused for every frame
static render_pen pen;          // the colours the terminal was left in

static void read_size() {
    struct winsize ws;
    if (ioctl(tty_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0)
        caps.cols = ws.ws_col, caps.rows = ws.ws_row;
}

void output_init(int fd, const render_caps &c) {
    tty_fd = fd;
    caps = c;
    if (tty_fd >= 0) read_size();
}

// A smaller terminal shows the frame's top-left part when nothing is lost
// from sight: every cell beyond it is a blank, whatever its colour, and the
// cursor is inside it. So 80x24 shows every screen, whose last row is blank.
static bool fits(const screen_frame &frame) {
    if (frame.cursor_col >= caps.cols || frame.cursor_row >= caps.rows) return false;
    for (int r = 0; r < screen_rows; r++)
        for (int c = r < caps.rows ? caps.cols : 0; c < screen_cols; c++)
            if (frame.cells[r][c].ch != ' ') return false;
    return true;
}

static void present(const screen_frame &frame, bool last) {
    bool redraw = signals_take_redraw();
    if (tty_fd < 0 || !modes_taken()) return;
    if (redraw) {
        read_size();
        shown_valid = false;
        notice_shown = false;
    }
    frame_bytes.clear();
    if (fits(frame)) {
        if (last)
            render_last_frame(shown_valid ? &shown : nullptr, frame, caps, pen, frame_bytes);
        else
            render_frame(shown_valid ? &shown : nullptr, frame, caps, pen, frame_bytes);
        shown = frame;
        shown_valid = true;
        notice_shown = false;
    } else {
        if (!notice_shown) render_notice(caps.cols, caps.rows, pen, frame_bytes);
        notice_shown = true;
        shown_valid = false;
    }
    // However many bells rang since the last frame, the terminal rings once.
    if (bell_pending) render_bell(frame_bytes);
    bell_pending = false;
    if (!frame_bytes.empty()) (void)screen_write(frame_bytes.data(), frame_bytes.size());
}

bool output_notice_up() { return notice_shown; }

void output_present(const screen_frame &frame) { present(frame, false); }

void output_present_last(const screen_frame &frame) { present(frame, true); }

void output_bell() {
    if (tty_fd >= 0) bell_pending = true;
}
