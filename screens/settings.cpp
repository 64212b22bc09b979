// The settings display: the four values, until a key is pressed.
#include "screens/screens.h"

#include "config/config.h"
#include "console/console.h"

// A switch's line at (10, row): its label and the word for its value.
static void show_switch(int row, switch_name which, int16_t value) {
    con_goto(10, row);
    const switch_words &words = switches[which];
    con_printf("%s%s\n", words.label, switch_word(words, value));
}

void show_settings() {
    // Clear the menu's window first, then widen it: the wider margins keep
    // whatever they showed.
    con_clear();
    con_window(5, 5, 75, 20);
    show_switch(4, switch_quoting, config.quoting);
    show_switch(6, switch_autosave, config.autosave);
    con_goto(10, 8);
    // A file written elsewhere may hold no terminator: show the field's 80
    // bytes at the most, never what lies behind it.
    con_printf("Tagline File Path: %.*s\n", (int)sizeof config.tagline_path, config.tagline_path);
    show_switch(11, switch_debug, config.debug);
    con_goto(10, 13);
    con_printf("Hit Enter to Return to Main Menu...");
    con_read_key();
}
