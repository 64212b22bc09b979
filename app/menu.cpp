// The main menu: the program's one top-level loop.
#include "app/app.h"

#include "console/console.h"
#include "screens/helpers.h"
#include "screens/screens.h"
#include "screens/switches.h"
#include "taglines/taglines.h"

// The menu's lines, every other row from row 3 at column 8: the tagline
// entry, a line for each switch, the display and the way out.
static void draw_menu() {
    open_menu_window();
    con_goto(8, 3);
    con_printf("[T]aglines : Set Path and Name of Taglines File");
    int row = 5;
    for (const switch_row &s : switches) {
        con_goto(8, row);
        con_printf("%s", s.menu_line);
        row += 2;
    }
    con_goto(8, row);
    con_printf("[S]how Current Settings");
    con_goto(8, row + 2);
    con_printf("[X] Exit");
    con_goto(22, row + 3);
    con_printf("Enter Your Choice: ");
}

void main_menu() {
    bool done = false;
    while (!done) {
        draw_menu();
        int key = con_read_key_echo();
        if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
        switch (key & 0xFF) {
        case 'T': tagline_path_screen(); break;
        case switches[switch_quoting].menu_key: quoting_screen(); break;
        case switches[switch_autosave].menu_key: autosave_screen(); break;
        case switches[switch_debug].menu_key: debug_screen(); break;
        case 'S': show_settings(); break;
        case 'X': done = true; break;
        default: stdout_printf("\a");
        }
        con_clear();
    }
}
