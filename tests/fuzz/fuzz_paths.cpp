// DOS path look-ups and the DOS split on any text: a look-up ends on one
// name in a directory, and the split's pieces are cut as DOS cuts them and
// stand in the path in order. The same text as drives: what is taken is a
// letter once each and an absolute folder.
#include "host/host.h"
#include "dos/dosname.h"
#include "posix/walk.h"
#include "dos/drives.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string path((const char *)data, size);
    path = path.substr(0, path.find('\0'));

    {
        dos_place at;
        if (dos_locate(path.c_str(), at)) {
            if (at.name.empty() || at.name.find('/') != std::string::npos) abort();
            if (at.name.find('\0') != std::string::npos) abort();
        }
    }
    dos_exists(path.c_str());

    dos_path_parts p = dos_split(path.c_str());
    if (p.name.size() > 8 || p.ext.size() > 4) abort();
    if (!p.ext.empty() && p.ext[0] != '.') abort();
    if (p.drive.size() != 0 && p.drive.size() != 2) abort();
    std::string rest =
        path.substr(path.find_first_not_of(' ') == std::string::npos ? path.size()
                                                                     : path.find_first_not_of(' '));
    if (rest.compare(0, p.drive.size() + p.dir.size(), p.drive + p.dir) != 0) abort();
    std::string tail = rest.substr(p.drive.size() + p.dir.size());
    if (tail.compare(0, p.name.size(), p.name) != 0) abort();
    if (tail.find_first_of("\\/") != std::string::npos) abort();

    std::vector<dos_drive> drives;
    std::string error;
    for (bool file : {false, true}) {
        bool ok = file ? dos_drives_parse_file(path, drives, error)
                       : dos_drives_parse_variable(path, drives, error);
        if (!ok) {
            if (error.empty()) abort();
            continue;
        }
        std::string seen;
        for (const dos_drive &d : drives) {
            if (d.letter < 'A' || d.letter > 'Z' || seen.find(d.letter) != std::string::npos)
                abort();
            if (d.folder.empty() || d.folder[0] != '/') abort();
            if (d.folder.size() > 1 && d.folder.back() == '/') abort();
            seen += d.letter;
        }
    }
    return 0;
}
