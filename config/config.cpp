// The one configuration record and its file. The record is moved to and from
// the file as exactly 86 bytes, field by field, so the layout does not
// depend on the compiler's padding or the host's byte order.
#include "config/config.h"

#include "console/console.h"
#include "dos/dosfs.h"

#include <cstdio>
#include <cstring>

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

// A file failure ends the program with one line on standard output, which
// console_fatal keeps where the screen would hide it.
void load_config() {
    // A short file fills the record from the start; the rest keeps its bytes.
    unsigned char bytes[config_record_size];
    config_to_bytes(config, bytes);
    if (!dos_load(config_file_name, bytes, sizeof bytes)) {
        char line[128];
        snprintf(line, sizeof line, "Fatal Error opening %s for reading...\n", config_file_name);
        console_fatal(line);
    }
    config_from_bytes(bytes, config);
}

void save_config() {
    unsigned char bytes[config_record_size];
    config_to_bytes(config, bytes);
    if (!dos_save(config_file_name, bytes, sizeof bytes)) {
        char line[128];
        snprintf(line, sizeof line, "Fatal: Error opening %s for writing...\n", config_file_name);
        console_fatal(line);
    }
}

void create_default_config() {
    config.quoting = 1;
    config.autosave = 1;
    strcpy(config.tagline_path, "taglines.txt");
    config.debug = 0;
    save_config();
}
