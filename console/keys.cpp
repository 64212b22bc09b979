// Key decoding. Terminals send a key as one byte, a UTF-8 character, or an
// escape sequence (CSI, SS3, or Escape before a key for Alt). The common
// parser below reads the sequences that xterm and its kin, tmux and screen,
// and VT220 send, in both the normal and the application forms of the
// cursor keys, with the xterm modifier parameter (CSI 1;m X, CSI n;m ~).
// What one terminal family sends differently stands in family_sequences,
// which is consulted first: a new family is a few rows there.
#include "console/keys.h"

#include "base/charset.h"
#include "base/cp437.h"
#include "console/pc_keys.h"

#include <cstring>
#include <initializer_list>

constexpr int mod_shift = 1, mod_alt = 2, mod_ctrl = 4;

// The editing and cursor keys, with their plain, Ctrl and Alt scan codes.
enum nav_key {
    nav_home,
    nav_up,
    nav_pgup,
    nav_left,
    nav_right,
    nav_end,
    nav_down,
    nav_pgdn,
    nav_ins,
    nav_del,
    nav_count
};
// clang-format off
static const unsigned char nav_scan[nav_count][3] = {
    {scan_home,  scan_ctrl_home,  scan_alt_home},
    {scan_up,    scan_ctrl_up,    scan_alt_up},
    {scan_pgup,  scan_ctrl_pgup,  scan_alt_pgup},
    {scan_left,  scan_ctrl_left,  scan_alt_left},
    {scan_right, scan_ctrl_right, scan_alt_right},
    {scan_end,   scan_ctrl_end,   scan_alt_end},
    {scan_down,  scan_ctrl_down,  scan_alt_down},
    {scan_pgdn,  scan_ctrl_pgdn,  scan_alt_pgdn},
    {scan_ins,   scan_ctrl_ins,   scan_alt_ins},
    {scan_del,   scan_ctrl_del,   scan_alt_del},
};
// clang-format on

// Alt+letter scan codes, by letter: the PC numbers the keyboard's rows.
static const unsigned char alt_letter[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                             49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// An extended key: code 0, then its scan code.
static pc_key extended(int scan) { return {0, (unsigned char)scan}; }

// F1-F10 and F11-F12 have their scan codes in two separate blocks.
static pc_key function_key(int f, int mods) { // f is 1-12
    static const unsigned char low[4] = {scan_f1, scan_shift_f1, scan_ctrl_f1, scan_alt_f1},
                               high[4] = {scan_f11, scan_shift_f11, scan_ctrl_f11, scan_alt_f11};
    int which = (mods & mod_alt) ? 3 : (mods & mod_ctrl) ? 2 : (mods & mod_shift) ? 1 : 0;
    return f <= 10 ? extended(low[which] + f - 1) : extended(high[which] + f - 11);
}

// An editing or cursor key (a nav_key), as its modifiers change it.
static pc_key cursor_key(int k, int mods) {
    return extended(nav_scan[k][(mods & mod_ctrl) ? 1 : (mods & mod_alt) ? 2 : 0]);
}

// ---- What each terminal family sends differently -----------------------------
// (xterm's own sequences are the common parser's: no row names it alone.)
constexpr int fam_rxvt = 1 << family_rxvt, fam_linux = 1 << family_linux,
              fam_putty = 1 << family_putty, fam_putty_app = 1 << family_putty_app,
              fam_st = 1 << family_st;
// Rows that no other family sends otherwise are open to every family: GNU
// screen and tmux pass an outer rxvt's or console's keys through unchanged.
constexpr int fam_any = (1 << family_count) - 1;
// PuTTY's default function keys (ESC [ n ~) number Shift+F1-F10 as F11-F20.
constexpr int fam_vt220_shift = fam_rxvt | fam_linux | fam_putty | fam_putty_app;

struct family_sequence {
    int families;    // the families that send it
    const char *seq; // the bytes after the Escape
    int scan;        // the key it is
};

// clang-format off
static const family_sequence family_sequences[] = {
    {fam_vt220_shift,      "[23~", scan_shift_f1},     // VT220's F11 is Shift+F1 here
    {fam_vt220_shift,      "[24~", scan_shift_f1 + 1}, // VT220's F12 is Shift+F2 here
    {fam_putty,            "OA",   scan_ctrl_up},      // PuTTY Ctrl+Up, normal cursor keys
    {fam_putty,            "OB",   scan_ctrl_down},
    {fam_putty,            "OC",   scan_ctrl_right},
    {fam_putty,            "OD",   scan_ctrl_left},
    {fam_putty_app,        "[A",   scan_ctrl_up},      // PuTTY Ctrl+Up, application cursor keys
    {fam_putty_app,        "[B",   scan_ctrl_down},
    {fam_putty_app,        "[C",   scan_ctrl_right},
    {fam_putty_app,        "[D",   scan_ctrl_left},
    {fam_st,               "[P",   scan_del},          // st Delete, keypad-transmit off
    {fam_st,               "[4h",  scan_ins},          // st Insert
    {fam_st,               "[2K",  scan_del},          // st Shift+Delete: the plain key
    {fam_st,               "[4l",  scan_ins},          // st Shift+Insert
    {fam_st,               "[M",   scan_ctrl_del},     // st Ctrl+Delete
    {fam_st,               "[L",   scan_ctrl_ins},     // st Ctrl+Insert
    {fam_st,               "[J",   scan_ctrl_end},     // st Ctrl+End
    {fam_st,               "[K",   scan_end},          // st Shift+End: the plain key
    {fam_any,              "[[A",  scan_f1},           // Linux console F1
    {fam_any,              "[[B",  scan_f1 + 1},       // Linux console F2
    {fam_any,              "[[C",  scan_f1 + 2},       // Linux console F3
    {fam_any,              "[[D",  scan_f1 + 3},       // Linux console F4
    {fam_any,              "[[E",  scan_f1 + 4},       // Linux console F5
    {fam_any,              "[a",   scan_up},           // rxvt Shift+Up: the plain key
    {fam_any,              "[b",   scan_down},         // rxvt Shift+Down
    {fam_any,              "[c",   scan_right},        // rxvt Shift+Right
    {fam_any,              "[d",   scan_left},         // rxvt Shift+Left
    {fam_any,              "Oa",   scan_ctrl_up},      // rxvt Ctrl+Up
    {fam_any,              "Ob",   scan_ctrl_down},    // rxvt Ctrl+Down
    {fam_any,              "Oc",   scan_ctrl_right},   // rxvt Ctrl+Right
    {fam_any,              "Od",   scan_ctrl_left},    // rxvt Ctrl+Left
};
// rxvt marks modifiers on CSI n ~ keys by the final byte instead of a parameter.
static const struct {
    unsigned char final;
    int mods;
} rxvt_suffixes[] = {
    {'$', mod_shift},
    {'^', mod_ctrl},
    {'@', mod_ctrl | mod_shift},
};
// clang-format on

// A family row for the bytes after an Escape: the row's length when one
// matches (its key in *key), 0 when the bytes so far could still become one,
// -1 when none can.
static int family_key(const unsigned char *p, size_t n, key_family family, pc_key *key) {
    bool could_grow = false;
    for (const family_sequence &row : family_sequences) {
        if (!(row.families & (1 << family))) continue;
        size_t len = strlen(row.seq);
        size_t k = n < len ? n : len;
        if (memcmp(p, row.seq, k) != 0) continue;
        if (n < len) {
            could_grow = true;
            continue;
        }
        *key = extended(row.scan);
        return (int)len;
    }
    return could_grow ? 0 : -1;
}

// ---- The common parser -------------------------------------------------------
// The xterm modifier parameter is 1 + a bit set of Shift, Alt and Ctrl.
static int xterm_mods(int param) { return param >= 2 && param <= 16 ? (param - 1) & 7 : 0; }

// A final letter shared by CSI and SS3: cursor keys, Home, End, F1-F4.
static bool letter_key(unsigned char final, int mods, pc_key *key) {
    switch (final) {
    case 'A': *key = cursor_key(nav_up, mods); return true;
    case 'B': *key = cursor_key(nav_down, mods); return true;
    case 'C': *key = cursor_key(nav_right, mods); return true;
    case 'D': *key = cursor_key(nav_left, mods); return true;
    case 'H': *key = cursor_key(nav_home, mods); return true;
    case 'F': *key = cursor_key(nav_end, mods); return true;
    case 'P':
    case 'Q':
    case 'R':
    case 'S': *key = function_key(final - 'P' + 1, mods); return true;
    }
    return false;
}

// CSI n ~. The numbers are VT220's: 11-21 F1-F10, 23-24 F11-F12, 25-34
// F13-F20, which PC keyboards give as Shift+F3-F10.
static bool tilde_key(int n, int mods, pc_key *key) {
    switch (n) {
    case 1:
    case 7: *key = cursor_key(nav_home, mods); return true;
    case 2: *key = cursor_key(nav_ins, mods); return true;
    case 3: *key = cursor_key(nav_del, mods); return true;
    case 4:
    case 8: *key = cursor_key(nav_end, mods); return true;
    case 5: *key = cursor_key(nav_pgup, mods); return true;
    case 6: *key = cursor_key(nav_pgdn, mods); return true;
    }
    static const signed char fkey[35] = {
        0,  0,  0,  0,  0,  0, 0,  0,  0, 0, 0,  // 0-10
        1,  2,  3,  4,  5,  0, 6,  7,  8, 9, 10, // 11-21
        0,  11, 12, 13, 14, 0, 15, 16, 0,        // 22-30
        17, 18, 19, 20,                          // 31-34
    };
    if (n < 0 || n > 34 || fkey[n] == 0) return false;
    int f = fkey[n];
    if (f > 12) f -= 10, mods |= mod_shift;
    *key = function_key(f, mods);
    return true;
}

// What a byte is to a CSI or SS3 body: a parameter byte (digits, separators,
// the private markers 0x3C-0x3F, the intermediates 0x20-0x2F), the final
// byte that ends it, or a stray byte that cannot be in one at all.
enum body_byte { body_param, body_final, body_stray };

static body_byte classify(unsigned char b) {
    if (b == '$' || (b >= 0x40 && b <= 0x7E)) return body_final;
    if (b >= 0x20 && b <= 0x3F) return body_param;
    return body_stray;
}

// Reads a CSI or SS3 body from p (after ESC [ or ESC O): numeric parameters,
// then one final byte. Returns the bytes used, 0 when unfinished, or, when a
// byte that cannot be in a sequence turns up at i, -(i + 1): the junk before
// it is dropped and the byte itself read again. *not_a_key tells that the
// body, read whole, is still no key: it holds a private marker or an
// intermediate, or it is longer than any key's, whatever it holds.
static int parse_body(const unsigned char *p, size_t n, int *params, int *nparams,
                      unsigned char *final, bool *not_a_key) {
    *nparams = 0;
    *not_a_key = false;
    int cur = -1;
    for (size_t i = 0; i < n; i++) {
        unsigned char b = p[i];
        if (i + 2 >= key_sequence_max) *not_a_key = true;
        switch (classify(b)) {
        case body_stray: return -(int)i - 1;
        case body_final:
            if (*nparams < 4) params[(*nparams)++] = cur;
            *final = b;
            return (int)i + 1;
        case body_param:
            if (b >= '0' && b <= '9') {
                cur = (cur < 0 ? 0 : cur) * 10 + (b - '0');
                if (cur > 9999) cur = 9999;
            } else if (b == ';' || b == ':') {
                if (*nparams < 4) params[(*nparams)++] = cur;
                cur = -1;
            } else {
                *not_a_key = true; // private markers and intermediates: no key has them
            }
        }
    }
    return 0;
}

size_t key_sequence_rest(const unsigned char *in, size_t n, bool *ended) {
    *ended = false;
    for (size_t i = 0; i < n; i++) {
        body_byte kind = classify(in[i]);
        if (kind == body_param) continue;
        *ended = true;
        return kind == body_final ? i + 1 : i; // a stray byte is read again
    }
    return n;
}

// Parameter i, or dflt where it is missing or empty.
static int param_or(const int *params, int nparams, int i, int dflt) {
    return i < nparams && params[i] >= 0 ? params[i] : dflt;
}

// VT220's F15 (CSI 28~) is Shift+F5 where a PC keyboard's Shift+F5 sends
// it (rxvt, the Linux console, PuTTY); elsewhere it is VT220's Help key,
// which no PC key is.
static bool is_vt220_help(const int *params, int np, key_family family) {
    return param_or(params, np, 0, 0) == 28 && !(fam_vt220_shift & (1 << family));
}

static bool csi_key(const int *params, int np, unsigned char final, key_family family,
                    pc_key *key) {
    int mods = xterm_mods(param_or(params, np, 1, 1));
    if (is_vt220_help(params, np, family)) return false;
    if (final == '~') return tilde_key(param_or(params, np, 0, 0), mods, key);
    for (const auto &suffix : rxvt_suffixes)
        if (final == suffix.final) return tilde_key(param_or(params, np, 0, 0), suffix.mods, key);
    if (final == 'Z') {
        *key = extended(scan_shift_tab);
        return true;
    }
    return letter_key(final, mods, key);
}

static bool ss3_key(const int *params, int np, unsigned char final, pc_key *key) {
    int mods = xterm_mods(param_or(params, np, np > 1 ? 1 : 0, 1));
    if (final == 'M') {
        *key = {key_enter, 0};
        return true;
    }
    if (final >= 'j' && final <= 'y') { // the keypad in application mode
        static const char pad[] = "*+,-./0123456789";
        *key = {(unsigned char)pad[final - 'j'], 0};
        return true;
    }
    if (final == 'X') {
        *key = {'=', 0};
        return true;
    }
    return letter_key(final, mods, key);
}

// Escape before a punctuation key: the few that have a PC scan code of their
// own. Alt+[ only shows once the Escape wait is over, as ESC [ alone is the
// start of every CSI sequence.
// clang-format off
static const struct {
    unsigned char ch;
    unsigned char scan;
} alt_signs[] = {
    {'-', scan_alt_minus},
    {'=', scan_alt_equals},
    {'[', scan_alt_left_bracket},
};
// clang-format on

static bool alt_key(unsigned char c, pc_key *key) {
    int scan = 0;
    if (c >= 'a' && c <= 'z')
        scan = alt_letter[c - 'a'];
    else if (c >= 'A' && c <= 'Z')
        scan = alt_letter[c - 'A'];
    else if (c >= '1' && c <= '9')
        scan = scan_alt_1 + c - '1';
    else if (c == '0')
        scan = scan_alt_0;
    for (const auto &sign : alt_signs)
        if (c == sign.ch) scan = sign.scan;
    if (!scan) return false;
    *key = extended(scan);
    return true;
}

static size_t escape_key(const unsigned char *p, size_t n, bool settle, key_family family,
                         pc_key *key, bool *has_key);

// ---- Escape before a whole sequence: that key with Alt -------------------------
// rxvt-unicode sends Alt with a function or cursor key so (Alt+F10 is
// ESC ESC [ 21 ~, Alt+Up ESC ESC [ A); in every family it is read alike.

// A key as Alt changes it: function keys and the editing and cursor keys
// have Alt codes of their own (Ctrl wins over Alt on the editing keys, as in
// the CSI 1;7 forms); a character with an Alt key is that Alt key; any other
// key stays itself.
static pc_key with_alt(pc_key k) {
    if (k.scan == 0) {
        pc_key alt;
        return alt_key(k.ch, &alt) ? alt : k;
    }
    int s = k.scan;
    for (int base : {(int)scan_f1, (int)scan_shift_f1, (int)scan_ctrl_f1})
        if (s >= base && s < base + 10) return extended(scan_alt_f1 + s - base);
    for (int base : {(int)scan_f11, (int)scan_shift_f11, (int)scan_ctrl_f11})
        if (s >= base && s < base + 2) return extended(scan_alt_f11 + s - base);
    for (const auto &nav : nav_scan)
        if (s == nav[0]) return extended(nav[2]);
    return k;
}

// At p, ESC ESC and more. Returns the bytes used when the second Escape
// starts a whole CSI or SS3 sequence (*has_key telling whether it made a
// key, with Alt), 0 while the bytes so far are unfinished, and -1 when it
// starts none: the first Escape is then a key of its own.
static long alt_prefixed_key(const unsigned char *p, size_t n, bool settle, key_family family,
                             pc_key *key, bool *has_key) {
    *has_key = false;
    if (n == 2 || (n == 3 && (p[2] == '[' || p[2] == 'O'))) return settle ? -1 : 0;
    if (p[2] != '[' && p[2] != 'O') return -1;
    size_t used = escape_key(p + 1, n - 1, settle, family, key, has_key);
    if (used == 0) return 0;
    if (used + 1 > key_sequence_max) *has_key = false; // longer than any key, as without the Escape
    if (*has_key) *key = with_alt(*key);
    return (long)used + 1;
}

// One Escape-led key at p. Returns the bytes used (with *has_key telling
// whether they made a key), or 0 when the bytes so far are unfinished.
static size_t escape_key(const unsigned char *p, size_t n, bool settle, key_family family,
                         pc_key *key, bool *has_key) {
    *has_key = false;
    if (n == 1) {
        if (!settle) return 0;
        *key = {key_escape, 0}, *has_key = true;
        return 1;
    }
    if (p[1] == key_escape) {
        long used = alt_prefixed_key(p, n, settle, family, key, has_key);
        if (used >= 0) return (size_t)used;
    }
    int row = family_key(p + 1, n - 1, family, key);
    if (row > 0) {
        *has_key = true;
        return 1 + (size_t)row;
    }
    if (row == 0 && !settle) return 0;
    unsigned char b = p[1];
    if (b == '[' || b == 'O') {
        if (n == 2) {
            if (!settle) return 0;
            *has_key = true;
            alt_key(b, key); // Alt+O or Alt+[
            return 2;
        }
        if (b == '[' && p[2] == '[') {
            // ESC [ [ and a final byte: the console's form, if not one of its
            // keys, dropped whole. Any other byte is not part of it: the
            // three are dropped and that byte is read again.
            if (n == 3) return settle ? 3 : 0;
            return p[3] >= 0x40 && p[3] <= 0x7E ? 4 : 3;
        }
        int params[4], np;
        unsigned char final = 0;
        bool not_a_key;
        int used = parse_body(p + 2, n - 2, params, &np, &final, &not_a_key);
        if (used == 0) return settle ? n : 0;
        if (used < 0) return (size_t)(2 - used - 1); // junk dropped up to the stray byte
        if (!not_a_key)
            *has_key = b == '[' ? csi_key(params, np, final, family, key)
                                : ss3_key(params, np, final, key);
        return (size_t)used + 2;
    }
    if (alt_key(b, key)) {
        *has_key = true;
        return 2;
    }
    *key = {key_escape, 0}, *has_key = true; // Escape, then the next byte on its own
    return 1;
}

// ---- Answers to the terminal's queries -------------------------------------------
// ESC [ ? then the mode's digits, ';', the value's digits, '$', 'y'. A byte
// that cannot come next says it is none (a key, or another sequence).
int key_mode_report(const unsigned char *in, size_t n, mode_report *report) {
    static const char lead[] = "\x1b[?";
    size_t i = 0;
    for (; i < 3; i++) {
        if (i == n) return 0;
        if (in[i] != (unsigned char)lead[i]) return -1;
    }
    int numbers[2] = {0, 0};
    for (int part = 0; part < 2; part++) {
        size_t start = i;
        for (; i < n && in[i] >= '0' && in[i] <= '9'; i++)
            if (numbers[part] < 100000) numbers[part] = numbers[part] * 10 + (in[i] - '0');
        if (i == n) return 0;
        if (i == start || i - start > 6) return -1;
        if (in[i] != (part == 0 ? ';' : '$')) return -1;
        i++;
    }
    if (i == n) return 0;
    if (in[i] != 'y') return -1;
    report->mode = numbers[0], report->value = numbers[1];
    return (int)i + 1;
}

size_t decode_keys(const unsigned char *in, size_t n, int ms_since_last_byte, key_family family,
                   pc_key (&out)[max_keys_per_decode], size_t *nout, const charset *cs,
                   void (*on_report)(const mode_report &)) {
    bool settle = ms_since_last_byte >= key_escape_wait_ms;
    size_t i = 0, k = 0;
    while (i < n && k < max_keys_per_decode) { // each turn makes one key at most
        unsigned char b = in[i];
        if (b == key_escape) {
            mode_report report;
            int answer = key_mode_report(in + i, n - i, &report);
            if (answer > 0) { // the terminal's answer: no key
                if (on_report) on_report(report);
                i += (size_t)answer;
                continue;
            }
            if (answer == 0 && !settle) break; // perhaps an answer still arriving
            pc_key key;
            bool has;
            size_t used = escape_key(in + i, n - i, settle, family, &key, &has);
            if (used == 0) break;
            if (has) out[k++] = key;
            i += used;
        } else if (b < 0x80) {
            out[k++] = {(unsigned char)(b == 0x7F ? (unsigned char)key_backspace : b), 0};
            i++;
        } else if (cs && !cs->utf8) {
            int c = cs->in[b - 0x80]; // one byte, one character
            if (c >= 0) out[k++] = {(unsigned char)c, 0};
            i++;
        } else {
            uint32_t cp;
            int used = utf8_decode(in + i, n - i, &cp);
            if (used == 0) {
                if (ms_since_last_byte < key_utf8_wait_ms) break;
                used = (int)(n - i); // an unfinished character at the end is dropped
            } else if (used < 0) {
                used = 1; // a stray byte is dropped
            } else {
                int c = cp437_from_unicode(cp);
                if (c >= 0) out[k++] = {(unsigned char)c, 0};
            }
            i += (size_t)used;
        }
    }
    *nout = k;
    return i;
}

int key_tail_wait_ms(const unsigned char *tail, size_t n, const charset *cs) {
    bool utf8 = !cs || cs->utf8;
    return n > 0 && tail[0] >= 0x80 && utf8 ? key_utf8_wait_ms : key_escape_wait_ms;
}
