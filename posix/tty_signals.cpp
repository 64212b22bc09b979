// Every signal the program answers. None is answered with drawing: the
// handlers set a flag and wake the key wait through a pipe, and the drawing
// is done there (terminal.cpp). Only putting the terminal back, and taking
// it again on resuming after a suspend, happen inside a handler, with what a
// handler may call.
//
// Not on every POSIX host: the real-time signals (SIGRTMIN to SIGRTMAX;
// macOS and OpenBSD have none), SIGSTKFLT and SIGPWR (Linux's own, each
// answered only where it is defined), SIGIO, and SIGWINCH (in POSIX only
// since 2024, though every Unix terminal sends it).
#include "host/host.h"
#include "posix/tty.h"

#include "posix/cleanup.h"
#include "base/clock.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

// ---- State -------------------------------------------------------------------
struct signals_state {
    volatile sig_atomic_t redraw = 0;  // resumed or taken: draw everything now
    volatile sig_atomic_t resizes = 0; // SIGWINCHes so far, counted by the handler
    volatile sig_atomic_t hung_up = 0; // the terminal is gone
    int wake_pipe[2] = {-1, -1};       // handlers wake the key wait here
};
static signals_state sigs;

// ---- Handlers ----------------------------------------------------------------------
static void wake() {
    int saved = errno;
    if (sigs.wake_pipe[1] >= 0 && write(sigs.wake_pipe[1], "", 1) < 0) {
        // the pipe is full, so the key wait is already awake
    }
    errno = saved;
}

static void on_redraw(int sig) {
    if (sig == SIGCONT) modes_raw_again(); // a shell may have changed the modes meanwhile
    sigs.redraw = 1;
    wake();
}

// A resize is only counted: when to draw is the key wait's to judge, once
// the size has settled (see the resize storm below).
static void on_resize(int) {
    sigs.resizes = sigs.resizes + 1;
    wake();
}

static void on_hangup(int) {
    sigs.hung_up = 1;
    screen_leaving(); // the save and the way out must not wait on a terminal that is gone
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
    if (pipe(sigs.wake_pipe) == 0) {
        for (int fd : sigs.wake_pipe) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    signal(SIGPIPE, SIG_IGN); // a closed output loses its text, not the run
    signal(SIGXFSZ, SIG_IGN); // a save past the size limit fails; it does not kill
    // A job in the background is stopped by these, as the kernel stops any
    // (console/tty_jobs.cpp), whatever the parent left them as.
    sigset_t job_stops;
    sigemptyset(&job_stops);
    for (int sig : {SIGTTOU, SIGTTIN}) {
        signal(sig, SIG_DFL);
        sigaddset(&job_stops, sig);
    }
    sigprocmask(SIG_UNBLOCK, &job_stops, nullptr);
    // A write or read these interrupt is simply resumed; the key wait's poll
    // is woken through the pipe instead.
    handle(SIGWINCH, on_resize);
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

// ---- What the key wait asks -----------------------------------------------------------
int signals_wake_fd() { return sigs.wake_pipe[0]; }

void signals_drain() {
    char drain[64];
    while (read(sigs.wake_pipe[0], drain, sizeof drain) > 0) {
    }
}

void signals_ask_redraw() { sigs.redraw = 1; }

// ---- Resize storms ------------------------------------------------------------------
// A window dragged by its corner sends a SIGWINCH for every step. The
// screen is drawn again once no new size has come for resize_settle_ms, or
// every resize_longest_ms during a long drag, and only when a size other
// than the one last drawn arrived meanwhile: after 80x25, 60x20 and 80x25
// again the terminal has lost the cells that were cut, so that counts.
constexpr int resize_settle_ms = 100, resize_longest_ms = 500;

struct resize_state {
    sig_atomic_t seen = 0;              // the resizes looked at
    bool changed = false;               // a size other than the drawn one came since the last frame
    long long first_ms = -1;            // when that first showed
    long long last_ms = -1;             // when the last resize was seen
    int drawn_cols = 0, drawn_rows = 0; // the size the last whole frame was drawn for
};
static resize_state storm;

// Looks at the resizes the handler counted since the last look. A size read
// now that differs from the drawn one is a change; so is more than one
// resize since the last look, as the sizes between went unseen.
static void look_at_resizes() {
    sig_atomic_t count = sigs.resizes;
    if (count == storm.seen) return;
    long long now = monotonic_ms();
    int cols = storm.drawn_cols, rows = storm.drawn_rows;
    screen_size(cols, rows);
    bool unseen = count - storm.seen > 1;
    storm.seen = count;
    storm.last_ms = now;
    if (!storm.changed && (unseen || cols != storm.drawn_cols || rows != storm.drawn_rows)) {
        storm.changed = true;
        storm.first_ms = now;
    }
}

// Ms until a changed size is due to be drawn: 0 when due, -1 when none is.
static int resize_due_in() {
    look_at_resizes();
    if (!storm.changed) return -1;
    long long now = monotonic_ms();
    long long quiet = storm.last_ms + resize_settle_ms - now;
    long long longest = storm.first_ms + resize_longest_ms - now;
    long long left = quiet < longest ? quiet : longest;
    return left > 0 ? (int)left : 0;
}

int signals_redraw_wait_ms() { return sigs.redraw ? 0 : resize_due_in(); }

bool signals_redraw_pending() { return signals_redraw_wait_ms() == 0; }

bool signals_take_redraw() {
    if (!signals_redraw_pending()) return false;
    sigs.redraw = 0;
    storm.changed = false;
    storm.first_ms = -1;
    storm.seen = sigs.resizes;
    screen_size(storm.drawn_cols, storm.drawn_rows);
    return true;
}

bool signals_hung_up() { return sigs.hung_up; }
