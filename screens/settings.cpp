// The settings display: the four values, until a key is pressed.
#include "screens/screens.h"

#include "config/config.h"
#include "console/console.h"

void show_settings() {
    // Clear the menu's window first, then widen it: the wider margins keep
    // whatever they showed.
    con_clear();
    con_window(5, 5, 75, 20);
    con_goto(10, 4);
    con_printf("Quoting Default: %s\n", config.quoting ? "SMART" : "REGULAR");
    con_goto(10, 6);
    con_printf("Autosave Default: %s\n", config.autosave ? "AUTOMATIC" : "MANUAL");
    con_goto(10, 8);
    // A file written elsewhere may hold no terminator: show the field's 80
    // bytes at the most, never what lies behind it.
    con_printf("Tagline File Path: %.*s\n", (int)sizeof config.tagline_path, config.tagline_path);
    con_goto(10, 11);
    con_printf("Debugging Default: %s\n", config.debug ? "ON" : "OFF");
    con_goto(10, 13);
    con_printf("Hit Enter to Return to Main Menu...");
    con_read_key();
}
