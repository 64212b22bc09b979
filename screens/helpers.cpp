// The helpers every screen shares (screens/helpers.h).
#include "screens/helpers.h"

#include "console/console.h"

#include <cstring>

// The 80 is the screen's width, not the window's, as the screens expect.
void print_centered(int row, const char *text) {
    con_goto((screen_cols - (int)strlen(text)) / 2, row);
    con_printf("%s", text);
}

int prompt_centered(int row, const char *text) {
    print_centered(row, text);
    return con_read_key();
}

int get_key_code() {
    while (!con_key_waiting())
        con_wait_key();
    int key = con_read_key_scan();
    return (key & 0xFF) ? key & 0xFF : 256 + (key >> 8);
}

void open_menu_window() {
    con_window(10, 5, 70, 20);
    con_fg(colour_black);
    con_bg(colour_white);
    con_clear();
}

void open_screen_window() { con_window(5, 5, 75, 20); }
