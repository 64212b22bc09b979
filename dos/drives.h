// The DOS drives as the sysop's emulator mounts them: each a letter and the
// host folder that is its root. The DOS editor opens the stored path under
// that emulator, so the current directory and every DOS path go through
// these. With none said there is one drive, C:, at the host's root. Pure
// string work; the host reads them where the sysop says them (dos_drives_start
// in host/host.h).
#pragma once

#include <string>
#include <vector>

struct dos_drive {
    char letter;        // 'A' to 'Z'
    std::string folder; // absolute, without repeated, "." or trailing separators
};

// The drives in the variable's form, "C=/home/bbs/dos;D=/srv/files", or the
// file's, one "C=/home/bbs/dos" a line with "#" starting a comment. Blanks
// around an entry and empty entries are ignored, and so is a UTF-8
// byte-order mark at the start of the file. False for a malformed entry,
// with error saying what is wrong: for the file, "LINE: ..." first. The
// entry in error is escaped and bounded as base/message_text.h says, for a
// standard error that takes UTF-8 when utf8 is set.
bool dos_drives_parse_variable(const std::string &text, std::vector<dos_drive> &out,
                               std::string &error, bool utf8 = true);
bool dos_drives_parse_file(const std::string &text, std::vector<dos_drive> &out, std::string &error,
                           bool utf8 = true);

// The drives in use from now on; none said is the one drive C: at "/".
void dos_set_drives(const std::vector<dos_drive> &drives);
const std::vector<dos_drive> &dos_drives();
// The drive of that letter (either case), or null for one that does not exist.
const dos_drive *dos_drive_named(char letter);

// The most specific of drives whose folder holds host_path (absolute, in the
// same form as the folders), the first said among equals, and the part of
// host_path below that folder ("" at its root, else "/BBS/..."). Null when
// no drive's folder holds it.
const dos_drive *dos_drive_holding(const std::vector<dos_drive> &drives,
                                   const std::string &host_path, std::string &below);
