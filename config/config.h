// The configuration record the editor reads, and its 86-byte file.
#pragma once

#include <cstddef>
#include <cstdint>

struct ConfigRecord {
    int16_t quoting;       // 1 SMART, 0 REGULAR
    int16_t autosave;      // 1 AUTOMATIC, 0 MANUAL
    char tagline_path[80]; // NUL-terminated path, or "DISABLED"
    int16_t debug;         // 1 ON, 0 OFF
};

// Where each field stands in the file's 86 bytes.
enum config_offset {
    offset_quoting = 0,
    offset_autosave = 2,
    offset_tagline_path = 4,
    offset_debug = 84,
    config_record_size = 86,
};
constexpr int config_switch_size = 2; // a switch is a little-endian signed 16-bit number

// The record's fields, the one list that the bytes in and out and the merge
// with another session's save all walk: each field's place and size in the
// file, and where the record in memory keeps it. A field of a switch's size
// is a switch; the other (the path's 80 bytes, one field) goes as it stands.
enum config_field {
    field_quoting,
    field_autosave,
    field_tagline_path,
    field_debug,
    config_field_count,
};
struct config_field_place {
    int offset, size; // in the file
    size_t member;    // in ConfigRecord
};
inline constexpr config_field_place config_fields[config_field_count] = {
    {offset_quoting, config_switch_size, offsetof(ConfigRecord, quoting)},
    {offset_autosave, config_switch_size, offsetof(ConfigRecord, autosave)},
    {offset_tagline_path, (int)sizeof ConfigRecord::tagline_path,
     offsetof(ConfigRecord, tagline_path)},
    {offset_debug, config_switch_size, offsetof(ConfigRecord, debug)},
};

// Whether the table's fields follow one another from the first byte to the
// last, each kept whole in the record in memory, a switch as 16 bits.
constexpr bool config_fields_fill_the_record() {
    int next = 0;
    for (const config_field_place &f : config_fields) {
        if (f.offset != next || f.size <= 0 || f.member + (size_t)f.size > sizeof(ConfigRecord))
            return false;
        next += f.size;
    }
    return next == config_record_size;
}
static_assert(config_fields_fill_the_record(),
              "the fields fill the record's 86 bytes, one after the other");
static_assert(sizeof(int16_t) == config_switch_size &&
                  sizeof ConfigRecord::tagline_path != config_switch_size,
              "only the switches are of a switch's size");

extern ConfigRecord config;
extern const char config_file_name[];

void load_config();
void save_config();
void create_default_config();

// The screens say so as they set a field (a toggle's Space, an accepted
// path, a search's result): from then until the next load or save it is this
// session's change, even where the value set is the one that was loaded.
void config_mark_set(config_field field);

// A save's merge with what another session saved, field by field (the
// path's 80 bytes are one field): a field this session set comes from mine;
// every other comes from theirs (the file as it is now). Pure, over the
// records' bytes, for any host's files.
void config_merge(const bool set[config_field_count], const unsigned char mine[config_record_size],
                  const unsigned char theirs[config_record_size],
                  unsigned char out[config_record_size]);

// The record as its file holds it, little-endian whatever the host.
void config_to_bytes(const ConfigRecord &rec, unsigned char out[config_record_size]);
void config_from_bytes(const unsigned char in[config_record_size], ConfigRecord &rec);
