// The terminal's modes: raw standard input, and the screen taken (alternate
// screen, Escape-prefixed Alt) and given back. Taking it again after a
// suspend, and putting it back on every way out, happen inside signal
// handlers too (tty_signals.cpp), so everything here that they call
// does only what a handler may: no allocation, no locks, errno kept.
#include "host/host.h"
#include "posix/tty.h"

#include "posix/cleanup.h"

#include <cerrno>
#include <csignal>
#include <string>
#include <termios.h>
#include <unistd.h>

// ---- State -------------------------------------------------------------------
struct modes_state {
    bool stdin_is_tty = false;       // standard input's modes are ours to change
    bool keys_from_screen = false;   // and it is the screen's terminal
    struct termios stdin_saved = {}; // and as they were when last taken
    // The bytes that take the screen, and the ones that give it back, each
    // after a CAN (sent only when a frame was cut short): from anywhere,
    // after a whole last frame in colour, and after one in the terminal's
    // own colours. All are built once, before any signal is handled, and
    // only read afterwards, handlers included: whatever their length, they
    // are kept whole.
    std::string enter_seq;
    std::string cancel_and_leave[3];
    volatile sig_atomic_t after_last = 0; // 0: from anywhere; 1: coloured; 2: plain
    volatile sig_atomic_t taken = 0;      // modes are ours and need putting back
};
static modes_state modes;

// ---- Taking and giving back the terminal ---------------------------------------
void modes_init(bool stdin_tty, const std::string &enter, const way_back &back) {
    modes.stdin_is_tty = stdin_tty && tcgetattr(STDIN_FILENO, &modes.stdin_saved) == 0;
    modes.keys_from_screen = modes.stdin_is_tty && tcgetsid(STDIN_FILENO) == getsid(0);
    modes.enter_seq = enter;
    modes.cancel_and_leave[0] = render_cancel_byte + back.any;
    modes.cancel_and_leave[1] = render_cancel_byte + back.coloured;
    modes.cancel_and_leave[2] = render_cancel_byte + back.plain;
}

void modes_leave_after_last_frame(bool own_colours) { modes.after_last = own_colours ? 2 : 1; }

static void raw_mode() {
    if (!modes.stdin_is_tty) return;
    struct termios raw = modes.stdin_saved;
    raw.c_lflag &= ~(tcflag_t)(ECHO | ICANON | ISIG | IEXTEN);
    raw.c_iflag &= ~(tcflag_t)(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
    raw.c_oflag &= ~(tcflag_t)ONLCR; // a line feed moves down, as the frame writer counts it
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
}

// Only in the foreground. With the keys from the terminal a background job
// stops until it is brought back, as a job that reads the terminal would; with
// keys from elsewhere the program runs on unseen, its terminal untouched.
static bool may_take() {
    return modes.keys_from_screen ? jobs_wait_for_foreground() : jobs_in_foreground();
}

// The terminal counts as taken from the moment its modes change, so that a
// signal while the screen's bytes are still on their way (to a terminal slow
// to read them) puts the modes back too. The modes to put back are read
// afresh each time: during a suspend the shell's own may have changed.
void modes_take() {
    if (modes.taken || !may_take()) return;
    sigset_t saved;
    hold_signals(&saved);
    if (modes.stdin_is_tty && tcgetattr(STDIN_FILENO, &modes.stdin_saved) != 0)
        modes.stdin_is_tty = false;
    raw_mode();
    modes.taken = 1;
    release_signals(&saved);
    screen_retry(); // taken again (after a suspend): the terminal gets its wait again
    (void)screen_write(modes.enter_seq.data(), modes.enter_seq.size());
    signals_ask_redraw();
}

bool modes_ready(bool take) {
    if (modes.taken && !jobs_in_foreground()) modes.taken = 0; // the shell has it now
    if (take) modes_take();
    return modes.taken;
}

// Continued in the background (`bg` after SIGSTOP): the shell has put its own
// modes back, and the next frame stops the program again, or runs it unseen.
void modes_raw_again() {
    if (!modes.taken) return;
    if (jobs_in_foreground())
        raw_mode();
    else
        modes.taken = 0;
}

// The modes first: TCSANOW does not wait for output, so they are back even
// when the terminal takes no more bytes. A frame cut short by a signal may
// have left a sequence open; CAN closes it before the way back is written.
// In the background the terminal is the shell's again: nothing is touched.
void terminal_restore() {
    int saved_errno = errno;
    sigset_t saved;
    hold_signals(&saved);
    if (modes.taken && !jobs_in_foreground()) modes.taken = 0;
    if (modes.taken) {
        modes.taken = 0;
        if (modes.stdin_is_tty) tcsetattr(STDIN_FILENO, TCSANOW, &modes.stdin_saved);
        bool cut = screen_write_under_way();
        const std::string &bytes = modes.cancel_and_leave[cut ? 0 : modes.after_last];
        size_t skip = cut ? 0 : 1; // the CAN only after a cut frame
        (void)screen_write_hurried(bytes.data() + skip, bytes.size() - skip);
    }
    release_signals(&saved);
    errno = saved_errno;
}
