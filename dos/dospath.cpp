// The DOS rules for names, on a POSIX host: the one drive C: over the host's
// root, both separators, names matched without regard to the case of A-Z,
// CP437 names as UTF-8 on the host, and the DOS way of splitting a path.
// What is done with a file once its host path is known is in dosfs.cpp.
#include "dos/dospath.h"

#include "base/cp437.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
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
