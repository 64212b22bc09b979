// The terminal's modes: raw standard input, the screen taken (alternate
// screen, Escape-prefixed Alt) and given back, and the signals that must
// put it back or redraw it.
//
// Signals are never answered with drawing: the handlers set a flag and wake
// the key wait through a pipe, and the drawing is done there. Only putting
// the terminal back, and taking it again on resuming after a suspend, happen
// inside a handler, with what a handler may call.
//
// The screen's bytes go through a descriptor of the terminal's own, opened
// non-blocking: while the program runs it waits for a slow terminal as long
// as it takes, but once it is leaving (or ended by a signal) a terminal that
// does not read its output is given a second and then left as it is, so that
// it cannot keep the program alive.
#include "console/terminal.h"
#include "console/tty.h"

#include "base/cleanup.h"
#include "base/fdio.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

// ---- State -------------------------------------------------------------------
static bool stdin_is_tty;                   // standard input's modes are ours to change
static struct termios stdin_saved;          // and as they were found
static int screen_fd = -1;                  // where the screen's bytes go, non-blocking
static char enter_seq[256], leave_seq[256]; // taking and giving back the screen
static size_t enter_len, leave_len;
static volatile sig_atomic_t taken;        // modes are ours and need putting back
static volatile sig_atomic_t redraw;       // size changed or resumed: draw everything
static volatile sig_atomic_t hung_up;      // the terminal is gone
static volatile sig_atomic_t leaving;      // the program is ending: screen writes wait briefly
static volatile sig_atomic_t screen_busy;  // a screen write is under way
static volatile sig_atomic_t screen_stuck; // leaving, the terminal took nothing for a whole wait
static const volatile sig_atomic_t in_a_hurry = 1;
static int wake_pipe[2] = {-1, -1}; // signal handlers wake the key wait here

enum { leave_wait_ms = 1000 }; // how long a terminal that does not read is waited for

// ---- Writing to the screen ---------------------------------------------------------
// A descriptor of the terminal that is this program's alone, so that making
// it non-blocking changes nothing for the shell that shares the terminal.
// Should the terminal refuse a second open, the first one serves, blocking:
// the screen is kept, and only the bounded wait on the way out is lost.
static int own_screen_fd(int tty_fd) {
    if (tty_fd < 0) return -1;
    int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    return fd >= 0 ? fd : tty_fd;
}

// While leaving, a terminal is waited for once: after one wait in vain every
// later write (the last frame, the way back, the last words) is tried
// without waiting, so the whole way out takes a second at the most.
static int wait_left_ms() { return screen_stuck ? 0 : leave_wait_ms; }

static bool write_in_a_hurry(const void *data, size_t len, const volatile sig_atomic_t *hurry) {
    bool ok = fd_write_waiting(screen_fd, data, len, hurry, wait_left_ms());
    if (!ok && errno == EAGAIN && *hurry) screen_stuck = 1;
    return ok;
}

bool screen_write(const void *data, size_t len) {
    if (screen_fd < 0) return false;
    // A write from a handler (taking the terminal back after a suspend) may
    // stand inside another: the outer one is still under way when it ends.
    sig_atomic_t outer = screen_busy;
    screen_busy = 1;
    bool ok = write_in_a_hurry(data, len, &leaving);
    screen_busy = outer;
    return ok;
}

void modes_leaving() { leaving = 1; }

// ---- Taking and giving back the terminal ---------------------------------------
static void keep(char *buf, size_t *len, size_t cap, const std::string &s) {
    *len = s.size() < cap ? s.size() : 0;
    s.copy(buf, *len);
}

void modes_init(bool stdin_tty, int tty_fd, const std::string &enter, const std::string &leave) {
    stdin_is_tty = stdin_tty && tcgetattr(STDIN_FILENO, &stdin_saved) == 0;
    screen_fd = own_screen_fd(tty_fd);
    keep(enter_seq, &enter_len, sizeof enter_seq, enter);
    keep(leave_seq, &leave_len, sizeof leave_seq, leave);
}

static void raw_mode() {
    if (!stdin_is_tty) return;
    struct termios raw = stdin_saved;
    raw.c_lflag &= ~(tcflag_t)(ECHO | ICANON | ISIG | IEXTEN);
    raw.c_iflag &= ~(tcflag_t)(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
}

// Safe in a signal handler. The terminal counts as taken from the moment
// its modes change, so that a signal while the screen's bytes are still on
// their way (to a terminal slow to read them) puts the modes back too.
void modes_take() {
    sigset_t saved;
    hold_signals(&saved);
    raw_mode();
    taken = 1;
    release_signals(&saved);
    screen_stuck = 0; // taken again (after a suspend): the terminal gets its wait again
    (void)screen_write(enter_seq, enter_len);
    redraw = 1;
}

bool modes_taken() { return taken; }

// The modes first: TCSANOW does not wait for output, so they are back even
// when the terminal takes no more bytes. A frame cut short by a signal may
// have left a sequence open; CAN closes it before the way back is written.
void terminal_restore() {
    int saved_errno = errno;
    sigset_t saved;
    hold_signals(&saved);
    if (taken) {
        taken = 0;
        if (stdin_is_tty) tcsetattr(STDIN_FILENO, TCSANOW, &stdin_saved);
        if (screen_fd >= 0) {
            char bytes[1 + sizeof leave_seq];
            size_t n = 0;
            if (screen_busy) bytes[n++] = render_cancel_byte;
            memcpy(bytes + n, leave_seq, leave_len);
            (void)write_in_a_hurry(bytes, n + leave_len, &in_a_hurry);
        }
    }
    release_signals(&saved);
    errno = saved_errno;
}

// ---- Signals ---------------------------------------------------------------------
static void wake() {
    int saved = errno;
    if (wake_pipe[1] >= 0 && write(wake_pipe[1], "", 1) < 0) {
        // the pipe is full, so the key wait is already awake
    }
    errno = saved;
}

static void on_redraw(int sig) {
    if (sig == SIGCONT && taken) raw_mode(); // a shell may have changed the modes meanwhile
    redraw = 1;
    wake();
}

static void on_hangup(int) {
    hung_up = 1;
    leaving = 1; // the save and the way out must not wait on a terminal that is gone
    wake();
}

static void handle(int sig, void (*handler)(int), int flags = SA_RESTART, bool mask_all = false) {
    struct sigaction sa = {};
    sa.sa_handler = handler;
    sa.sa_flags = flags;
    if (mask_all)
        sigfillset(&sa.sa_mask);
    else
        sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

// The way out for a signal from outside: 128 plus its number, nothing more
// written. A save under way loses its temporary file first.
static void on_terminate(int sig) {
    cleanup_remove_temp();
    terminal_restore();
    _exit(128 + sig);
}

// Every other signal that would end the program ends it, once the terminal
// is back, by the signal itself, as if it had not been caught. Raised while
// its handler blocks it, it is delivered the moment it is unblocked.
static void on_fatal(int sig) {
    cleanup_remove_temp();
    terminal_restore();
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    _exit(128 + sig); // not reached
}

static void on_stop(int) {
    int saved = errno;
    terminal_restore();
    signal(SIGTSTP, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGTSTP);
    // Resumed.
    handle(SIGTSTP, on_stop);
    modes_take();
    wake();
    errno = saved;
}

// clang-format off
// Signals whose default action ends a process, besides SIGHUP (the end of the
// input), SIGPIPE and SIGXFSZ (ignored: a failed write is reported, not fatal)
// and those that end the program with a status of their own.
static const int fatal_signals[] = {
    SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS, SIGTRAP, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
    SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT,
};
// clang-format on

void signals_install() {
    if (pipe(wake_pipe) == 0) {
        for (int fd : wake_pipe) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    signal(SIGPIPE, SIG_IGN); // a closed output loses its text, not the run
    signal(SIGXFSZ, SIG_IGN); // a save past the size limit fails; it does not kill
    // A write or read these interrupt is simply resumed; the key wait's poll
    // is woken through the pipe instead.
    handle(SIGWINCH, on_redraw);
    handle(SIGCONT, on_redraw);
    handle(SIGHUP, on_hangup);
    // The handlers that end the program run with every other signal held,
    // so that a second one cannot cut the restore in two.
    for (int sig : {SIGTERM, SIGINT, SIGQUIT})
        handle(sig, on_terminate, 0, true);
    handle(SIGTSTP, on_stop);
    for (int sig : fatal_signals)
        handle(sig, on_fatal, 0, true);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++)
        handle(sig, on_fatal, 0, true);
}

int signals_wake_fd() { return wake_pipe[0]; }

void signals_drain() {
    char drain[64];
    while (read(wake_pipe[0], drain, sizeof drain) > 0) {
    }
}

bool signals_redraw_pending() { return redraw; }

bool signals_take_redraw() {
    if (!redraw) return false;
    redraw = 0;
    return true;
}

bool signals_hung_up() { return hung_up; }
