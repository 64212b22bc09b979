// What a signal that ends the program must undo first, shared by the file
// services (which set it) and the signal handlers (which undo it): the
// temporary file of a save under way. Also the holding of signals around the
// few steps that must not be cut in two by one.
#pragma once

#include <csignal>

// Blocks every signal that can be blocked, keeping the mask that was in force
// in saved; release_signals puts it back. Both are safe in a signal handler.
void hold_signals(sigset_t *saved);
void release_signals(const sigset_t *saved);

// The temporary file name in dir_fd (an open directory, or AT_FDCWD) is a
// save's, under way. Set and cleared with signals held, so a handler never
// sees half a name. The name must be shorter than 256 bytes.
void cleanup_set_temp(int dir_fd, const char *name);
void cleanup_clear_temp();
// Removes the temporary file of a save under way, if any. Safe in a signal
// handler.
void cleanup_remove_temp();
