// The write loop shared by the console, the terminal backend and the file
// services.
#include "host/host.h"
#include "posix/fdio.h"

#include "base/clock.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

static bool write_loop(int fd, const void *data, size_t len, const volatile sig_atomic_t *hurry,
                       int limit_ms) {
    const char *p = static_cast<const char *>(data);
    long long give_up = -1;
    while (len > 0) {
        ssize_t n = write(fd, p, len);
        if (n > 0) {
            p += n, len -= (size_t)n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) {
            errno = EIO; // no progress and no error: give up rather than spin
            return false;
        }
        if (!hurry || errno != EAGAIN) return false;
        int timeout = -1;
        if (*hurry) {
            if (give_up < 0) give_up = monotonic_ms() + limit_ms;
            long long left = give_up - monotonic_ms();
            if (left <= 0) return false; // errno is still EAGAIN
            timeout = (int)left;
        }
        struct pollfd pfd = {fd, POLLOUT, 0};
        poll(&pfd, 1, timeout); // woken by a signal: look at *hurry again
    }
    return true;
}

bool fd_write_all(int fd, const void *data, size_t len) {
    return write_loop(fd, data, len, nullptr, 0);
}

bool fd_write_waiting(int fd, const void *data, size_t len, const volatile sig_atomic_t *hurry,
                      int limit_ms) {
    return write_loop(fd, data, len, hurry, limit_ms);
}
