// Windows console key events to PC keys: a pure function of the event's
// fields, so that it can be tested from a table. The console gives each key
// its scan code, its virtual key and its character with the state of the
// shift keys; the PC keys are those of console/pc_keys.h.
#pragma once

#include "console/keys.h"

// The fields of a KEY_EVENT_RECORD that decide the key.
struct wincon_key_event {
    bool down;           // pressed (true) or let go
    unsigned repeat;     // how many times the key repeated (0 counts as 1)
    unsigned vk;         // virtual key code (VK_...)
    unsigned scan;       // scan code, as the keyboard sends it
    unsigned ch;         // the character as a UTF-16 code unit, 0 for none
    unsigned long state; // shift states and ENHANCED_KEY (dwControlKeyState)
};

// The PC key the event stands for and how many times it was typed; false
// when it stands for none (a shift key alone, a key let go, a character that
// CP437 lacks, a digit of an Alt+keypad number).
bool wincon_key(const wincon_key_event &event, pc_key &key, unsigned &count);
