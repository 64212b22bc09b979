// The host's walk under the DOS naming rules (dos/dosname.h), on a POSIX
// host: a drive's root is its folder (dos/drives.h), names match without regard to
// the case of A-Z, CP437 bytes are UTF-8 on the host. Names are looked up one
// at a time from where the names before them led, the current directory
// itself for a relative path, never through a path string built from its
// name. For the file services (posix/files.cpp) and their tests.
#pragma once

#include "host/host.h"
#include "posix/fdio.h"

#include <string>
#include <sys/stat.h>

// Where a DOS path leads on the host: the directory that holds its last name
// (an open descriptor, or AT_FDCWD for the current directory itself) and that
// name as the directory has it. An existing entry is matched without regard
// to case; a name that matches nothing is kept as written. The descriptor is
// closed with the place.
struct dos_place {
    owned_fd dir{AT_FDCWD};
    std::string name;
    bool from_root = false; // the path started at the root, not the current directory
    std::string walked;     // the host names the walk went through, "/" separated
    // The look-up followed a link that belongs to neither this user nor
    // root (the directory owner's): from there on it may lead only to what
    // that link's owner owns, root's directories and links passed through.
    bool confined = false;
    uid_t confined_to = 0;
};
// 0 when the look-up may end at the file st describes (fstat of the file
// opened at the place): always, unless it is confined, and then only at a
// file of the owner it is confined to. Otherwise dos_error_untrusted_link.
int dos_place_may_end_at(const dos_place &place, const struct stat &st);

// False when the path leads nowhere: a drive that does not exist, or a name
// on the way that is not a directory that can be entered. "." and ".." are
// the DOS path's, resolved before the look-up (dos_resolve_dots), so a ".."
// after a name that does not exist drops that name. A look-up reads each
// directory at most once. With after_test set (a load or a save) it also
// uses what an existence test of the same path handed to it
// (dos_hand_listings_to): so a first run tests for its file and creates it
// from one read of the directory. Every look-up takes what was handed, used
// or not: nothing reaches a later one.
bool dos_locate(const std::string &dos_path, dos_place &place, bool after_test = false);
// Hands what the look-up just made read to the next look-up, for it to use
// only when it is a load or a save of dos_path. Inside a scope nothing is
// handed: the scope's listings serve every look-up in it.
void dos_hand_listings_to(const std::string &dos_path);
// Whether a load or a save of dos_path now would use what a test handed on.
bool dos_listings_handed_to(const std::string &dos_path);

// The look-up for a load, a save or a delete: a symbolic link, a directory
// on the way included, is followed only when it is trusted. It is trusted
// when it belongs to this user or to root, who lead anywhere, or to the
// owner of the directory it stands in, who leads only to what is theirs:
// every link and every directory past it that is not root's, and the file
// at the end (dos_place_may_end_at), must then be that owner's. With
// follow_last the place then moves along the last name's own trusted links to
// the entry they finally name, which need not exist. 0, or why not: an errno
// value (ELOOP for a loop), or dos_error_untrusted_link.
int dos_locate_trusted(const std::string &dos_path, dos_place &place, bool follow_last,
                       bool after_test = false);

// The full host path of the name a look-up looked up (a link's own path, not
// its target's), for messages.
std::string dos_host_path(const dos_place &place);

// The listing scope (dos_listing_scope, host/host.h) is this walk's: while
// one lives, what one read of a directory found serves every later look-up.
// The program removed or made name in dir: a kept listing of dir follows.
void dos_listing_changed(int dir, const std::string &name, bool exists);

// How many times a directory has been read so far, for tests and benchmarks.
unsigned long dos_directory_reads();
