// The record's three two-valued switches, one row each: all that the menu,
// the toggle screens and the settings display know of a switch.
#pragma once

#include "config/config.h"

#include <cstdint>

struct switch_row {
    char menu_key;                // the menu's key for the switch's screen
    const char *menu_line;        // the menu's line for it
    int16_t ConfigRecord::*field; // where the record keeps it
    const char *label;            // written just before the word, on its screen and the display
    const char *on;               // the word for any non-zero value
    const char *off;              // the word for zero
    int settings_row;             // its line on the settings display
    config_field which;           // the record's field, for telling it the user set it
};
enum switch_name { switch_quoting, switch_autosave, switch_debug, switch_count };

// clang-format off
inline constexpr switch_row switches[switch_count] = {
    {'Q', "[Q]uoting:  Set Default for Editor Quoting", &ConfigRecord::quoting,
     "Quoting Default: ",   "SMART",     "REGULAR", 4,  field_quoting},
    {'A', "[A]utosave: Set Autosave Default",           &ConfigRecord::autosave,
     "Autosave Default: ",  "AUTOMATIC", "MANUAL",  6,  field_autosave},
    {'D', "[D]ebug: Toggle Editor Error Debugging",     &ConfigRecord::debug,
     "Debugging Default: ", "ON",        "OFF",     11, field_debug},
};
// clang-format on

// The word a value shows as.
inline const char *switch_word(const switch_row &s, int16_t value) { return value ? s.on : s.off; }
