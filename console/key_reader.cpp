// The byte-key reader every host shares (console/key_reader.h): the host
// waits and reads, this decides how long to wait, what to settle and what
// to drop, and hands the keys on.
#include "console/key_reader.h"

#include "console/console.h"
#include "console/host_screen.h"

#include <cstring>

// ---- State -------------------------------------------------------------------
// One reader for the program's one standard input.
struct reader_state {
    key_host host = {};
    key_family family = family_xterm; // whose key sequences to expect
    const charset *cs = nullptr;      // what typed bytes from 0x80 up are
    // Bytes read but not yet decoded. A byte makes at most one key, so all of
    // them decode into one call's keys.
    unsigned char buf[max_keys_per_decode] = {};
    size_t len = 0;
    pc_key decoded[max_keys_per_decode] = {}; // the keys of one decode, on their way
    bool eof = false;                         // no more bytes will come
    // Dropping the rest of an unknown sequence too long to keep (see keys.h).
    bool dropping = false;
    // When the reader first looked for more and found none while an
    // unfinished sequence (or a dropped one) was pending; -1 while not waiting.
    long long quiet_since_ms = -1;
    // The reader looked for more once the tail's wait was over and found
    // none: the tail is settled now. Only then: time spent busy is not waiting.
    bool settle_due = false;
};
static reader_state rd;

void key_reader_init(const key_host &host, key_family family, const charset *cs) {
    rd.host = host;
    rd.family = family;
    rd.cs = cs;
    rd.len = 0;
    rd.eof = false;
    rd.dropping = false;
    rd.quiet_since_ms = -1;
    rd.settle_due = false;
}

key_wait_plan key_wait_for(const key_wait_state &s) {
    key_wait_plan plan = {0, false};
    if (!s.block) return plan;
    if (!s.tail) {
        plan.timeout_ms = -1;
    } else if (s.quiet_ms >= 0) {
        int left = s.tail_wait_ms - s.quiet_ms;
        plan.timeout_ms = left > 0 ? left : 0;
    }
    if (s.redraw_in_ms >= 0 && (plan.timeout_ms < 0 || s.redraw_in_ms < plan.timeout_ms)) {
        plan.timeout_ms = s.redraw_in_ms;
        plan.for_redraw = true;
    }
    return plan;
}

static void consume(size_t n) {
    memmove(rd.buf, rd.buf + n, rd.len - n);
    rd.len -= n;
}

// How long the pending tail has waited since the reader first looked for
// more and found none; 0 while it has not looked.
static int quiet_ms() {
    if (rd.quiet_since_ms < 0) return 0;
    long long ms = rd.host.now_ms() - rd.quiet_since_ms;
    return ms > key_settle_ms ? key_settle_ms : ms < 0 ? 0 : (int)ms;
}

static int tail_wait_ms() {
    return rd.len > 0 ? key_tail_wait_ms(rd.buf, rd.len, rd.cs) : key_escape_wait_ms;
}

static void hand_on(const pc_key &key, bool hold) {
    if (hold)
        notice_hold_key(key, rd.host.interrupt);
    else
        key_push(key.ch, key.scan);
}

// Decodes what has been read, handing the keys on; true when there was a
// key. ms is how long the tail has waited: at or past its wait it is
// settled too. A byte makes at most one key, so decoding waits until the
// queue has room for the whole buffer (the keys already there are waiting
// meanwhile), except while the keys are held: then keys past the queue's
// room are decoded and dropped whole, so that a Ctrl+C behind them is seen.
static bool decode_pending(int ms, bool hold) {
    if (rd.dropping && rd.len > 0) {
        bool ended;
        consume(key_sequence_rest(rd.buf, rd.len, &ended));
        if (ended) rd.dropping = false;
    }
    if (ms >= key_escape_wait_ms) rd.dropping = false;
    if (rd.len == 0 || (!hold && key_queue_room() < rd.len)) return false;
    size_t nk;
    consume(decode_keys(rd.buf, rd.len, ms, rd.family, rd.decoded, &nk, rd.cs, rd.host.report));
    if (rd.len > key_sequence_max) {
        // Only an unknown sequence is left unfinished this long: it is
        // dropped, and the rest of it as it comes. So the buffer never
        // fills with one sequence, and a read always has room.
        rd.len = 0;
        rd.dropping = true;
    }
    rd.settle_due = false;
    if (rd.len == 0 && !rd.dropping) rd.quiet_since_ms = -1; // nothing left to wait for
    for (size_t i = 0; i < nk; i++)
        hand_on(rd.decoded[i], hold);
    return nk > 0;
}

key_fill_result key_reader_fill(bool block, bool hold) {
    for (;;) {
        if (rd.host.ended()) rd.eof = true;
        // Every tail is settled once the keys have ended.
        int ms = rd.eof ? key_settle_ms : rd.settle_due ? quiet_ms() : 0;
        bool pushed = decode_pending(ms, hold);
        if (!hold) {
            if (pushed) return key_fill_keys;
            // Keys are in the queue that the buffer waits behind.
            if (key_queue_room() == 0 || key_queue_room() < rd.len) return key_fill_keys;
        }
        if (rd.eof) {
            rd.len = 0;
            return key_fill_ended;
        }
        // About to wait for a key with none to hand: a redraw due comes first.
        int redraw_in = block ? rd.host.redraw_in_ms() : -1;
        if (redraw_in == 0) return key_fill_redraw;
        bool tail = rd.len > 0 || rd.dropping;
        key_wait_state s = {block, tail, tail_wait_ms(), rd.quiet_since_ms < 0 ? -1 : quiet_ms(),
                            redraw_in};
        key_wait_plan plan = key_wait_for(s);
        switch (rd.host.wait(plan.timeout_ms)) {
        case key_wait_failed: rd.eof = true; break;
        case key_wait_woken: break;
        case key_wait_timeout:
            if (plan.for_redraw) break;         // the redraw is due now
            if (!tail) return key_fill_nothing; // nothing to hand without blocking
            if (rd.quiet_since_ms < 0) rd.quiet_since_ms = rd.host.now_ms();
            rd.settle_due = quiet_ms() >= tail_wait_ms();
            // Not blocking, the wait not yet over: the next fill looks again.
            if (!block && !rd.settle_due) return key_fill_nothing;
            break; // over: the next turn settles the tail
        case key_wait_bytes: {
            long n = rd.host.read(rd.buf + rd.len, sizeof rd.buf - rd.len);
            if (n > 0) {
                rd.len += (size_t)n;
                rd.quiet_since_ms = -1;
                rd.settle_due = false;
            } else if (n == 0) {
                rd.eof = true; // end of input, or the terminal hung up
            }
            break;
        }
        }
    }
}
