// The key decoder on any bytes, split anywhere: it never reads or writes past
// what it is given, a settled buffer is used up whole, and a sequence split
// across two reads decodes as it would have in one.
#include "base/charset.h"
#include "console/keys.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    key_family fam = (key_family)(data[0] % family_count);
    static const charset latin1 = [] {
        charset cs;
        charset_build(cs, "ISO-8859-1");
        return cs;
    }();
    const charset *cs = data[0] & 0x80 ? &latin1 : nullptr; // typed bytes in Latin-1 or UTF-8
    size_t split = data[1] % (size - 1);
    const uint8_t *in = data + 2;
    size_t n = size - 2;
    if (split > n) split = n;

    // The reader never holds more bytes than one decode has keys for.
    if (n > max_keys_per_decode) n = max_keys_per_decode;
    if (split > n) split = n;

    static pc_key whole[max_keys_per_decode], first[max_keys_per_decode],
        second[max_keys_per_decode];
    size_t nwhole, nfirst, nsecond;
    size_t used = decode_keys(in, n, key_settle_ms, fam, whole, &nwhole, cs);
    if (used != n || nwhole > n) abort();

    // The first read, not yet settled; what it leaves goes with the second.
    size_t used1 = decode_keys(in, split, 0, fam, first, &nfirst, cs);
    if (used1 > split || nfirst > split) abort();
    size_t used2 = decode_keys(in + used1, n - used1, key_settle_ms, fam, second, &nsecond, cs);
    if (used2 != n - used1) abort();
    if (nfirst + nsecond != nwhole) abort();
    for (size_t i = 0; i < nwhole; i++) {
        const pc_key &part = i < nfirst ? first[i] : second[i - nfirst];
        if (whole[i].ch != part.ch || whole[i].scan != part.scan) abort();
    }
    return 0;
}
