// What the file services (host/host.h) answer: the result of a load or a
// save, the same on every host.
#pragma once

#include <cstddef>
#include <string>

// A link that is not followed because another user may have planted it.
constexpr int dos_error_untrusted_link = -1;

// What a load or a save came to: error is 0, the host's error number (errno)
// that stopped it, or dos_error_untrusted_link.
struct dos_result {
    int error = 0;
    size_t bytes = 0;      // how many bytes a load read
    std::string host_path; // the full host path of the name looked up, for messages
    explicit operator bool() const { return error == 0; }
};
