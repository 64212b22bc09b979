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

void toggle_screen(int16_t *field, const switch_words &words) {
    con_window(5, 5, 75, 20);
    con_clear();
    con_goto(10, 5);
    con_printf("Hit RETURN to End");
    for (;;) {
        con_goto(10, 8);
        con_printf("Hit SPACEBAR to Toggle Value");
        con_goto(10, 10);
        con_clear_eol();
        con_printf("%s%s", words.label, switch_word(words, *field));
        // The same cell on all three screens, whatever the label's length.
        con_goto(27, 10);
        int key = get_key_code();
        if (key == key_space) *field = *field ? 0 : 1;
        if (key == key_enter) break;
    }
    save_config();
}

void quoting_screen() { toggle_screen(&config.quoting, switches[switch_quoting]); }
void autosave_screen() { toggle_screen(&config.autosave, switches[switch_autosave]); }
void debug_screen() { toggle_screen(&config.debug, switches[switch_debug]); }
