// DOS paths on Windows are native: the current directory is the one the
// system reports, with its own drive letter, in CP437; names are case-blind
// already, so no directory listing is ever read or held. A typed path is
// resolved as on every host and looked up name by name.
#include "windows/walk.h"

#include "host/host.h"
#include "dos/dosname.h"
#include "dos/drives.h"

#include "base/cp437.h"

#include <cwchar>
#include <vector>
#include <windows.h>

bool dos_getcwd(std::string &out) {
    DWORD n = GetCurrentDirectoryW(0, nullptr);
    if (n == 0) return false;
    std::vector<wchar_t> buf(n);
    DWORD got = GetCurrentDirectoryW(n, buf.data());
    if (got == 0 || got >= n) return false;
    const wchar_t *w = buf.data();
    // A share (\\server\share) or a device path is not a DOS directory.
    if (got < 2 || w[1] != L':') return false;
    std::string cwd;
    for (DWORD i = 0; i < got; i++) {
        wchar_t c = w[i];
        if (c < 0x80) {
            cwd += (char)c;
            continue;
        }
        int b = cp437_from_unicode(c); // half of a surrogate pair has none
        if (b < 0) return false;
        cwd += (char)b;
    }
    out = cwd;
    return true;
}

// ---- Typed paths -----------------------------------------------------------------
static bool separator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Whether name is a device: the reserved names, whatever the case, with or
// without an extension (and trailing spaces before it).
static bool device_name(const std::wstring &name) {
    size_t end = name.find(L'.');
    if (end == std::wstring::npos) end = name.size();
    while (end > 0 && name[end - 1] == L' ')
        end--;
    std::wstring stem;
    for (size_t i = 0; i < end; i++)
        stem += name[i] >= L'a' && name[i] <= L'z' ? (wchar_t)(name[i] - 32) : name[i];
    static const wchar_t *const fixed[] = {L"NUL", L"CON", L"PRN", L"AUX", L"CONIN$", L"CONOUT$"};
    for (const wchar_t *n : fixed)
        if (stem == n) return true;
    if (stem.size() != 4 || (stem.compare(0, 3, L"COM") != 0 && stem.compare(0, 3, L"LPT") != 0))
        return false;
    wchar_t n = stem[3]; // 1-9, and the superscripts the system counts too
    return (n >= L'1' && n <= L'9') || n == 0xB9 || n == 0xB2 || n == 0xB3;
}

// A name the system would read as more than a name: a wildcard, a stream
// after a colon, a control character, or a device.
static bool plain_name(const std::wstring &name) {
    for (wchar_t c : name)
        if (c < 0x20 || wcschr(L"*?<>\"|:", c)) return false;
    return !device_name(name);
}

// The current directory as its drive letter and its names below the root;
// false for one that is not on a drive (a share).
static bool current_directory(wchar_t &drive, std::vector<std::wstring> &names) {
    DWORD n = GetCurrentDirectoryW(0, nullptr);
    if (n == 0) return false;
    std::vector<wchar_t> buf(n);
    DWORD got = GetCurrentDirectoryW(n, buf.data());
    if (got == 0 || got >= n || got < 2 || buf[1] != L':') return false;
    drive = buf[0] >= L'a' && buf[0] <= L'z' ? (wchar_t)(buf[0] - 32) : buf[0];
    names.clear();
    for (DWORD i = 2, j; i < got; i = j) {
        while (i < got && separator(buf[i]))
            i++;
        for (j = i; j < got && !separator(buf[j]); j++) {
        }
        if (j > i) names.emplace_back(buf.data() + i, j - i);
    }
    return true;
}

bool dos_windows_path(const std::string &dos_path, std::wstring &out) {
    out.clear();
    if (dos_path.empty() || (dos_path.size() >= 2 && (dos_path[0] == '\\' || dos_path[0] == '/') &&
                             (dos_path[1] == '\\' || dos_path[1] == '/')))
        return false;
    dos_path_names path;
    if (!dos_path_to_names(dos_path, path)) return false;
    wchar_t drive = 0;
    std::vector<std::wstring> start;
    bool have_cwd = current_directory(drive, start);
    if (path.drive && path.drive != drive) {
        drive = path.drive; // another drive's relative path starts at its root
        start.clear();
    } else if (!have_cwd) {
        return false;
    }
    if (path.from_root) start.clear();
    dos_resolve_dots(path, start.size());
    size_t climbs = 0;
    while (climbs < path.names.size() && path.names[climbs] == "..")
        climbs++;
    start.resize(start.size() - climbs);
    for (size_t i = climbs; i < path.names.size(); i++) {
        std::wstring name;
        for (unsigned char c : path.names[i])
            name += c < 0x80 ? (wchar_t)c : (wchar_t)cp437_to_unicode(c);
        if (!plain_name(name)) return false;
        start.push_back(name);
    }
    out = std::wstring(L"\\\\?\\") + drive + L":";
    for (const std::wstring &name : start)
        out += L"\\" + name;
    if (start.empty()) out += L"\\";
    return true;
}

std::string dos_windows_path_shown(const std::wstring &path) {
    std::wstring p = path.compare(0, 4, L"\\\\?\\") == 0 ? path.substr(4) : path;
    int n = WideCharToMultiByte(CP_UTF8, 0, p.c_str(), (int)p.size(), nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? (size_t)n : 0, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, p.c_str(), (int)p.size(), &out[0], n, nullptr, nullptr);
    return out;
}

// The system looks names up without regard to case itself: there is no
// listing to keep.
dos_listing_scope::dos_listing_scope() {}
dos_listing_scope::~dos_listing_scope() {}

// The system knows its drives: nothing to read at start.
bool dos_drives_start() { return true; }
