// Writing to a file descriptor until everything is written. The one write
// loop of the program: the screen, standard output and the saved record all
// go through it, so an interrupted write is resumed the same way everywhere.
#pragma once

#include <cstddef>

// Writes all len bytes, resuming after a signal (EINTR). False on a real
// failure (a full disk, a closed pipe, a write that makes no progress), with
// errno telling which.
bool fd_write_all(int fd, const void *data, size_t len);
