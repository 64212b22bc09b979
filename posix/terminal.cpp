// The terminal backend: finds the screen (tty_screen.cpp), asks
// terminfo what it needs, takes the terminal, and plugs the backend's hooks
// into the console. The hooks are the layer that joins the key reader
// (console/key_reader.h over tty_input.cpp) and the frame output
// (tty_output.cpp): they decide when a frame is presented (when the program
// waits for a key with none to hand, after a resize, on the way out) and,
// while the too-small notice stands instead of the screen, have the keys
// held for the screen, Ctrl+C ending the program as SIGINT does. Keys come from standard input, raw
// when it is a terminal. Every byte the screen gets comes from the frame writer (console/render.h),
// the ones that take and give back the screen included.
#include "host/host.h"

#include "posix/terminfo.h"
#include "posix/tty.h"

#include "base/charset.h"
#include "console/host_screen.h"
#include "console/key_reader.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <termios.h>
#include <string>
#include <unistd.h>

// ---- State -------------------------------------------------------------------
struct terminal_state {
    console_backend backend; // the plain one with the terminal's hooks in place
    charset locale_charset;  // the locale's character set, for glyphs and typed bytes
};
static terminal_state term;

// ---- Presenting ------------------------------------------------------------------
// A redraw asked for is taken even when nothing can be drawn: the terminal
// given back, the program in the background, or no screen at all. Only the
// last frame does not take the terminal (nor wait for `fg` to draw it).
static void present(const screen_frame &frame, bool last) {
    bool ready = screen_fd() >= 0 && modes_ready(!last);
    bool redraw = signals_take_redraw();
    if (ready) output_present(frame, redraw, last);
}

static void present_frame(const screen_frame &frame) { present(frame, false); }

// ---- Keys ------------------------------------------------------------------------
// While the notice is up keys are kept for the screen (console/host_screen.h).
static bool fill(bool block) {
    for (;;) {
        bool hold = output_notice_up();
        if (notice_release_keys(hold)) return true; // the screen is back: the held keys act now
        switch (key_reader_fill(block, hold)) {
        case key_fill_keys: return true;
        case key_fill_nothing:
        case key_fill_ended: return false;
        case key_fill_redraw: present_frame(console_frame()); break;
        }
    }
}

// ---- Leaving -------------------------------------------------------------------
[[noreturn]] static void leave(int status, const char *last_words, const char *error_line) {
    screen_leaving(); // from here on a terminal that does not read is not waited for
    // The last frame (after X, the cleared screen) goes out before the
    // alternate screen is left: a terminal that ignores the alternate screen
    // (GNU screen's default, xterm's titeInhibit) ends showing it, not the
    // last menu. It is drawn in the terminal's own colours.
    present(console_frame(), true);
    terminal_restore();
    if (last_words && term.backend.stdout_is_screen)
        (void)screen_write(last_words, strlen(last_words));
    // The reason comes after the terminal is back, so that it stays readable.
    if (error_line) (void)fd_write_all(STDERR_FILENO, error_line, strlen(error_line));
    exit(status);
}

// ---- Start ---------------------------------------------------------------------
// Standard output is the screen when it is this session's controlling
// terminal, the one /dev/tty opened. (Comparing devices would not do: /dev/tty
// is a device of its own.)
static bool stdout_is_tty_screen() {
    return screen_fd() >= 0 && isatty(STDOUT_FILENO) && tcgetsid(STDOUT_FILENO) == getsid(0);
}

// How the terminal's output modes pass CR and LF on: a LF may go out as
// CR LF, and rarer modes change them in ways the frame writer does not use.
static render_newline newline_mode(int fd) {
    struct termios t;
    if (tcgetattr(fd, &t) != 0) return newline_unusable;
    if (!(t.c_oflag & OPOST)) return newline_down;
    if (t.c_oflag & (OCRNL | ONOCR | ONLRET)) return newline_unusable;
    return t.c_oflag & ONLCR ? newline_return : newline_down;
}

// Standard input is this session's controlling terminal: the keys come from
// the terminal that would show the screen.
static bool keys_from_the_terminal() {
    return isatty(STDIN_FILENO) && tcgetsid(STDIN_FILENO) == getsid(0);
}

// What the terminal is trusted with: its TERM row, and terminfo's facts
// where terminfo knows the name (console/term_profile.cpp).
static term_profile profile_of(const char *term_name, int fd) {
    terminfo_facts facts;
    bool known = term_name && *term_name && fd >= 0 && terminfo_query(term_name, fd, facts);
    return term_profile_for(term_name, known ? &facts : nullptr);
}

// What the frame writer may use, and the bytes that take the screen and
// give it back.
static void set_up_screen(const term_profile &profile, render_caps &caps, std::string &enter,
                          std::string &leave_seq) {
    caps.colours = profile.colours;
    caps.bce = profile.bce, caps.ech = profile.ech, caps.rep = profile.rep;
    caps.rep_last_plain = profile.rep_last_plain;
    caps.glyphs = &term.locale_charset;
    caps.newline = newline_mode(screen_fd());
    render_take_screen(profile.enter_alt, profile.meta_escape, enter);
    enter += profile.keypad_on; // editing keys as terminfo names them (st: Delete)
    leave_seq = profile.keypad_off;
    render_give_back_screen(profile.leave_alt, profile.meta_escape, leave_seq);
}

// A terminal that cannot move its cursor (TERM=dumb, or what terminfo says
// is a hardcopy terminal or one without cursor addressing) has nothing to
// draw on. With the keys from it the program would wait blind, so it says
// so, naming the TERM, and ends before touching any file.
[[noreturn]] static void refuse_terminal(const char *term_name) {
    std::string msg = "plovix: cannot draw on a terminal of type ";
    // The name is the environment's: no byte of it reaches the terminal as
    // a control, and a long one is cut.
    static const char hex[] = "0123456789abcdef";
    size_t n = 0;
    for (const char *p = term_name ? term_name : ""; *p; p++, n++) {
        if (n == 256) {
            msg += "...";
            break;
        }
        unsigned char b = (unsigned char)*p;
        if (b < 0x20 || b == 0x7F)
            msg +=
                {'\\', (char)('0' + (b >> 6)), (char)('0' + ((b >> 3) & 7)), (char)('0' + (b & 7))};
        else if (b >= 0x80)
            msg += {'\\', 'x', hex[b >> 4], hex[b & 15]};
        else
            msg += (char)b;
    }
    msg += "; set TERM to the terminal's type\n";
    (void)fd_write_all(STDERR_FILENO, msg.data(), msg.size());
    exit(1);
}

void terminal_start() {
    const char *term_name = getenv("TERM");
    term_profile profile = term_profile_for(term_name, nullptr);
    render_caps caps;
    std::string enter, leave_seq;
    charset_for_locale(term.locale_charset);
    if (profile.can_draw && screen_open()) {
        profile = profile_of(term_name, screen_fd());
        if (profile.can_draw)
            set_up_screen(profile, caps, enter, leave_seq);
        else
            screen_close(); // with keys from elsewhere the program runs unseen
    }
    if (!profile.can_draw && keys_from_the_terminal()) refuse_terminal(term_name);
    modes_init(isatty(STDIN_FILENO), enter, leave_seq);
    input_init(profile.keys, &term.locale_charset, nullptr);
    output_init(caps);
    signals_install();

    term.backend = console_plain_backend;
    term.backend.fill = fill;
    term.backend.present = present_frame;
    term.backend.bell = output_bell;
    term.backend.stdout_is_screen = stdout_is_tty_screen();
    term.backend.leave = leave;
    console_set_backend(&term.backend);
    modes_take();
}
