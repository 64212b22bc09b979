// What the ways out of the program must wait for or undo on Windows, where
// Ctrl+Break and the closing of the console window arrive on a thread of
// their own: a save under way (the file services hold the guard across one)
// and its temporary file. The POSIX host's posix/cleanup.h does the same job
// for its signal handlers, under the same names where the job is the same.
#pragma once

// A save holds the guard from its first step to its last.
void cleanup_save_begin();
void cleanup_save_end();
// The temporary file of the save under way, by its full path; cleared once
// it is renamed or removed.
void cleanup_set_temp(const wchar_t *path);
void cleanup_clear_temp();
// For a way out from another thread: waits until a save under way has
// ended, and keeps any later one from starting. It does not return the guard.
void cleanup_close();
// For a crash, which cannot wait: removes the temporary file of a save under
// way, if any.
void cleanup_remove_temp();
