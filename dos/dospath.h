// DOS paths on a POSIX host. The program sees one drive, C:, whose root is
// the host's root; names match without regard to the case of A-Z; "\" and
// "/" both separate; CP437 bytes become UTF-8 on the host. Names are looked
// up one at a time from where the names before them led, the current
// directory itself for a relative path, never through a path string built
// from its name.
#pragma once

#include <cstddef>
#include <string>

// The current directory as a DOS path ("C:\home\sysop", "C:\" at the root)
// in CP437. False when it cannot be fetched or cannot be written in CP437.
bool dos_getcwd(std::string &out);

// Where a DOS path leads on the host: the directory that holds its last name
// (an open descriptor, or AT_FDCWD for the current directory itself) and that
// name as the directory has it. An existing entry is matched without regard
// to case; a name that matches nothing is kept as written. The descriptor is
// closed with the place.
struct dos_place {
    int dir;
    std::string name;
    dos_place();
    ~dos_place();
    dos_place(const dos_place &) = delete;
    dos_place &operator=(const dos_place &) = delete;
};
// Makes dir (an open descriptor) the place's directory, closing the one held.
void dos_place_move(dos_place &place, int dir);

// False when the path leads nowhere: a drive that does not exist, or a name
// on the way that is not a directory that can be entered (".." after a name
// that does not exist included).
bool dos_locate(const char *dos_path, dos_place &place);

// A look-up reads each directory at most once. While listings are held, what
// one read of a directory found serves every later look-up in it as well,
// this program's own changes included (dos_listing_changed), so that a
// search of many names reads each directory once. Holds nest.
void dos_hold_listings();
void dos_release_listings();
// The program removed or made name in dir: a held listing of dir follows.
void dos_listing_changed(int dir, const std::string &name, bool exists);

// How many times a directory has been read so far, for tests and benchmarks.
unsigned long dos_directory_reads();

// Splits a path the DOS way, leading spaces skipped: drive ("C:"), directory,
// name (at most 8 characters) and extension (at most 4, with its dot).
struct dos_path_parts {
    std::string drive, dir, name, ext;
};
dos_path_parts dos_split(const char *path);
