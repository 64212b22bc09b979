// The Windows console's key events as PC keys, from a table of what the
// console reports for each key: its virtual key, scan code, character and
// shift states. The translation is pure, so the table runs on every host;
// the Windows build checks the numbers against <windows.h> too.
#include "console/pc_keys.h"
#include "windows/wincon_keys.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using namespace wincon;

// The flags that the state column of the table joins with |. With unsigned long as the underlying
// type, a sum such as grey | ctrl is an unsigned long too, the type of key_case::state.
enum : unsigned long {
    none = 0,
    shift = shift_pressed,
    // ctrl and alt stand for the left-hand keys alone; right Alt comes into the table only as part
    // of altgr.
    ctrl = left_ctrl_pressed,
    alt = left_alt_pressed,
    // Ctrl and Alt are both set here, yet the character decides: AltGr+backslash has scan code 12
    // and wants '\\', not the 130 that Alt gives the same scan code.
    altgr = right_alt_pressed | left_ctrl_pressed, // as the console reports right Alt
    // Set on the separate cursor keys and on keypad Enter. For a plain PgDn it changes nothing (81
    // both ways), but with Alt it decides: grey Home is key 151, while keypad End without the flag
    // is a digit of an Alt code and so no key.
    grey = enhanced_key,
    // With NumLock on, the keypad's 3 comes as vk_numpad3 instead of vk_next, at the same scan
    // code 81; with Alt held it still has to count as a digit and give no key.
    numlock = numlock_on,
};

// Keys the translation reads by their scan code or character alone, with
// the virtual key codes the console gives them.
enum : unsigned {
    vk_back = 0x08,
    vk_return = 0x0D,
    vk_escape = 0x1B,
    vk_numpad3 = vk_numpad0 + 3,
    // Counted from the header's vk_f1, which is itself + 0, so F5 is + 4 and F11 is + 10.
    vk_f5 = vk_f1 + 4,
    vk_f10 = vk_f1 + 9,
    vk_f11 = vk_f1 + 10,
    // The code belongs to a position that layouts fill differently: the table also has it at scan
    // code 26 with u umlaut.
    vk_oem_1 = 0xBA, // ; on a US keyboard
    vk_oem_plus = 0xBB,
    vk_oem_minus = 0xBD,
    vk_oem_2 = 0xBF,
    vk_oem_4 = 0xDB, // [
};
#ifdef _WIN32
// A wrong number stops the Windows build instead of failing a row. The keys counted from vk_f1 and
// vk_numpad0 check those two header constants as well: were vk_f1 off by one, vk_f5 would be too.
static_assert(vk_back == VK_BACK && vk_return == VK_RETURN && vk_escape == VK_ESCAPE &&
                  vk_numpad3 == VK_NUMPAD3 && vk_f5 == VK_F5 && vk_f10 == VK_F10 &&
                  vk_f11 == VK_F11 && vk_oem_1 == VK_OEM_1 && vk_oem_plus == VK_OEM_PLUS &&
                  vk_oem_minus == VK_OEM_MINUS && vk_oem_2 == VK_OEM_2 && vk_oem_4 == VK_OEM_4,
              "the test's virtual keys are the console's");
#endif

// One console event and the key it must become. Rows are filled by position: after the label come
// the six values of the event, then the four expected results.
struct key_case {
    // Only a label for failure messages, not a test name, so it may hold spaces and signs such as
    // + and [.
    const char *what;
    // False for a key let go. That is no key, except when Alt is let go with a character: this is
    // how a code typed on the keypad arrives, and 0xE9 there wants 0x82.
    bool down;
    // ch is the console's Unicode value, not a DOS character: 0xE9 has to come out as 0x82, and
    // 0x20AC, which CP437 lacks, as no key. A repeat of 0 has to count as 1.
    unsigned repeat, vk, scan, ch;
    unsigned long state;
    // What wincon_key must return. When false, the three fields after it are only fillers and are
    // not compared.
    bool is_key;
    // A key is either a character with scan 0, or character 0 with an extended code in scan. That
    // code is often not the event's scan code: F5 has 63, but Shift+F5 wants 88, Ctrl+F1 goes from
    // 59 to 94 and F11 from 87 to 133.
    int want_ch, want_scan;
    unsigned want_count;
};

// clang-format off
const key_case cases[] = {
    {"a",                 true, 1, 'A', 30, 'a',  none,           true,  'a', 0, 1},
    {"A with Shift",      true, 1, 'A', 30, 'A',  shift,          true,  'A', 0, 1},
    {"Enter",             true, 1, vk_return, 28, 13, none,       true,  13, 0, 1},
    {"keypad Enter",      true, 1, vk_return, 28, 13, grey,       true,  13, 0, 1},
    {"Escape",            true, 1, vk_escape, 1, 27, none,        true,  27, 0, 1},
    {"Backspace",         true, 1, vk_back, 14, 8, none,          true,  8, 0, 1},
    {"Tab",               true, 1, vk_tab, 15, 9, none,           true,  9, 0, 1},
    {"Shift+Tab",         true, 1, vk_tab, 15, 9, shift,          true,  0, scan_shift_tab, 1},
    {"Ctrl+C is key 3",   true, 1, 'C', 46, 3, ctrl,              true,  3, 0, 1},
    {"Ctrl+Z",            true, 1, 'Z', 44, 26, ctrl,             true,  26, 0, 1},
    {"repeated x3",       true, 3, 'Q', 16, 'q', none,            true,  'q', 0, 3},
    {"repeat 0 is once",  true, 0, 'Q', 16, 'q', none,            true,  'q', 0, 1},
    {"let go",            false, 1, 'A', 30, 'a', none,           false, 0, 0, 0},
    {"Shift alone",       true, 1, vk_shift, 42, 0, shift,        false, 0, 0, 0},
    {"Ctrl alone",        true, 1, vk_control, 29, 0, ctrl,       false, 0, 0, 0},
    {"Alt alone",         true, 1, vk_menu, 56, 0, alt,           false, 0, 0, 0},
    {"F1",                true, 1, vk_f1, 59, 0, none,            true,  0, 59, 1},
    {"F10",               true, 1, vk_f10, 68, 0, none,           true,  0, 68, 1},
    {"Shift+F5",          true, 1, vk_f5, 63, 0, shift,           true,  0, 88, 1},
    {"Ctrl+F1",           true, 1, vk_f1, 59, 0, ctrl,            true,  0, 94, 1},
    {"Alt+F10",           true, 1, vk_f10, 68, 0, alt,            true,  0, 113, 1},
    {"F11",               true, 1, vk_f11, 87, 0, none,           true,  0, 133, 1},
    {"F12",               true, 1, vk_f12, 88, 0, none,           true,  0, 134, 1},
    {"Shift+F12",         true, 1, vk_f12, 88, 0, shift,          true,  0, 136, 1},
    {"Ctrl+F11",          true, 1, vk_f11, 87, 0, ctrl,           true,  0, 137, 1},
    {"Alt+F12",           true, 1, vk_f12, 88, 0, alt,            true,  0, 140, 1},
    {"PgDn",              true, 1, vk_next, 81, 0, grey,          true,  0, 81, 1},
    {"keypad PgDn",       true, 1, vk_next, 81, 0, none,          true,  0, 81, 1},
    {"PgUp",              true, 1, vk_prior, 73, 0, grey,         true,  0, 73, 1},
    {"Home",              true, 1, vk_home, 71, 0, grey,          true,  0, 71, 1},
    {"End",               true, 1, vk_end, 79, 0, grey,           true,  0, 79, 1},
    {"Up",                true, 1, vk_up, 72, 0, grey,            true,  0, 72, 1},
    {"Down",              true, 1, vk_down, 80, 0, grey,          true,  0, 80, 1},
    {"Left",              true, 1, vk_left, 75, 0, grey,          true,  0, 75, 1},
    {"Right",             true, 1, vk_right, 77, 0, grey,         true,  0, 77, 1},
    {"Ins",               true, 1, vk_insert, 82, 0, grey,        true,  0, 82, 1},
    {"Del",               true, 1, vk_delete, 83, 0, grey,        true,  0, 83, 1},
    {"Shift+Left",        true, 1, vk_left, 75, 0, grey | shift,  true,  0, 75, 1},
    {"Ctrl+Left",         true, 1, vk_left, 75, 0, grey | ctrl,   true,  0, 115, 1},
    {"Ctrl+Right",        true, 1, vk_right, 77, 0, grey | ctrl,  true,  0, 116, 1},
    {"Ctrl+End",          true, 1, vk_end, 79, 0, grey | ctrl,    true,  0, 117, 1},
    {"Ctrl+PgDn",         true, 1, vk_next, 81, 0, grey | ctrl,   true,  0, 118, 1},
    {"Ctrl+Home",         true, 1, vk_home, 71, 0, grey | ctrl,   true,  0, 119, 1},
    {"Ctrl+PgUp",         true, 1, vk_prior, 73, 0, grey | ctrl,  true,  0, 132, 1},
    {"Ctrl+Up",           true, 1, vk_up, 72, 0, grey | ctrl,     true,  0, 141, 1},
    {"Ctrl+Down",         true, 1, vk_down, 80, 0, grey | ctrl,   true,  0, 145, 1},
    {"Ctrl+Ins",          true, 1, vk_insert, 82, 0, grey | ctrl, true,  0, 146, 1},
    {"Ctrl+Del",          true, 1, vk_delete, 83, 0, grey | ctrl, true,  0, 147, 1},
    {"Alt+grey Home",     true, 1, vk_home, 71, 0, grey | alt,    true,  0, 151, 1},
    {"Alt+grey PgDn",     true, 1, vk_next, 81, 0, grey | alt,    true,  0, 161, 1},
    {"Alt+1",             true, 1, '1', 2, '1', alt,              true,  0, 120, 1},
    {"Alt+9",             true, 1, '9', 10, '9', alt,             true,  0, 128, 1},
    {"Alt+0",             true, 1, '0', 11, '0', alt,             true,  0, 129, 1},
    {"Alt+-",             true, 1, vk_oem_minus, 12, '-', alt,    true,  0, 130, 1},
    {"Alt+=",             true, 1, vk_oem_plus, 13, '=', alt,     true,  0, 131, 1},
    {"Alt+Q",             true, 1, 'Q', 16, 'q', alt,             true,  0, 16, 1},
    {"Alt+P",             true, 1, 'P', 25, 'p', alt,             true,  0, 25, 1},
    {"Alt+[",             true, 1, vk_oem_4, 26, '[', alt,        true,  0, 26, 1},
    {"Alt+A",             true, 1, 'A', 30, 'a', alt,             true,  0, 30, 1},
    {"Alt+L",             true, 1, 'L', 38, 'l', alt,             true,  0, 38, 1},
    {"Alt+Z",             true, 1, 'Z', 44, 'z', alt,             true,  0, 44, 1},
    {"Alt+M",             true, 1, 'M', 50, 'm', alt,             true,  0, 50, 1},
    {"Alt+X, no char",    true, 1, 'X', 45, 0, alt,               true,  0, 45, 1},
    {"Alt+the key in Y's place", true, 1, 'Z', 21, 'z', alt,     true,  0, 21, 1},
    {"Alt+; has no key",  true, 1, vk_oem_1, 39, ';', alt,        false, 0, 0, 0},
    {"AltGr+backslash",   true, 1, vk_oem_4, 12, '\\', altgr,     true,  '\\', 0, 1},
    {"AltGr+e is euro, none in CP437", true, 1, 'E', 18, 0x20AC, altgr, false, 0, 0, 0},
    {"AltGr without char", true, 1, 'Q', 16, 0, altgr,            false, 0, 0, 0},
    {"e acute",           true, 1, vk_oem_2, 53, 0xE9, none,      true,  0x82, 0, 1},
    {"u umlaut",          true, 1, vk_oem_1, 26, 0xFC, none,      true,  0x81, 0, 1},
    {"pound sign",        true, 1, '3', 4, 0xA3, shift,           true,  0x9C, 0, 1},
    {"char CP437 lacks",  true, 1, 'E', 18, 0x20AC, none,         false, 0, 0, 0},
    {"half a surrogate",  true, 1, 0, 0, 0xD83D, none,            false, 0, 0, 0},
    {"Alt+keypad 1 digit",   true, 1, vk_end, 79, 0, alt,         false, 0, 0, 0},
    {"Alt+keypad 5 digit",   true, 1, vk_clear, 76, 0, alt,       false, 0, 0, 0},
    {"Alt+numlock digit", true, 1, vk_numpad3, 81, 0, alt | numlock, false, 0, 0, 0},
    {"Alt let go: char",  false, 1, vk_menu, 56, 0xE9, none,      true,  0x82, 0, 1},
    {"Alt let go: ASCII", false, 1, vk_menu, 56, 'A', none,       true,  'A', 0, 1},
    {"Alt let go, no char", false, 1, vk_menu, 56, 0, none,       false, 0, 0, 0},
    {"Alt+Shift+F5 is Alt", true, 1, vk_f5, 63, 0, alt | shift,   true,  0, 108, 1},
    {"Ctrl+Alt+Del",      true, 1, vk_delete, 83, 0, grey | ctrl | alt, true, 0, 147, 1},
};
// clang-format on

TEST(WinconKeys, EventsAreThePcKeysOfTheTable) {
    // All rows run inside one test, each with its own event and fresh outputs, so no row depends
    // on the one before it.
    for (const key_case &c : cases) {
        // The checks below are the same lines for every row, so the label is what tells which row
        // failed.
        SCOPED_TRACE(c.what);
        // Filled by position: the order of the event's fields has to stay that of key_case from
        // down to state.
        wincon_key_event e = {c.down, c.repeat, c.vk, c.scan, c.ch, c.state};
        // No row expects 0xEE in either field, so a key that wincon_key reports without filling in
        // shows up, where a start of 0 could pass for a wanted 0.
        pc_key key = {0xEE, 0xEE};
        // Rows that are keys want at least 1, so a count left unset fails as well.
        unsigned count = 0;
        // A wrong answer here ends the whole test and leaves the later rows unchecked, while the
        // EXPECT lines below let the loop go on.
        ASSERT_EQ(wincon_key(e, key, count), c.is_key);
        if (!c.is_key) continue;
        EXPECT_EQ(key.ch, c.want_ch);
        EXPECT_EQ(key.scan, c.want_scan);
        EXPECT_EQ(count, c.want_count);
    }
}

} // namespace
