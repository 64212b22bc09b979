// The save guard: a lock that a save holds and that a way out from another
// thread takes for good, and the name of the save's temporary file, kept in a
// fixed buffer so that a crash handler can read it without allocating.
#include "windows/cleanup.h"

#include <cwchar>
#include <windows.h>

// ---- State -------------------------------------------------------------------
static SRWLOCK save_lock = SRWLOCK_INIT;
static wchar_t temp_path[32768]; // the temporary file, when temp_set
static volatile LONG temp_set;   // temp_path names a file to remove

void cleanup_save_begin() { AcquireSRWLockExclusive(&save_lock); }
void cleanup_save_end() { ReleaseSRWLockExclusive(&save_lock); }

void cleanup_set_temp(const wchar_t *path) {
    size_t n = wcslen(path);
    if (n >= sizeof temp_path / sizeof temp_path[0]) return;
    wmemcpy(temp_path, path, n + 1);
    InterlockedExchange(&temp_set, 1);
}

void cleanup_clear_temp() { InterlockedExchange(&temp_set, 0); }

void cleanup_close() { AcquireSRWLockExclusive(&save_lock); }

void cleanup_remove_temp() {
    if (InterlockedExchange(&temp_set, 0)) DeleteFileW(temp_path);
}
