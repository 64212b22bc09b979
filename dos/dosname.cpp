// The DOS rules for a path's text: the drive, the separators and the split.
// Nothing here touches a host.
#include "dos/dosname.h"

static bool is_separator(char c) { return c == '\\' || c == '/'; }

bool dos_path_to_names(const std::string &dos_path, dos_path_names &out) {
    const char *p = dos_path.c_str();
    if (p[0] && p[1] == ':') {
        if (p[0] != 'C' && p[0] != 'c') return false;
        p += 2;
    }
    out.from_root = is_separator(*p);
    out.names.clear();
    while (*p) {
        while (is_separator(*p))
            p++;
        if (!*p) break;
        const char *start = p;
        while (*p && !is_separator(*p))
            p++;
        out.names.emplace_back(start, p);
    }
    return true;
}

dos_path_parts dos_split(const std::string &path) {
    const char *p = path.c_str();
    while (*p == ' ')
        p++;
    dos_path_parts parts;
    std::string s = p;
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
