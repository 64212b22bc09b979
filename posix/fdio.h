// The POSIX host's bounded write, for the screen: fd_write_all (host/host.h)
// with a limit on how long a terminal that stops reading is waited for.
#pragma once

#include <csignal>
#include <cstddef>

// Writes all len bytes to a non-blocking descriptor: when it takes no more
// bytes for now, waits in poll until it does, without limit while *hurry is 0
// (a signal handler may set it during the wait), then for limit_ms at most
// before it gives up. Safe in a signal handler.
bool fd_write_waiting(int fd, const void *data, size_t len, const volatile sig_atomic_t *hurry,
                      int limit_ms);
