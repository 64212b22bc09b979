// What the ways out of the program must wait for or undo on Windows, where
// Ctrl+Break and the closing of the console window arrive on a thread of
// their own: a save under way (the file services hold the guard across one)
// and its temporary file.
#pragma once

// A save holds the guard from its first step to its last.
void save_guard_enter();
void save_guard_leave();
// The temporary file of the save under way, by its full path; cleared once
// it is renamed or removed.
void save_guard_set_temp(const wchar_t *path);
void save_guard_clear_temp();
// For a way out from another thread: waits until a save under way has
// ended, and keeps any later one from starting. It does not return the guard.
void save_guard_close();
// For a crash, which cannot wait: removes the temporary file of a save under
// way, if any.
void save_guard_remove_temp();
