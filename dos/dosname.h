// The DOS rules for a path's text, whatever the host: the one drive, C:,
// "\" and "/" both separating, and the DOS way of splitting a path. Pure
// string work: a host's walk (dos/dospath.h) takes the names from here.
#pragma once

#include <string>
#include <vector>

// A path cut into what a host's walk needs.
struct dos_path_names {
    bool from_root = false;         // it starts at the drive's root
    std::vector<std::string> names; // its names in order, separators dropped, bytes as written
};
// False for a drive that does not exist (any but C: or c:). The path is read
// up to its first NUL.
bool dos_path_to_names(const std::string &dos_path, dos_path_names &out);

// Splits a path the DOS way, leading spaces skipped: drive ("C:"), directory,
// name (at most 8 characters) and extension (at most 4, with its dot).
struct dos_path_parts {
    std::string drive, dir, name, ext;
};
dos_path_parts dos_split(const std::string &path);
