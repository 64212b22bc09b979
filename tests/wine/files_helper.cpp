// Another process using the file services, for the tests that need sessions
// at once: each command does what a session of the program would do at a
// save (or what another program does to the record) and says by its status
// how it went. A start event, when named, is waited for first, so that
// every child of a test starts its work at one moment; READY is an event
// set once the child holds what it holds.
//   plovix_files_helper.exe turns PATH OFFSET ROUNDS START
//       ROUNDS saves, each in its turn: the record read, byte OFFSET set to
//       the round's number, a pause, the record saved. Status 0, or 3 when a
//       turn was not had, 1 when a load or a save failed.
//   plovix_files_helper.exe create PATH BYTE START
//       the record created as 86 bytes of BYTE (a number): status 0, 17
//       when a file was there first, 1 for another failure.
//   plovix_files_helper.exe hold-turn PATH READY
//       takes the turn, sets READY and holds the turn until ended.
//   plovix_files_helper.exe try-turn PATH
//       status 0 when the turn was had, 1 when it was not.
//   plovix_files_helper.exe lock PATH READY
//       holds an exclusive byte-range lock on the record's 86 bytes,
//       opened with read and write sharing, until ended.
//   plovix_files_helper.exe hold PATH SHARE READY
//       holds the record open for reading with the sharing SHARE (0 to 7,
//       the FILE_SHARE_ bits), until ended.
#include "host/host.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <windows.h>

static std::wstring widen(const char *s) {
    std::string n(s);
    return std::wstring(n.begin(), n.end());
}

static void wait_start(const char *name) {
    HANDLE e = OpenEventW(SYNCHRONIZE, FALSE, widen(name).c_str());
    if (!e) exit(2);
    WaitForSingleObject(e, INFINITE);
    CloseHandle(e);
}

// READY "-" is a line "ready" on standard output, for a script.
static void set_ready(const char *name) {
    if (strcmp(name, "-") == 0) {
        fputs("ready\n", stdout);
        fflush(stdout);
        return;
    }
    HANDLE e = OpenEventW(EVENT_MODIFY_STATE, FALSE, widen(name).c_str());
    if (!e || !SetEvent(e)) exit(2);
    CloseHandle(e);
}

static int turns(const char *path, int offset, int rounds) {
    int status = 0;
    for (int round = 1; round <= rounds; round++) {
        bool had = dos_turn_begin(path);
        if (!had) status = 3;
        unsigned char record[86];
        dos_result r = dos_load(path, record, sizeof record);
        if (!r || r.bytes != sizeof record) return 1;
        record[offset] = (unsigned char)round;
        // A save is slower than this between its re-read and its rename on
        // a loaded machine: without turns the others would fall into it.
        Sleep(10);
        if (!dos_save(path, record, sizeof record)) return 1;
        dos_turn_end();
    }
    return status;
}

int main(int argc, char **argv) {
    if (argc < 3) return 2;
    std::string what = argv[1];
    const char *path = argv[2];
    if (what == "turns" && argc == 6) {
        wait_start(argv[5]);
        return turns(path, atoi(argv[3]), atoi(argv[4]));
    }
    if (what == "create" && argc == 5) {
        std::string record(86, (char)atoi(argv[3]));
        wait_start(argv[4]);
        dos_result r = dos_create(path, record.data(), record.size());
        return r ? 0 : r.error == EEXIST ? 17 : 1;
    }
    if (what == "hold-turn" && argc == 4) {
        if (!dos_turn_begin(path)) return 1;
        set_ready(argv[3]);
        Sleep(INFINITE);
    }
    if (what == "try-turn" && argc == 3) return dos_turn_begin(path) ? 0 : 1;
    if (what == "lock" && argc == 4) {
        HANDLE h =
            CreateFileW(widen(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        OVERLAPPED at = {};
        if (h == INVALID_HANDLE_VALUE || !LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 86, 0, &at))
            return 1;
        set_ready(argv[3]);
        Sleep(INFINITE);
    }
    if (what == "hold" && argc == 5) {
        HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_READ, (DWORD)atoi(argv[3]), nullptr,
                               OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return 1;
        set_ready(argv[4]);
        Sleep(INFINITE);
    }
    return 2;
}
