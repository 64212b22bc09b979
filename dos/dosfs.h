// File services for DOS paths on a POSIX host: what the program does with a
// file it names the DOS way (dos/dospath.h has the naming rules).
#pragma once

#include <cstddef>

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
