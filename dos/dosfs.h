// File services for DOS paths on a POSIX host. The program sees one drive,
// C:, whose root is the host's root; names match without regard to the case
// of A-Z; "\" and "/" both separate; CP437 bytes become UTF-8 on the host.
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

// Whether anything of that name exists, file or directory, following links.
bool dos_exists(const char *dos_path);

// Opens an existing regular file for reading, never blocking on a FIFO or a
// device. Returns a file descriptor, or -1.
int dos_open_read(const char *dos_path);

// Removes a file (never a directory). True when it is gone.
bool dos_delete(const char *dos_path);

// Replaces the file whole with data, or leaves it exactly as it was: a
// temporary file beside it, flushed, then renamed over it, keeping the old
// file's permission bits and a symbolic link a link. True on success.
bool dos_save(const char *dos_path, const void *data, size_t len);

// Splits a path the DOS way, leading spaces skipped: drive ("C:"), directory,
// name (at most 8 characters) and extension (at most 4, with its dot).
struct dos_path_parts {
    std::string drive, dir, name, ext;
};
dos_path_parts dos_split(const char *path);
