// Plovix: edits zendle.cfg, the configuration record of the Zendle message
// editor, in the current directory. It takes no arguments.
#include "app/app.h"

#include "console/console.h"
#include "console/terminal.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

// A standard descriptor that was closed is opened on /dev/null, before the
// program opens anything: otherwise the first file it opens (the terminal,
// the signal pipe, the record) would take its number and be read as the keys
// or written as standard output.
static void open_closed_standard_descriptors() {
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int null_fd = open("/dev/null", O_RDWR);
        if (null_fd >= 0 && null_fd != fd) { // the lowest free number is fd itself
            dup2(null_fd, fd);
            close(null_fd);
        }
    }
}

int main() {
    open_closed_standard_descriptors();
    terminal_start();
    console_set_end_of_input(finish);
    startup();
    main_menu();
    finish();
}
