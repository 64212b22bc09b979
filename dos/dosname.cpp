// The DOS rules for a path's text: the drive, the separators, the names DOS
// can hold and the split. Nothing here touches a host.
#include "dos/dosname.h"

#include <cstring>

static bool is_separator(char c) { return c == '\\' || c == '/'; }

// On a false return only the drive has been reset; from_root and names keep what the caller had in
// them.
bool dos_path_to_names(const std::string &dos_path, dos_path_names &out) {
    const char *p = dos_path.c_str();
    out.drive = 0;
    if (p[0] && p[1] == ':') {
        char letter = p[0] >= 'a' && p[0] <= 'z' ? (char)(p[0] - 32) : p[0];
        if (letter < 'A' || letter > 'Z') return false;
        out.drive = letter;
        p += 2;
    }
    // Judged after the drive is skipped, so "C:\BBS" starts at the root while "C:BBS" is relative.
    out.from_root = is_separator(*p);
    out.names.clear();
    while (*p) {
        // A run of separators counts as one, and a trailing one adds no empty name.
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

void dos_resolve_dots(dos_path_names &path, size_t depth) {
    if (path.from_root) depth = 0;
    std::vector<std::string> kept;
    size_t climbs = 0; // the leading ".." kept, each one name above the start
    for (std::string &name : path.names) {
        if (name == ".") continue;
        if (name != "..") {
            // More names kept than climbs means the last one is a real name, which can be dropped.
            // With depth 1, "A\..\..\..\B" drops A, keeps one "..", ignores the next and ends as
            // "..\B".
            kept.push_back(std::move(name));
        } else if (kept.size() > climbs) {
            kept.pop_back();
        } else if (climbs < depth) {
            kept.push_back("..");
            climbs++;
        }
    }
    path.names = std::move(kept);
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
    // In "\:X" the only separator stands before the colon, so last would be 1 with start at 2, and
    // the length below would wrap around.
    if (last < start) last = start;
    parts.dir = s.substr(start, last - start);
    std::string tail = s.substr(last);
    // The last dot splits, so "A.B.TEXT" gives the name "A.B" and the extension ".TEX".
    size_t dot = tail.rfind('.');
    if (dot == std::string::npos) {
        parts.name = tail.substr(0, 8);
    } else {
        parts.name = tail.substr(0, dot).substr(0, 8);
        parts.ext = tail.substr(dot, 4);
    }
    return parts;
}

// The characters DOS keeps out of names, besides the control characters.
static bool forbidden(unsigned char c) { return c < 0x20 || strchr("\"*+,/:;<=>?[\\]| ", c); }

bool dos_name_fits(const std::string &name) {
    if (name == "." || name == "..") return true;
    // The first dot splits here, so a second one lands in ext and is refused below.
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    if (dot != std::string::npos && (ext.empty() || ext.find('.') != std::string::npos))
        return false;
    for (unsigned char c : base + ext)
        if (forbidden(c)) return false;
    return true;
}

// A path without names, such as "C:\", fits; whether the drive exists is not asked.
bool dos_path_names_fit(const std::string &dos_path) {
    dos_path_names path;
    if (!dos_path_to_names(dos_path, path)) return false;
    for (const std::string &name : path.names)
        if (!dos_name_fits(name)) return false;
    return true;
}
