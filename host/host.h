// What a host provides: the one list every host folder (posix/, windows/)
// defines whole, and the only calls the program above them makes into the
// host. The build picks one folder; nothing above it has an #ifdef. A new
// port starts from this list.
//
// What each host keeps to itself (the terminal's modes and signals, the
// POSIX walk, the Windows save guard) is declared in that host's folder and
// used only there.
#pragma once

#include "dos/dosfs.h"

#include <cstddef>
#include <string>

// ---- Start and end -----------------------------------------------------------
// A standard descriptor (0, 1 or 2) that was closed is opened on the null
// device: otherwise the first file the program opens (the terminal, the
// signal pipe, the record) would take its number and be read as the keys or
// written as standard output.
void open_closed_standard_descriptors();

// At start: the DOS drives as the sysop says them put in use (dos/drives.h);
// a mistake is named on standard error ("plovix: ...") and the result is
// false. A host whose drives are its own (Windows) has nothing to read.
bool dos_drives_start();

// Whether standard error takes its text as UTF-8, for the escapes of
// base/message_text.h: the locale's character set on POSIX; on Windows,
// whose messages are UTF-8 until they are written, always.
bool host_messages_utf8();

// ---- The screen and the keys ---------------------------------------------------
// Takes the terminal (if there is one that can be driven) and plugs the
// host's backend into the console (console/console.h). Without a screen the
// program runs unseen, with keys still read from standard input.
void terminal_start();
// Puts the terminal's modes and screen back. Safe to call twice, and from a
// signal handler.
void terminal_restore();

// Writes all len bytes to a descriptor, resuming after a signal. False on a
// real failure (a full disk, a closed pipe, a write that makes no progress),
// with errno telling which. The one write loop of the program: the screen,
// standard output and the saved record all go through it.
bool fd_write_all(int fd, const void *data, size_t len);

// ---- Files, named the DOS way (dos/dosname.h has the naming rules) -------------
// The current directory as a DOS path in CP437: its drive and the path below
// that drive's folder ("C:\BBS"). False when it cannot be fetched, no drive
// holds it, or it cannot be written in CP437.
bool dos_getcwd(std::string &out);

// Why a load or a save failed, in words: the system's reason, "symbolic link
// not trusted", or "not a regular file".
std::string dos_reason(const dos_result &r);

// Whether anything of that name exists, file or directory, following links.
bool dos_exists(const std::string &dos_path);

// Removes a file (never a directory), reached through trusted links only.
// True when it is gone.
bool dos_delete(const std::string &dos_path);

// Reads the first len bytes at most of an existing regular file into buf,
// never blocking on a FIFO or a device. A symbolic link is followed only when
// it is trusted: it belongs to this user or to root, or it belongs to the
// owner of the directory it stands in and leads only to what that owner owns
// (root's directories passed through); so is one on the way. A file that cannot be opened,
// or whose read fails (EIO), is an error; a short file is not.
dos_result dos_load(const std::string &dos_path, void *buf, size_t len);

// Saves data as the whole file, following only trusted links as dos_load
// does. Where the new file can be the old one in everything but its bytes
// (owner, group, permission bits, access control list and extended
// attributes, one hard link), a temporary file beside it is written, flushed
// and put in its place in one step: the file is the old one or the new one,
// never a mix. Where it cannot, the old file is rewritten in place: one write
// at its start, cut to length, flushed. A file that does not exist is
// created with the name as written. An existing file that cannot be opened
// for writing fails the save before anything is touched.
dos_result dos_save(const std::string &dos_path, const void *data, size_t len);

// While a scope lives, what one read of a directory found serves every later
// look-up in it as well, this program's own changes included: a search of
// many names reads each directory once. Scopes nest; the listings go with the
// last. A host whose names are case-blind already reads no listing.
struct dos_listing_scope {
    dos_listing_scope();
    ~dos_listing_scope();
    dos_listing_scope(const dos_listing_scope &) = delete;
    dos_listing_scope &operator=(const dos_listing_scope &) = delete;
};

// ---- Sessions on one record ---------------------------------------------------
// A save takes its turn among the Plovix sessions saving the same record:
// from its re-read of the file to the rename (or the write in place), no
// other session's save of that file runs. The turn is an advisory lock the
// system drops when a process dies, checked again against the name once it is
// had, and never a lock on the record's bytes, so readers are never held up.
// It is waited for 2 seconds at most: false when it could not be had (another
// session stopped in the middle of a save; a file system without locks), and
// the save goes on without it, as before. One turn at a time; dos_turn_end
// gives it back (and does nothing when none is held).
bool dos_turn_begin(const std::string &dos_path);
void dos_turn_end();

// Creates the file with data as its whole content only where no file of that
// name exists at this moment, as a first run does: an error of EEXIST where
// one has appeared meanwhile (another session's first run or save), which
// is then left exactly as it is. Otherwise as dos_save.
dos_result dos_create(const std::string &dos_path, const void *data, size_t len);
