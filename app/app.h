// The program shell: start-up, the title bar, the main menu and the way out.
#pragma once

// Start-up up to the menu: the record loaded or created, the frame drawn.
void startup();
// The way out after the menu: the last save, the clear, status 0.
[[noreturn]] void save_and_leave();

void main_menu();
