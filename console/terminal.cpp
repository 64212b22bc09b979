// The terminal backend. Output goes to /dev/tty (the screen is the
// controlling terminal, as a DOS screen is the display whatever standard
// output is); keys come from standard input, raw when it is a terminal.
//
// Sequences it emits besides the frame writer's:
//   smcup / rmcup (from terminfo)   the alternate screen, where there is one
//   CSI ? 1036 s / h / r           xterm: Alt sends Escape (saved, set, restored)
//   CSI 0 m, CSI ? 25 h            default colours, cursor shown, on the way out
//   CSI 2 J, CSI row ; col H       the notice for a terminal that is too small
//   BEL                            the bell
//
// Signals are never answered with drawing: the handlers set a flag and wake
// the key wait through a pipe, and the drawing is done there.
#include "console/terminal.h"

#include "console/console.h"
#include "console/keys.h"
#include "console/render.h"
#include "console/terminfo.h"

#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

// ---- State -------------------------------------------------------------------
static int tty_fd = -1;            // the screen; -1 when the program runs unseen
static bool alt_screen;            // the screen is the terminal's alternate one
static render_caps caps;           // what the screen can show
static key_family family;          // whose key sequences to expect
static struct termios stdin_saved; // standard input's modes as found
static bool stdin_is_tty;
static char enter_seq[256], leave_seq[256]; // taking and giving back the screen
static size_t enter_len, leave_len;
static volatile sig_atomic_t taken;   // modes are ours and need putting back
static volatile sig_atomic_t redraw;  // size changed or resumed: draw everything
static volatile sig_atomic_t hung_up; // the terminal is gone
static int wake_pipe[2] = {-1, -1};   // signal handlers wake the key wait here

static screen_frame shown; // what the terminal shows, when shown_valid
static bool shown_valid;
static bool notice_shown; // the too-small notice is up
static int term_cols = 80, term_rows = 25;
static std::string frame_bytes; // reused for every frame
static render_pen pen;          // the colours the terminal was left in

static unsigned char in_buf[4096]; // bytes read but not yet decoded
static size_t in_len;
static bool in_eof;
static long long last_byte_ms;

// ---- Taking and giving back the terminal ---------------------------------------------
static void write_fd(int fd, const char *p, size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        p += w, n -= (size_t)w;
    }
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

// Raw mode and the alternate screen; safe in a signal handler. What the
// terminal shows is unknown afterwards, which the redraw flag says.
static void enter_terminal() {
    raw_mode();
    if (tty_fd >= 0) write_fd(tty_fd, enter_seq, enter_len);
    redraw = 1;
    taken = 1;
}

void terminal_restore() {
    if (!taken) return;
    taken = 0;
    if (tty_fd >= 0) write_fd(tty_fd, leave_seq, leave_len);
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
    struct sigaction sa = {};
    sa.sa_handler = on_stop;
    sigaction(SIGTSTP, &sa, nullptr);
    enter_terminal();
    wake();
    errno = saved;
}

static void on_crash(int sig) {
    terminal_restore();
    signal(sig, SIG_DFL);
    raise(sig);
}

static void handle(int sig, void (*handler)(int)) {
    struct sigaction sa = {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

// ---- Drawing -------------------------------------------------------------------
static void read_size() {
    struct winsize ws;
    if (ioctl(tty_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0)
        term_cols = ws.ws_col, term_rows = ws.ws_row;
}

static void show_notice() {
    char line[96];
    int len = snprintf(line, sizeof line, "Plovix needs an 80x25 terminal; this one is %dx%d",
                       term_cols, term_rows);
    if (len > term_cols) len = term_cols;
    char pos[32];
    int plen =
        snprintf(pos, sizeof pos, "\x1b[%d;%dH", (term_rows + 1) / 2, (term_cols - len) / 2 + 1);
    frame_bytes.assign("\x1b[0m\x1b[2J");
    frame_bytes.append(pos, (size_t)plen);
    frame_bytes.append(line, (size_t)len);
    write_fd(tty_fd, frame_bytes.data(), frame_bytes.size());
}

static void present(const screen_frame &frame) {
    if (tty_fd < 0 || !taken) return;
    if (redraw) {
        redraw = 0;
        read_size();
        shown_valid = false;
        notice_shown = false;
    }
    if (term_cols < screen_cols || term_rows < screen_rows) {
        if (!notice_shown) show_notice();
        notice_shown = true;
        shown_valid = false;
        return;
    }
    frame_bytes.clear();
    render_frame(shown_valid ? &shown : nullptr, frame, caps, pen, frame_bytes);
    write_fd(tty_fd, frame_bytes.data(), frame_bytes.size());
    shown = frame;
    shown_valid = true;
}

static void bell() {
    if (tty_fd >= 0) write_fd(tty_fd, "\a", 1);
}

// ---- Keys ----------------------------------------------------------------------
static long long now_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// Decodes what has been read; true when it pushed a key.
static bool decode_pending() {
    size_t room = key_queue_room();
    if (in_len == 0 || room == 0) return false;
    size_t n = in_len < room ? in_len : room;
    long long since = in_eof || hung_up ? INT_MAX : now_ms() - last_byte_ms;
    if (n < in_len) since = 0; // a view cut short settles nothing
    // A buffer full of one unfinished sequence can grow no further: settle it.
    if (in_len == sizeof in_buf) since = INT_MAX;
    static pc_key keys[sizeof in_buf];
    size_t nk;
    size_t used = decode_keys(in_buf, n, since > INT_MAX ? INT_MAX : (int)since, family, keys, &nk);
    for (size_t i = 0; i < nk; i++)
        key_push(keys[i].ch, keys[i].scan);
    memmove(in_buf, in_buf + used, in_len - used);
    in_len -= used;
    return nk > 0;
}

static bool fill(bool block) {
    for (;;) {
        if (redraw) present(console_frame());
        if (hung_up) in_eof = true;
        if (decode_pending()) return true;
        if (key_queue_room() == 0) return true;
        if (in_eof) {
            in_len = 0;
            return false;
        }
        int timeout = block ? -1 : 0;
        if (in_len > 0 && block) {
            long long left = key_escape_wait_ms - (now_ms() - last_byte_ms);
            timeout = left > 0 ? (int)left : 0;
        }
        struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
        int r = poll(fds, wake_pipe[0] >= 0 ? 2 : 1, timeout);
        if (r < 0) {
            if (errno != EINTR) in_eof = true;
            continue;
        }
        if (r == 0) {
            if (in_len > 0 && block) continue; // the Escape wait is over: settle
            return false;
        }
        if (fds[1].revents) {
            char drain[64];
            while (read(wake_pipe[0], drain, sizeof drain) > 0) {
            }
        }
        if (fds[0].revents) {
            ssize_t n = read(STDIN_FILENO, in_buf + in_len, sizeof in_buf - in_len);
            if (n > 0) {
                in_len += (size_t)n;
                last_byte_ms = now_ms();
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                in_eof = true; // end of input, or the terminal hung up
            }
        }
    }
}

// ---- Leaving -------------------------------------------------------------------
// Standard output is the screen when it is this session's controlling
// terminal, the one /dev/tty opened. (Comparing devices would not do: /dev/tty
// is a device of its own.)
static bool stdout_is_tty_screen() {
    return tty_fd >= 0 && isatty(STDOUT_FILENO) && tcgetsid(STDOUT_FILENO) == getsid(0);
}

static console_backend backend;

[[noreturn]] static void leave(int status, const char *last_words) {
    // On the alternate screen the last frame would be gone at once: the
    // user's own screen comes back in its place.
    if (!alt_screen) present(console_frame());
    terminal_restore();
    if (last_words && backend.stdout_is_screen)
        write_fd(STDOUT_FILENO, last_words, strlen(last_words));
    exit(status);
}

// ---- Start ---------------------------------------------------------------------
static void append(char *buf, size_t *len, size_t cap, const char *s) {
    size_t n = s ? strlen(s) : 0;
    if (*len + n >= cap) return;
    memcpy(buf + *len, s, n);
    *len += n;
}

static bool locale_is_utf8() {
    const char *old = setlocale(LC_CTYPE, nullptr);
    std::string saved = old ? old : "C";
    setlocale(LC_CTYPE, "");
    const char *cs = nl_langinfo(CODESET);
    bool utf8 = cs && (strcmp(cs, "UTF-8") == 0 || strcmp(cs, "utf8") == 0);
    setlocale(LC_CTYPE, saved.c_str());
    return utf8;
}

static void open_screen(const char *term) {
    if (!term || !*term || strcmp(term, "dumb") == 0) return;
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    if (!isatty(fd)) {
        close(fd);
        return;
    }
    tty_fd = fd;
    terminfo_facts facts;
    if (!terminfo_query(term, tty_fd, facts)) {
        // Unknown to terminfo: assume one of xterm's kin.
        facts.colours = 8;
        facts.enter_alt = "\x1b[?1049h", facts.leave_alt = "\x1b[?1049l";
    }
    caps.colours = facts.colours;
    alt_screen = !facts.enter_alt.empty();
    caps.utf8 = locale_is_utf8();
    bool meta_escape = family == family_xterm;
    append(enter_seq, &enter_len, sizeof enter_seq, facts.enter_alt.c_str());
    if (meta_escape) append(enter_seq, &enter_len, sizeof enter_seq, "\x1b[?1036s\x1b[?1036h");
    append(leave_seq, &leave_len, sizeof leave_seq, "\x1b[0m\x1b[?25h");
    if (meta_escape) append(leave_seq, &leave_len, sizeof leave_seq, "\x1b[?1036r");
    append(leave_seq, &leave_len, sizeof leave_seq, facts.leave_alt.c_str());
    read_size();
}

void terminal_start() {
    const char *term = getenv("TERM");
    family = key_family_for_term(term);
    stdin_is_tty = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &stdin_saved) == 0;
    open_screen(term);

    if (pipe(wake_pipe) == 0) {
        for (int fd : wake_pipe) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    signal(SIGPIPE, SIG_IGN); // a closed output loses its text, not the run
    signal(SIGXFSZ, SIG_IGN); // a save past the size limit fails; it does not kill
    handle(SIGWINCH, on_redraw);
    handle(SIGCONT, on_redraw);
    handle(SIGHUP, on_hangup);
    for (int sig : {SIGTERM, SIGINT, SIGQUIT})
        handle(sig, on_terminate);
    handle(SIGTSTP, on_stop);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        handle(sig, on_crash);

    backend.fill = fill;
    backend.present = present;
    backend.bell = bell;
    backend.stdout_is_screen = stdout_is_tty_screen();
    backend.leave = leave;
    console_set_backend(&backend);
    enter_terminal();
}
