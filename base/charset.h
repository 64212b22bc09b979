// The terminal's character set, as two tables made once at start: the bytes
// that show each CP437 cell byte, and the CP437 code that each typed byte
// from 0x80 up stands for. UTF-8 and CP437 come from the project's own
// table; any other character set from the C library's converters.
#pragma once

struct charset {
    // How each cell byte is written: its glyph in the terminal's character
    // set, or '?' where that set has none. Never a control code.
    char out[256][4];
    unsigned char out_len[256];
    // Typed bytes: true when they are UTF-8; otherwise each byte from 0x80
    // up is one character, whose CP437 code is in[byte - 0x80], or -1 when
    // CP437 has no such character (the byte is dropped).
    bool utf8;
    short in[128];
};

// UTF-8, the default when no table is given.
const charset &charset_utf8();

// The tables for a character set by its C library name ("UTF-8",
// "ISO-8859-1", "ANSI_X3.4-1968", "IBM437"...). A set that the C library
// cannot convert, or one whose characters take several bytes, is treated as
// ASCII: '?' for the rest, and typed bytes from 0x80 up dropped.
void charset_build(charset &cs, const char *codeset);

// The tables for the user's locale: the first of LC_ALL, LC_CTYPE and LANG
// that is set and not empty decides. A name that states its character set
// (xx.UTF-8, xx.ISO-8859-1, xx.UTF-8@modifier) is taken at its word,
// installed or not; any other is asked of the locale itself, without
// leaving the program's own locale changed.
void charset_for_locale(charset &cs);
