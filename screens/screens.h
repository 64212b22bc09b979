// The setting screens: the three toggles and the settings display.
#pragma once

#include <cstdint>

// One screen for a two-valued switch: Space flips it, Enter saves and leaves.
void toggle_screen(int16_t *field, const char *label_format, const char *word_on,
                   const char *word_off);
void quoting_screen();
void autosave_screen();
void debug_screen();

// 256 + scan code for an extended key, the character code otherwise.
int get_key_code();

void show_settings();
