// The terminal's modes: raw standard input, the screen taken (alternate
// screen, Escape-prefixed Alt) and given back, and the signals that must
// put it back or redraw it.
//
// Signals are never answered with drawing: the handlers set a flag and wake
// the key wait through a pipe, and the drawing is done there. Only restoring
// the terminal happens inside a handler, with what a handler may call.
#include "console/terminal.h"
#include "console/tty.h"

#include "base/fdio.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

// ---- State -------------------------------------------------------------------
static bool stdin_is_tty;                   // standard input's modes are ours to change
static struct termios stdin_saved;          // and as they were found
static int screen_fd = -1;                  // where the enter and leave bytes go
static char enter_seq[256], leave_seq[256]; // taking and giving back the screen
static size_t enter_len, leave_len;
static volatile sig_atomic_t taken;   // modes are ours and need putting back
static volatile sig_atomic_t redraw;  // size changed or resumed: draw everything
static volatile sig_atomic_t hung_up; // the terminal is gone
static int wake_pipe[2] = {-1, -1};   // signal handlers wake the key wait here

// ---- Taking and giving back the terminal ---------------------------------------
static void keep(char *buf, size_t *len, size_t cap, const std::string &s) {
    *len = s.size() < cap ? s.size() : 0;
    s.copy(buf, *len);
}

void modes_init(bool stdin_tty, int tty_fd, const std::string &enter, const std::string &leave) {
    stdin_is_tty = stdin_tty && tcgetattr(STDIN_FILENO, &stdin_saved) == 0;
    screen_fd = tty_fd;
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

// Safe in a signal handler.
void modes_take() {
    raw_mode();
    if (screen_fd >= 0) (void)fd_write_all(screen_fd, enter_seq, enter_len);
    redraw = 1;
    taken = 1;
}

bool modes_taken() { return taken; }

void terminal_restore() {
    if (!taken) return;
    taken = 0;
    if (screen_fd >= 0) (void)fd_write_all(screen_fd, leave_seq, leave_len);
    if (stdin_is_tty) tcsetattr(STDIN_FILENO, TCSANOW, &stdin_saved);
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
    wake();
}

static void on_terminate(int sig) {
    terminal_restore();
    _exit(128 + sig);
}

static void handle(int sig, void (*handler)(int), int flags = SA_RESTART) {
    struct sigaction sa = {};
    sa.sa_handler = handler;
    sa.sa_flags = flags;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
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

static void on_crash(int sig) {
    terminal_restore();
    signal(sig, SIG_DFL);
    raise(sig);
}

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
    for (int sig : {SIGTERM, SIGINT, SIGQUIT})
        handle(sig, on_terminate, 0);
    handle(SIGTSTP, on_stop);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        handle(sig, on_crash, 0);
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
