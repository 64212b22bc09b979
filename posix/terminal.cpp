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
#include "base/message_text.h"

#include "base/charset.h"
#include "console/host_screen.h"
#include "console/key_reader.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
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
    if (output_left_whole()) modes_leave_after_last_frame(output_left_plain());
    terminal_restore();
    if (last_words && term.backend.stdout_is_screen)
        (void)screen_write(last_words, strlen(last_words));
    // The reason comes after the terminal is back, so that it stays readable.
    if (error_line) (void)fd_write_all(STDERR_FILENO, error_line, strlen(error_line));
    exit(status);
}

// ---- Start ---------------------------------------------------------------------
// Two descriptors are one terminal: the same device.
static bool same_terminal(int a, int b) {
    struct stat sa, sb;
    return isatty(a) && isatty(b) && fstat(a, &sa) == 0 && fstat(b, &sb) == 0 &&
           sa.st_rdev == sb.st_rdev;
}

// A descriptor is the screen's terminal: this session's controlling
// terminal, the one /dev/tty opened (comparing devices would not do: /dev/tty
// is a device of its own), or, with no controlling terminal, the keys'
// terminal that the screen then is.
static bool is_the_screen(int fd) {
    if (screen_fd() < 0 || !isatty(fd)) return false;
    if (screen_is_controlling()) return tcgetsid(fd) == getsid(0);
    return same_terminal(fd, screen_fd());
}

static bool stdout_is_tty_screen() { return is_the_screen(STDOUT_FILENO); }

// How the terminal's output modes pass CR and LF on: a LF may go out as
// CR LF, and rarer modes change them in ways the frame writer does not use.
// When the keys come from the screen's own terminal, its raw mode (which
// the screen is drawn in) sends LF as itself.
static render_newline newline_mode(int fd) {
    struct termios t;
    if (tcgetattr(fd, &t) != 0) return newline_unusable;
    if (is_the_screen(STDIN_FILENO)) t.c_oflag &= ~(tcflag_t)ONLCR;
    if (!(t.c_oflag & OPOST)) return newline_down;
    if (t.c_oflag & (OCRNL | ONOCR | ONLRET)) return newline_unusable;
    return t.c_oflag & ONLCR ? newline_return : newline_down;
}

// The session has a controlling terminal.
static bool have_controlling_terminal() {
    int fd = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    close(fd);
    return true;
}

// The keys come from the terminal that shows (or would show) the screen:
// standard input is this session's controlling terminal, or a terminal when
// the session has none (`su -c`), which is then the screen.
static bool keys_from_the_terminal() {
    if (!isatty(STDIN_FILENO)) return false;
    return tcgetsid(STDIN_FILENO) == getsid(0) || !have_controlling_terminal();
}

// What the terminal is trusted with: its TERM row, and terminfo's facts
// where terminfo knows the name (console/term_profile.cpp).
static term_profile profile_of(const char *term_name, int fd) {
    terminfo_facts facts;
    bool known = term_name && *term_name && fd >= 0 && terminfo_query(term_name, fd, facts);
    return term_profile_for(term_name, known ? &facts : nullptr);
}

// What the frame writer may use, and the bytes that take the screen and
// give it back. The terminal's questions are asked only where its answers
// come back as keys do: when the keys come from the screen's terminal
// (otherwise they would wait in a terminal nobody reads, for the shell to
// read as typed).
static void set_up_screen(const term_profile &profile, render_caps &caps, std::string &enter,
                          way_back &back) {
    caps.colours = profile.colours;
    caps.bce = profile.bce, caps.ech = profile.ech;
    caps.glyphs = &term.locale_charset;
    caps.newline = newline_mode(screen_fd());
    bool ask = profile.ask_modes && is_the_screen(STDIN_FILENO);
    render_take_screen(profile.enter_alt, profile.meta_escape, ask, enter);
    enter += profile.keypad_on; // editing keys as terminfo names them (st: Delete)
    back.any = back.coloured = back.plain = profile.keypad_off;
    render_give_back_screen(profile.leave_alt, profile.meta_escape, false, false, back.any);
    render_give_back_screen(profile.leave_alt, profile.meta_escape, false, true, back.coloured);
    render_give_back_screen(profile.leave_alt, profile.meta_escape, true, true, back.plain);
}

static void take_answer(const mode_report &answer) {
    output_mode_answer(answer.mode, answer.value);
}

// A terminal that cannot move its cursor (TERM=dumb, or what terminfo says
// is a hardcopy terminal or one without cursor addressing) has nothing to
// draw on. With the keys from it the program would wait blind, so it says
// so, naming the TERM, and ends before touching any file.
[[noreturn]] static void refuse_terminal(const char *term_name) {
    std::string msg = "plovix: cannot draw on a terminal of type ";
    // The name is the environment's: no byte of it reaches the terminal as
    // a control, and a long one is cut.
    msg += message_text(term_name ? term_name : "", host_messages_utf8());
    msg += "; set TERM to the terminal's type\n";
    (void)fd_write_all(STDERR_FILENO, msg.data(), msg.size());
    exit(1);
}

void terminal_start() {
    const char *term_name = getenv("TERM");
    term_profile profile = term_profile_for(term_name, nullptr);
    render_caps caps;
    std::string enter;
    way_back back;
    charset_for_locale(term.locale_charset);
    if (profile.can_draw && screen_open()) {
        profile = profile_of(term_name, screen_fd());
        if (profile.can_draw)
            set_up_screen(profile, caps, enter, back);
        else
            screen_close(); // with keys from elsewhere the program runs unseen
    }
    if (!profile.can_draw && keys_from_the_terminal()) refuse_terminal(term_name);
    modes_init(isatty(STDIN_FILENO), enter, back);
    input_init(profile.keys, &term.locale_charset, take_answer);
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
