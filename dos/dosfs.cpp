// The host's file operations behind the DOS file services: the existence
// test, opening for reading, deleting, and the safe save of a whole file.
// Names are turned into host paths by the rules of dospath.cpp first.
#include "dos/dosfs.h"

#include "base/fdio.h"
#include "dos/dospath.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

bool dos_exists(const char *dos_path) {
    std::string host;
    struct stat st;
    return dos_resolve(dos_path, host) && stat(host.c_str(), &st) == 0;
}

int dos_open_read(const char *dos_path) {
    std::string host;
    if (!dos_resolve(dos_path, host)) return -1;
    int fd = open(host.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool dos_delete(const char *dos_path) {
    std::string host;
    struct stat st;
    if (!dos_resolve(dos_path, host) || lstat(host.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    return unlink(host.c_str()) == 0;
}

// Follows symbolic links to the file they finally name, so that a save
// replaces the target and the link stays a link.
static bool link_target(std::string &path) {
    for (int hops = 0; hops < 40; hops++) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        std::vector<char> buf((size_t)st.st_size + 256);
        ssize_t n = readlink(path.c_str(), buf.data(), buf.size());
        if (n < 0 || (size_t)n >= buf.size()) return false;
        std::string to(buf.data(), (size_t)n);
        if (to[0] != '/') to = path.substr(0, path.rfind('/') + 1) + to;
        path = to;
    }
    return false;
}

bool dos_save(const char *dos_path, const void *data, size_t len) {
    std::string target;
    if (!dos_resolve(dos_path, target) || !link_target(target)) return false;
    struct stat old;
    bool existed = stat(target.c_str(), &old) == 0;
    if (existed) {
        // Refused before anything is touched, as an in-place write would be.
        if (!S_ISREG(old.st_mode)) return false;
        int fd = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return false;
        close(fd);
    }
    size_t slash = target.rfind('/');
    std::string dir = slash == 0 ? "/" : target.substr(0, slash);
    std::string temp = target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".XXXXXX";
    int fd = mkostemp(&temp[0], O_CLOEXEC);
    if (fd < 0) return false;
    mode_t mode;
    if (existed) {
        mode = old.st_mode & 07777;
        if (fchown(fd, old.st_uid, old.st_gid) != 0) mode &= 0777; // no set-id bits for others
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    bool ok = fchmod(fd, mode) == 0 && fd_write_all(fd, data, len) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        unlink(temp.c_str());
        return false;
    }
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd); // the rename itself reaches the disk
        close(dfd);
    }
    return true;
}
