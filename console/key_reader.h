// Keys read as bytes, the same on every host: the buffer, the Escape wait
// (and a UTF-8 character's longer one), and the dropping of an unknown
// sequence too long to hold, around the pure decoder (console/keys.h). A
// host gives only its own calls: "wait up to N ms for bytes" and "read what
// is there", and says when the keys have ended or a redraw is due. The
// terminal backend reads its keys so; the Windows one so reads keys from a
// pipe or a file.
//
// A key's bytes are never cut in two by a read, by the buffer or by the key
// queue's room: an unfinished sequence at the end of what has been read
// stays unread until the rest of it arrives, and is settled only once the
// reader has looked for more and waited its wait without any coming. Time
// the program spends busy between two reads is not waiting: after a long
// run of keys the rest of a paste is read before anything is settled.
#pragma once

#include "console/keys.h"

#include <cstddef>

// What a host's wait ended with.
enum key_wait_result {
    key_wait_bytes,   // bytes are there to read (or the read will wait for them)
    key_wait_timeout, // the time given is up with nothing to read
    key_wait_woken,   // woken early (a signal): the reader looks again
    key_wait_failed,  // the input cannot be waited on: the keys have ended
};

// A terminal's answer to a query (the state a DEC private mode is in),
// which the decoder reads among the keys and never makes a key of: the
// reader hands each to the backend (key_host::report).
struct mode_report;

// The host's calls. Every one is set.
struct key_host {
    // Waits up to ms (-1: with no limit) for bytes to read.
    key_wait_result (*wait)(int ms);
    // Reads what is there into buf, at most cap bytes: the count, 0 at the
    // end of the keys, -1 when there was nothing after all (interrupted).
    long (*read)(unsigned char *buf, size_t cap);
    bool (*ended)(); // the keys ended from outside (the terminal hung up, the window closed)
    // Ms until a redraw is due (a resize settling), 0 when one is due now,
    // -1 when none is: a wait for keys is no longer than this.
    int (*redraw_in_ms)();
    long long (*now_ms)(); // a monotonic clock
    // Ctrl+C while keys are held (console/host_screen.h): ends the program
    // as an interrupt does.
    void (*interrupt)();
    void (*report)(const mode_report &report); // an answer the terminal sent
};

// How a fill ended.
enum key_fill_result {
    key_fill_keys,    // keys went into the queue, or it has no room for what is read
    key_fill_nothing, // nothing to hand without blocking
    key_fill_redraw,  // about to sleep while a redraw is due: present, then fill again
    key_fill_ended,   // no more keys will come
};

// Starts reading afresh: nothing buffered, the keys not ended. Typed bytes
// from 0x80 up are characters in cs (UTF-8 when null).
void key_reader_init(const key_host &host, key_family family, const charset *cs);

// Decodes the bytes the host gives into the key queue (key_push). With
// block set it sleeps until there is a key. With hold set the keys are held
// for a screen that is not shown (console/host_screen.h): taking them does
// not end the fill, and keys past the queue's room are still decoded (and
// dropped), so none is ever left unseen and a Ctrl+C behind them still acts.
key_fill_result key_reader_fill(bool block, bool hold);

// ---- The wait, as arithmetic ---------------------------------------------------------
// What the reader knows when it is about to wait.
struct key_wait_state {
    bool block;       // it may sleep
    bool tail;        // an unfinished sequence (or one being dropped) is pending
    int tail_wait_ms; // how long that tail may wait after its last byte
    int quiet_ms;     // how long it has already waited for it; -1: not looked yet
    int redraw_in_ms; // when a redraw is due (as key_host::redraw_in_ms)
};
struct key_wait_plan {
    int timeout_ms;  // how long to wait: 0 only looks, -1 with no limit
    bool for_redraw; // the wait ends for a redraw, not for the tail
};
// Without block it only looks. With nothing pending it sleeps until bytes
// come; with a tail it first looks for more (time spent busy is not
// waiting), then waits what is left of the tail's wait; a redraw due sooner
// cuts the wait short.
key_wait_plan key_wait_for(const key_wait_state &s);
