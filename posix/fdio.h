// The POSIX host's descriptors: the one type that owns an open descriptor,
// and the bounded write for the screen, fd_write_all (host/host.h) with a
// limit on how long a terminal that stops reading is waited for.
#pragma once

#include <csignal>
#include <cstddef>
#include <fcntl.h>
#include <unistd.h>

// An open descriptor (or AT_FDCWD, or -1 for none), closed when it goes out
// of scope unless handed on. It reads as the descriptor it holds wherever a
// call takes one, so openat(place.dir, ...) needs no spelling of its own.
struct owned_fd {
    int fd;
    explicit owned_fd(int f = -1) : fd(f) {}
    ~owned_fd() {
        if (fd >= 0) close(fd);
    }
    owned_fd(const owned_fd &) = delete;
    owned_fd &operator=(const owned_fd &) = delete;
    operator int() const { return fd; }
    // Closes what it holds and holds f instead.
    void reset(int f) {
        if (fd >= 0 && fd != f) close(fd);
        fd = f;
    }
    int release() {
        int f = fd;
        fd = -1;
        return f;
    }
    // Closes it now; false when the close reports an error (a write that
    // did not reach the file, say).
    bool close_now() {
        int f = release();
        return f < 0 || close(f) == 0;
    }
};

// Writes all len bytes to a non-blocking descriptor: when it takes no more
// bytes for now, waits in poll until it does, without limit while *hurry is 0
// (a signal handler may set it during the wait), then for limit_ms at most
// before it gives up. Safe in a signal handler.
bool fd_write_waiting(int fd, const void *data, size_t len, const volatile sig_atomic_t *hurry,
                      int limit_ms);
