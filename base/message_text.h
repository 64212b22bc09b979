// Text from outside (a path, a drives entry, a line of the drives file) as a
// message on standard error may carry it: such text may hold bytes that a
// terminal takes as controls (a directory named to retitle the window or
// clear the screen), or be long enough to bury everything else.
#pragma once

#include <cstddef>
#include <string>

// How many bytes of shown text a message carries of one text at most, its
// escapes included; what is cut is marked by message_cut_mark after them.
constexpr size_t message_text_limit = 256;
extern const char message_cut_mark[];

// text as it is safe to show: bytes below 0x20 and 0x7F as "\033"
// (three octal digits), C1 bytes as "\x9b"; in a UTF-8 locale (utf8 set)
// also every byte that is not part of a well-formed UTF-8 character, and the
// C1 characters written in UTF-8 (U+0080 to U+009F, each byte as "\xc2"...);
// elsewhere the bytes from 0xA0 up are the locale's characters and stay. At
// most message_text_limit bytes, never an escape or a character cut in two,
// and then message_cut_mark where anything was left out. Pure.
std::string message_text(const std::string &text, bool utf8);
