// The console's operations and line input driven by any bytes: the cursor
// never leaves the screen, nothing is written outside it (the sanitizers
// watch), and a line read is terminated within its room.
#include "console/console.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

static void no_more_keys() { throw 0; }

// Standard output is the screen, so that teletype output lands in the model.
static console_backend screen_only = [] {
    console_backend b = console_plain_backend;
    b.stdout_is_screen = true;
    return b;
}();

static void check_cursor() {
    const screen_frame &f = console_frame();
    if (f.cursor_col < 0 || f.cursor_col >= screen_cols || f.cursor_row < 0 ||
        f.cursor_row >= screen_rows)
        abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    console_reset();
    console_set_backend(&screen_only);
    console_set_end_of_input(no_more_keys);
    size_t i = 0;
    auto next = [&]() -> int { return i < size ? data[i++] : 0; };
    while (i < size) {
        switch (next() % 10) {
        case 0: {
            int l = next() % 90, t = next() % 30, r = next() % 90, b = next() % 30;
            con_window(l, t, r, b);
            break;
        }
        case 1: {
            int c = next() % 90 - 5, r = next() % 30 - 2;
            con_goto(c, r);
            break;
        }
        case 2: {
            int n = next() % 64;
            char buf[64];
            for (int k = 0; k < n; k++)
                buf[k] = (char)next();
            con_write(buf, (size_t)n);
            break;
        }
        case 3: con_clear(); break;
        case 4: con_clear_eol(); break;
        case 5: con_fg(next()); break;
        case 6: con_bg(next()); break;
        case 7: {
            int n = next() % 64;
            char buf[64];
            for (int k = 0; k < n; k++)
                buf[k] = (char)next();
            stdout_write(buf, (size_t)n); // teletype, over the whole screen
            break;
        }
        case 8: {
            int max = next() % 100 + 1;
            int keys = next() % 120;
            for (int k = 0; k < keys; k++) {
                int ch = next();
                key_push(ch, ch == 0 ? next() : 0);
            }
            key_push(13, 0);
            char line[128];
            memset(line, 'X', sizeof line);
            int got;
            try {
                got = con_read_line(line, max);
            } catch (int) {
                return 0;
            }
            if (got < 0 || got >= max || line[got] != 0 || strlen(line) > (size_t)got) abort();
            break;
        }
        case 9: con_printf("%d%s", next(), "x"); break;
        }
        check_cursor();
    }
    return 0;
}
