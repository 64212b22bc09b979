// The temporary file a signal handler removes, kept where a handler can read
// it without locks: a fixed buffer that only changes while signals are held.
#include "posix/cleanup.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// ---- State -------------------------------------------------------------------
struct temp_file_state {
    volatile sig_atomic_t set = 0; // dir and name name a file to remove
    int dir = AT_FDCWD;            // the directory it is in
    char name[256] = {};           // its name there
};
static temp_file_state temp;

void hold_signals(sigset_t *saved) {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, saved);
}

void release_signals(const sigset_t *saved) { sigprocmask(SIG_SETMASK, saved, nullptr); }

void cleanup_set_temp(int dir_fd, const char *name) {
    size_t n = strlen(name);
    if (n >= sizeof temp.name) return;
    memcpy(temp.name, name, n + 1);
    temp.dir = dir_fd;
    temp.set = 1;
}

void cleanup_clear_temp() { temp.set = 0; }

void cleanup_remove_temp() {
    if (!temp.set) return;
    temp.set = 0;
    unlinkat(temp.dir, temp.name, 0);
}
