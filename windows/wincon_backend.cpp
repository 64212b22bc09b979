// The console backend on Windows: the screen is the console itself, a grid of
// cells as DOS's was. Plovix draws into a screen buffer of its own, made
// active while it runs, writing only the cells that changed; keys come from
// the console's key events (windows/wincon_keys.h), or as bytes through the
// shared key reader (console/key_reader.h) when standard input is a pipe or
// a file. The fit test, the notice's line and the keys held under it are
// the shared ones (console/host_screen.h). Ctrl+Break, the
// closing of the window, logoff and shutdown arrive on a thread of the
// system's; a crash is caught too. Every way out puts back the original
// buffer, its window, the modes and the cursor.
#include "host/host.h"

#include "base/cp437.h"
#include "windows/save_guard.h"
#include "console/console.h"
#include "console/host_screen.h"
#include "console/key_reader.h"
#include "console/keys.h"
#include "windows/wincon_keys.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

// The key translation (windows/wincon_keys.cpp) is built without
// <windows.h>: its numbers are the console's.
static_assert(wincon::vk_tab == VK_TAB && wincon::vk_clear == VK_CLEAR &&
                  wincon::vk_shift == VK_SHIFT && wincon::vk_control == VK_CONTROL &&
                  wincon::vk_menu == VK_MENU && wincon::vk_capital == VK_CAPITAL &&
                  wincon::vk_prior == VK_PRIOR && wincon::vk_next == VK_NEXT &&
                  wincon::vk_end == VK_END && wincon::vk_home == VK_HOME &&
                  wincon::vk_left == VK_LEFT && wincon::vk_up == VK_UP &&
                  wincon::vk_right == VK_RIGHT && wincon::vk_down == VK_DOWN &&
                  wincon::vk_insert == VK_INSERT && wincon::vk_delete == VK_DELETE &&
                  wincon::vk_lwin == VK_LWIN && wincon::vk_rwin == VK_RWIN &&
                  wincon::vk_numpad0 == VK_NUMPAD0 && wincon::vk_numpad9 == VK_NUMPAD9 &&
                  wincon::vk_f1 == VK_F1 && wincon::vk_f12 == VK_F12 &&
                  wincon::vk_numlock == VK_NUMLOCK && wincon::vk_scroll == VK_SCROLL &&
                  wincon::vk_lshift == VK_LSHIFT && wincon::vk_rshift == VK_RSHIFT &&
                  wincon::vk_lcontrol == VK_LCONTROL && wincon::vk_rcontrol == VK_RCONTROL &&
                  wincon::vk_lmenu == VK_LMENU && wincon::vk_rmenu == VK_RMENU,
              "virtual keys as <windows.h> has them");
static_assert(wincon::right_alt_pressed == RIGHT_ALT_PRESSED &&
                  wincon::left_alt_pressed == LEFT_ALT_PRESSED &&
                  wincon::right_ctrl_pressed == RIGHT_CTRL_PRESSED &&
                  wincon::left_ctrl_pressed == LEFT_CTRL_PRESSED &&
                  wincon::shift_pressed == SHIFT_PRESSED && wincon::numlock_on == NUMLOCK_ON &&
                  wincon::enhanced_key == ENHANCED_KEY,
              "shift states as <windows.h> has them");

enum {
    settle_ms = 100, // a resize is redrawn once no other has come for this long
    events_per_read = 128,
};

// ---- State -------------------------------------------------------------------
static struct {
    console_backend backend;                  // the plain one with the console's hooks in place
    HANDLE in = INVALID_HANDLE_VALUE;         // standard input
    bool console_keys;                        // it is the console's input
    DWORD in_mode;                            // its mode as found
    HANDLE original = INVALID_HANDLE_VALUE;   // CONOUT$ as found: the buffer to go back to
    CONSOLE_SCREEN_BUFFER_INFO original_info; // its size and window
    CONSOLE_CURSOR_INFO original_cursor;
    DWORD original_mode;
    HANDLE screen = INVALID_HANDLE_VALUE;       // Plovix's own buffer; invalid when unseen
    volatile LONG taken;                        // the console is Plovix's and needs putting back
    int cols = screen_cols, rows = screen_rows; // the window's size
    screen_frame shown;                         // what the buffer shows, when shown_valid
    bool shown_valid;
    bool notice_shown; // the too-small notice stands instead of the screen
    bool bell_pending; // a bell rang since the last frame
    bool redraw;       // the size changed: draw everything
    bool resize_pending;
    ULONGLONG resize_at;          // when the last size change came
    HANDLE wake = nullptr;        // set when the key wait must end (the window closes)
    HANDLE main_thread = nullptr; // to cancel a blocking read of a pipe
    volatile LONG hung_up;        // the window closes, the user logs off, the system shuts down
    bool input_gone;              // the console's input can no longer be read
} con;

// ---- Putting the console back -----------------------------------------------------
// Safe to call twice and from any thread: only the first call acts.
void terminal_restore() {
    if (InterlockedExchange(&con.taken, 0) == 0) return;
    if (con.console_keys) SetConsoleMode(con.in, con.in_mode);
    if (con.screen == INVALID_HANDLE_VALUE) return;
    SetConsoleActiveScreenBuffer(con.original);
    SetConsoleWindowInfo(con.original, TRUE, &con.original_info.srWindow);
    SetConsoleCursorInfo(con.original, &con.original_cursor);
    SetConsoleMode(con.original, con.original_mode);
}

// ---- The screen -----------------------------------------------------------------------
// 80x25 where the console allows it: the buffer first made large enough for
// the window, then the window, then the buffer cut to the window.
static void size_screen() {
    COORD largest = GetLargestConsoleWindowSize(con.screen);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (largest.X >= screen_cols && largest.Y >= screen_rows &&
        GetConsoleScreenBufferInfo(con.screen, &info)) {
        COORD big = {(SHORT)(info.dwSize.X > screen_cols ? info.dwSize.X : (SHORT)screen_cols),
                     (SHORT)(info.dwSize.Y > screen_rows ? info.dwSize.Y : (SHORT)screen_rows)};
        SetConsoleScreenBufferSize(con.screen, big);
        SMALL_RECT window = {0, 0, screen_cols - 1, screen_rows - 1};
        SetConsoleWindowInfo(con.screen, TRUE, &window);
        SetConsoleScreenBufferSize(con.screen, {screen_cols, screen_rows});
    }
}

// The window's size; a window scrolled away from the buffer's top left is
// brought back there, where the screen is drawn.
static void read_size() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(con.screen, &info)) return;
    SMALL_RECT w = info.srWindow;
    con.cols = w.Right - w.Left + 1;
    con.rows = w.Bottom - w.Top + 1;
    if (w.Left != 0 || w.Top != 0) {
        SMALL_RECT home = {0, 0, (SHORT)(con.cols - 1), (SHORT)(con.rows - 1)};
        SetConsoleWindowInfo(con.screen, TRUE, &home);
    }
}

static CHAR_INFO cell_info(const screen_cell &cell) {
    CHAR_INFO ci;
    ci.Char.UnicodeChar = (WCHAR)cp437_to_unicode(cell.ch);
    ci.Attributes = cell.attr; // the console's colour bits are laid out as DOS's
    return ci;
}

// Writes the cells of each row that differ from what the buffer shows, from
// the first changed one to the last.
static void write_changes(const screen_frame &frame) {
    for (int r = 0; r < screen_rows; r++) {
        int first = -1, last = -1;
        for (int c = 0; c < screen_cols; c++) {
            const screen_cell &a = frame.cells[r][c];
            if (con.shown_valid && a.ch == con.shown.cells[r][c].ch &&
                a.attr == con.shown.cells[r][c].attr)
                continue;
            if (first < 0) first = c;
            last = c;
        }
        if (first < 0) continue;
        CHAR_INFO row[screen_cols];
        for (int c = first; c <= last; c++)
            row[c - first] = cell_info(frame.cells[r][c]);
        SMALL_RECT at = {(SHORT)first, (SHORT)r, (SHORT)last, (SHORT)r};
        WriteConsoleOutputW(con.screen, row, {(SHORT)(last - first + 1), 1}, {0, 0}, &at);
    }
}

static void show_cursor(int col, int row) {
    SetConsoleCursorPosition(con.screen, {(SHORT)col, (SHORT)row});
    CONSOLE_CURSOR_INFO ci;
    if (GetConsoleCursorInfo(con.screen, &ci) && !ci.bVisible) {
        ci.bVisible = TRUE;
        SetConsoleCursorInfo(con.screen, &ci);
    }
}

// The notice: one short centred line (console/host_screen.h) on a cleared window.
static void show_notice() {
    char line[96];
    int len = notice_line(con.cols, con.rows, "window", line, sizeof line);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(con.screen, &info)) return;
    DWORD cells = (DWORD)info.dwSize.X * (DWORD)info.dwSize.Y, done;
    FillConsoleOutputCharacterW(con.screen, L' ', cells, {0, 0}, &done);
    FillConsoleOutputAttribute(con.screen, 0x07, cells, {0, 0}, &done);
    COORD at = {(SHORT)((con.cols - len) / 2), (SHORT)((con.rows - 1) / 2)};
    WriteConsoleOutputCharacterA(con.screen, line, (DWORD)len, at, &done);
    SetConsoleCursorPosition(con.screen, {0, 0});
}

static void present(const screen_frame &frame) {
    if (!con.taken || con.screen == INVALID_HANDLE_VALUE) return;
    if (con.redraw) {
        con.redraw = false;
        read_size();
        con.shown_valid = false;
        con.notice_shown = false;
    }
    if (frame_fits(frame, con.cols, con.rows)) {
        write_changes(frame);
        show_cursor(frame.cursor_col, frame.cursor_row);
        con.shown = frame;
        con.shown_valid = true;
        con.notice_shown = false;
    } else {
        if (!con.notice_shown) show_notice();
        con.notice_shown = true;
        con.shown_valid = false;
    }
    // However many bells rang since the last frame, the console rings once.
    if (con.bell_pending) {
        DWORD done;
        WriteConsoleW(con.screen, L"\a", 1, &done, nullptr);
    }
    con.bell_pending = false;
}

static void bell() {
    if (con.screen != INVALID_HANDLE_VALUE) con.bell_pending = true;
}

// ---- Keys -------------------------------------------------------------------------------
// Ctrl+C while the notice holds the keys ends the program as Ctrl+Break does.
[[noreturn]] static void interrupted() {
    save_guard_close();
    terminal_restore();
    ExitProcess(130);
}

// While the notice is up the keys are held for the screen (console/host_screen.h).
static bool push(const pc_key &k, unsigned count) {
    for (unsigned i = 0; i < count; i++)
        if (con.notice_shown)
            notice_hold_key(k, interrupted);
        else
            key_push(k.ch, k.scan); // past the queue's room, dropped
    return count > 0;
}

// Takes the console's waiting events; true when they made a key.
static bool read_events() {
    DWORD waiting = 0;
    if (!GetNumberOfConsoleInputEvents(con.in, &waiting)) con.input_gone = true;
    if (waiting == 0) return false;
    INPUT_RECORD recs[events_per_read];
    DWORD got = 0;
    if (!ReadConsoleInputW(con.in, recs, events_per_read, &got)) {
        con.input_gone = true;
        return false;
    }
    bool pushed = false;
    for (DWORD i = 0; i < got; i++) {
        if (recs[i].EventType == WINDOW_BUFFER_SIZE_EVENT) {
            con.resize_pending = true;
            con.resize_at = GetTickCount64();
            continue;
        }
        if (recs[i].EventType != KEY_EVENT) continue;
        const KEY_EVENT_RECORD &k = recs[i].Event.KeyEvent;
        wincon_key_event e = {k.bKeyDown != 0,    k.wRepeatCount,      k.wVirtualKeyCode,
                              k.wVirtualScanCode, k.uChar.UnicodeChar, k.dwControlKeyState};
        pc_key key;
        unsigned count;
        if (wincon_key(e, key, count)) pushed |= push(key, count);
    }
    return pushed;
}

// A console that is gone (its window closed under the program) ends the
// keys as a hang-up does.
static bool console_fill(bool block) {
    for (;;) {
        if (con.hung_up || con.input_gone) return false;
        // Each event makes a key at most as often as its repeat count says;
        // the queue takes a read's worth whenever it has room for one.
        bool room = key_queue_room() >= events_per_read * 4;
        bool pushed = (room || con.notice_shown) && read_events();
        if (notice_release_keys(con.notice_shown)) return true;  // the held keys act now
        if (!con.notice_shown && (pushed || !room)) return true; // or keys wait in the queue
        if (!block) return false;
        ULONGLONG now = GetTickCount64();
        if (con.resize_pending && now - con.resize_at >= settle_ms) {
            con.resize_pending = false;
            con.redraw = true;
            present(console_frame());
            continue;
        }
        DWORD timeout = con.resize_pending ? (DWORD)(settle_ms - (now - con.resize_at)) : INFINITE;
        HANDLE handles[2] = {con.in, con.wake};
        if (WaitForMultipleObjects(2, handles, FALSE, timeout) == WAIT_FAILED)
            con.input_gone = true;
    }
}

// ---- Keys from a pipe or a file ------------------------------------------------------
// The host's calls under the shared byte-key reader (console/key_reader.h).
// Bytes ready on standard input without blocking: a pipe says how many, a
// file or a device always has some (or its end) to give.
static bool bytes_ready() {
    if (GetFileType(con.in) != FILE_TYPE_PIPE) return true;
    DWORD avail = 0;
    if (!PeekNamedPipe(con.in, nullptr, 0, nullptr, &avail, nullptr)) return true; // its end
    return avail > 0;
}

// An anonymous pipe cannot be waited on with a timeout: it is looked at
// every few ms. With no limit the read itself waits in the system.
static key_wait_result wait_for_bytes(int ms) {
    ULONGLONG since = GetTickCount64();
    for (;;) {
        if (con.hung_up) return key_wait_woken;
        if (ms < 0 || bytes_ready()) return key_wait_bytes;
        if (GetTickCount64() - since >= (ULONGLONG)ms) return key_wait_timeout;
        Sleep(5);
    }
}

static long read_bytes(unsigned char *buf, size_t cap) {
    DWORD n = 0;
    if (!ReadFile(con.in, buf, (DWORD)cap, &n, nullptr)) return 0; // its end, or cancelled
    return (long)n;
}

static bool keys_hung_up() { return con.hung_up != 0; }
static int no_redraw() { return -1; } // size changes come with the console's own input
static long long now_ms() { return (long long)GetTickCount64(); }
static void no_report(const mode_report &) {}

// Keys from a pipe act as they come: the window's size changes are not
// read without the console's input, so they are not held for a notice
// that nothing would take down.
static bool bytes_fill(bool block) {
    for (;;) {
        switch (key_reader_fill(block, false)) {
        case key_fill_keys: return true;
        case key_fill_nothing:
        case key_fill_ended: return false;
        case key_fill_redraw: present(console_frame()); break;
        }
    }
}

static bool fill(bool block) { return con.console_keys ? console_fill(block) : bytes_fill(block); }

// ---- Ways out ----------------------------------------------------------------------------
// Writes text to the original buffer, CP437 shown as its glyphs.
static void write_to_console(const char *text) {
    DWORD done;
    for (const char *p = text; *p; p++) {
        WCHAR w = *p == '\n' || *p == '\r' ? (WCHAR)*p : (WCHAR)cp437_to_unicode((unsigned char)*p);
        WriteConsoleW(con.original, &w, 1, &done, nullptr);
    }
}

[[noreturn]] static void leave(int status, const char *last_words, const char *error_line) {
    present(console_frame());
    terminal_restore();
    if (last_words && con.backend.stdout_is_screen) write_to_console(last_words);
    if (error_line) {
        DWORD done;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), error_line, (DWORD)strlen(error_line), &done,
                  nullptr);
    }
    exit(status);
}

// On a thread of the system's. Ctrl+Break ends the program as SIGINT does,
// once a save under way has finished (or removed its temporary file).
// Closing the window, logoff and shutdown end the keys: the program saves,
// as X would, and ends while this thread waits for it.
static BOOL WINAPI on_console_event(DWORD type) {
    switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: interrupted();
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        InterlockedExchange(&con.hung_up, 1);
        SetEvent(con.wake);
        if (con.main_thread) CancelSynchronousIo(con.main_thread);
        Sleep(INFINITE);
        return TRUE;
    default: return FALSE;
    }
}

// A crash puts the console back first, then goes on to the system's handling.
static LONG WINAPI on_crash(EXCEPTION_POINTERS *) {
    save_guard_remove_temp();
    terminal_restore();
    return EXCEPTION_CONTINUE_SEARCH;
}

static void on_abort(int) {
    save_guard_remove_temp();
    terminal_restore();
    _exit(3);
}

// ---- Start ---------------------------------------------------------------------------------
static void stdout_bytes(const char *text, size_t len) { (void)fd_write_all(1, text, len); }

static bool is_console(HANDLE h) {
    DWORD mode;
    return h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &mode);
}

// Processed input off (Ctrl+C is the key 3), no line editing or echo; the
// size changes arrive as events. Quick edit stays as the user had it.
static void take() {
    InterlockedExchange(&con.taken, 1);
    if (con.console_keys)
        SetConsoleMode(con.in, ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS |
                                   (con.in_mode & ENABLE_QUICK_EDIT_MODE));
    if (con.screen == INVALID_HANDLE_VALUE) return;
    SetConsoleActiveScreenBuffer(con.screen);
    size_screen();
    con.redraw = true;
}

void terminal_start() {
    // The same bytes as on any other host: no "\n" turned into CR LF.
    for (int fd = 0; fd <= 2; fd++)
        _setmode(fd, _O_BINARY);
    con.in = GetStdHandle(STD_INPUT_HANDLE);
    con.console_keys = GetConsoleMode(con.in, &con.in_mode) != 0;
    // Keys from a pipe are read as xterm writes them: a Windows console has no
    // TERM to name another family.
    key_host host = {wait_for_bytes, read_bytes,  keys_hung_up, no_redraw,
                     now_ms,         interrupted, no_report};
    key_reader_init(host, family_xterm, nullptr);
    con.wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &con.main_thread,
                    0, FALSE, DUPLICATE_SAME_ACCESS);

    // The buffer to go back to is reached through CONOUT$ opened now, before
    // the switch: where standard output follows the active buffer, its
    // handle would lead to Plovix's own.
    con.original =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (con.original != INVALID_HANDLE_VALUE &&
        GetConsoleScreenBufferInfo(con.original, &con.original_info) &&
        GetConsoleCursorInfo(con.original, &con.original_cursor) &&
        GetConsoleMode(con.original, &con.original_mode))
        con.screen = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                               CONSOLE_TEXTMODE_BUFFER, nullptr);

    SetConsoleCtrlHandler(on_console_event, TRUE);
    SetUnhandledExceptionFilter(on_crash);
    signal(SIGABRT, on_abort);

    con.backend = console_plain_backend;
    con.backend.fill = fill;
    con.backend.present = present;
    con.backend.bell = bell;
    con.backend.write_stdout = stdout_bytes;
    con.backend.stdout_is_screen =
        con.screen != INVALID_HANDLE_VALUE && is_console(GetStdHandle(STD_OUTPUT_HANDLE));
    con.backend.leave = leave;
    console_set_backend(&con.backend);
    take();
}
