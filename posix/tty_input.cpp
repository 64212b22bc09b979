// Keys from standard input: bytes are read into a buffer, decoded into PC
// keys and handed on. Sleeps in poll while nothing arrives; a signal wakes
// it through the signal part's pipe. It only reads and queues: what is
// presented, and what the too-small notice does with the keys, is decided
// by the caller (console/terminal.cpp).
//
// A key's bytes are never cut in two by a read, by this buffer or by the key
// queue's room: an unfinished sequence at the end of what has been read
// stays unread until the rest of it arrives, and is settled only once the
// program has looked for more and waited the Escape wait without any coming.
// Time the program spends busy between two reads is not waiting: after a
// long run of keys the rest of a paste is read before anything is settled.
#include "posix/tty.h"

#include "base/clock.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

// ---- State -------------------------------------------------------------------
struct input_state {
    key_family family = family_xterm;                 // whose key sequences to expect
    const charset *cs = nullptr;                      // what typed bytes from 0x80 up are
    void (*on_report)(const mode_report &) = nullptr; // the terminal's answers go here
    // Bytes read but not yet decoded. A byte makes at most one key, so all of
    // them decode into one call's keys.
    unsigned char buf[max_keys_per_decode] = {};
    size_t len = 0;
    pc_key decoded[max_keys_per_decode] = {}; // the keys of one decode, on their way
    bool eof = false;                         // no more bytes will come
    // Dropping the rest of an unknown sequence too long to keep (see keys.h).
    bool dropping = false;
    // When the program first looked for more input and found none while an
    // unfinished sequence (or a dropped one) was pending; -1 while not waiting.
    long long quiet_since_ms = -1;
};
static input_state in;

void input_init(key_family f, const charset *cs, void (*on_report)(const mode_report &)) {
    in.family = f;
    in.cs = cs;
    in.on_report = on_report;
}

static void consume(size_t n) {
    memmove(in.buf, in.buf + n, in.len - n);
    in.len -= n;
}

// Decodes what has been read, handing the keys to take; true when there was
// a key. With settle the Escape wait is over: an unfinished tail is settled
// too. A byte makes at most one key, so decoding waits until the queue has
// room for the whole buffer (the keys already there are waiting meanwhile),
// except while the keys are held: then keys past the queue's room are
// decoded and dropped whole, so that a Ctrl+C behind them is still seen.
static bool decode_pending(bool settle, bool hold, void (*take)(const pc_key &)) {
    if (in.dropping && in.len > 0) {
        bool ended;
        consume(key_sequence_rest(in.buf, in.len, &ended));
        if (ended) in.dropping = false;
    }
    if (settle) in.dropping = false;
    if (in.len == 0 || (!hold && key_queue_room() < in.len)) return false;
    size_t nk;
    int ms = settle ? key_escape_wait_ms : 0;
    consume(decode_keys(in.buf, in.len, ms, in.family, in.decoded, &nk, in.cs, in.on_report));
    if (in.len > key_sequence_max) {
        // Only an unknown sequence is left unfinished this long: it is
        // dropped, and the rest of it as it comes. So the buffer never
        // fills with one sequence, and a read always has room.
        in.len = 0;
        in.dropping = true;
    }
    for (size_t i = 0; i < nk; i++)
        take(in.decoded[i]);
    return nk > 0;
}

// The Escape wait's time left, in ms; 0 when it is over.
static int escape_wait_left() {
    if (in.quiet_since_ms < 0) return 0;
    long long left = key_escape_wait_ms - (monotonic_ms() - in.quiet_since_ms);
    return left > 0 ? (int)left : 0;
}

input_result input_fill(bool block, bool hold, void (*take)(const pc_key &key)) {
    for (;;) {
        if (signals_hung_up()) in.eof = true;
        bool pushed = decode_pending(in.eof, hold, take);
        if (!hold) {
            if (pushed) return input_keys;
            // Keys are in the queue that the buffer waits behind.
            if (key_queue_room() == 0 || key_queue_room() < in.len) return input_keys;
        }
        if (in.eof) {
            in.len = 0;
            return input_ended;
        }
        // About to wait for a key with none to hand: a redraw a signal asked
        // for comes first.
        if (block && signals_redraw_pending()) return input_redraw;
        bool tail = in.len > 0 || in.dropping;
        int timeout = !block ? 0 : !tail ? -1 : in.quiet_since_ms < 0 ? 0 : escape_wait_left();
        // A resize settling wakes the wait when it is due to be drawn.
        int redraw_in = block ? signals_redraw_wait_ms() : -1;
        bool redraw_wait = redraw_in >= 0 && (timeout < 0 || redraw_in < timeout);
        if (redraw_wait) timeout = redraw_in;
        int wake_fd = signals_wake_fd();
        struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_fd, POLLIN, 0}};
        int r = poll(fds, wake_fd >= 0 ? 2 : 1, timeout);
        if (r < 0) {
            if (errno != EINTR) in.eof = true;
            continue;
        }
        if (r == 0) {
            if (redraw_wait) continue;       // the resize is due now
            if (!tail) return input_nothing; // nothing to hand without blocking
            if (in.quiet_since_ms < 0) in.quiet_since_ms = monotonic_ms();
            if (escape_wait_left() > 0) {
                if (!block) return input_nothing;
                continue;
            }
            // The Escape wait is over with nothing more: settle the tail.
            in.quiet_since_ms = -1;
            pushed = decode_pending(true, hold, take);
            if (hold) continue;
            if (pushed) return input_keys;
            if (!block) return input_nothing;
            continue;
        }
        if (fds[1].revents) signals_drain();
        if (fds[0].revents) {
            ssize_t n = read(STDIN_FILENO, in.buf + in.len, sizeof in.buf - in.len);
            if (n > 0) {
                in.len += (size_t)n;
                in.quiet_since_ms = -1;
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                in.eof = true; // end of input, or the terminal hung up
            }
        }
    }
}
