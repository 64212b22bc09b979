// Any bytes loaded as zendle.cfg and saved again: always 86 bytes, the
// file's first 86 bytes kept as they were and the rest of the record zero.
#include "config/config.h"
#include "console/console.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

static void enter_scratch_directory() {
    static bool done;
    if (done) return;
    done = true;
    char tmpl[] = "/tmp/plovix-fuzz-XXXXXX";
    if (!mkdtemp(tmpl) || chdir(tmpl) != 0) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    enter_scratch_directory();
    FILE *f = fopen("zendle.cfg", "wb");
    if (!f) abort();
    fwrite(data, 1, size, f);
    fclose(f);
    memset(&config, 0, sizeof config);
    load_config();
    save_config();
    unsigned char saved[200];
    f = fopen("zendle.cfg", "rb");
    size_t n = fread(saved, 1, sizeof saved, f);
    fclose(f);
    if (n != 86) abort();
    size_t keep = size < 86 ? size : 86;
    if (memcmp(saved, data, keep) != 0) abort();
    for (size_t i = keep; i < 86; i++)
        if (saved[i] != 0) abort();
    return 0;
}
