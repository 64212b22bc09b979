// The text console the screens draw on: an 80x25 screen of cells, a current
// window, one cursor and a current colour pair, with the keyboard behind it.
// It behaves like the DOS console library the screens were written for.
// Nothing here knows which terminal, if any, shows the screen, nor touches
// the host: a host's backend (terminal_start, host/host.h) plugs in through
// console_backend, and tests drive the model and the key queue directly.
#pragma once

#include "console/pc_keys.h"

#include <cstddef>

constexpr int screen_cols = 80, screen_rows = 25;

// DOS colour numbers. A background keeps only three bits, so white as a
// background shows as light grey.
enum dos_colour {
    colour_black = 0,
    colour_blue = 1,
    colour_green = 2,
    colour_light_grey = 7,
    colour_white = 15,
};

// The codes formatted write treats as controls; every other byte is a glyph.
enum control_char {
    ctl_bell = 7,
    ctl_backspace = 8,
    ctl_line_feed = 10,
    ctl_return = 13,
};

struct screen_cell {
    unsigned char ch;   // CP437 character
    unsigned char attr; // foreground in bits 0-3, background in bits 4-6
};

struct screen_frame {
    screen_cell cells[screen_rows][screen_cols];
    int cursor_col, cursor_row; // absolute, 0-based
};

// What shows the screen, supplies the keys and reaches the host. Every hook
// is always set: a backend starts as a copy of console_plain_backend and
// replaces what it provides.
struct console_backend {
    // Reads keys into the queue (key_push). With block set it waits until at
    // least one key is there; it returns false only at the end of input.
    // Without it, it takes what is already to hand and returns whether it
    // pushed any key.
    bool (*fill)(bool block);
    // Show the model now: called when the program is about to sleep for a
    // key with none waiting, so keys typed ahead skip the screens between.
    void (*present)(const screen_frame &frame);
    void (*bell)(); // called the moment a bell rings; a terminal may sound it with the next frame
    // Standard output is the terminal that shows the screen: text written to
    // it belongs in the model. Otherwise it goes to write_stdout as bytes.
    bool stdout_is_screen;
    void (*write_stdout)(const char *text, size_t len);
    // Ends the program: show the model, put the terminal back, and, when
    // standard output is the screen, write last_words to it once more; then
    // error_line, when there is one, goes to standard error. It does not
    // return.
    void (*leave)(int status, const char *last_words, const char *error_line);
};

// No screen and no keys: standard output gets its bytes, the keys are at
// their end at once, and leaving is a plain exit.
extern const console_backend console_plain_backend;
// The backend in use; null puts the plain one back.
void console_set_backend(const console_backend *backend);
// Called when the keys have run out; it must not return. Without one, the
// program leaves with status 0.
void console_set_end_of_input(void (*handler)());
// Blank screen, whole-screen window, colours 0x07, empty key queue.
void console_reset();
const screen_frame &console_frame();
[[noreturn]] void console_exit(int status, const char *last_words = nullptr,
                               const char *error_line = nullptr);
// Ends the program on a fatal error: line goes to standard output as
// stdout_printf writes it and is kept as the last words, the terminal is put
// back, error_line (the failure's reason, when given) goes to standard error
// after that, and the status is 1.
[[noreturn]] void console_fatal(const char *line, const char *error_line = nullptr);
// Keeps line (ending in a newline) for standard error at the program's end,
// once the terminal is back, whichever way the program leaves: for what the
// user must hear of but that does not stop the run, such as a save whose
// directory could not be flushed.
void console_note_at_end(const char *line);

// Screen operations. Positions are (column, row), 1-based, relative to the
// current window; windows are in absolute coordinates.
void con_window(int left, int top, int right, int bottom);
void con_goto(int col, int row);
int con_where_col();
int con_where_row();
void con_clear();
void con_clear_eol();
void con_fg(int colour);
void con_bg(int colour);
int con_attr();
void con_putch(int c);
void con_write(const char *text, size_t len);
void con_printf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void con_bell();
// The final clear of the whole screen, done where DOS ran "cls".
void con_cls();

// Standard output: into the model at the cursor, teletype-style, when it is
// the screen; otherwise out as bytes, exactly as written.
void stdout_printf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void stdout_write(const char *text, size_t len);

// Keyboard. Keys are PC keys: a character code, or 0 and a scan code.
void key_push(int ch, int scan);
size_t key_queue_room(); // how many more keys the queue takes
int con_read_key();      // 0 for an extended key, its scan code on the next read
int con_read_key_echo(); // the same, echoing the code as con_putch does
bool con_key_waiting();  // is a key there, without taking it
void con_wait_key();     // sleep until con_key_waiting would say yes (presenting the screen first)
int con_read_key_scan(); // the whole key: scan code << 8 | character code
// Reads a line of at most max - 1 characters into buf (room for max bytes),
// echoing it at the cursor; returns the number of characters.
int con_read_line(char *buf, int max);
