// The few helpers every screen shares: centred text, a key as one code, and
// the two windows the screens draw in. The start-up, the menu, the toggles,
// the display and the tagline entry all use them, so they stand here once.
#pragma once

// Writes text at the column that centres it on the 80-column screen (not in
// the window), on row of the current window.
void print_centered(int row, const char *text);
// The same, then waits for one key without echo and returns its code.
int prompt_centered(int row, const char *text);

// Waits for a key: 256 + scan code for an extended key, the character code
// otherwise.
int get_key_code();

// The menu's window, (10,5)-(70,20), in its colours (black on light grey),
// cleared.
void open_menu_window();
// The window every screen but the menu works in: the menu's own, five
// columns wider on each side.
void open_screen_window();
