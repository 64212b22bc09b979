// The file services on Windows: the existence test, opening for reading,
// deleting, the save and the sessions' turns, on native paths. A share
// (\\server\share) is not served, and a device name (NUL, CON, COM1.TXT...)
// is never opened: it counts as a file that does not exist.
//
// The save writes a temporary file beside the record, flushes it, gives it
// the record's attributes and security descriptor, and renames it over the
// record in one step (MoveFileExW replacing), so that the name always has
// the old file or the new one. Where the new file cannot be what the record
// was (a second hard link, a descriptor the user may not give, a compressed
// or encrypted record, a named stream), where there is no room for the temporary file, or
// where another program holds the record so that it can be written but not
// replaced (as fopen does), the record is written in place, as DOS did. A
// read-only record, or one that another program holds without sharing
// writes, fails the save untouched. A moment's hold is waited out.
#include "host/host.h"

#include "base/cp437.h"
#include "windows/cleanup.h"
#include "windows/walk.h"

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>
#include <windows.h>

// ---- State: the session's turn --------------------------------------------------------
// The mutex of the turn held (see "Sessions taking turns" below), and what
// the save's re-read within it read: just before the save puts its record in
// place, the record must still be that file with those bytes, or another
// session saved without its turn since and the merge is stale.
static HANDLE turn; // null when no turn is held
static struct {
    bool check = false; // whether this turn's save checks what the re-read read
    bool known = false; // whether the re-read was made
    BY_HANDLE_FILE_INFORMATION info;
    std::string bytes;
} turn_read;

// An error of the program's own (the customer bit set): the record changed
// since the re-read; the result's EAGAIN.
static const DWORD error_changed_meanwhile = 0x20000000u | 1;

// ---- Names ----------------------------------------------------------------------------

// Whether the last name of a path is a device: the reserved names, whatever
// the case, with or without an extension (and trailing spaces before it).
static bool device_name(const std::wstring &path) {
    size_t start = path.find_last_of(L"\\/:");
    start = start == std::wstring::npos ? 0 : start + 1;
    size_t end = path.find(L'.', start);
    if (end == std::wstring::npos) end = path.size();
    while (end > start && path[end - 1] == L' ')
        end--;
    std::wstring stem;
    for (size_t i = start; i < end; i++)
        stem += path[i] >= L'a' && path[i] <= L'z' ? (wchar_t)(path[i] - 32) : path[i];
    static const wchar_t *const fixed[] = {L"NUL", L"CON", L"PRN", L"AUX", L"CONIN$", L"CONOUT$"};
    for (const wchar_t *name : fixed)
        if (stem == name) return true;
    if (stem.size() != 4 || (stem.compare(0, 3, L"COM") != 0 && stem.compare(0, 3, L"LPT") != 0))
        return false;
    wchar_t n = stem[3]; // 1-9, and the superscripts the system counts too
    return (n >= L'1' && n <= L'9') || n == 0xB9 || n == 0xB2 || n == 0xB3;
}

// A DOS path as the system's, resolved and checked name by name
// (windows/walk.h). False for a path that is not served: a share or device
// path, a device's name, a wildcard.
static bool host_path(const std::string &dos_path, std::wstring &out) {
    return dos_windows_path(dos_path, out);
}

static bool full_path(const std::wstring &path, std::wstring &out) {
    DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return false;
    std::vector<wchar_t> buf(n);
    DWORD got = GetFullPathNameW(path.c_str(), n, buf.data(), nullptr);
    if (got == 0 || got >= n) return false;
    out.assign(buf.data(), got);
    return true;
}

static HANDLE open_existing(const std::wstring &path, DWORD access, DWORD flags = 0) {
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, flags, nullptr);
}

// The file a name finally leads to (through symbolic links and junctions,
// and under Wine through Unix symbolic links, which show no reparse point),
// by its full path as its directory spells it; ERROR_BAD_NETPATH where that
// is not a drive's path (a share, a mapped network drive).
static DWORD final_path(const std::wstring &path, std::wstring &out) {
    HANDLE h = open_existing(path, 0, FILE_FLAG_BACKUP_SEMANTICS);
    if (h == INVALID_HANDLE_VALUE) return GetLastError();
    std::vector<wchar_t> buf(32768);
    DWORD n = GetFinalPathNameByHandleW(h, buf.data(), (DWORD)buf.size(),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    DWORD err = n ? 0 : GetLastError();
    CloseHandle(h);
    if (n == 0) return err ? err : ERROR_BAD_NETPATH;
    if (n >= buf.size()) return ERROR_FILENAME_EXCED_RANGE;
    std::wstring to(buf.data(), n);
    if (to.compare(0, 4, L"\\\\?\\") == 0) to.erase(0, 4);
    if (to.size() < 3 || to[1] != L':') return ERROR_BAD_NETPATH;
    out = to;
    return 0;
}

// The last name of an existing file as its directory has it: the replaced
// record keeps its own name, not the case it was asked for in.
static void name_as_stored(std::wstring &full) {
    WIN32_FIND_DATAW found;
    HANDLE f = FindFirstFileW(full.c_str(), &found);
    if (f == INVALID_HANDLE_VALUE) return;
    FindClose(f);
    full = full.substr(0, full.find_last_of(L"\\/") + 1) + found.cFileName;
}

// ---- The existence test, reading, deleting ----------------------------------------------
bool dos_exists(const std::string &dos_path) {
    std::wstring p;
    if (!host_path(dos_path, p)) return false;
    DWORD a = GetFileAttributesW(p.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return false;
    if (!(a & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
    HANDLE h = open_existing(p, 0, FILE_FLAG_BACKUP_SEMANTICS); // what a link leads to
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

// The system's error as the error number a result carries, so that the
// message gives its reason in the words a POSIX host would use.
static int error_number(DWORD err) {
    switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_BAD_NETPATH: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_NOT_ENOUGH_QUOTA: return ENOSPC;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_CANT_RESOLVE_FILENAME: return ELOOP;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_BUSY: return EBUSY;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case error_changed_meanwhile: return EAGAIN;
    default: return EIO;
    }
}

// A failure names the file by its full path, for the line on standard error.
static dos_result failure(int error, const std::string &dos_path) {
    dos_result r;
    r.error = error;
    std::wstring looked_up;
    if (dos_windows_path(dos_path, looked_up)) {
        r.host_path = dos_windows_path_shown(looked_up);
        return r;
    }
    std::wstring p, full;
    for (const unsigned char *c = (const unsigned char *)dos_path.c_str(); *c; c++)
        p += *c < 0x80 ? (wchar_t)*c : (wchar_t)cp437_to_unicode(*c);
    if (p.empty() || !full_path(p, full)) full = p;
    int n = WideCharToMultiByte(CP_UTF8, 0, full.c_str(), (int)full.size(), nullptr, 0, nullptr,
                                nullptr);
    if (n > 0) {
        r.host_path.resize((size_t)n);
        WideCharToMultiByte(CP_UTF8, 0, full.c_str(), (int)full.size(), &r.host_path[0], n, nullptr,
                            nullptr);
    }
    return r;
}

// The C runtime has no words for a loop of links.
std::string dos_reason(const dos_result &r) {
    if (r.error == ELOOP) return "Too many levels of symbolic links";
    return strerror(r.error);
}

dos_result dos_load(const std::string &dos_path, void *buf, size_t len) {
    std::wstring p;
    if (!host_path(dos_path, p)) return failure(ENOENT, dos_path);
    HANDLE h = open_existing(p, GENERIC_READ);
    if (h == INVALID_HANDLE_VALUE) return failure(error_number(GetLastError()), dos_path);
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(h);
        return failure(EISDIR, dos_path);
    }
    // A read that fails part way is a file that cannot be read: loading it
    // as it stands would let the next save write zeros over the record.
    dos_result r;
    for (;;) {
        DWORD n = 0;
        if (r.bytes >= len) break;
        if (!ReadFile(h, (char *)buf + r.bytes, (DWORD)(len - r.bytes), &n, nullptr)) {
            DWORD err = GetLastError();
            CloseHandle(h);
            return failure(error_number(err), dos_path);
        }
        if (n == 0) break;
        r.bytes += n;
    }
    if (turn && turn_read.check && !turn_read.known) {
        turn_read.known = true;
        turn_read.info = info;
        turn_read.bytes.assign((const char *)buf, r.bytes);
    }
    CloseHandle(h);
    return r;
}

// Whether another save put a record in place since the re-read of this turn:
// the path leads to another file now (a replace), or the same one holds
// other bytes or was written since (a write in place). h, when given, is the
// record about to be written in place, which must be the one read. False
// when nothing was read within a checking turn.
static bool changed_since_read(const std::wstring &record, HANDLE h = INVALID_HANDLE_VALUE) {
    if (!turn_read.known) return false;
    const BY_HANDLE_FILE_INFORMATION &was = turn_read.info;
    BY_HANDLE_FILE_INFORMATION now;
    auto same_file = [&was](const BY_HANDLE_FILE_INFORMATION &i) {
        return i.dwVolumeSerialNumber == was.dwVolumeSerialNumber &&
               i.nFileIndexHigh == was.nFileIndexHigh && i.nFileIndexLow == was.nFileIndexLow;
    };
    if (h != INVALID_HANDLE_VALUE && (!GetFileInformationByHandle(h, &now) || !same_file(now)))
        return true;
    HANDLE r = open_existing(record, GENERIC_READ);
    if (r == INVALID_HANDLE_VALUE) return true;
    bool same = GetFileInformationByHandle(r, &now) && same_file(now) &&
                now.nFileSizeHigh == was.nFileSizeHigh && now.nFileSizeLow == was.nFileSizeLow &&
                CompareFileTime(&now.ftLastWriteTime, &was.ftLastWriteTime) == 0;
    if (same) {
        std::string bytes(turn_read.bytes.size() + 1, '\0');
        DWORD n = 0, got = 0;
        while (got < bytes.size() &&
               ReadFile(r, &bytes[got], (DWORD)(bytes.size() - got), &n, nullptr) && n > 0)
            got += n;
        same = got == turn_read.bytes.size() && bytes.compare(0, got, turn_read.bytes) == 0;
    }
    CloseHandle(r);
    return !same;
}

bool dos_delete(const std::string &dos_path) {
    std::wstring p;
    if (!host_path(dos_path, p)) return false;
    DWORD a = GetFileAttributesW(p.c_str());
    if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY)) return false;
    return DeleteFileW(p.c_str()) != 0;
}

// ---- Waiting for another program's moment ------------------------------------------------
// A record held for a moment (a scanner, an indexer, another session reading
// it or putting its own save in place) or whose name is between two files is
// tried again, every 20 ms for up to a second, before the save gives up.
static const ULONGLONG retry_ms = 1000;
static const DWORD retry_step_ms = 20;

static bool passing(DWORD err) {
    return err == ERROR_SHARING_VIOLATION || err == ERROR_FILE_NOT_FOUND ||
           err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS;
}

// Another program holds the file so that it cannot be replaced: opened
// without delete sharing, or (Windows refuses to replace an open file)
// open at all.
static bool held(DWORD err) { return err == ERROR_SHARING_VIOLATION || err == ERROR_ACCESS_DENIED; }

// ---- The temporary file ------------------------------------------------------------------
// Made beside the file as ".name.XXXXXX", created new (never over an
// existing name), and known to the ways out from the moment it exists. Its
// handle stays open until it is renamed or removed: it can delete the file
// even once the record's security descriptor, given to it, no longer lets
// this user open it for that.
static HANDLE make_temp(const std::wstring &full, std::wstring &temp) {
    size_t slash = full.find_last_of(L"\\/");
    std::wstring dir = full.substr(0, slash + 1), name = full.substr(slash + 1);
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    unsigned long long v = (unsigned long long)t.QuadPart * 2654435761u ^ GetCurrentProcessId();
    for (int tries = 0; tries < 100; tries++) {
        temp = dir + L"." + name + L".";
        for (int i = 0; i < 6; i++, v = v * 6364136223846793005ull + 1442695040888963407ull)
            temp += (wchar_t)letters[(v >> 33) % (sizeof letters - 1)];
        HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE | DELETE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            cleanup_set_temp(temp.c_str());
            return h;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) return h;
    }
    return INVALID_HANDLE_VALUE;
}

static void drop_temp(HANDLE t, const std::wstring &temp) {
    FILE_DISPOSITION_INFO gone = {TRUE};
    if (!SetFileInformationByHandle(t, FileDispositionInfo, &gone, sizeof gone))
        DeleteFileW(temp.c_str());
    CloseHandle(t);
    cleanup_clear_temp();
}

// No room for a file beside the record: no space, a directory this user may
// not write in, a name too long for it.
static bool no_room(DWORD err) {
    return err == ERROR_DISK_FULL || err == ERROR_HANDLE_DISK_FULL || err == ERROR_ACCESS_DENIED ||
           err == ERROR_FILENAME_EXCED_RANGE || err == ERROR_NOT_ENOUGH_QUOTA;
}

static bool write_all(HANDLE h, const void *data, size_t len) {
    DWORD done = 0;
    return WriteFile(h, data, (DWORD)len, &done, nullptr) && done == len;
}

enum save_outcome { saved, failed, not_by_replacing };

// The bytes into a new temporary file, flushed, its handle in t;
// not_by_replacing when there is no room for it, with nothing left behind.
static save_outcome fill_temp(const std::wstring &full, HANDLE &t, std::wstring &temp,
                              const void *data, size_t len, DWORD &err) {
    t = make_temp(full, temp);
    if (t == INVALID_HANDLE_VALUE) {
        err = GetLastError();
        return no_room(err) ? not_by_replacing : failed;
    }
    if (write_all(t, data, len) && FlushFileBuffers(t)) return saved;
    err = GetLastError();
    drop_temp(t, temp);
    return err == ERROR_DISK_FULL || err == ERROR_HANDLE_DISK_FULL || err == ERROR_NOT_ENOUGH_QUOTA
               ? not_by_replacing
               : failed;
}

// ---- What the new file is given ----------------------------------------------------------
// The attributes a file can be given; one compressed or encrypted cannot
// be made so by them, and is written in place.
static const DWORD given_attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                      FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED |
                                      FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE;
static const DWORD kept_only_in_place = FILE_ATTRIBUTE_COMPRESSED | FILE_ATTRIBUTE_ENCRYPTED;

static bool security_of(const std::wstring &path, SECURITY_INFORMATION what,
                        std::vector<char> &sd) {
    DWORD need = 0;
    GetFileSecurityW(path.c_str(), what, nullptr, 0, &need);
    if (need == 0) return false;
    sd.resize(need);
    return GetFileSecurityW(path.c_str(), what, sd.data(), need, &need) != 0;
}

static bool same_sid(PSID a, PSID b) { return a == b || (a && b && EqualSid(a, b)); }

// A named stream of the record (an alternate data stream) would not go
// with the rename. None is found on a file system without streams.
static bool has_named_stream(const std::wstring &path) {
    WIN32_FIND_STREAM_DATA found;
    HANDLE f = FindFirstStreamW(path.c_str(), FindStreamInfoStandard, &found, 0);
    if (f == INVALID_HANDLE_VALUE) return false;
    bool named = false;
    do
        named = wcscmp(found.cStreamName, L"::$DATA") != 0;
    while (!named && FindNextStreamW(f, &found));
    FindClose(f);
    return named;
}

// The temporary file made what the record is in everything but its bytes:
// its attributes and its security descriptor (the access control list, and
// the owner and group where they differ, which takes a privilege the user
// may lack). False when any of it cannot be given, or the record has a
// stream of its own that the new file would not have.
static bool give_record_what_it_had(const std::wstring &record, DWORD attributes,
                                    const std::wstring &temp) {
    if ((attributes & kept_only_in_place) || has_named_stream(record)) return false;
    const SECURITY_INFORMATION what =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    std::vector<char> theirs, ours;
    if (!security_of(record, what, theirs) || !security_of(temp, what, ours)) return false;
    PSID their_owner = nullptr, their_group = nullptr, our_owner = nullptr, our_group = nullptr;
    BOOL defaulted;
    if (!GetSecurityDescriptorOwner(theirs.data(), &their_owner, &defaulted) ||
        !GetSecurityDescriptorGroup(theirs.data(), &their_group, &defaulted) ||
        !GetSecurityDescriptorOwner(ours.data(), &our_owner, &defaulted) ||
        !GetSecurityDescriptorGroup(ours.data(), &our_group, &defaulted))
        return false;
    SECURITY_INFORMATION give = DACL_SECURITY_INFORMATION;
    if (!same_sid(their_owner, our_owner)) give |= OWNER_SECURITY_INFORMATION;
    if (!same_sid(their_group, our_group)) give |= GROUP_SECURITY_INFORMATION;
    if (!SetFileSecurityW(temp.c_str(), give, theirs.data())) return false;
    DWORD a = attributes & given_attributes;
    return SetFileAttributesW(temp.c_str(), a ? a : FILE_ATTRIBUTE_NORMAL) != 0;
}

// ---- Saving -------------------------------------------------------------------------------
// The new file put in the record's place in one step: the name is never
// without a file, and a kill at any moment leaves the old record or the new
// one. not_by_replacing where the new file cannot be what the record was,
// where there is no room for it, or where another program holds the record
// so that it cannot be replaced past the wait: it is written in place then.
static save_outcome save_by_replacing(const std::wstring &record, DWORD attributes,
                                      const void *data, size_t len, DWORD &err) {
    HANDLE t;
    std::wstring temp;
    save_outcome filled = fill_temp(record, t, temp, data, len, err);
    if (filled != saved) return filled;
    if (!give_record_what_it_had(record, attributes, temp)) {
        drop_temp(t, temp);
        return not_by_replacing;
    }
    ULONGLONG start = GetTickCount64();
    for (;;) {
        if (changed_since_read(record)) {
            drop_temp(t, temp);
            err = error_changed_meanwhile;
            return failed;
        }
        if (MoveFileExW(temp.c_str(), record.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            cleanup_clear_temp();
            CloseHandle(t);
            return saved;
        }
        err = GetLastError();
        if (!held(err) || GetTickCount64() - start >= retry_ms) break;
        Sleep(retry_step_ms);
    }
    drop_temp(t, temp);
    return held(err) ? not_by_replacing : failed;
}

// The file keeps its identity: the bytes go to its start in one write, it is
// cut to their length and flushed.
static bool save_in_place(HANDLE h, const void *data, size_t len) {
    LARGE_INTEGER zero = {}, end;
    end.QuadPart = (LONGLONG)len;
    return SetFilePointerEx(h, zero, nullptr, FILE_BEGIN) && write_all(h, data, len) &&
           SetFilePointerEx(h, end, nullptr, FILE_BEGIN) && SetEndOfFile(h) && FlushFileBuffers(h);
}

static HANDLE open_for_writing(const std::wstring &full) {
    HANDLE h = open_existing(full, GENERIC_WRITE);
    if (h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

static DWORD write_in_place(const std::wstring &record, const void *data, size_t len) {
    HANDLE h = open_for_writing(record);
    if (h == INVALID_HANDLE_VALUE) return GetLastError();
    if (changed_since_read(record, h)) {
        CloseHandle(h);
        return error_changed_meanwhile;
    }
    bool ok = save_in_place(h, data, len);
    DWORD err = ok ? 0 : GetLastError();
    if (!CloseHandle(h) && ok) ok = false, err = GetLastError();
    return ok ? 0 : err ? err : ERROR_WRITE_FAULT;
}

// A new record appears whole, written beside and moved to the name only
// where no file has it (a rename that cannot replace): ERROR_FILE_EXISTS
// where one appeared, which is left as it is. With no room beside, it is
// created new under its name and written there.
static DWORD create_new(const std::wstring &full, const void *data, size_t len) {
    if (GetFileAttributesW(full.c_str()) != INVALID_FILE_ATTRIBUTES) return ERROR_FILE_EXISTS;
    HANDLE t;
    std::wstring temp;
    DWORD err = 0;
    save_outcome filled = fill_temp(full, t, temp, data, len, err);
    if (filled == failed) return err;
    if (filled == saved) {
        if (MoveFileExW(temp.c_str(), full.c_str(), MOVEFILE_WRITE_THROUGH)) {
            cleanup_clear_temp();
            CloseHandle(t);
            return 0;
        }
        err = GetLastError();
        drop_temp(t, temp);
        return err;
    }
    HANDLE h = CreateFileW(full.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return GetLastError();
    if (write_all(h, data, len) && FlushFileBuffers(h)) return CloseHandle(h) ? 0 : GetLastError();
    err = GetLastError();
    // Only this save has seen it: a part of a record is no record.
    FILE_DISPOSITION_INFO gone = {TRUE};
    SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone);
    CloseHandle(h);
    return err ? err : ERROR_WRITE_FAULT;
}

// The file the record's name leads to: a link stays, and its target is
// saved. Where that file's path is not a drive's, a name that is no link is
// its own file; a link is not followed there.
static DWORD record_target(const std::wstring &full, DWORD attributes, std::wstring &target) {
    DWORD err = final_path(full, target);
    if (err == 0) return device_name(target) ? ERROR_INVALID_NAME : 0;
    if (err == ERROR_BAD_NETPATH) err = ERROR_INVALID_NAME;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) || err == ERROR_FILE_NOT_FOUND ||
        err == ERROR_PATH_NOT_FOUND)
        return err;
    target = full;
    name_as_stored(target);
    return 0;
}

// One try at the save; an error that passing() names is tried again.
static DWORD save_once(const std::wstring &full, const void *data, size_t len) {
    DWORD a = GetFileAttributesW(full.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) {
        DWORD err = GetLastError();
        return err == ERROR_FILE_NOT_FOUND ? create_new(full, data, len) : err;
    }
    std::wstring record;
    DWORD err = record_target(full, a, record);
    if (err) return err;
    a = GetFileAttributesW(record.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return GetLastError();
    // A read-only record is refused as Windows refuses to write or replace
    // it (Wine would let it be replaced).
    if (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return ERROR_ACCESS_DENIED;
    // A record that cannot be opened for writing, another program holding it
    // without sharing writes, fails the save before anything is touched.
    HANDLE h = open_for_writing(record);
    if (h == INVALID_HANDLE_VALUE) return GetLastError();
    BY_HANDLE_FILE_INFORMATION info;
    bool one_link = GetFileInformationByHandle(h, &info) && info.nNumberOfLinks == 1;
    CloseHandle(h); // a replacement needs the record to itself
    if (!one_link) return write_in_place(record, data, len);
    // Held open without delete sharing (what fopen gives): it can be
    // written, not replaced.
    HANDLE probe = open_existing(record, DELETE);
    if (probe == INVALID_HANDLE_VALUE) {
        err = GetLastError();
        return held(err) ? write_in_place(record, data, len) : err;
    }
    CloseHandle(probe);
    switch (save_by_replacing(record, a, data, len, err)) {
    case saved: return 0;
    case failed: return err ? err : ERROR_WRITE_FAULT;
    case not_by_replacing: break;
    }
    return write_in_place(record, data, len);
}

// The save; the system's error when it fails.
static DWORD save(const std::string &dos_path, const void *data, size_t len) {
    std::wstring p, full;
    if (!host_path(dos_path, p)) return ERROR_FILE_NOT_FOUND;
    if (!full_path(p, full)) return GetLastError();
    ULONGLONG start = GetTickCount64();
    for (;;) {
        DWORD err = save_once(full, data, len);
        if (!passing(err) || GetTickCount64() - start >= retry_ms) return err;
        Sleep(retry_step_ms);
    }
}

dos_result dos_save(const std::string &dos_path, const void *data, size_t len) {
    // A way out from another thread waits for the save to end.
    cleanup_save_begin();
    DWORD err = save(dos_path, data, len);
    cleanup_save_end();
    return err ? failure(error_number(err), dos_path) : dos_result();
}

dos_result dos_create(const std::string &dos_path, const void *data, size_t len) {
    std::wstring p, full;
    if (!host_path(dos_path, p)) return failure(ENOENT, dos_path);
    if (!full_path(p, full)) return failure(error_number(GetLastError()), dos_path);
    cleanup_save_begin();
    DWORD err = create_new(full, data, len);
    cleanup_save_end();
    return err ? failure(error_number(err), dos_path) : dos_result();
}

// ---- Sessions taking turns ------------------------------------------------------------------
// A save's turn is a named mutex of this logon session, named after the
// record's identity (its volume's serial number and its file index), so that
// every path to the file meets at one name. It is no lock on the record's
// bytes, which Windows would hold against every reader, and no handle kept
// open on the record, which would keep the holder's own rename (and every
// other session's) from replacing it. The system gives a mutex up when its
// holder dies, and the next one finds it abandoned: its turn all the same.
// Nothing is left on disk.
static const ULONGLONG turn_wait_ms = 2000;

// The name of the turn of the file the record's name leads to now; false
// when there is no such file.
static bool turn_name(const std::string &dos_path, std::wstring &name) {
    std::wstring p;
    if (!host_path(dos_path, p)) return false;
    HANDLE h = open_existing(p, FILE_READ_ATTRIBUTES);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (!ok) return false;
    wchar_t buf[64];
    swprintf(buf, sizeof buf / sizeof buf[0], L"Local\\plovix-turn-%08lx-%08lx%08lx",
             (unsigned long)info.dwVolumeSerialNumber, (unsigned long)info.nFileIndexHigh,
             (unsigned long)info.nFileIndexLow);
    name = buf;
    return true;
}

bool dos_turn_begin(const std::string &dos_path, bool check) {
    dos_turn_end();
    turn_read.check = check;
    ULONGLONG start = GetTickCount64();
    std::wstring name;
    if (!turn_name(dos_path, name)) return false;
    for (;;) {
        HANDLE m = CreateMutexW(nullptr, FALSE, name.c_str());
        if (!m) return false;
        ULONGLONG spent = GetTickCount64() - start;
        DWORD got = spent >= turn_wait_ms ? WAIT_TIMEOUT
                                          : WaitForSingleObject(m, (DWORD)(turn_wait_ms - spent));
        if (got != WAIT_OBJECT_0 && got != WAIT_ABANDONED) {
            CloseHandle(m);
            return false;
        }
        // The session before may have put its new file under the name: the
        // turn is then that file's.
        std::wstring now;
        bool there = turn_name(dos_path, now);
        if (there && now == name) {
            turn = m;
            return true;
        }
        ReleaseMutex(m);
        CloseHandle(m);
        if (!there) return false;
        name = now;
    }
}

void dos_turn_end() {
    turn_read.check = turn_read.known = false;
    if (!turn) return;
    ReleaseMutex(turn);
    CloseHandle(turn);
    turn = nullptr;
}
