// Keys from standard input: bytes are read into a buffer and decoded into
// PC keys. Sleeps in poll while nothing arrives; a signal wakes it through
// the signal part's pipe.
//
// A key's bytes are never cut in two by a read, by this buffer or by the key
// queue's room: an unfinished sequence at the end of what has been read
// stays unread until the rest of it arrives, and is settled only once the
// program has looked for more and waited the Escape wait without any coming.
// Time the program spends busy between two reads is not waiting: after a
// long run of keys the rest of a paste is read before anything is settled.
//
// While the screen shows the too-small notice, keys are held for the screen
// instead of handed to the program, so that nothing happens unseen; Ctrl+C
// alone acts at once, ending the program as SIGINT does.
#include "console/tty.h"

#include "base/clock.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <unistd.h>

// ---- State -------------------------------------------------------------------
static key_family family;          // whose key sequences to expect
static const charset *in_charset;  // what typed bytes from 0x80 up are
static unsigned char in_buf[4096]; // bytes read but not yet decoded
static size_t in_len;
static bool in_eof; // no more bytes will come
// Dropping the rest of an unknown sequence too long to keep (see keys.h).
static bool dropping;
// When the program first looked for more input and found none while an
// unfinished sequence (or a dropped one) was pending; -1 while not waiting.
static long long quiet_since_ms = -1;
static bool held_keys; // keys went into the queue while the notice was up

void input_init(key_family f, const charset *cs) {
    family = f;
    in_charset = cs;
}

static void consume(size_t n) {
    memmove(in_buf, in_buf + n, in_len - n);
    in_len -= n;
}

// Decodes what has been read into the key queue; true when it pushed a key.
// With settle the Escape wait is over: an unfinished tail is settled too.
// A byte makes at most one key, so decoding waits until the queue has room
// for the whole buffer (the keys already there are waiting meanwhile), except
// while the keys are held for the notice: then keys past the queue's room are
// decoded and dropped whole, so that a Ctrl+C behind them is still seen.
static bool decode_pending(bool settle, bool held) {
    if (dropping && in_len > 0) {
        bool ended;
        consume(key_sequence_rest(in_buf, in_len, &ended));
        if (ended) dropping = false;
    }
    if (settle) dropping = false;
    if (in_len == 0 || (!held && key_queue_room() < in_len)) return false;
    static pc_key keys[sizeof in_buf];
    size_t nk;
    size_t used =
        decode_keys(in_buf, in_len, settle ? key_escape_wait_ms : 0, family, keys, &nk, in_charset);
    consume(used);
    if (in_len > key_sequence_max) {
        // Only an unknown sequence is left unfinished this long: it is
        // dropped, and the rest of it as it comes. So the buffer never
        // fills with one sequence, and a read always has room.
        in_len = 0;
        dropping = true;
    }
    for (size_t i = 0; i < nk; i++) {
        if (held && keys[i].ch == key_ctrl_c && keys[i].scan == 0) raise(SIGINT);
        key_push(keys[i].ch, keys[i].scan); // past the room, dropped
    }
    return nk > 0;
}

// The Escape wait's time left, in ms; 0 when it is over.
static int escape_wait_left() {
    if (quiet_since_ms < 0) return 0;
    long long left = key_escape_wait_ms - (monotonic_ms() - quiet_since_ms);
    return left > 0 ? (int)left : 0;
}

bool input_fill(bool block) {
    for (;;) {
        if (signals_hung_up()) in_eof = true;
        bool held = output_notice_up();
        bool pushed = decode_pending(in_eof, held);
        if (held) {
            held_keys |= pushed;
        } else {
            if (pushed || held_keys) {
                held_keys = false;
                return true;
            }
            // Keys are in the queue that the buffer waits behind.
            if (key_queue_room() == 0 || key_queue_room() < in_len) return true;
        }
        if (in_eof) {
            in_len = 0;
            return false;
        }
        // Waiting for a key with none to hand: the screen is redrawn here
        // when a signal asked for it, and the notice's fate decided.
        if (block && signals_redraw_pending()) output_present(console_frame());
        bool tail = in_len > 0 || dropping;
        int timeout = !block ? 0 : !tail ? -1 : quiet_since_ms < 0 ? 0 : escape_wait_left();
        int wake_fd = signals_wake_fd();
        struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_fd, POLLIN, 0}};
        int r = poll(fds, wake_fd >= 0 ? 2 : 1, timeout);
        if (r < 0) {
            if (errno != EINTR) in_eof = true;
            continue;
        }
        if (r == 0) {
            if (!tail) return false; // nothing to hand without blocking
            if (quiet_since_ms < 0) quiet_since_ms = monotonic_ms();
            if (escape_wait_left() > 0) {
                if (!block) return false;
                continue;
            }
            // The Escape wait is over with nothing more: settle the tail.
            quiet_since_ms = -1;
            pushed = decode_pending(true, held);
            if (held) {
                held_keys |= pushed;
                continue;
            }
            if (pushed) return true;
            if (!block) return false;
            continue;
        }
        if (fds[1].revents) signals_drain();
        if (fds[0].revents) {
            ssize_t n = read(STDIN_FILENO, in_buf + in_len, sizeof in_buf - in_len);
            if (n > 0) {
                in_len += (size_t)n;
                quiet_since_ms = -1;
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                in_eof = true; // end of input, or the terminal hung up
            }
        }
    }
}
