// The DOS drives as the sysop's emulator mounts them: each a letter and the
// host folder that is its root. The DOS editor opens the stored path under
// that emulator, so the current directory and every DOS path go through
// these. With none said there is one drive, C:, at the host's root. Pure
// string work; dos/posix_drives.cpp reads them where the sysop says them.
#pragma once

#include <string>
#include <vector>

struct dos_drive {
    char letter;        // 'A' to 'Z'
    std::string folder; // absolute, without repeated, "." or trailing separators
};

// The drives in the variable's form, "C=/home/bbs/dos;D=/srv/files", or the
// file's, one "C=/home/bbs/dos" a line with "#" starting a comment. Blanks
// around an entry and empty entries are ignored. False for a malformed
// entry, with error saying what is wrong: for the file, "LINE: ..." first.
bool dos_drives_parse_variable(const std::string &text, std::vector<dos_drive> &out,
                               std::string &error);
bool dos_drives_parse_file(const std::string &text, std::vector<dos_drive> &out,
                           std::string &error);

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

// On the host (dos/posix_drives.cpp): the drives from the variable's text
// when it is set (variable not null), else from the file at file_path when
// it exists, put in use. False for a malformed entry or a file that exists
// but cannot be read, with error the line to show after "plovix: ", such as
// "PLOVIX_DRIVES: ..." or "/etc/plovix/drives:3: ...".
bool dos_drives_load(const char *variable, const std::string &file_path, std::string &error);
// The same for PLOVIX_DRIVES and the drives file this build reads.
bool dos_drives_load_said(std::string &error);
// At start: the drives as the sysop says them put in use; a mistake is
// named on standard error ("plovix: ...") and the result is false. A host
// whose drives are its own (Windows) has nothing to read.
bool dos_drives_start();
// The drives file this build reads (/etc/plovix/drives for the package).
extern const char dos_drives_file[];
