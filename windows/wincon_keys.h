// Windows console key events to PC keys: a pure function of the event's
// fields, so that it can be tested from a table. The console gives each key
// its scan code, its virtual key and its character with the state of the
// shift keys; the PC keys are those of console/pc_keys.h.
#pragma once

#include "console/keys.h"

// The few of the console's numbers the translation reads, with the values
// <windows.h> gives them (the backend checks that they agree), so that it
// builds and is tested on any host.
namespace wincon {
// Virtual keys.
enum : unsigned {
    vk_tab = 0x09,
    vk_clear = 0x0C, // keypad 5 with Num Lock off
    vk_shift = 0x10,
    vk_control = 0x11,
    vk_menu = 0x12, // Alt
    vk_capital = 0x14,
    vk_prior = 0x21, // PgUp
    vk_next = 0x22,  // PgDn
    vk_end = 0x23,
    vk_home = 0x24,
    vk_left = 0x25,
    vk_up = 0x26,
    vk_right = 0x27,
    vk_down = 0x28,
    vk_insert = 0x2D,
    vk_delete = 0x2E,
    vk_lwin = 0x5B,
    vk_rwin = 0x5C,
    vk_numpad0 = 0x60, // ... vk_numpad9 = 0x69
    vk_numpad9 = 0x69,
    vk_f1 = 0x70, // ... vk_f12 = 0x7B
    vk_f12 = 0x7B,
    vk_numlock = 0x90,
    vk_scroll = 0x91,
    vk_lshift = 0xA0,
    vk_rshift = 0xA1,
    vk_lcontrol = 0xA2,
    vk_rcontrol = 0xA3,
    vk_lmenu = 0xA4,
    vk_rmenu = 0xA5,
};
// Shift states (dwControlKeyState).
enum : unsigned long {
    right_alt_pressed = 0x0001,
    left_alt_pressed = 0x0002,
    right_ctrl_pressed = 0x0004,
    left_ctrl_pressed = 0x0008,
    shift_pressed = 0x0010,
    numlock_on = 0x0020,
    enhanced_key = 0x0100, // a grey key, not the numeric keypad's
};
} // namespace wincon

// The fields of a KEY_EVENT_RECORD that decide the key.
struct wincon_key_event {
    bool down;           // pressed (true) or let go
    unsigned repeat;     // how many times the key repeated (0 counts as 1)
    unsigned vk;         // virtual key code (wincon::vk_...)
    unsigned scan;       // scan code, as the keyboard sends it
    unsigned ch;         // the character as a UTF-16 code unit, 0 for none
    unsigned long state; // shift states and enhanced_key (dwControlKeyState)
};

// The PC key the event stands for and how many times it was typed; false
// when it stands for none (a shift key alone, a key let go, a character that
// CP437 lacks, a digit of an Alt+keypad number).
bool wincon_key(const wincon_key_event &event, pc_key &key, unsigned &count);
