// The PC keyboard as the screens know it: the character codes of the plain
// keys they tell apart, and the scan codes of the extended keys (function,
// cursor and Alt keys), which arrive as code 0 followed by the scan code.
// The key decoder, the console and the tests all name keys from here.
#pragma once

// Character codes of plain keys.
enum key_code {
    key_ctrl_c = 3,
    key_backspace = 8,
    key_tab = 9,
    key_enter = 13,
    key_escape = 27,
    key_space = 32,
};

// Scan codes of extended keys. Keys of a row of function keys follow each
// other: F1 + n - 1 is Fn for n up to 10.
enum scan_code {
    scan_shift_tab = 15,
    scan_alt_q = 16, // Alt+Q W E R T Y U I O P are 16-25
    scan_alt_left_bracket = 26,
    scan_alt_a = 30, // Alt+A S D F G H J K L are 30-38
    scan_alt_z = 44, // Alt+Z X C V B N M are 44-50
    scan_f1 = 59,    // F1-F10: 59-68
    scan_home = 71,
    scan_up = 72,
    scan_pgup = 73,
    scan_left = 75,
    scan_right = 77,
    scan_end = 79,
    scan_down = 80,
    scan_pgdn = 81,
    scan_ins = 82,
    scan_del = 83,
    scan_shift_f1 = 84, // Shift+F1-F10: 84-93
    scan_ctrl_f1 = 94,  // Ctrl+F1-F10: 94-103
    scan_alt_f1 = 104,  // Alt+F1-F10: 104-113
    scan_ctrl_left = 115,
    scan_ctrl_right = 116,
    scan_ctrl_end = 117,
    scan_ctrl_pgdn = 118,
    scan_ctrl_home = 119,
    scan_alt_1 = 120, // Alt+1 ... Alt+9: 120-128
    scan_alt_0 = 129,
    scan_alt_minus = 130,
    scan_alt_equals = 131,
    scan_ctrl_pgup = 132,
    scan_f11 = 133, // F11, F12: 133, 134
    scan_shift_f11 = 135,
    scan_ctrl_f11 = 137,
    scan_alt_f11 = 139,
    scan_ctrl_up = 141,
    scan_ctrl_down = 145,
    scan_ctrl_ins = 146,
    scan_ctrl_del = 147,
    scan_alt_home = 151,
    scan_alt_up = 152,
    scan_alt_pgup = 153,
    scan_alt_left = 155,
    scan_alt_right = 157,
    scan_alt_end = 159,
    scan_alt_down = 160,
    scan_alt_pgdn = 161,
    scan_alt_ins = 162,
    scan_alt_del = 163,
};
