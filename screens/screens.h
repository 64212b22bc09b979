// The setting screens: the three toggles and the settings display. What
// each switch is, is one row of screens/switches.h.
#pragma once

// One screen for each two-valued switch: Space flips it, Enter saves and leaves.
void quoting_screen();
void autosave_screen();
void debug_screen();

void show_settings();
