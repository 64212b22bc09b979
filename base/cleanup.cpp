// The temporary file a signal handler removes, kept where a handler can read
// it without locks: a fixed buffer that only changes while signals are held.
#include "base/cleanup.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// ---- State -------------------------------------------------------------------
static volatile sig_atomic_t temp_set; // temp_dir and temp_name name a file to remove
static int temp_dir = AT_FDCWD;
static char temp_name[256];

void hold_signals(sigset_t *saved) {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, saved);
}

void release_signals(const sigset_t *saved) { sigprocmask(SIG_SETMASK, saved, nullptr); }

void cleanup_set_temp(int dir_fd, const char *name) {
    size_t n = strlen(name);
    if (n >= sizeof temp_name) return;
    memcpy(temp_name, name, n + 1);
    temp_dir = dir_fd;
    temp_set = 1;
}

void cleanup_clear_temp() { temp_set = 0; }

void cleanup_remove_temp() {
    if (!temp_set) return;
    temp_set = 0;
    unlinkat(temp_dir, temp_name, 0);
}
