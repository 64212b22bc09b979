// The look-up of a DOS path on Windows, for the file services
// (windows/files.cpp): the path resolved as on every host ("." and ".." on
// the DOS path, dos/dosname.h) and then handed to the system name by name,
// never to its own normalisation.
#pragma once

#include <string>

// The system's path for a DOS path: absolute, with "\\?\" before it so that
// the system takes each name as it stands (Windows' own normalisation would
// also resolve ".." past a drive's folder and drop trailing dots and
// spaces). A relative path starts from the current directory, or on another
// drive from that drive's root. False for a path that is not served: a share
// or device path, a name on the way that holds a wildcard, a colon or a
// control character, or that is a device (NUL, CON, COM1.TXT...).
bool dos_windows_path(const std::string &dos_path, std::wstring &out);
// The same path as a message shows it: without "\\?\", in UTF-8.
std::string dos_windows_path_shown(const std::wstring &path);
