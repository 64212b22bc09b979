// The standard descriptors on Windows: one that the C runtime does not have
// open (a program started without a handle for it) is opened on NUL, so that
// no file the program opens takes its number.
#include "host/host.h"

#include <fcntl.h>
#include <io.h>

void open_closed_standard_descriptors() {
    for (int fd = 0; fd <= 2; fd++) {
        if (_get_osfhandle(fd) != -1) continue;
        int null_fd = _open("NUL", _O_RDWR | _O_BINARY);
        if (null_fd >= 0 && null_fd != fd) {
            _dup2(null_fd, fd);
            _close(null_fd);
        }
    }
}

// The file services give their paths in UTF-8 (windows/files.cpp).
bool host_messages_utf8() { return true; }
