// The screen: the controlling terminal, as a DOS screen is the display
// whatever standard output is. Without one (`su -c`, `runuser -c` and
// `setsid -w` start the command in a session of its own), the terminal the
// keys come from is the screen: it belongs to no job of this session, so
// there is no job control to respect. It is opened once, here, and every
// part that asks about it or writes to it comes through this file.
//
// The screen's bytes go through a descriptor of the terminal's own, opened
// non-blocking: while the program runs a write waits for a slow terminal as
// long as it takes, but once the program is leaving (or ended by a signal)
// a terminal that does not read its output is given a second and then left
// as it is, so that it cannot keep the program alive.
//
// The size is asked with the TIOCGWINSZ ioctl, which every Unix has though
// POSIX named it only in 2024 (as tcgetwinsize).
#include "posix/tty.h"

#include "host/host.h"
#include "posix/fdio.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

constexpr int leave_wait_ms = 1000; // how long a terminal that does not read is waited for

// ---- State -------------------------------------------------------------------
struct screen_state {
    int fd = -1;              // the terminal, read and write; -1 when the program runs unseen
    int write_fd = -1;        // where the screen's bytes go, non-blocking (fd when none of its own)
    bool controlling = false; // it is this session's controlling terminal
    volatile sig_atomic_t leaving = 0; // the program is ending: writes wait briefly
    volatile sig_atomic_t busy = 0;    // a write is under way
    volatile sig_atomic_t stuck = 0;   // leaving, the terminal took nothing for a whole wait
};
static screen_state scr;
static const volatile sig_atomic_t in_a_hurry = 1;

// A descriptor of the terminal that is this program's alone, so that making
// it non-blocking changes nothing for the shell that shares the terminal.
// Should the terminal refuse a second open, the first one serves, blocking:
// the screen is kept, and only the bounded wait on the way out is lost.
static int own_write_fd(int fd, const char *path) {
    int own = open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (own >= 0 && !isatty(own)) {
        close(own);
        own = -1;
    }
    return own >= 0 ? own : fd;
}

// The terminal standard input reads from, opened anew (O_NOCTTY: it stays
// another session's) by its name or, where /dev has none for it, through
// /proc. After `su OTHERUSER` the terminal still belongs to the user who
// logged in and cannot be opened again: standard input itself serves, when
// it was opened for writing too, as a terminal's descriptors usually are.
static int open_keys_terminal(const char **path) {
    if (!isatty(STDIN_FILENO)) return -1;
    const char *name = ttyname(STDIN_FILENO);
    *path = name ? name : "/proc/self/fd/0";
    int fd = open(*path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) return fd;
    int flags = fcntl(STDIN_FILENO, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) != O_RDWR) return -1;
    return fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
}

bool screen_open() {
    const char *path = "/dev/tty";
    int fd = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    bool controlling = fd >= 0;
    if (!controlling) fd = open_keys_terminal(&path);
    if (fd < 0) return false;
    if (!isatty(fd)) {
        close(fd);
        return false;
    }
    scr.fd = fd;
    scr.controlling = controlling;
    scr.write_fd = own_write_fd(fd, path);
    return true;
}

void screen_close() {
    if (scr.write_fd >= 0 && scr.write_fd != scr.fd) close(scr.write_fd);
    if (scr.fd >= 0) close(scr.fd);
    scr.fd = scr.write_fd = -1;
}

int screen_fd() { return scr.fd; }

bool screen_is_controlling() { return scr.controlling; }

bool screen_size(int &cols, int &rows) {
    struct winsize ws;
    if (scr.fd < 0 || ioctl(scr.fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0)
        return false;
    cols = ws.ws_col, rows = ws.ws_row;
    return true;
}

// While leaving, a terminal is waited for once: after one wait in vain every
// later write (the last frame, the way back, the last words) is tried
// without waiting, so the whole way out takes a second at the most.
static int wait_left_ms() { return scr.stuck ? 0 : leave_wait_ms; }

static bool write_in_a_hurry(const void *data, size_t len, const volatile sig_atomic_t *hurry) {
    bool ok = fd_write_waiting(scr.write_fd, data, len, hurry, wait_left_ms());
    if (!ok && errno == EAGAIN && *hurry) scr.stuck = 1;
    return ok;
}

bool screen_write(const void *data, size_t len) {
    if (scr.write_fd < 0) return false;
    // A write from a handler (taking the terminal back after a suspend) may
    // stand inside another: the outer one is still under way when it ends.
    sig_atomic_t outer = scr.busy;
    scr.busy = 1;
    bool ok = write_in_a_hurry(data, len, &scr.leaving);
    scr.busy = outer;
    return ok;
}

bool screen_write_hurried(const void *data, size_t len) {
    if (scr.write_fd < 0) return false;
    return write_in_a_hurry(data, len, &in_a_hurry);
}

bool screen_write_under_way() { return scr.busy; }

void screen_leaving() { scr.leaving = 1; }

void screen_retry() { scr.stuck = 0; }
