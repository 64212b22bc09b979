// Writing to a C runtime descriptor until everything is written, on Windows:
// standard output when it is not the console. The descriptors are in binary
// mode (wincon_backend.cpp sets it), so "\n" stays one byte.
#include "host/host.h"

#include <cerrno>
#include <io.h>

bool fd_write_all(int fd, const void *data, size_t len) {
    const char *p = (const char *)data;
    while (len > 0) {
        unsigned chunk = len > 0x40000000 ? 0x40000000u : (unsigned)len;
        int n = _write(fd, p, chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        len -= (size_t)n;
    }
    return true;
}
