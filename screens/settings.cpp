// The settings display: the four values, until a key is pressed.
#include "screens/screens.h"

#include "config/config.h"
#include "console/console.h"
#include "screens/switches.h"
#include "screens/helpers.h"

void show_settings() {
    // Clear the menu's window first, then widen it: the wider margins keep
    // whatever they showed.
    con_clear();
    open_screen_window();
    // Each switch on its own row, at column 10: its label and its word.
    for (const switch_row &s : switches) {
        con_goto(10, s.settings_row);
        con_printf("%s%s\n", s.label, switch_word(s, config.*s.field));
    }
    con_goto(10, 8);
    // A file written elsewhere may hold no terminator: show the field's 80
    // bytes at the most, never what lies behind it.
    con_printf("Tagline File Path: %.*s\n", (int)sizeof config.tagline_path, config.tagline_path);
    con_goto(10, 13);
    con_printf("Hit Enter to Return to Main Menu...");
    con_read_key();
}
