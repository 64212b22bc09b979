// The toggle screens for quoting, autosave and debugging.
#include "screens/screens.h"

#include "config/config.h"
#include "console/console.h"

int get_key_code() {
    while (!con_key_waiting())
        con_wait_key();
    int key = con_read_key_scan();
    return (key & 0xFF) ? key & 0xFF : 256 + (key >> 8);
}

void toggle_screen(int16_t *field, const char *label_format, const char *word_on,
                   const char *word_off) {
    con_window(5, 5, 75, 20);
    con_clear();
    con_goto(10, 5);
    con_printf("Hit RETURN to End");
    for (;;) {
        con_goto(10, 8);
        con_printf("Hit SPACEBAR to Toggle Value");
        con_goto(10, 10);
        con_clear_eol();
        con_printf(label_format, *field ? word_on : word_off);
        // The same cell on all three screens, whatever the label's length.
        con_goto(27, 10);
        int key = get_key_code();
        if (key == 32) *field = *field ? 0 : 1;
        if (key == 13) break;
    }
    save_config();
}

void quoting_screen() { toggle_screen(&config.quoting, "Quoting Default: %s", "SMART", "REGULAR"); }

void autosave_screen() {
    toggle_screen(&config.autosave, "Autosave Default: %s", "AUTOMATIC", "MANUAL");
}

void debug_screen() { toggle_screen(&config.debug, "Debugging Default: %s", "ON", "OFF"); }
