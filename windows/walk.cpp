// DOS paths on Windows are native: the current directory is the one the
// system reports, with its own drive letter, in CP437; names are case-blind
// already, so no directory listing is ever read or held.
#include "host/host.h"
#include "dos/drives.h"

#include "base/cp437.h"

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

// The system looks names up without regard to case itself: there is no
// listing to keep.
dos_listing_scope::dos_listing_scope() {}
dos_listing_scope::~dos_listing_scope() {}

// The system knows its drives: nothing to read at start.
bool dos_drives_start() { return true; }
