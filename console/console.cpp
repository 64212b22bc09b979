// The console model: cells, window, cursor, colours, formatted write, the
// teletype path for standard output, and the key queue with its readers.
// It does no host I/O of its own: bytes for standard output, the keys and
// the way out all go through the backend's hooks.
#include "console/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---- Model state ---------------------------------------------------------
static screen_frame screen;                          // the cells and the one cursor
static int win_left, win_top, win_right, win_bottom; // 0-based, corners included
static unsigned char attr = 0x07;                    // current colours
static const console_backend *backend;               // never null once reset
static void (*end_of_input)();                       // never null once reset

// ---- Key queue -----------------------------------------------------------
enum { key_queue_size = 8192 };
static unsigned char queue_ch[key_queue_size], queue_scan[key_queue_size];
static size_t queue_head, queue_len;
static int pending_scan = -1; // second half of an extended key read by con_read_key

static void leave_as_x_would() { console_exit(0); }

// The screen starts blank, light grey on black, with the whole screen as the
// window, and the plain backend (console/plain_backend.cpp) behind it.
[[maybe_unused]] static const bool model_ready = (console_reset(), true);

void console_set_backend(const console_backend *b) { backend = b ? b : &console_plain_backend; }
void console_set_end_of_input(void (*handler)()) {
    end_of_input = handler ? handler : leave_as_x_would;
}
const screen_frame &console_frame() { return screen; }

void console_reset() {
    for (auto &row : screen.cells)
        for (auto &c : row)
            c = {' ', 0x07};
    screen.cursor_col = screen.cursor_row = 0;
    win_left = win_top = 0;
    win_right = screen_cols - 1;
    win_bottom = screen_rows - 1;
    attr = 0x07;
    queue_head = queue_len = 0;
    pending_scan = -1;
    if (!backend) backend = &console_plain_backend;
    if (!end_of_input) end_of_input = leave_as_x_would;
}

void console_exit(int status, const char *last_words) {
    backend->leave(status, last_words);
    abort(); // a backend's leave never returns
}

// The bell rings now; a terminal sounds it with the next frame, so that the
// bells of keys typed ahead sound once.
void con_bell() { backend->bell(); }

// ---- Windows and cursor ----------------------------------------------------
void con_window(int left, int top, int right, int bottom) {
    if (left < 1 || top < 1 || right > screen_cols || bottom > screen_rows || left > right ||
        top > bottom)
        return;
    win_left = left - 1, win_top = top - 1, win_right = right - 1, win_bottom = bottom - 1;
    screen.cursor_col = win_left, screen.cursor_row = win_top;
}

void con_goto(int col, int row) {
    int c = win_left + col - 1, r = win_top + row - 1;
    if (col < 1 || row < 1 || c > win_right || r > win_bottom) return;
    screen.cursor_col = c, screen.cursor_row = r;
}

int con_where_col() { return screen.cursor_col - win_left + 1; }
int con_where_row() { return screen.cursor_row - win_top + 1; }

static void fill_cells(int row, int from, int to, unsigned char a) {
    for (int c = from; c <= to; c++)
        screen.cells[row][c] = {' ', a};
}

void con_clear() {
    // One row filled, the others copied from it: a whole screen is cleared
    // several times while the program starts.
    fill_cells(win_top, win_left, win_right, attr);
    size_t width = (size_t)(win_right - win_left + 1) * sizeof(screen_cell);
    for (int r = win_top + 1; r <= win_bottom; r++)
        memcpy(&screen.cells[r][win_left], &screen.cells[win_top][win_left], width);
    screen.cursor_col = win_left, screen.cursor_row = win_top;
}

void con_clear_eol() { fill_cells(screen.cursor_row, screen.cursor_col, win_right, attr); }

void con_fg(int colour) { attr = (unsigned char)((attr & 0x70) | (colour & 0x0F)); }
void con_bg(int colour) { attr = (unsigned char)((attr & 0x0F) | ((colour & 0x07) << 4)); }
int con_attr() { return attr; }

void con_cls() {
    win_left = win_top = 0;
    win_right = screen_cols - 1, win_bottom = screen_rows - 1;
    attr = 0x07;
    con_clear();
}

// ---- Formatted write -------------------------------------------------------
static void scroll_up(int top, int bottom, int left, int right, unsigned char blank) {
    for (int r = top; r < bottom; r++)
        memcpy(&screen.cells[r][left], &screen.cells[r + 1][left],
               (size_t)(right - left + 1) * sizeof(screen_cell));
    fill_cells(bottom, left, right, blank);
}

// The cursor may stand outside the window after teletype output; window
// writing then starts from the nearest cell inside it.
static void clamp_cursor() {
    if (screen.cursor_col < win_left) screen.cursor_col = win_left;
    if (screen.cursor_col > win_right) screen.cursor_col = win_right;
    if (screen.cursor_row < win_top) screen.cursor_row = win_top;
    if (screen.cursor_row > win_bottom) screen.cursor_row = win_bottom;
}

static void window_line_feed() {
    if (screen.cursor_row < win_bottom)
        screen.cursor_row++;
    else
        scroll_up(win_top, win_bottom, win_left, win_right, attr);
}

void con_putch(int c) {
    clamp_cursor();
    switch (c & 0xFF) {
    case ctl_bell: con_bell(); return;
    case ctl_backspace:
        if (screen.cursor_col > win_left) screen.cursor_col--;
        return;
    case ctl_line_feed: window_line_feed(); return;
    case ctl_return: screen.cursor_col = win_left; return;
    default:
        screen.cells[screen.cursor_row][screen.cursor_col] = {(unsigned char)c, attr};
        if (screen.cursor_col < win_right) {
            screen.cursor_col++;
        } else {
            screen.cursor_col = win_left;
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
    int &col = screen.cursor_col, &row = screen.cursor_row;
    switch (c) {
    case ctl_bell: con_bell(); return;
    case ctl_backspace:
        if (col > 0) col--;
        return;
    case ctl_return: col = 0; return;
    case ctl_line_feed: col = 0; break;
    default:
        screen.cells[row][col].ch = c;
        if (++col < screen_cols) return;
        col = 0;
    }
    if (row < screen_rows - 1)
        row++;
    else
        scroll_up(0, screen_rows - 1, 0, screen_cols - 1, screen.cells[row][col].attr);
}

void stdout_write(const char *text, size_t len) {
    if (!backend->stdout_is_screen) {
        backend->write_stdout(text, len);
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
    if (queue_len == key_queue_size) return;
    size_t at = (queue_head + queue_len++) % key_queue_size;
    queue_ch[at] = (unsigned char)ch;
    queue_scan[at] = (unsigned char)scan;
}

size_t key_queue_room() { return key_queue_size - queue_len; }

bool con_key_waiting() {
    if (pending_scan >= 0 || queue_len > 0) return true;
    return backend->fill(false) && queue_len > 0;
}

// Typeahead: the screen is presented only when the program is about to wait
// for a key and none is waiting, in the queue or ready to be read. The
// screens a paste passes through are never shown; the one it ends on is.
void con_wait_key() {
    if (pending_scan >= 0 || queue_len > 0) return;
    if (backend->fill(false) && queue_len > 0) return;
    backend->present(screen);
    while (queue_len == 0) {
        if (!backend->fill(true)) {
            end_of_input();
            console_exit(0);
        }
    }
}

static void pop_key(int *ch, int *scan) {
    con_wait_key();
    *ch = queue_ch[queue_head];
    *scan = queue_scan[queue_head];
    queue_head = (queue_head + 1) % key_queue_size;
    queue_len--;
}

int con_read_key() {
    if (pending_scan >= 0) {
        int s = pending_scan;
        pending_scan = -1;
        return s;
    }
    int ch, scan;
    pop_key(&ch, &scan);
    if (ch == 0) pending_scan = scan;
    return ch;
}

int con_read_key_echo() {
    int c = con_read_key();
    con_putch(c);
    return c;
}

int con_read_key_scan() {
    if (pending_scan >= 0) {
        int s = pending_scan;
        pending_scan = -1;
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

void console_fatal(const char *line) {
    stdout_printf("%s", line);
    console_exit(1, line);
}
