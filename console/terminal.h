// The terminal backend under the console: shows the model on the controlling
// terminal, reads and decodes keys from standard input, and puts the terminal
// back as it was found on every way out. Each host has its own: the POSIX
// terminal (console/terminal.cpp and the tty_ files) and the Windows console
// (console/wincon_backend.cpp), which the build chooses.
#pragma once

// Takes the terminal (if there is one that can be driven) and plugs the
// backend into the console. Without a screen the program runs unseen, with
// keys still read from standard input.
void terminal_start();

// Puts the terminal's modes and screen back. Safe to call twice, and from a
// signal handler.
void terminal_restore();
