// The backend the console has when nothing else is plugged in, and the one
// every other backend starts from: no screen, no keys, standard output as
// bytes, leaving as a plain exit. It is constant-initialised, so it is there
// before any other static initialiser runs.
#include "console/console.h"

#include "host/host.h"

#include <cstdlib>
#include <cstring>

static bool no_keys(bool) { return false; }
static void show_nothing(const screen_frame &) {}
static void no_bell() {}
static void stdout_bytes(const char *text, size_t len) {
    // A closed or full output loses the text, not the run.
    (void)fd_write_all(1, text, len);
}
static void plain_exit(int status, const char *, const char *error_line) {
    if (error_line) (void)fd_write_all(2, error_line, strlen(error_line));
    exit(status);
}

const console_backend console_plain_backend = {
    no_keys, show_nothing, no_bell, false, stdout_bytes, plain_exit,
};
