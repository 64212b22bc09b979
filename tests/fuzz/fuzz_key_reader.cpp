// The shared byte-key reader on any bytes, arriving in any chunks at any
// times: it never reads or writes past its buffer, always comes to the end
// of the keys, gives no more keys than bytes, and, when no chunk comes
// later than the Escape wait after the one before, gives exactly the keys
// the decoder finds in all the bytes at once (a read's size, the buffer's
// edge and the dropping of an over-long sequence change nothing).
#include "console/console.h"
#include "console/key_reader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct chunk {
    long long at_ms;
    std::string bytes;
};

// ---- The fuzzer's host --------------------------------------------------------------
struct {
    std::vector<chunk> chunks;
    size_t next = 0;
    long long now = 0;
    long waits = 0;
} host;

key_wait_result wait_ms(int ms) {
    if (++host.waits > 1000000) abort();                        // the reader spins
    if (host.next >= host.chunks.size()) return key_wait_bytes; // the read gives the end
    long long at = host.chunks[host.next].at_ms;
    if (at <= host.now) return key_wait_bytes;
    if (ms < 0 || at <= host.now + ms) {
        host.now = at;
        return key_wait_bytes;
    }
    host.now += ms;
    return key_wait_timeout;
}

long read_some(unsigned char *buf, size_t cap) {
    if (host.next >= host.chunks.size()) return 0;
    chunk &c = host.chunks[host.next];
    size_t n = c.bytes.size() < cap ? c.bytes.size() : cap;
    memcpy(buf, c.bytes.data(), n);
    c.bytes.erase(0, n);
    if (c.bytes.empty()) host.next++;
    return (long)n;
}

bool never_ended() { return false; }
int no_redraw() { return -1; }
long long now_ms() { return host.now; }
void no_interrupt() {}
void no_report(const mode_report &) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2 || size > 20000) return 0;
    key_family fam = (key_family)(data[0] % family_count);
    // Chunks: a length byte (1-64), a gap byte (ms after the chunk before,
    // 0-255; all under the Escape wait when data[1] is even), the bytes.
    bool quick = data[1] % 2 == 0;
    host.chunks.clear();
    host.next = 0;
    host.now = 0;
    host.waits = 0;
    std::string all;
    long long at = 0;
    for (size_t i = 2; i + 2 <= size;) {
        size_t len = data[i] % 64 + 1;
        int gap = quick ? data[i + 1] % key_escape_wait_ms : data[i + 1] * 8;
        i += 2;
        if (len > size - i) len = size - i;
        if (len == 0) break;
        at += gap;
        host.chunks.push_back({at, std::string((const char *)data + i, len)});
        all.append((const char *)data + i, len);
        i += len;
    }

    console_reset();
    key_host calls = {wait_ms, read_some, never_ended, no_redraw, now_ms, no_interrupt, no_report};
    key_reader_init(calls, fam, nullptr);
    std::vector<int> got;
    for (int turns = 0;; turns++) {
        if (turns > 1000000) abort(); // it never comes to the end of the keys
        key_fill_result r = key_reader_fill(true, false);
        while (con_key_waiting())
            got.push_back(con_read_key_scan());
        if (r == key_fill_ended) break;
    }
    if (got.size() > all.size()) abort();
    if (!quick) return 0;

    std::vector<int> want;
    static pc_key out[max_keys_per_decode];
    const unsigned char *p = (const unsigned char *)all.data();
    size_t left = all.size();
    while (left > 0) {
        size_t nk;
        size_t used = decode_keys(p, left, key_settle_ms, fam, out, &nk, nullptr);
        if (used == 0) abort(); // settled, the decoder always moves on
        for (size_t k = 0; k < nk; k++)
            want.push_back(out[k].scan << 8 | out[k].ch);
        p += used, left -= used;
    }
    if (got != want) abort();
    return 0;
}
