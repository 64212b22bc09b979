// The configuration record the editor reads, and its 86-byte file.
#pragma once

#include <cstdint>

struct ConfigRecord {
    int16_t quoting;       // 1 SMART, 0 REGULAR
    int16_t autosave;      // 1 AUTOMATIC, 0 MANUAL
    char tagline_path[80]; // NUL-terminated path, or "DISABLED"
    int16_t debug;         // 1 ON, 0 OFF
};

enum { config_record_size = 86 };

extern ConfigRecord config;
extern const char config_file_name[];

void load_config();
void save_config();
void create_default_config();

// The record as its file holds it, little-endian whatever the host.
void config_to_bytes(const ConfigRecord &rec, unsigned char out[config_record_size]);
void config_from_bytes(const unsigned char in[config_record_size], ConfigRecord &rec);
