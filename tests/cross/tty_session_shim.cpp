// Preloaded into the program when it runs under qemu-user, which answers
// TIOCGSID (tcgetsid: the session a terminal belongs to) with a number that
// is no session at all. The program asks it to tell whether its keys and its
// screen are its own session's terminal, and would take every terminal for
// someone else's. The kernel's own answer is rebuilt from what qemu passes
// on right: a terminal belongs to the caller's session exactly when it is the
// caller's controlling terminal (its device is the tty_nr of
// /proc/self/stat), and then the session is the caller's own; for any other
// terminal the kernel refuses with ENOTTY. Nothing else is changed.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

// The controlling terminal's device number, or 0 when there is none.
static dev_t controlling_tty() {
    FILE *f = fopen("/proc/thread-self/stat", "re");
    if (!f) return 0;
    char buf[1024];
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    buf[n] = '\0';
    // The name in parentheses may hold anything: the fields follow the last ')'.
    const char *p = strrchr(buf, ')');
    char state;
    int ppid, pgrp, session;
    unsigned long tty_nr;
    if (!p || sscanf(p + 1, " %c %d %d %d %lu", &state, &ppid, &pgrp, &session, &tty_nr) != 5)
        return 0;
    return (dev_t)tty_nr;
}

extern "C" pid_t tcgetsid(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return -1;
    if (!isatty(fd)) return -1; // errno says why, as the kernel's ENOTTY
    dev_t tty = controlling_tty();
    if (tty == 0 || !S_ISCHR(st.st_mode) || st.st_rdev != tty) {
        errno = ENOTTY;
        return -1;
    }
    return getsid(0);
}
