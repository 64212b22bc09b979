// File services for DOS paths: what the program does with a file it names
// the DOS way (dos/dosname.h has the naming rules, dos/dospath.h the walk).
#pragma once

#include <cstddef>
#include <string>

// A link that is not followed because another user may have planted it.
constexpr int dos_error_untrusted_link = -1;

// What a load or a save came to: error is 0, the host's error number (errno)
// that stopped it, or dos_error_untrusted_link.
struct dos_result {
    int error = 0;
    size_t bytes = 0;      // how many bytes a load read
    std::string host_path; // the full host path of the name looked up, for messages
    explicit operator bool() const { return error == 0; }
};

// Why a load or a save failed, in words: the system's reason, or "symbolic
// link not trusted".
std::string dos_reason(const dos_result &r);

// Whether anything of that name exists, file or directory, following links.
// A load or a save of the same path right after it reads no directory again.
bool dos_exists(const std::string &dos_path);

// Removes a file (never a directory), reached through trusted links only.
// True when it is gone.
bool dos_delete(const std::string &dos_path);

// Reads the first len bytes at most of an existing regular file into buf,
// never blocking on a FIFO or a device. A symbolic link is followed only when
// it is trusted: it belongs to this user, to root, or to the owner of the
// directory it stands in; so is one on the way. A file that cannot be opened,
// or whose read fails (EIO), is an error; a short file is not.
dos_result dos_load(const std::string &dos_path, void *buf, size_t len);

// Saves data as the whole file, following only trusted links as dos_load
// does. Where the new file can be the old one in everything but its bytes
// (owner, group, permission bits, access control list and extended
// attributes, one hard link), a temporary file beside it is written, flushed
// and renamed over it: the file is the old one or the new one, never a mix.
// Where it cannot, the old file is rewritten in place: one write at its
// start, cut to length, flushed. A file that does not exist is created with
// the name as written. An existing file that cannot be opened for writing
// fails the save before anything is touched.
dos_result dos_save(const std::string &dos_path, const void *data, size_t len);
