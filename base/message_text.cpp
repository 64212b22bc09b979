// Text from outside made safe for a message: escaped and bounded.
#include "base/message_text.h"

const char message_cut_mark[] = "[...]";

// The length of the well-formed UTF-8 character at p (n bytes left), or 0:
// no overlong forms, no surrogates, nothing past U+10FFFF.
static size_t utf8_char_length(const unsigned char *p, size_t n) {
    unsigned char c = p[0];
    size_t len = 0;
    if (c < 0x80)
        len = 1;
    else if (c >= 0xC2 && c <= 0xDF)
        len = 2;
    else if (c >= 0xE0 && c <= 0xEF)
        len = 3;
    else if (c >= 0xF0 && c <= 0xF4)
        len = 4;
    if (len == 0 || len > n) return 0;
    for (size_t i = 1; i < len; i++)
        if ((p[i] & 0xC0) != 0x80) return 0;
    if (c == 0xE0 && p[1] < 0xA0) return 0;  // overlong
    if (c == 0xED && p[1] >= 0xA0) return 0; // a surrogate
    if (c == 0xF0 && p[1] < 0x90) return 0;  // overlong
    if (c == 0xF4 && p[1] >= 0x90) return 0; // past U+10FFFF
    return len;
}

static void escape(std::string &out, unsigned char c) {
    static const char hex[] = "0123456789abcdef";
    if (c < 0x80) {
        char octal[] = {'\\', (char)('0' + (c >> 6)), (char)('0' + ((c >> 3) & 7)),
                        (char)('0' + (c & 7))};
        out.append(octal, sizeof octal);
    } else {
        char x[] = {'\\', 'x', hex[c >> 4], hex[c & 15]};
        out.append(x, sizeof x);
    }
}

std::string message_text(const std::string &text, bool utf8) {
    const unsigned char *p = (const unsigned char *)text.data();
    size_t n = text.size();
    std::string out, piece;
    for (size_t i = 0; i < n;) {
        // The next character as it is shown: itself, or its escapes.
        piece.clear();
        unsigned char c = p[i];
        size_t used = 1;
        if (c < 0x20 || c == 0x7F) {
            escape(piece, c);
        } else if (c < 0x80) {
            piece += (char)c;
        } else if (!utf8) {
            if (c < 0xA0)
                escape(piece, c);
            else
                piece += (char)c;
        } else if (size_t len = utf8_char_length(p + i, n - i)) {
            used = len;
            bool c1 = c == 0xC2 && p[i + 1] < 0xA0;
            for (size_t k = 0; k < len; k++)
                if (c1)
                    escape(piece, p[i + k]);
                else
                    piece += (char)p[i + k];
        } else {
            escape(piece, c);
        }
        if (out.size() + piece.size() > message_text_limit) {
            out += message_cut_mark;
            return out;
        }
        out += piece;
        i += used;
    }
    return out;
}
