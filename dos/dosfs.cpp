// DOS paths on a POSIX host: resolution with case-blind names, the existence
// test, opening, deleting, the safe save, and the DOS way of splitting a path.
#include "dos/dosfs.h"

#include "console/cp437.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

static bool host_cwd(std::string &out) {
    char *cwd = getcwd(nullptr, 0);
    if (!cwd) return false;
    out = cwd;
    free(cwd);
    return out[0] == '/';
}

bool dos_getcwd(std::string &out) {
    std::string cwd;
    if (!host_cwd(cwd)) return false;
    out = "C:";
    const unsigned char *p = (const unsigned char *)cwd.c_str();
    size_t n = cwd.size();
    for (size_t i = 0; i < n;) {
        uint32_t cp;
        int used = utf8_decode(p + i, n - i, &cp);
        if (used <= 0) return false;
        i += (size_t)used;
        if (cp == '/') {
            out += '\\';
        } else if (cp < 0x80) {
            out += (char)cp;
        } else {
            int b = cp437_from_unicode(cp);
            if (b < 0) return false;
            out += (char)b;
        }
    }
    return true;
}

static bool same_name_ignoring_case(const char *a, const char *b) {
    for (;; a++, b++) {
        unsigned char x = (unsigned char)*a, y = (unsigned char)*b;
        if (x >= 'A' && x <= 'Z') x = (unsigned char)(x + 32);
        if (y >= 'A' && y <= 'Z') y = (unsigned char)(y + 32);
        if (x != y) return false;
        if (!x) return true;
    }
}

// The directory entry a name stands for in dir: the name itself when it
// exists, else the first, in byte order, of those that differ only in case,
// else the name as written.
static std::string match_entry(const std::string &dir, const std::string &name) {
    std::string exact = dir + (dir == "/" ? "" : "/") + name;
    struct stat st;
    if (lstat(exact.c_str(), &st) == 0) return name;
    DIR *d = opendir(dir.c_str());
    if (!d) return name;
    std::string best;
    while (struct dirent *e = readdir(d)) {
        if (!same_name_ignoring_case(e->d_name, name.c_str())) continue;
        if (best.empty() || strcmp(e->d_name, best.c_str()) < 0) best = e->d_name;
    }
    closedir(d);
    return best.empty() ? name : best;
}

static std::string join(const std::vector<std::string> &parts) {
    if (parts.empty()) return "/";
    std::string out;
    for (const auto &p : parts)
        out += "/" + p;
    return out;
}

bool dos_resolve(const char *dos_path, std::string &host_path) {
    const char *p = dos_path;
    if (p[0] && p[1] == ':') {
        if (p[0] != 'C' && p[0] != 'c') return false;
        p += 2;
    }
    std::vector<std::string> parts;
    if (*p != '\\' && *p != '/') {
        std::string cwd;
        if (!host_cwd(cwd)) return false;
        for (size_t i = 1, j; i < cwd.size(); i = j + 1) {
            j = cwd.find('/', i);
            if (j == std::string::npos) j = cwd.size();
            if (j > i) parts.push_back(cwd.substr(i, j - i));
        }
    }
    while (*p) {
        while (*p == '\\' || *p == '/')
            p++;
        if (!*p) break;
        std::string name;
        for (; *p && *p != '\\' && *p != '/'; p++) {
            unsigned char c = (unsigned char)*p;
            char buf[4];
            name.append(buf, utf8_encode(c < 0x80 ? c : cp437_to_unicode(c), buf));
        }
        if (name == ".") continue;
        if (name == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(match_entry(join(parts), name));
    }
    host_path = join(parts);
    return true;
}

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

static bool write_all(int fd, const void *data, size_t len) {
    const char *p = (const char *)data;
    while (len > 0) {
        ssize_t n = write(fd, p, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n, len -= (size_t)n;
    }
    return true;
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
    bool ok = fchmod(fd, mode) == 0 && write_all(fd, data, len) && fsync(fd) == 0;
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

dos_path_parts dos_split(const char *path) {
    while (*path == ' ')
        path++;
    dos_path_parts parts;
    std::string s = path;
    size_t start = 0;
    if (s.size() >= 2 && s[1] == ':') parts.drive = s.substr(0, 2), start = 2;
    size_t sep = s.find_last_of("\\/");
    size_t last = sep == std::string::npos ? start : sep + 1;
    if (last < start) last = start;
    parts.dir = s.substr(start, last - start);
    std::string tail = s.substr(last);
    size_t dot = tail.rfind('.');
    if (dot == std::string::npos) {
        parts.name = tail.substr(0, 8);
    } else {
        parts.name = tail.substr(0, dot).substr(0, 8);
        parts.ext = tail.substr(dot, 4);
    }
    return parts;
}
