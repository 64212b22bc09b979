// The one configuration record and its file. The record is moved to and from
// the file as exactly 86 bytes, field by field, so the layout does not
// depend on the compiler's padding or the host's byte order.
#include "config/config.h"

#include "base/message_text.h"
#include "console/console.h"
#include "host/host.h"

#include <cstdio>
#include <cstring>
#include <string>

ConfigRecord config; // zero at start, every byte
const char config_file_name[] = "zendle.cfg";

static void put16(unsigned char *p, int16_t v) {
    p[0] = (unsigned char)(v & 0xFF);
    p[1] = (unsigned char)(((uint16_t)v >> 8) & 0xFF);
}

static int16_t get16(const unsigned char *p) { return (int16_t)(uint16_t)(p[0] | p[1] << 8); }

void config_to_bytes(const ConfigRecord &rec, unsigned char out[config_record_size]) {
    put16(out + offset_quoting, rec.quoting);
    put16(out + offset_autosave, rec.autosave);
    memcpy(out + offset_tagline_path, rec.tagline_path, sizeof rec.tagline_path);
    put16(out + offset_debug, rec.debug);
}

void config_from_bytes(const unsigned char in[config_record_size], ConfigRecord &rec) {
    rec.quoting = get16(in + offset_quoting);
    rec.autosave = get16(in + offset_autosave);
    memcpy(rec.tagline_path, in + offset_tagline_path, sizeof rec.tagline_path);
    rec.debug = get16(in + offset_debug);
}

// ---- Another session's saves -------------------------------------------------------
// Where each field stands, for the merge: the path's 80 bytes are one field.
static const struct {
    int offset, size;
} fields[] = {
    {offset_quoting, config_switch_size},
    {offset_autosave, config_switch_size},
    {offset_tagline_path, (int)sizeof ConfigRecord::tagline_path},
    {offset_debug, config_switch_size},
};

void config_merge(const unsigned char base[config_record_size],
                  const unsigned char mine[config_record_size],
                  const unsigned char theirs[config_record_size],
                  unsigned char out[config_record_size]) {
    for (const auto &f : fields) {
        bool changed = memcmp(base + f.offset, mine + f.offset, (size_t)f.size) != 0;
        memcpy(out + f.offset, (changed ? mine : theirs) + f.offset, (size_t)f.size);
    }
}

// The bytes the last load or save left in memory: what a field of the
// record is compared with to tell whether this session changed it. Before
// any, the record is all zero.
static unsigned char last_bytes[config_record_size];

// ---- Loading and saving --------------------------------------------------------------
// A file failure ends the program with one line on standard output, which
// console_fatal keeps where the screen would hide it, and the reason on
// standard error.
[[noreturn]] static void file_failure(const char *message, const dos_result &r) {
    char line[128];
    snprintf(line, sizeof line, message, config_file_name);
    std::string why =
        "plovix: " + message_text(r.host_path, host_messages_utf8()) + ": " + dos_reason(r) + "\n";
    console_fatal(line, why.c_str());
}

void load_config() {
    // A short file fills the record from the start; the rest keeps its bytes.
    unsigned char bytes[config_record_size];
    config_to_bytes(config, bytes);
    dos_result r = dos_load(config_file_name, bytes, sizeof bytes);
    if (!r) file_failure("Fatal Error opening %s for reading...\n", r);
    config_from_bytes(bytes, config);
    memcpy(last_bytes, bytes, sizeof bytes);
}

// Another Plovix may have saved since: what the file holds now keeps every
// field this session left alone. A file that cannot be read again is saved
// from this session's record alone.
void save_config() {
    unsigned char mine[config_record_size], now[config_record_size], out[config_record_size];
    config_to_bytes(config, mine);
    memcpy(now, mine, sizeof now);
    if (dos_load(config_file_name, now, sizeof now))
        config_merge(last_bytes, mine, now, out);
    else
        memcpy(out, mine, sizeof out);
    dos_result r = dos_save(config_file_name, out, sizeof out);
    if (!r) file_failure("Fatal: Error opening %s for writing...\n", r);
    if (r.unflushed) {
        // The record is saved; the program goes on as after any save.
        dos_result flush = r;
        flush.error = r.unflushed;
        std::string note = "plovix: " + message_text(r.host_path, host_messages_utf8()) +
                           ": saved, but its directory could not be flushed: " + dos_reason(flush) +
                           "\n";
        console_note_at_end(note.c_str());
    }
    config_from_bytes(out, config);
    memcpy(last_bytes, out, sizeof out);
}

void create_default_config() {
    config.quoting = 1;
    config.autosave = 1;
    strcpy(config.tagline_path, "taglines.txt");
    config.debug = 0;
    save_config();
}
