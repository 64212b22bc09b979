// Where the sysop says the drives on a POSIX host: PLOVIX_DRIVES, or when it
// is unset the drives file. Read once at start, before the terminal is taken
// or any file touched, so that a mistake ends the program with nothing
// changed. A file that is not there says nothing; one that is there but
// cannot be read is a mistake like a malformed line, not a silent default.
#include "dos/drives.h"
#include "posix/drives_start.h"

#include "base/message_text.h"
#include "host/host.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const char dos_drives_file[] = PLOVIX_DRIVES_FILE; // from CMakeLists.txt

// The file's bytes; false with errno set when it exists and cannot be read
// (dos_error_not_regular for a FIFO or a device, which is never waited on).
static bool read_file(const std::string &path, std::string &text, bool &exists) {
    text.clear();
    exists = false;
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    exists = true;
    struct stat st;
    bool ok = fstat(fd, &st) == 0;
    if (ok && !S_ISREG(st.st_mode))
        ok = (errno = S_ISDIR(st.st_mode) ? EISDIR : dos_error_not_regular, false);
    char buf[4096];
    while (ok) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        text.append(buf, (size_t)n);
        if (text.size() > (1u << 20)) ok = (errno = EFBIG, false); // no drives file is that long
    }
    int err = errno;
    close(fd);
    errno = err;
    return ok;
}

// Standard error's character set is asked only for a message: finding it
// may mean loading the locale, which no start should wait for. So a mistake
// is parsed a second time, for its message in that set.
bool dos_drives_load(const char *variable, const std::string &file_path, std::string &error) {
    std::vector<dos_drive> drives;
    if (variable) {
        if (!dos_drives_parse_variable(variable, drives, error) &&
            !dos_drives_parse_variable(variable, drives, error, host_messages_utf8())) {
            error = "PLOVIX_DRIVES: " + error;
            return false;
        }
    } else {
        std::string text;
        bool exists;
        if (!read_file(file_path, text, exists)) {
            int err = errno;
            error = message_text(file_path, host_messages_utf8()) + ": " +
                    (err == dos_error_not_regular ? "not a regular file" : strerror(err));
            return false;
        }
        if (exists && !dos_drives_parse_file(text, drives, error) &&
            !dos_drives_parse_file(text, drives, error, host_messages_utf8())) {
            error = message_text(file_path, host_messages_utf8()) + ":" + error;
            return false;
        }
    }
    dos_set_drives(drives);
    return true;
}

bool dos_drives_load_said(std::string &error) {
    return dos_drives_load(getenv("PLOVIX_DRIVES"), dos_drives_file, error);
}

bool dos_drives_start() {
    std::string error;
    if (dos_drives_load_said(error)) return true;
    error = "plovix: " + error + "\n";
    (void)fd_write_all(STDERR_FILENO, error.data(), error.size());
    return false;
}
