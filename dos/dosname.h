// The DOS rules for a path's text, whatever the host: a drive letter, "\"
// and "/" both separating, the names DOS can hold, and the DOS way of
// splitting a path. Pure string work: a host's walk (posix/walk.h) takes
// the names from here, the drives from dos/drives.h.
#pragma once

#include <string>
#include <vector>

// A path cut into what a host's walk needs.
struct dos_path_names {
    char drive = 0;                 // the drive's letter in upper case, or 0 for none written
    bool from_root = false;         // it starts at the drive's root
    std::vector<std::string> names; // its names in order, separators dropped, bytes as written
};
// False when what stands before a colon in the second place is not a letter:
// a drive that cannot exist. The path is read up to its first NUL.
bool dos_path_to_names(const std::string &dos_path, dos_path_names &out);

// Resolves "." and ".." in the names as DOS and its emulators do, before
// anything is looked up: "." is dropped, ".." drops the name before it
// (whether or not that name exists), and at the drive's root ".." stays at
// the root. depth is how many names below its drive's root the path starts:
// 0 for a path from the root, the current directory's depth for a relative
// one. What climbs above the start is left as leading "..", never more of
// them than depth, so that no path leaves its drive.
void dos_resolve_dots(dos_path_names &path, size_t depth);

// Splits a path the DOS way, leading spaces skipped: drive ("C:"), directory,
// name (at most 8 characters) and extension (at most 4, with its dot).
struct dos_path_parts {
    std::string drive, dir, name, ext;
};
dos_path_parts dos_split(const std::string &path);

// Whether a DOS program can open name as one name of a path: 8.3, that is 1
// to 8 characters and, after a dot, 1 to 3 more, none of them a control
// character, a space or one of "*+,/:;<=>?[\]|. Letters of either case are
// fine: DOS matches them without regard to case. "." and ".." are fine too.
bool dos_name_fits(const std::string &name);
// Whether every name of the path is one that DOS can hold.
bool dos_path_names_fit(const std::string &dos_path);
