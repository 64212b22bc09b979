// The settings display: the four values, until a key is pressed.
#include "screens/screens.h"

#include "config/config.h"
#include "console/console.h"
#include "screens/switches.h"
#include "screens/helpers.h"

static void show_switch(const switch_row &s) {
    con_goto(10, s.settings_row);
    con_printf("%s%s\n", s.label, switch_word(s, config.*s.field));
}

// The lines in the order of their rows: a path written elsewhere may hold
// line feeds that move the cursor, and the debugging line written after it
// still lands on its own row.
void show_settings() {
    // Clear the menu's window first, then widen it: the wider margins keep
    // whatever they showed.
    con_clear();
    open_screen_window();
    show_switch(switches[switch_quoting]);
    show_switch(switches[switch_autosave]);
    con_goto(10, 8);
    // A file written elsewhere may hold no terminator: show the field's 80
    // bytes at the most, never what lies behind it.
    con_printf("Tagline File Path: %.*s\n", (int)sizeof config.tagline_path, config.tagline_path);
    show_switch(switches[switch_debug]);
    con_goto(10, 13);
    con_printf("Hit Enter to Return to Main Menu...");
    con_read_key();
}
