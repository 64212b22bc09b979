// The window every screen but the menu works in: the menu's own,
// (10,5)-(70,20), five columns wider on each side.
#pragma once

#include "console/console.h"

inline void open_screen_window() { con_window(5, 5, 75, 20); }
