// The write loop shared by the console, the terminal backend and the file
// services.
#include "base/fdio.h"

#include <cerrno>
#include <unistd.h>

bool fd_write_all(int fd, const void *data, size_t len) {
    const char *p = static_cast<const char *>(data);
    while (len > 0) {
        ssize_t n = write(fd, p, len);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = EIO; // no progress and no error: give up rather than spin
            return false;
        }
        p += n, len -= (size_t)n;
    }
    return true;
}
