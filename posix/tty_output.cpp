// Frames to the screen: sends only what changed since the last frame, puts
// up the notice when the terminal is too small to show the frame, and rings
// the bell with the next frame. Every screen byte comes from the frame
// writer (console/render.h); this part keeps what the terminal shows and
// writes each frame in one go. When to present is terminal.cpp's to decide.
#include "posix/tty.h"

#include "console/host_screen.h"

// ---- State -------------------------------------------------------------------
struct output_state {
    render_caps caps;        // what the screen can show, its size included
    screen_frame shown = {}; // what the terminal shows, when shown_valid
    bool shown_valid = false;
    bool notice_shown = false; // the too-small notice is up instead of the screen
    bool bell_pending = false; // a bell rang since the last frame went out
    std::string frame_bytes;   // reused for every frame
    render_pen pen;            // the colours the terminal was left in
    bool left_whole = false;   // the last frame went out whole
    bool left_plain = false;   // and in the terminal's own colours
};
static output_state out;

void output_init(const render_caps &c) {
    out.caps = c;
    screen_size(out.caps.cols, out.caps.rows);
}

void output_present(const screen_frame &frame, bool redraw, bool last) {
    if (redraw) {
        screen_size(out.caps.cols, out.caps.rows);
        out.shown_valid = false;
        out.notice_shown = false;
    }
    std::string &bytes = out.frame_bytes;
    bytes.clear();
    const screen_frame *shown = out.shown_valid ? &out.shown : nullptr;
    if (frame_fits(frame, out.caps.cols, out.caps.rows)) {
        if (last)
            render_last_frame(shown, frame, out.caps, out.pen, bytes);
        else
            render_frame(shown, frame, out.caps, out.pen, bytes);
        out.shown = frame;
        out.shown_valid = true;
        out.notice_shown = false;
    } else {
        if (!out.notice_shown) render_notice(out.caps.cols, out.caps.rows, out.pen, bytes);
        out.notice_shown = true;
        out.shown_valid = false;
    }
    // However many bells rang since the last frame, the terminal rings once.
    if (out.bell_pending) render_bell(bytes);
    out.bell_pending = false;
    bool written = bytes.empty() || screen_write(bytes.data(), bytes.size());
    out.left_whole = last && written && !out.notice_shown;
    out.left_plain = out.left_whole && render_pen_is_default(out.pen);
}

void output_mode_answer(int mode, int value) { render_mode_answer(mode, value, out.caps); }

bool output_left_whole() { return out.left_whole; }

bool output_left_plain() { return out.left_plain; }

bool output_notice_up() { return out.notice_shown; }

void output_bell() {
    if (screen_fd() >= 0) out.bell_pending = true;
}
