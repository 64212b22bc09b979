// What the file services (host/host.h) answer: the result of a load or a
// save, the same on every host.
#pragma once

#include <cstddef>
#include <string>

// A link that is not followed because another user may have planted it.
constexpr int dos_error_untrusted_link = -1;
// A FIFO, a device or a socket where a file was wanted, which no call of the
// host's names as such.
constexpr int dos_error_not_regular = -2;

// What a load or a save came to: error is 0, the host's error number (errno)
// that stopped it, or one of the dos_error_ values above.
struct dos_result {
    int error = 0;
    size_t bytes = 0;      // how many bytes a load read
    std::string host_path; // the full host path of the name looked up, for messages
    // A save that took effect but whose directory could not be flushed
    // afterwards: the flush's error number, else 0. The record is saved; the
    // program says so once at its end.
    int unflushed = 0;
    explicit operator bool() const { return error == 0; }
};
