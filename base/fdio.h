// Writing to a file descriptor until everything is written. The one write
// loop of the program: the screen, standard output and the saved record all
// go through it, so an interrupted write is resumed the same way everywhere.
#pragma once

#include <csignal>
#include <cstddef>

// Writes all len bytes, resuming after a signal (EINTR). False on a real
// failure (a full disk, a closed pipe, a write that makes no progress), with
// errno telling which.
bool fd_write_all(int fd, const void *data, size_t len);

// The same for a non-blocking descriptor: when it takes no more bytes for
// now, waits in poll until it does, without limit while *hurry is 0 (a signal
// handler may set it during the wait), then for limit_ms at most before it
// gives up. Safe in a signal handler.
bool fd_write_waiting(int fd, const void *data, size_t len, const volatile sig_atomic_t *hurry,
                      int limit_ms);
