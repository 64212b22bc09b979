// The toggle screens for quoting, autosave and debugging: one screen, drawn
// from the switch's row.
#include "screens/screens.h"

#include "config/config.h"
#include "console/console.h"
#include "screens/switches.h"
#include "screens/helpers.h"

static void toggle_screen(const switch_row &s) {
    int16_t &value = config.*s.field;
    open_screen_window();
    con_clear();
    con_goto(10, 5);
    con_printf("Hit RETURN to End");
    for (;;) {
        con_goto(10, 8);
        con_printf("Hit SPACEBAR to Toggle Value");
        con_goto(10, 10);
        con_clear_eol();
        con_printf("%s%s", s.label, switch_word(s, value));
        // The same cell on all three screens, whatever the label's length.
        con_goto(27, 10);
        int key = get_key_code();
        if (key == key_space) {
            value = value ? 0 : 1;
            config_mark_set(s.which); // the user's, even once flipped back
        }
        if (key == key_enter) break;
    }
    save_config();
}

void quoting_screen() { toggle_screen(switches[switch_quoting]); }
void autosave_screen() { toggle_screen(switches[switch_autosave]); }
void debug_screen() { toggle_screen(switches[switch_debug]); }
