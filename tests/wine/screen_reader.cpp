// Reads the screen of a running program back from its console: attaches to
// the console of the process of that name and prints the window's size, the
// cursor and every cell of the top-left 80x25 (character and attribute),
// independent of fonts and of how the window is drawn.
//   plovix_screen.exe NAME.exe
//   plovix_screen.exe --size W H NAME.exe   resizes the window and buffer
//   plovix_screen.exe --key VK SCAN CHAR REPEAT NAME.exe
//                          puts one key-down event with that repeat count
//                          into the console's input, as a held key does
//   plovix_screen.exe --resizes N GAP_MS NAME.exe
//                          puts N buffer-size events into the console's
//                          input, GAP_MS apart, and prints the time from the
//                          first to the last and the longest gap, in ms
// Prints "window W H", "cursor C R" and 25 rows of 80 cells as HHHH:AA (the
// character's UTF-16 code and the attribute, in hex); status 2 when there is
// no such process or its console cannot be read.
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <cstdlib>
#include <cwchar>
#include <windows.h>
#include <tlhelp32.h>

static DWORD process_named(const wchar_t *name) {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32W e;
    e.dwSize = sizeof e;
    DWORD pid = 0;
    for (BOOL ok = Process32FirstW(snap, &e); ok; ok = Process32NextW(snap, &e))
        if (_wcsicmp(e.szExeFile, name) == 0) pid = e.th32ProcessID;
    CloseHandle(snap);
    return pid;
}

// The window and the buffer of the active screen buffer made W x H, as a
// user dragging the window's corner would: the window always inside the
// buffer, so the buffer shrinks after the window and grows before it.
static bool resize(HANDLE out, int w, int h) {
    SMALL_RECT window = {0, 0, (SHORT)(w - 1), (SHORT)(h - 1)};
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(out, &info)) return false;
    if (w >= info.dwSize.X && h >= info.dwSize.Y)
        return SetConsoleScreenBufferSize(out, {(SHORT)w, (SHORT)h}) &&
               SetConsoleWindowInfo(out, TRUE, &window);
    return SetConsoleWindowInfo(out, TRUE, &window) &&
           SetConsoleScreenBufferSize(out, {(SHORT)w, (SHORT)h});
}

// Events written into the console's input as if the console had made them.
static bool put_key(HANDLE in, wchar_t **a) {
    INPUT_RECORD r = {};
    r.EventType = KEY_EVENT;
    r.Event.KeyEvent.bKeyDown = TRUE;
    r.Event.KeyEvent.wVirtualKeyCode = (WORD)wcstoul(a[0], nullptr, 0);
    r.Event.KeyEvent.wVirtualScanCode = (WORD)wcstoul(a[1], nullptr, 0);
    r.Event.KeyEvent.uChar.UnicodeChar = (WCHAR)wcstoul(a[2], nullptr, 0);
    r.Event.KeyEvent.wRepeatCount = (WORD)wcstoul(a[3], nullptr, 0);
    DWORD done = 0;
    return WriteConsoleInputW(in, &r, 1, &done) && done == 1;
}

static bool put_resizes(HANDLE in, HANDLE out, int n, int gap_ms) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(out, &info)) return false;
    INPUT_RECORD r = {};
    r.EventType = WINDOW_BUFFER_SIZE_EVENT;
    r.Event.WindowBufferSizeEvent.dwSize = info.dwSize;
    ULONGLONG first = GetTickCount64(), last = first, longest = 0;
    for (int i = 0; i < n; i++) {
        if (i > 0) Sleep((DWORD)gap_ms);
        ULONGLONG now = GetTickCount64();
        if (i > 0 && now - last > longest) longest = now - last;
        last = now;
        DWORD done = 0;
        if (!WriteConsoleInputW(in, &r, 1, &done) || done != 1) return false;
    }
    printf("%llu %llu\n", last - first, longest);
    return true;
}

int wmain(int argc, wchar_t **argv) {
    _setmode(_fileno(stdout), _O_BINARY); // lines end in "\n" alone
    bool sizing = argc == 5 && wcscmp(argv[1], L"--size") == 0;
    bool keying = argc == 7 && wcscmp(argv[1], L"--key") == 0;
    bool resizing = argc == 5 && wcscmp(argv[1], L"--resizes") == 0;
    if (argc != 2 && !sizing && !keying && !resizing) {
        fprintf(stderr, "usage: plovix_screen [--size W H | --key VK SCAN CHAR REPEAT | "
                        "--resizes N GAP_MS] NAME.exe\n");
        return 2;
    }
    const wchar_t *name = argv[argc - 1];
    DWORD pid = process_named(name);
    if (!pid) {
        fprintf(stderr, "no process %ls\n", name);
        return 2;
    }
    FreeConsole();
    if (!AttachConsole(pid)) {
        fprintf(stderr, "cannot attach to the console of %lu: error %lu\n", pid, GetLastError());
        return 2;
    }
    // The active buffer, whichever it is.
    HANDLE out =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (keying || resizing) {
        HANDLE in =
            CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
        bool ok =
            in != INVALID_HANDLE_VALUE &&
            (keying ? put_key(in, argv + 2) : put_resizes(in, out, _wtoi(argv[2]), _wtoi(argv[3])));
        FreeConsole();
        return ok ? 0 : 2;
    }
    if (sizing) {
        bool ok = out != INVALID_HANDLE_VALUE && resize(out, _wtoi(argv[2]), _wtoi(argv[3]));
        FreeConsole();
        return ok ? 0 : 2;
    }
    static CHAR_INFO cells[25][80];
    SMALL_RECT area = {0, 0, 79, 24};
    CONSOLE_SCREEN_BUFFER_INFO info;
    bool ok = out != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(out, &info) &&
              ReadConsoleOutputW(out, &cells[0][0], {80, 25}, {0, 0}, &area);
    FreeConsole();
    if (!ok) {
        fprintf(stderr, "cannot read the console: error %lu\n", GetLastError());
        return 2;
    }
    printf("window %d %d\n", info.srWindow.Right - info.srWindow.Left + 1,
           info.srWindow.Bottom - info.srWindow.Top + 1);
    printf("cursor %d %d\n", info.dwCursorPosition.X, info.dwCursorPosition.Y);
    for (int r = 0; r < 25; r++) {
        for (int c = 0; c < 80; c++)
            printf("%s%04X:%02X", c ? " " : "", cells[r][c].Char.UnicodeChar,
                   cells[r][c].Attributes & 0xFF);
        printf("\n");
    }
    return 0;
}
