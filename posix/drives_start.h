// Where the POSIX host reads the DOS drives from (dos/drives.h has their
// form): PLOVIX_DRIVES, else the drives file this build was configured with.
#pragma once

#include <string>

// The drives from the variable's text when it is set (variable not null),
// else from the file at file_path when it exists, put in use. False for a
// malformed entry or a file that exists but cannot be read, with error the
// line to show after "plovix: ", such as "PLOVIX_DRIVES: ..." or
// "/etc/plovix/drives:3: ...".
bool dos_drives_load(const char *variable, const std::string &file_path, std::string &error);
// The same for PLOVIX_DRIVES and the drives file this build reads.
bool dos_drives_load_said(std::string &error);
// The drives file this build reads (/etc/plovix/drives for the package).
extern const char dos_drives_file[];
