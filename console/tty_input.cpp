// Keys from standard input: bytes are read into a buffer and decoded into
// PC keys, an unfinished sequence waiting up to the Escape wait for the rest
// of it. Sleeps in poll while nothing arrives; a signal wakes it through the
// signal part's pipe.
#include "console/tty.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <poll.h>
#include <time.h>
#include <unistd.h>

// ---- State -------------------------------------------------------------------
static key_family family;          // whose key sequences to expect
static const charset *in_charset;  // what typed bytes from 0x80 up are
static unsigned char in_buf[4096]; // bytes read but not yet decoded
static size_t in_len;
static bool in_eof;            // no more bytes will come
static long long last_byte_ms; // when the last bytes arrived, for the Escape wait

void input_init(key_family f, const charset *cs) {
    family = f;
    in_charset = cs;
}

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
    long long since = in_eof || signals_hung_up() ? INT_MAX : now_ms() - last_byte_ms;
    if (n < in_len) since = 0; // a view cut short settles nothing
    // A buffer full of one unfinished sequence can grow no further: settle it.
    if (in_len == sizeof in_buf) since = INT_MAX;
    static pc_key keys[sizeof in_buf];
    size_t nk;
    size_t used = decode_keys(in_buf, n, since > INT_MAX ? INT_MAX : (int)since, family, keys, &nk,
                              in_charset);
    for (size_t i = 0; i < nk; i++)
        key_push(keys[i].ch, keys[i].scan);
    memmove(in_buf, in_buf + used, in_len - used);
    in_len -= used;
    return nk > 0;
}

bool input_fill(bool block) {
    for (;;) {
        if (signals_redraw_pending()) output_present(console_frame());
        if (signals_hung_up()) in_eof = true;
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
        int wake_fd = signals_wake_fd();
        struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_fd, POLLIN, 0}};
        int r = poll(fds, wake_fd >= 0 ? 2 : 1, timeout);
        if (r < 0) {
            if (errno != EINTR) in_eof = true;
            continue;
        }
        if (r == 0) {
            if (in_len > 0 && block) continue; // the Escape wait is over: settle
            return false;
        }
        if (fds[1].revents) signals_drain();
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
