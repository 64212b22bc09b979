// DOS paths on a POSIX host. The program sees one drive, C:, whose root is
// the host's root; names match without regard to the case of A-Z; "\" and
// "/" both separate; CP437 bytes become UTF-8 on the host.
#pragma once

#include <cstddef>
#include <string>

// The current directory as a DOS path ("C:\home\sysop", "C:\" at the root)
// in CP437. False when it cannot be fetched or cannot be written in CP437.
bool dos_getcwd(std::string &out);

// The host path a DOS path names. Existing names are matched without regard
// to case; a name that matches nothing is kept as written. False when the
// path names a drive that does not exist.
bool dos_resolve(const char *dos_path, std::string &host_path);

// Splits a path the DOS way, leading spaces skipped: drive ("C:"), directory,
// name (at most 8 characters) and extension (at most 4, with its dot).
struct dos_path_parts {
    std::string drive, dir, name, ext;
};
dos_path_parts dos_split(const char *path);
