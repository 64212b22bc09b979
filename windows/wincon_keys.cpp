// Key events of the Windows console as the PC keys DOS programs read. The
// scan code and the shift states decide the extended keys, as the PC BIOS
// decided them: Alt with a key of the main block is that key's scan code
// (Alt+1 is 120), a function or cursor key its code for the shift key held.
// A character is taken as the console made it: with AltGr (right Alt, which
// the console reports as Ctrl with Alt) it is a character, not an Alt key,
// and a number typed on the keypad with Alt held arrives as a character when
// Alt is let go, as on DOS.
#include "windows/wincon_keys.h"

#include "base/cp437.h"
#include "console/pc_keys.h"

using namespace wincon;

static pc_key ext(int scan) { return {0, (unsigned char)scan}; }

// clang-format off
// The cursor keys by virtual key, each as plain, with Ctrl and with Alt.
static const struct {
    unsigned vk;
    unsigned char scan[3];
} nav_keys[] = {
    {vk_home,   {scan_home,  scan_ctrl_home,  scan_alt_home}},
    {vk_up,     {scan_up,    scan_ctrl_up,    scan_alt_up}},
    {vk_prior,  {scan_pgup,  scan_ctrl_pgup,  scan_alt_pgup}},
    {vk_left,   {scan_left,  scan_ctrl_left,  scan_alt_left}},
    {vk_right,  {scan_right, scan_ctrl_right, scan_alt_right}},
    {vk_end,    {scan_end,   scan_ctrl_end,   scan_alt_end}},
    {vk_down,   {scan_down,  scan_ctrl_down,  scan_alt_down}},
    {vk_next,   {scan_pgdn,  scan_ctrl_pgdn,  scan_alt_pgdn}},
    {vk_insert, {scan_ins,   scan_ctrl_ins,   scan_alt_ins}},
    {vk_delete, {scan_del,   scan_ctrl_del,   scan_alt_del}},
};
// clang-format on

static bool is_shift_key(unsigned vk) {
    switch (vk) {
    case vk_shift:
    case vk_control:
    case vk_menu:
    case vk_capital:
    case vk_numlock:
    case vk_scroll:
    case vk_lshift:
    case vk_rshift:
    case vk_lcontrol:
    case vk_rcontrol:
    case vk_lmenu:
    case vk_rmenu:
    case vk_lwin:
    case vk_rwin: return true;
    default: return false;
    }
}

// Alt with a key of the main block, by its scan code: the digit row and
// - = become 120-131, the letters and [ keep their own scan codes.
static bool alt_main_key(unsigned scan, pc_key &key) {
    if (scan >= 2 && scan <= 13) { // 1 ... 9, 0, -, =
        key = ext(scan_alt_1 + (int)scan - 2);
        return true;
    }
    bool letter = (scan >= scan_alt_q && scan <= scan_alt_q + 9) ||
                  (scan >= scan_alt_a && scan <= scan_alt_a + 8) ||
                  (scan >= scan_alt_z && scan <= scan_alt_z + 6) || scan == scan_alt_left_bracket;
    if (letter) key = ext((int)scan);
    return letter;
}

// A character as its CP437 code: ASCII as itself, the rest by glyph.
static bool character(unsigned ch, pc_key &key) {
    if (ch == 0 || (ch >= 0xD800 && ch <= 0xDFFF)) return false; // none, or half of a pair
    if (ch < 0x80) {
        key = {(unsigned char)ch, 0};
        return true;
    }
    int b = cp437_from_unicode(ch);
    if (b < 0) return false;
    key = {(unsigned char)b, 0};
    return true;
}

bool wincon_key(const wincon_key_event &e, pc_key &key, unsigned &count) {
    bool alt = e.state & (left_alt_pressed | right_alt_pressed);
    bool ctrl = e.state & (left_ctrl_pressed | right_ctrl_pressed);
    bool shift = e.state & shift_pressed;
    bool keypad = !(e.state & enhanced_key); // the numeric keypad, not the grey keys
    count = 1;
    // An Alt+keypad number: its character comes as Alt is let go.
    if (!e.down) return e.vk == vk_menu && character(e.ch, key);
    count = e.repeat ? e.repeat : 1;
    if (is_shift_key(e.vk)) return false;

    if (e.vk >= vk_f1 && e.vk <= vk_f12) {
        int f = (int)(e.vk - vk_f1); // 0 for F1
        static const unsigned char low[4] = {scan_f1, scan_shift_f1, scan_ctrl_f1, scan_alt_f1},
                                   high[4] = {scan_f11, scan_shift_f11, scan_ctrl_f11,
                                              scan_alt_f11};
        int which = alt ? 3 : ctrl ? 2 : shift ? 1 : 0;
        key = ext(f < 10 ? low[which] + f : high[which] + f - 10);
        return true;
    }
    // The keypad's digits, or its cursor keys with Num Lock off, typed with
    // Alt held are the digits of a character's number, not keys.
    bool keypad_digit = (e.vk >= vk_numpad0 && e.vk <= vk_numpad9) || e.vk == vk_clear;
    for (const auto &n : nav_keys) {
        if (e.vk != n.vk) continue;
        if (alt && !ctrl && keypad) return false;
        key = ext(n.scan[ctrl ? 1 : alt ? 2 : 0]);
        return true;
    }
    if (alt && !ctrl && keypad_digit) return false;
    if (e.vk == vk_tab && shift && !ctrl && !alt) {
        key = ext(scan_shift_tab);
        return true;
    }
    // Right Alt arrives as Ctrl with Alt: a character made with it is typed.
    if (alt && ctrl) return character(e.ch, key);
    if (alt) return alt_main_key(e.scan, key);
    return character(e.ch, key);
}
