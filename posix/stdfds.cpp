// The standard descriptors on a POSIX host: a closed one is opened on
// /dev/null before anything else is opened.
#include "host/host.h"

#include "base/charset.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

void open_closed_standard_descriptors() {
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int null_fd = open("/dev/null", O_RDWR);
        if (null_fd >= 0 && null_fd != fd) { // the lowest free number is fd itself
            dup2(null_fd, fd);
            close(null_fd);
        }
    }
}

// Asked of the locale once: a message comes at most once or twice a run.
bool host_messages_utf8() {
    static const bool utf8 = [] {
        charset cs;
        charset_for_locale(cs);
        return cs.utf8;
    }();
    return utf8;
}
