// The one configuration record and its file. The record is moved to and from
// the file as exactly 86 bytes, field by field, so the layout does not
// depend on the compiler's padding or the host's byte order.
#include "config/config.h"

#include "base/message_text.h"
#include "console/console.h"
#include "host/host.h"

#include <cerrno>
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
    const unsigned char *from = (const unsigned char *)&rec;
    for (const config_field_place &f : config_fields) {
        if (f.size == config_switch_size) {
            int16_t v;
            memcpy(&v, from + f.member, sizeof v);
            put16(out + f.offset, v);
        } else {
            memcpy(out + f.offset, from + f.member, (size_t)f.size);
        }
    }
}

void config_from_bytes(const unsigned char in[config_record_size], ConfigRecord &rec) {
    unsigned char *to = (unsigned char *)&rec;
    for (const config_field_place &f : config_fields) {
        if (f.size == config_switch_size) {
            int16_t v = get16(in + f.offset);
            memcpy(to + f.member, &v, sizeof v);
        } else {
            memcpy(to + f.member, in + f.offset, (size_t)f.size);
        }
    }
}

// ---- Another session's saves -------------------------------------------------------
void config_merge(const bool set[config_field_count], const unsigned char mine[config_record_size],
                  const unsigned char theirs[config_record_size],
                  unsigned char out[config_record_size]) {
    for (int i = 0; i < config_field_count; i++) {
        const config_field_place &f = config_fields[i];
        memcpy(out + f.offset, (set[i] ? mine : theirs) + f.offset, (size_t)f.size);
    }
}

// The fields the user set since the last load or save: this session's
// changes, which a save writes over what the file holds. Nothing before the
// first load.
static bool set_here[config_field_count];

void config_mark_set(config_field field) { set_here[field] = true; }

static void forget_marks() {
    for (bool &b : set_here)
        b = false;
}

// ---- Loading and saving --------------------------------------------------------------
// A file failure ends the program with one line on standard output, which
// console_fatal keeps where the screen would hide it, and the reason on
// standard error.
enum file_use { for_reading, for_writing };

[[noreturn]] static void file_failure(file_use use, const dos_result &r) {
    char line[128];
    if (use == for_reading)
        snprintf(line, sizeof line, "Fatal Error opening %s for reading...\n", config_file_name);
    else
        snprintf(line, sizeof line, "Fatal: Error opening %s for writing...\n", config_file_name);
    std::string why =
        "plovix: " + message_text(r.host_path, host_messages_utf8()) + ": " + dos_reason(r) + "\n";
    console_fatal(line, why.c_str());
}

// A short file fills the record from the start and the rest is zero, as the
// record is at start: whenever a load runs, it is as at start.
void load_config() {
    unsigned char bytes[config_record_size] = {};
    dos_result r = dos_load(config_file_name, bytes, sizeof bytes);
    if (!r) file_failure(for_reading, r);
    config_from_bytes(bytes, config);
    forget_marks();
}

// Another Plovix may have saved since: what the file holds now keeps every
// field this session did not set. The sessions take turns from the re-read
// to the save, so no other save falls between the two; a session that cannot
// have its turn in time saves all the same. A re-read shorter than the
// record fills it as a load does; a file that cannot be read again is saved
// from this session's record alone.
// A save whose directory could not be flushed after the rename took effect:
// the record is saved and the program goes on as after any save; one line
// says so once the terminal is back.
static void note_if_unflushed(const dos_result &r) {
    if (!r.unflushed) return;
    dos_result flush = r;
    flush.error = r.unflushed;
    std::string note = "plovix: " + message_text(r.host_path, host_messages_utf8()) +
                       ": saved, but its directory could not be flushed: " + dos_reason(flush) +
                       "\n";
    console_note_at_end(note.c_str());
}

// A session that could not have its turn in time saves without it, and may
// do so while the session holding the turn is between its re-read and its
// rename (stopped, or slow to flush): the holder's merge is stale then, and
// putting it in place would undo the other's save. The host finds that just
// before (EAGAIN) and writes nothing; the save is made again from a new
// re-read, a few times, and after that as it stands.
constexpr int stale_merge_retries = 3;

void save_config() {
    unsigned char mine[config_record_size] = {}, now[config_record_size] = {},
                  out[config_record_size] = {};
    config_to_bytes(config, mine);
    dos_result r;
    for (int retry = 0;; retry++) {
        bool check = retry <= stale_merge_retries;
        dos_turn_begin(config_file_name, check);
        memset(now, 0, sizeof now);
        if (dos_load(config_file_name, now, sizeof now))
            config_merge(set_here, mine, now, out);
        else
            memcpy(out, mine, sizeof out);
        r = dos_save(config_file_name, out, sizeof out);
        dos_turn_end();
        if (!check || r.error != EAGAIN) break;
    }
    if (!r) file_failure(for_writing, r);
    note_if_unflushed(r);
    config_from_bytes(out, config);
    forget_marks();
}

// The defaults are written only where no file of that name exists at this
// moment: one that another session made since the start-up's test is loaded
// instead, as start-up would have, and the session goes on from it.
void create_default_config() {
    config.quoting = 1;
    config.autosave = 1;
    strcpy(config.tagline_path, "taglines.txt");
    config.debug = 0;
    unsigned char bytes[config_record_size] = {};
    config_to_bytes(config, bytes);
    dos_result r = dos_create(config_file_name, bytes, sizeof bytes);
    if (r.error == EEXIST) {
        load_config();
        return;
    }
    if (!r) file_failure(for_writing, r);
    note_if_unflushed(r);
    forget_marks();
}
