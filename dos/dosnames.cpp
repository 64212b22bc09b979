// The DOS way of cutting a path into drive, directory, name and extension.
// Pure text: it is the same on every host, whatever the host's files.
#include "dos/dospath.h"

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
