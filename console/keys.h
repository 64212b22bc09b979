// Key decoding: terminal bytes to PC keys. A pure function of the bytes, the
// terminal family, the character set and the time since the last byte, so
// that it can be tested from tables and fuzzed.
#pragma once

#include <cstddef>

struct charset;

struct pc_key {
    unsigned char ch;   // character code, 0 for an extended key
    unsigned char scan; // scan code of an extended key
};

// Where terminals disagree on a sequence (CSI 23~ is F11 in xterm and
// Shift+F1 in rxvt, PuTTY and on the Linux console), the family decides.
// PuTTY swaps its cursor keys' two forms with the cursor-key mode (its
// keypad-transmit string sets it): Ctrl+arrows send the form that plain
// arrows do not, so it is two families, one for each mode.
enum key_family {
    family_xterm,
    family_rxvt,
    family_linux,
    family_putty,     // PuTTY with normal cursor keys: Ctrl+arrows as ESC O A-D
    family_putty_app, // PuTTY with application cursor keys: Ctrl+arrows as ESC [ A-D
    family_st,        // st: without keypad-transmit mode, Delete as CSI P, Insert as CSI 4 h
    family_count
};

// The family for a TERM name alone, as when terminfo does not know it
// (console/term_profile.cpp decides it, with every other TERM decision).
key_family key_family_for_term(const char *term);

// How long a lone Escape waits for the rest of a sequence.
constexpr int key_escape_wait_ms = 50;
// How long a UTF-8 lead byte waits for the rest of its character: a lead
// byte is never a key by itself, so a character split by a slow link
// arrives whole. At or past it every tail is settled (as at the keys' end).
constexpr int key_utf8_wait_ms = 1000;
constexpr int key_settle_ms = key_utf8_wait_ms;

// No key's sequence is longer than this, Escape included. An unfinished
// tail that decode_keys leaves unread and that is already longer is an
// unknown sequence still arriving: its reader drops it and the rest of it
// (key_sequence_rest) as it comes, so that however long it runs it never
// needs holding whole, nor turns into loose keys.
constexpr size_t key_sequence_max = 32;

// The most keys one decode_keys call gives: a byte makes at most one key, so
// a reader whose buffer holds this many bytes decodes it whole in one call.
constexpr size_t max_keys_per_decode = 4096;

// A terminal's answer to a DECRQM query, CSI ? mode ; value $ y (value 1
// set, 2 reset, 3 always set, 4 always reset, 0 a mode it does not know).
// It comes among the keys whenever the terminal sends it and is never a key.
struct mode_report {
    int mode, value;
};
// Such an answer at the front of in: its length (and *report) when it is
// there whole, 0 while the bytes so far may still become one, -1 when they
// cannot.
int key_mode_report(const unsigned char *in, size_t n, mode_report *report);

// Decodes the keys at the front of in into out, at most max_keys_per_decode
// of them (the bytes after the last are left unread). A tail that may still
// grow into a longer sequence is left unread while ms_since_last_byte is
// under its wait (key_tail_wait_ms); at or past it the tail is settled (a
// lone Escape is the Escape key, an unfinished character is dropped). Bytes
// from 0x80 up are characters in cs (base/charset.h), UTF-8 when it is null.
// Answers to DECRQM queries make no key: each is handed to on_report, where
// one is given. Returns the bytes used.
size_t decode_keys(const unsigned char *in, size_t n, int ms_since_last_byte, key_family family,
                   pc_key (&out)[max_keys_per_decode], size_t *nout, const charset *cs = nullptr,
                   void (*on_report)(const mode_report &) = nullptr);

// The bytes at the front of in that still belong to such a sequence being
// dropped: parameter bytes, then its final byte. *ended tells whether it
// ended there (a final byte, taken, or a byte no sequence holds, left for
// decode_keys); otherwise all n bytes belong to it and more may follow.
size_t key_sequence_rest(const unsigned char *in, size_t n, bool *ended);

// How long the tail that decode_keys left unread may wait for the rest of
// it, in ms since its last byte: the Escape wait for a sequence, longer for
// a UTF-8 character.
int key_tail_wait_ms(const unsigned char *tail, size_t n, const charset *cs = nullptr);
