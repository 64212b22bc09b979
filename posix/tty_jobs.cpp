// Job control: whether the program may have the terminal now. It may only
// while its process group is the terminal's foreground group; a job started
// with `&`, or sent on with `bg`, would otherwise switch the shell's own
// terminal to raw mode and draw over its prompt. With its keys from the
// terminal the program then stops, as the kernel stops a background job that
// reads the terminal or changes its modes, until `fg` brings it back.
// A screen that is not the controlling terminal (`su -c`: the keys' terminal
// of a session the program is no job of) has no job control: it is always
// the program's to draw on. Everything here is called from signal handlers
// too, so it does only what a handler may.
#include "posix/tty.h"

#include <cerrno>
#include <csignal>
#include <termios.h>
#include <unistd.h>

bool jobs_in_foreground() {
    int fd = screen_fd();
    if (fd < 0 || !screen_is_controlling()) return true; // no job of that terminal's to keep out of
    int saved = errno;
    bool fg = tcgetpgrp(fd) == getpgrp();
    errno = saved;
    return fg;
}

// SIGTTOU stops the program as it does by default: not blocked, not ignored.
// Only then may a background job ask to be the foreground group, since the
// kernel would otherwise grant it and take the terminal from the shell.
static bool stopped_by_sigttou() {
    sigset_t blocked;
    struct sigaction sa;
    if (sigprocmask(SIG_BLOCK, nullptr, &blocked) != 0 || sigismember(&blocked, SIGTTOU) == 1)
        return false;
    return sigaction(SIGTTOU, nullptr, &sa) == 0 && sa.sa_handler == SIG_DFL &&
           !(sa.sa_flags & SA_SIGINFO);
}

// Asking to become the terminal's foreground group is how a background job
// gets stopped properly: the kernel sends SIGTTOU to the whole group, so the
// shell sees the job stopped, and asks again once the group is continued.
// It succeeds only when `fg` has already made the group the foreground one
// (the call then changes nothing); after `bg` the group stops again. In an
// orphaned group, which the kernel never stops since no shell would continue
// it, it fails at once: the program runs unseen.
bool jobs_wait_for_foreground() {
    int fd = screen_fd();
    if (fd < 0 || !screen_is_controlling()) return true;
    int saved = errno;
    bool fg = false;
    for (;;) {
        pid_t group = tcgetpgrp(fd);
        if (group == getpgrp()) {
            fg = true;
            break;
        }
        if (group < 0 || !stopped_by_sigttou()) break; // the terminal is gone, or no stop
        if (tcsetpgrp(fd, getpgrp()) != 0 && errno != EINTR) break;
    }
    errno = saved;
    return fg;
}
