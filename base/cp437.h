// The PC character set (CP437), shared by the key decoder, the frame writer
// and the file services: what each of the 256 cell bytes looks like, and the
// way back from a typed Unicode character to a byte.
#pragma once

#include <cstddef>
#include <cstdint>

// The Unicode code point drawn for a cell byte. Byte 0 is drawn as a blank.
uint32_t cp437_to_unicode(unsigned char byte);

// The byte 0x80-0xFF whose glyph is this code point, or -1 when the character
// set has none. Code points below 0x80 are not looked up here: they are ASCII
// and mean themselves.
int cp437_from_unicode(uint32_t code_point);

// Appends the UTF-8 form of a code point to buf (room for 4 bytes); returns
// the number of bytes written.
size_t utf8_encode(uint32_t code_point, char *buf);

// Reads one UTF-8 character from the front of in. Returns the number of bytes
// it takes, 0 when the bytes so far are a valid but unfinished start, or -1
// when the first byte cannot start a character here (bad, overlong or
// surrogate forms).
int utf8_decode(const unsigned char *in, size_t n, uint32_t *code_point);
