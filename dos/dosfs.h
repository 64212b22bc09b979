// File services for DOS paths on a POSIX host: what the program does with a
// file it names the DOS way (dos/dospath.h has the naming rules).
#pragma once

#include <cstddef>

// Whether anything of that name exists, file or directory, following links.
bool dos_exists(const char *dos_path);

// Opens an existing regular file for reading, never blocking on a FIFO or a
// device. A symbolic link is followed only when it is trusted: it belongs to
// this user, to root, or to the owner of the directory it stands in. Returns
// a file descriptor, or -1.
int dos_open_read(const char *dos_path);

// Removes a file (never a directory). True when it is gone.
bool dos_delete(const char *dos_path);

// Saves data as the whole file, following only trusted links as
// dos_open_read does. Where the new file can be the old one in everything
// but its bytes (owner, group, permission bits, access control list and
// extended attributes, one hard link), a temporary file beside it is
// written, flushed and renamed over it: the file is the old one or the new
// one, never a mix. Where it cannot, the old file is rewritten in place: one
// write at its start, cut to length, flushed. A file that does not exist is
// created with the name as written. An existing file that cannot be opened
// for writing fails the save before anything is touched. True on success.
bool dos_save(const char *dos_path, const void *data, size_t len);
