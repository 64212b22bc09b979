// The screen Plovix should show after some keys, from the console model
// itself: the program runs in the current directory with the keys given and
// no console, and when the keys run out (or the program leaves) the model's
// frame is printed in the form plovix_screen.exe prints a real console's, so
// that the two can be compared cell for cell.
//   plovix_model.exe KEY...     a KEY is a character code (13) or 0:SCAN (0:81)
#include "app/app.h"
#include "base/cp437.h"
#include "console/console.h"
#include "console/keys.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <cstdlib>
#include <cstring>
#include <vector>

static std::vector<pc_key> keys;
static console_backend backend;

static void print_frame() {
    const screen_frame &f = console_frame();
    printf("cursor %d %d\n", f.cursor_col, f.cursor_row);
    for (int r = 0; r < screen_rows; r++) {
        for (int c = 0; c < screen_cols; c++)
            printf("%s%04X:%02X", c ? " " : "", (unsigned)cp437_to_unicode(f.cells[r][c].ch),
                   f.cells[r][c].attr);
        printf("\n");
    }
    fflush(stdout);
}

static bool fill(bool) {
    if (keys.empty()) return false;
    for (const pc_key &k : keys)
        key_push(k.ch, k.scan);
    keys.clear();
    return true;
}

static void out_of_keys() {
    print_frame();
    exit(0);
}

static void leave(int status, const char *, const char *) {
    print_frame();
    exit(status);
}

int main(int argc, char **argv) {
    _setmode(_fileno(stdout), _O_BINARY); // lines end in "\n" alone
    for (int i = 1; i < argc; i++) {
        const char *colon = strchr(argv[i], ':');
        int ch = atoi(argv[i]), scan = colon ? atoi(colon + 1) : 0;
        keys.push_back({(unsigned char)ch, (unsigned char)scan});
    }
    backend = console_plain_backend;
    backend.fill = fill;
    backend.stdout_is_screen = true; // as in a console window
    backend.leave = leave;
    console_set_backend(&backend);
    console_set_end_of_input(out_of_keys);
    startup();
    main_menu();
    save_and_leave();
}
