// The configuration record the editor reads, and its 86-byte file.
#pragma once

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
static_assert(offset_autosave == offset_quoting + config_switch_size &&
                  offset_tagline_path == offset_autosave + config_switch_size &&
                  offset_debug == offset_tagline_path + sizeof ConfigRecord::tagline_path &&
                  config_record_size == offset_debug + config_switch_size,
              "the fields fill the record's 86 bytes, one after the other");

extern ConfigRecord config;
extern const char config_file_name[];

void load_config();
void save_config();
void create_default_config();

// A save's merge with what another session saved, field by field (the
// path's 80 bytes are one field): a field whose bytes in mine differ from
// those in base (what the last load or save left in memory) is this
// session's change and comes from mine; every other comes from theirs (the
// file as it is now). Pure, over the records' bytes, for any host's files.
void config_merge(const unsigned char base[config_record_size],
                  const unsigned char mine[config_record_size],
                  const unsigned char theirs[config_record_size],
                  unsigned char out[config_record_size]);

// The record as its file holds it, little-endian whatever the host.
void config_to_bytes(const ConfigRecord &rec, unsigned char out[config_record_size]);
void config_from_bytes(const unsigned char in[config_record_size], ConfigRecord &rec);
