// The terminal backend's start: finds the screen (the controlling terminal,
// as a DOS screen is the display whatever standard output is), asks terminfo
// what it needs, wires the parts of console/tty.h into the console, and
// takes the terminal. Keys come from standard input, raw when it is a
// terminal. Every byte the screen gets comes from the frame writer
// (console/render.h), the ones that take and give back the screen included.
#include "console/terminal.h"

#include "console/terminfo.h"
#include "console/tty.h"

#include "base/charset.h"
#include "base/fdio.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <string>
#include <unistd.h>

// ---- State -------------------------------------------------------------------
static int tty_fd = -1;         // the screen; -1 when the program runs unseen
static console_backend backend; // the plain one with the terminal's hooks in place
static charset locale_charset;  // the locale's character set, for glyphs and typed bytes

// ---- Leaving -------------------------------------------------------------------
[[noreturn]] static void leave(int status, const char *last_words) {
    modes_leaving(); // from here on a terminal that does not read is not waited for
    // The last frame (after X, the cleared screen) goes out before the
    // alternate screen is left: a terminal that ignores the alternate screen
    // (GNU screen's default, xterm's titeInhibit) ends showing it, not the
    // last menu. It is drawn in the terminal's own colours.
    output_present_last(console_frame());
    terminal_restore();
    if (last_words && backend.stdout_is_screen) (void)screen_write(last_words, strlen(last_words));
    exit(status);
}

// ---- Start ---------------------------------------------------------------------
// A standard descriptor that was closed is opened on /dev/null, before the
// program opens anything: otherwise the first file it opens (the terminal,
// the signal pipe, the record) would take its number and be read as the keys
// or written as standard output.
static void open_closed_standard_descriptors() {
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int null_fd = open("/dev/null", O_RDWR);
        if (null_fd >= 0 && null_fd != fd) { // the lowest free number is fd itself
            dup2(null_fd, fd);
            close(null_fd);
        }
    }
}

// Standard output is the screen when it is this session's controlling
// terminal, the one /dev/tty opened. (Comparing devices would not do: /dev/tty
// is a device of its own.)
static bool stdout_is_tty_screen() {
    return tty_fd >= 0 && isatty(STDOUT_FILENO) && tcgetsid(STDOUT_FILENO) == getsid(0);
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

// Opens the screen and says how to take and give it back; false when there
// is no screen to draw on.
static bool open_screen(const char *term, key_family family, render_caps &caps, std::string &enter,
                        std::string &leave_seq) {
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    if (!isatty(fd)) {
        close(fd);
        return false;
    }
    tty_fd = fd;
    terminfo_facts facts;
    // No TERM, or one terminfo does not know: an ECMA-48 terminal with 8
    // colours, perhaps one of xterm's kin (the alternate screen's private
    // mode is ignored where it is not known).
    if (!term || !*term || !terminfo_query(term, tty_fd, facts)) {
        facts.colours = 8;
        facts.enter_alt = render_xterm_enter_alt, facts.leave_alt = render_xterm_leave_alt;
    }
    caps.colours = facts.colours;
    caps.bce = facts.bce, caps.ech = facts.ech, caps.rep = facts.rep;
    caps.glyphs = &locale_charset;
    caps.newline = newline_mode(tty_fd);
    bool meta_escape = family == family_xterm;
    render_take_screen(facts.enter_alt, meta_escape, enter);
    render_give_back_screen(facts.leave_alt, meta_escape, leave_seq);
    return true;
}

void terminal_start() {
    open_closed_standard_descriptors();
    const char *term = getenv("TERM");
    key_family family = key_family_for_term(term);
    render_caps caps;
    std::string enter, leave_seq;
    charset_for_locale(locale_charset);
    // A dumb terminal cannot move its cursor: there is nothing to draw on.
    // With the keys from it the program would wait blind, so it says so and
    // ends before touching any file; with keys from elsewhere it runs unseen.
    if (term && strcmp(term, "dumb") == 0) {
        if (keys_from_the_terminal()) {
            static const char msg[] =
                "plovix: cannot draw on a terminal of type dumb; set TERM to the terminal's type\n";
            (void)fd_write_all(STDERR_FILENO, msg, sizeof msg - 1);
            exit(1);
        }
    } else {
        open_screen(term, family, caps, enter, leave_seq);
    }
    modes_init(isatty(STDIN_FILENO), tty_fd, enter, leave_seq);
    input_init(family, &locale_charset);
    output_init(tty_fd, caps);
    signals_install();

    backend = console_plain_backend;
    backend.fill = input_fill;
    backend.present = output_present;
    backend.bell = output_bell;
    backend.stdout_is_screen = stdout_is_tty_screen();
    backend.leave = leave;
    console_set_backend(&backend);
    modes_take();
}
