// Keys from standard input: the host's calls under the shared byte-key
// reader (console/key_reader.h), which keeps the buffer, the Escape wait and
// the dropping of unknown sequences. Sleeps in poll while nothing arrives;
// a signal wakes it through the signal part's pipe. It only reads: what is
// presented, and what the too-small notice does with the keys, is decided
// by the caller (posix/terminal.cpp).
#include "posix/tty.h"

#include "base/clock.h"
#include "console/key_reader.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <unistd.h>

// Waits for standard input or the signal part's wake-up, whichever first.
static key_wait_result wait_for_input(int ms) {
    int wake_fd = signals_wake_fd();
    struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    int r = poll(fds, wake_fd >= 0 ? 2 : 1, ms);
    if (r < 0) return errno == EINTR ? key_wait_woken : key_wait_failed;
    if (r == 0) return key_wait_timeout;
    if (wake_fd >= 0 && fds[1].revents) signals_drain();
    return fds[0].revents ? key_wait_bytes : key_wait_woken;
}

static long read_input(unsigned char *buf, size_t cap) {
    ssize_t n = read(STDIN_FILENO, buf, cap);
    if (n >= 0) return (long)n;
    // End of input, or the terminal hung up; a signal only interrupts.
    return errno == EINTR || errno == EAGAIN ? -1 : 0;
}

static bool input_ended() { return signals_hung_up(); }
static int redraw_in_ms() { return signals_redraw_wait_ms(); }
static long long now_ms() { return monotonic_ms(); }
// Ctrl+C under the notice ends the program as SIGINT does.
static void interrupt() { raise(SIGINT); }
static void no_report(const mode_report &) {}

void input_init(key_family family, const charset *cs, void (*on_report)(const mode_report &)) {
    key_host host = {wait_for_input,
                     read_input,
                     input_ended,
                     redraw_in_ms,
                     now_ms,
                     interrupt,
                     on_report ? on_report : no_report};
    key_reader_init(host, family, cs);
}
