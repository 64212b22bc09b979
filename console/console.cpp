// The console model: cells, window, cursor, colours, formatted write, the
// teletype path for standard output, and the key queue with its readers.
// It does no host I/O of its own: bytes for standard output, the keys and
// the way out all go through the backend's hooks.
#include "console/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static void leave_as_x_would() { console_exit(0); }

// The screen as it starts: blank, light grey on black. Made at compile
// time, so that the model is ready before any other static initialiser runs.
static constexpr screen_frame blank_screen() {
    screen_frame f = {};
    for (auto &row : f.cells)
        for (auto &c : row)
            c = {' ', 0x07};
    return f;
}

constexpr size_t key_queue_size = 8192;

// ---- State -------------------------------------------------------------------
// The screen starts blank, light grey on black, with the whole screen as the
// window, and the plain backend (console/plain_backend.cpp) behind it.
struct console_state {
    screen_frame screen = blank_screen(); // the cells and the one cursor
    int win_left = 0, win_top = 0;        // the window, 0-based, corners included
    int win_right = screen_cols - 1, win_bottom = screen_rows - 1;
    unsigned char attr = 0x07;                     // current colours
    unsigned char queue_ch[key_queue_size] = {};   // the key queue: character codes
    unsigned char queue_scan[key_queue_size] = {}; // and scan codes, a ring
    size_t queue_head = 0, queue_len = 0;          // its first key and how many
    int pending_scan = -1; // second half of an extended key read by con_read_key
    const console_backend *backend = &console_plain_backend; // never null
    void (*end_of_input)() = leave_as_x_would;               // never null
    char end_note[1024] = {}; // lines for standard error at the end (console_note_at_end)
    size_t end_note_len = 0;
};
static console_state con;

void console_set_backend(const console_backend *b) { con.backend = b ? b : &console_plain_backend; }
void console_set_end_of_input(void (*handler)()) {
    con.end_of_input = handler ? handler : leave_as_x_would;
}
const screen_frame &console_frame() { return con.screen; }

// The backend and the end-of-input handler stay as they were set.
void console_reset() {
    const console_backend *backend = con.backend;
    void (*end_of_input)() = con.end_of_input;
    con = console_state();
    con.backend = backend, con.end_of_input = end_of_input;
}

void console_note_at_end(const char *line) {
    size_t n = strlen(line);
    if (strstr(con.end_note, line)) return;                  // said once, however often it happened
    if (con.end_note_len + n >= sizeof con.end_note) return; // the first notes are kept whole
    memcpy(con.end_note + con.end_note_len, line, n + 1);
    con.end_note_len += n;
}

void console_exit(int status, const char *last_words, const char *error_line) {
    // The notes go out with the backend's error line, after the terminal is
    // back, and before the reason for a fatal end.
    static char lines[sizeof con.end_note + 1024];
    if (con.end_note_len) {
        snprintf(lines, sizeof lines, "%s%s", con.end_note, error_line ? error_line : "");
        error_line = lines;
    }
    con.backend->leave(status, last_words, error_line);
    abort(); // a backend's leave never returns
}

// The bell rings now; a terminal sounds it with the next frame, so that the
// bells of keys typed ahead sound once.
void con_bell() { con.backend->bell(); }

// ---- Windows and cursor ----------------------------------------------------
void con_window(int left, int top, int right, int bottom) {
    if (left < 1 || top < 1 || right > screen_cols || bottom > screen_rows || left > right ||
        top > bottom)
        return;
    con.win_left = left - 1, con.win_top = top - 1, con.win_right = right - 1,
    con.win_bottom = bottom - 1;
    con.screen.cursor_col = con.win_left, con.screen.cursor_row = con.win_top;
}

void con_goto(int col, int row) {
    int c = con.win_left + col - 1, r = con.win_top + row - 1;
    if (col < 1 || row < 1 || c > con.win_right || r > con.win_bottom) return;
    con.screen.cursor_col = c, con.screen.cursor_row = r;
}

int con_where_col() { return con.screen.cursor_col - con.win_left + 1; }
int con_where_row() { return con.screen.cursor_row - con.win_top + 1; }

static void fill_cells(int row, int from, int to, unsigned char a) {
    for (int c = from; c <= to; c++)
        con.screen.cells[row][c] = {' ', a};
}

void con_clear() {
    // One row filled, the others copied from it: a whole screen is cleared
    // several times while the program starts.
    fill_cells(con.win_top, con.win_left, con.win_right, con.attr);
    size_t width = (size_t)(con.win_right - con.win_left + 1) * sizeof(screen_cell);
    for (int r = con.win_top + 1; r <= con.win_bottom; r++)
        memcpy(&con.screen.cells[r][con.win_left], &con.screen.cells[con.win_top][con.win_left],
               width);
    con.screen.cursor_col = con.win_left, con.screen.cursor_row = con.win_top;
}

void con_clear_eol() {
    fill_cells(con.screen.cursor_row, con.screen.cursor_col, con.win_right, con.attr);
}

void con_fg(int colour) { con.attr = (unsigned char)((con.attr & 0x70) | (colour & 0x0F)); }
void con_bg(int colour) { con.attr = (unsigned char)((con.attr & 0x0F) | ((colour & 0x07) << 4)); }
int con_attr() { return con.attr; }

void con_cls() {
    con.win_left = con.win_top = 0;
    con.win_right = screen_cols - 1, con.win_bottom = screen_rows - 1;
    con.attr = 0x07;
    con_clear();
}

// ---- Formatted write -------------------------------------------------------
static void scroll_up(int top, int bottom, int left, int right, unsigned char blank) {
    for (int r = top; r < bottom; r++)
        memcpy(&con.screen.cells[r][left], &con.screen.cells[r + 1][left],
               (size_t)(right - left + 1) * sizeof(screen_cell));
    fill_cells(bottom, left, right, blank);
}

// The cursor may stand outside the window after teletype output; window
// writing then starts from the nearest cell inside it.
static void clamp_cursor() {
    if (con.screen.cursor_col < con.win_left) con.screen.cursor_col = con.win_left;
    if (con.screen.cursor_col > con.win_right) con.screen.cursor_col = con.win_right;
    if (con.screen.cursor_row < con.win_top) con.screen.cursor_row = con.win_top;
    if (con.screen.cursor_row > con.win_bottom) con.screen.cursor_row = con.win_bottom;
}

static void window_line_feed() {
    if (con.screen.cursor_row < con.win_bottom)
        con.screen.cursor_row++;
    else
        scroll_up(con.win_top, con.win_bottom, con.win_left, con.win_right, con.attr);
}

void con_putch(int c) {
    clamp_cursor();
    switch (c & 0xFF) {
    case ctl_bell: con_bell(); return;
    case ctl_backspace:
        if (con.screen.cursor_col > con.win_left) con.screen.cursor_col--;
        return;
    case ctl_line_feed: window_line_feed(); return;
    case ctl_return: con.screen.cursor_col = con.win_left; return;
    default:
        con.screen.cells[con.screen.cursor_row][con.screen.cursor_col] = {(unsigned char)c,
                                                                          con.attr};
        if (con.screen.cursor_col < con.win_right) {
            con.screen.cursor_col++;
        } else {
            con.screen.cursor_col = con.win_left;
            window_line_feed();
        }
    }
}

void con_write(const char *text, size_t len) {
    for (size_t i = 0; i < len; i++)
        con_putch((unsigned char)text[i]);
}

// Formats into a stack buffer, falling back to the heap for long output, so
// that nothing is ever cut short, and hands the text to sink.
static void format_to(void (*sink)(const char *, size_t), const char *fmt, va_list ap) {
    char small[512];
    va_list again;
    va_copy(again, ap);
    int n = vsnprintf(small, sizeof small, fmt, ap);
    if (n >= 0 && (size_t)n < sizeof small) {
        sink(small, (size_t)n);
    } else if (n >= 0) {
        char *big = (char *)malloc((size_t)n + 1);
        if (big) {
            vsnprintf(big, (size_t)n + 1, fmt, again);
            sink(big, (size_t)n);
            free(big);
        }
    }
    va_end(again);
}

void con_printf(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    format_to(con_write, fmt, ap);
    va_end(ap);
}

// ---- Standard output ---------------------------------------------------------
// Teletype output works on the whole screen, whatever the window: it keeps
// the colours of the cells it covers and scrolls the whole screen.
static void teletype_putch(unsigned char c) {
    int &col = con.screen.cursor_col, &row = con.screen.cursor_row;
    switch (c) {
    case ctl_bell: con_bell(); return;
    case ctl_backspace:
        if (col > 0) col--;
        return;
    case ctl_return: col = 0; return;
    case ctl_line_feed: col = 0; break;
    default:
        con.screen.cells[row][col].ch = c;
        if (++col < screen_cols) return;
        col = 0;
    }
    if (row < screen_rows - 1)
        row++;
    else
        scroll_up(0, screen_rows - 1, 0, screen_cols - 1, con.screen.cells[row][col].attr);
}

void stdout_write(const char *text, size_t len) {
    if (!con.backend->stdout_is_screen) {
        con.backend->write_stdout(text, len);
        return;
    }
    for (size_t i = 0; i < len; i++)
        teletype_putch((unsigned char)text[i]);
}

void stdout_printf(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    format_to(stdout_write, fmt, ap);
    va_end(ap);
}

// ---- Keyboard ----------------------------------------------------------------
void key_push(int ch, int scan) {
    if (con.queue_len == key_queue_size) return;
    size_t at = (con.queue_head + con.queue_len++) % key_queue_size;
    con.queue_ch[at] = (unsigned char)ch;
    con.queue_scan[at] = (unsigned char)scan;
}

size_t key_queue_room() { return key_queue_size - con.queue_len; }

bool con_key_waiting() {
    if (con.pending_scan >= 0 || con.queue_len > 0) return true;
    return con.backend->fill(false) && con.queue_len > 0;
}

// Typeahead: the screen is presented only when the program is about to wait
// for a key and none is waiting, in the queue or ready to be read. The
// screens a paste passes through are never shown; the one it ends on is.
void con_wait_key() {
    if (con.pending_scan >= 0 || con.queue_len > 0) return;
    if (con.backend->fill(false) && con.queue_len > 0) return;
    con.backend->present(con.screen);
    while (con.queue_len == 0) {
        if (!con.backend->fill(true)) {
            con.end_of_input();
            console_exit(0);
        }
    }
}

static void pop_key(int *ch, int *scan) {
    con_wait_key();
    *ch = con.queue_ch[con.queue_head];
    *scan = con.queue_scan[con.queue_head];
    con.queue_head = (con.queue_head + 1) % key_queue_size;
    con.queue_len--;
}

int con_read_key() {
    if (con.pending_scan >= 0) {
        int s = con.pending_scan;
        con.pending_scan = -1;
        return s;
    }
    int ch, scan;
    pop_key(&ch, &scan);
    if (ch == 0) con.pending_scan = scan;
    return ch;
}

int con_read_key_echo() {
    int c = con_read_key();
    con_putch(c);
    return c;
}

int con_read_key_scan() {
    if (con.pending_scan >= 0) {
        int s = con.pending_scan;
        con.pending_scan = -1;
        return s << 8;
    }
    int ch, scan;
    pop_key(&ch, &scan);
    return scan << 8 | ch;
}

int con_read_line(char *buf, int max) {
    int len = 0;
    for (;;) {
        int c = con_read_key();
        if (c == 0) {
            if (con_read_key() != scan_left) continue; // extended keys but Left are dropped
            c = key_backspace;
        }
        if (c == key_enter) break;
        if (c == key_backspace) {
            if (len > 0) {
                len--;
                con_putch(ctl_backspace), con_putch(' '), con_putch(ctl_backspace);
            }
            continue;
        }
        if (len < max - 1) {
            buf[len++] = (char)c;
            con_putch(c);
        }
    }
    if (max > 0) buf[len] = 0;
    return len;
}

void console_fatal(const char *line, const char *error_line) {
    stdout_printf("%s", line);
    console_exit(1, line, error_line);
}
