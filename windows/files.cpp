// The file services on Windows: the existence test, opening for reading,
// deleting and the save, on native paths. A share (\\server\share) is not
// served, and a device name (NUL, CON, COM1.TXT...) is never opened: it
// counts as a file that does not exist.
//
// The save writes a temporary file beside the record, flushes it and puts it
// in the record's place with ReplaceFileW, which keeps the record's security
// descriptor, attributes and streams (or with MoveFileExW when there is no
// record yet). Where a replacement cannot keep the file what it was (a second
// hard link) or there is no room for the temporary file, the record is
// written in place, as DOS did. A read-only record, or one that another
// program holds open without sharing, fails the save untouched.
#include "host/host.h"

#include "base/cp437.h"
#include "windows/save_guard.h"
#include "windows/walk.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>
#include <windows.h>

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

// The file a symbolic link or junction finally names, by its full path;
// false when it leads nowhere, or to a share.
static bool resolve_link(std::wstring &path) {
    HANDLE h = open_existing(path, 0, FILE_FLAG_BACKUP_SEMANTICS);
    if (h == INVALID_HANDLE_VALUE) return false;
    wchar_t buf[32768];
    DWORD n = GetFinalPathNameByHandleW(h, buf, sizeof buf / sizeof buf[0],
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(h);
    if (n == 0 || n >= sizeof buf / sizeof buf[0]) return false;
    std::wstring to(buf, n);
    if (to.compare(0, 4, L"\\\\?\\") == 0) to.erase(0, 4);
    if (to.size() < 3 || to[1] != L':') return false;
    path = to;
    return true;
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

// The system's error as the error number a result carries.
static int error_number(DWORD err) {
    switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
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

std::string dos_reason(const dos_result &r) { return strerror(r.error); }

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
    CloseHandle(h);
    return r;
}

bool dos_delete(const std::string &dos_path) {
    std::wstring p;
    if (!host_path(dos_path, p)) return false;
    DWORD a = GetFileAttributesW(p.c_str());
    if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY)) return false;
    return DeleteFileW(p.c_str()) != 0;
}

// ---- The temporary file ------------------------------------------------------------------
// Made beside the file as ".name.XXXXXX", created new (never over an
// existing name), and known to the ways out from the moment it exists.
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
        HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            save_guard_set_temp(temp.c_str());
            return h;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) return h;
    }
    return INVALID_HANDLE_VALUE;
}

static void drop_temp(const std::wstring &temp) {
    DeleteFileW(temp.c_str());
    save_guard_clear_temp();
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

// The bytes into a new temporary file, flushed; not_by_replacing when there
// is no room for it, with nothing left behind.
static save_outcome fill_temp(const std::wstring &full, std::wstring &temp, const void *data,
                              size_t len) {
    HANDLE t = make_temp(full, temp);
    if (t == INVALID_HANDLE_VALUE) return no_room(GetLastError()) ? not_by_replacing : failed;
    bool ok = write_all(t, data, len);
    DWORD err = ok ? 0 : GetLastError();
    ok = ok && FlushFileBuffers(t);
    ok = CloseHandle(t) && ok;
    if (ok) return saved;
    drop_temp(temp);
    return err == ERROR_DISK_FULL || err == ERROR_HANDLE_DISK_FULL ? not_by_replacing : failed;
}

static save_outcome save_by_replacing(const std::wstring &full, const void *data, size_t len) {
    std::wstring temp;
    save_outcome filled = fill_temp(full, temp, data, len);
    if (filled != saved) return filled;
    bool ok = ReplaceFileW(full.c_str(), temp.c_str(), nullptr, 0, nullptr, nullptr);
    // The record was moved away but the new file not yet into its place:
    // it still has its temporary name, and goes there now.
    if (!ok && GetLastError() == ERROR_UNABLE_TO_MOVE_REPLACEMENT)
        ok = MoveFileExW(temp.c_str(), full.c_str(), MOVEFILE_WRITE_THROUGH);
    drop_temp(temp); // gone already when the replacement worked
    return ok ? saved : failed;
}

// A new record appears whole: written beside and moved into place.
static bool save_new(const std::wstring &full, const void *data, size_t len) {
    std::wstring temp;
    if (fill_temp(full, temp, data, len) != saved) return false;
    bool ok = MoveFileExW(temp.c_str(), full.c_str(), MOVEFILE_WRITE_THROUGH);
    if (ok)
        save_guard_clear_temp();
    else
        drop_temp(temp);
    return ok;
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
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

// The save; the system's error when it fails.
static DWORD save(const std::string &dos_path, const void *data, size_t len) {
    std::wstring p, full;
    if (!host_path(dos_path, p)) return ERROR_FILE_NOT_FOUND;
    if (!full_path(p, full)) return GetLastError();
    DWORD a = GetFileAttributesW(full.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) {
        DWORD err = GetLastError();
        if (err != ERROR_FILE_NOT_FOUND) return err;
        return save_new(full, data, len) ? 0 : GetLastError();
    }
    // A link or junction is resolved first, and its target replaced.
    if (a & FILE_ATTRIBUTE_REPARSE_POINT) {
        if (!resolve_link(full) || device_name(full)) return ERROR_FILE_NOT_FOUND;
        a = GetFileAttributesW(full.c_str());
        if (a == INVALID_FILE_ATTRIBUTES) return GetLastError();
    }
    // A read-only record is refused as Windows refuses to write or replace
    // it (Wine would let it be replaced).
    if (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return ERROR_ACCESS_DENIED;
    name_as_stored(full);
    // A record that cannot be opened for writing, another program holding it
    // without sharing it, fails the save before anything is touched.
    HANDLE h = open_for_writing(full);
    if (h == INVALID_HANDLE_VALUE) return GetLastError();
    BY_HANDLE_FILE_INFORMATION info;
    bool ok = GetFileInformationByHandle(h, &info);
    if (ok && info.nNumberOfLinks == 1) {
        CloseHandle(h); // the replacement needs the record to itself
        save_outcome how = save_by_replacing(full, data, len);
        if (how == saved) return 0;
        if (how == failed) return ERROR_WRITE_FAULT;
        h = open_for_writing(full);
        if (h == INVALID_HANDLE_VALUE) return GetLastError();
    }
    ok = ok && save_in_place(h, data, len);
    DWORD err = ok ? 0 : GetLastError();
    if (!CloseHandle(h) && ok) ok = false, err = GetLastError();
    return ok ? 0 : err ? err : ERROR_WRITE_FAULT;
}

dos_result dos_save(const std::string &dos_path, const void *data, size_t len) {
    // A way out from another thread waits for the save to end.
    save_guard_enter();
    DWORD err = save(dos_path, data, len);
    save_guard_leave();
    return err ? failure(error_number(err), dos_path) : dos_result();
}

// Until sessions take turns, a save runs alone and a first run saves as any
// save does.
bool dos_turn_begin(const std::string &) { return false; }
void dos_turn_end() {}
dos_result dos_create(const std::string &dos_path, const void *data, size_t len) {
    return dos_save(dos_path, data, len);
}
