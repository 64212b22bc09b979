// The setting screens: the three toggles and the settings display.
#pragma once

#include <cstdint>

// How one two-valued switch is shown, on its toggle screen and on the
// settings display alike: the label, then the word for its value.
struct switch_words {
    const char *label; // written just before the word
    const char *on;    // for any non-zero value
    const char *off;   // for zero
};
enum switch_name { switch_quoting, switch_autosave, switch_debug, switch_count };
extern const switch_words switches[switch_count];

// The word a value shows as.
const char *switch_word(const switch_words &words, int16_t value);

// One screen for a two-valued switch: Space flips it, Enter saves and leaves.
void toggle_screen(int16_t *field, const switch_words &words);
void quoting_screen();
void autosave_screen();
void debug_screen();

// 256 + scan code for an extended key, the character code otherwise.
int get_key_code();

void show_settings();
