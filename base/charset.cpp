// The terminal's character set tables. Each glyph is converted once, alone,
// so that a character set missing it costs one '?' and nothing else; every
// result is checked for control codes before it is kept, since text taken
// from a file or typed by a user must never move the cursor or clear the
// screen, whatever the character set makes of it.
#include "base/charset.h"

#include "base/cp437.h"

#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <string>

// Upper case, letters and digits only: "utf8", "UTF-8" and "Utf_8" are one name.
static std::string plain_name(const char *name) {
    std::string s;
    for (const char *p = name; *p; p++)
        if (isalnum((unsigned char)*p)) s += (char)toupper((unsigned char)*p);
    return s;
}

static bool is_control(unsigned char b) { return b < 0x20 || b == 0x7F; }

static void set_out(charset &cs, int byte, const char *bytes, size_t len) {
    memcpy(cs.out[byte], bytes, len);
    cs.out_len[byte] = (unsigned char)len;
}

// ASCII as itself, byte 0 as a blank, everything else '?' for now.
static void start_ascii(charset &cs) {
    for (int b = 0; b < 256; b++) {
        char c = b >= 0x20 && b < 0x7F ? (char)b : '?';
        set_out(cs, b, &c, 1);
    }
    set_out(cs, 0, " ", 1);
    cs.utf8 = false;
    for (short &c : cs.in)
        c = -1;
}

static void build_utf8(charset &cs) {
    start_ascii(cs);
    cs.utf8 = true;
    for (int b = 1; b < 256; b++) {
        if (b >= 0x20 && b < 0x7F) continue;
        char buf[4];
        set_out(cs, b, buf, utf8_encode(cp437_to_unicode((unsigned char)b), buf));
    }
}

// A CP437 terminal shows every byte as its glyph except the C0 codes and
// DEL, which it takes as controls.
static void build_cp437(charset &cs) {
    start_ascii(cs);
    for (int b = 0x80; b < 0x100; b++) {
        char c = (char)b;
        set_out(cs, b, &c, 1);
        cs.in[b - 0x80] = (short)b;
    }
}

// Converts in[0..n) with cd; the bytes out, or -1 when it cannot (and for
// an unfinished character, -2).
static int convert(iconv_t cd, const char *in, size_t n, char *out, size_t room) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char *ip = const_cast<char *>(in), *op = out;
    size_t il = n, ol = room;
    if (iconv(cd, &ip, &il, &op, &ol) == (size_t)-1) return errno == EINVAL ? -2 : -1;
    // A stateful set ends with the bytes that return it to its first state.
    if (iconv(cd, nullptr, nullptr, &op, &ol) == (size_t)-1) return -1;
    return (int)(op - out);
}

static void build_converted(charset &cs, const char *codeset) {
    start_ascii(cs);
    iconv_t from = iconv_open("UTF-32LE", codeset);
    if (from == (iconv_t)-1) return;
    // Typed bytes: a set whose bytes from 0x80 up can each stand alone is
    // read byte by byte; one where they start longer characters is not read
    // beyond ASCII, nor written beyond it (its glyphs may take two columns).
    short in[128];
    bool one_byte = true;
    for (int b = 0x80; b < 0x100 && one_byte; b++) {
        char c = (char)b;
        unsigned char u[8];
        int n = convert(from, &c, 1, (char *)u, sizeof u);
        if (n == -2) one_byte = false;
        uint32_t cp = n == 4 ? (uint32_t)u[0] | u[1] << 8 | u[2] << 16 | (uint32_t)u[3] << 24 : 0;
        in[b - 0x80] = (short)(cp >= 0x80 ? cp437_from_unicode(cp) : -1);
    }
    iconv_close(from);
    if (!one_byte) return;
    memcpy(cs.in, in, sizeof in);

    iconv_t to = iconv_open(codeset, "UTF-32LE");
    if (to == (iconv_t)-1) return;
    for (int b = 1; b < 256; b++) {
        if (b >= 0x20 && b < 0x7F) continue;
        uint32_t cp = cp437_to_unicode((unsigned char)b);
        unsigned char u[4] = {(unsigned char)cp, (unsigned char)(cp >> 8),
                              (unsigned char)(cp >> 16), (unsigned char)(cp >> 24)};
        char out[16];
        int n = convert(to, (const char *)u, sizeof u, out, sizeof out);
        // One byte a character: anything else, or a control code (C1 included,
        // which some terminals obey in 8-bit sets), is not shown.
        if (n != 1 || is_control((unsigned char)out[0]) ||
            ((unsigned char)out[0] >= 0x80 && (unsigned char)out[0] < 0xA0))
            continue;
        set_out(cs, b, out, 1);
    }
    iconv_close(to);
}

void charset_build(charset &cs, const char *codeset) {
    std::string name = plain_name(codeset ? codeset : "");
    if (name == "UTF8")
        build_utf8(cs);
    else if (name == "IBM437" || name == "CP437" || name == "437" || name == "CSPC8CODEPAGE437")
        build_cp437(cs);
    else if (name == "ANSIX341968" || name == "ASCII" || name == "USASCII" || name == "646")
        start_ascii(cs); // the C locale's: nothing beyond ASCII to convert
    else
        build_converted(cs, codeset ? codeset : "");
}

const charset &charset_utf8() {
    static const charset cs = [] {
        charset c;
        build_utf8(c);
        return c;
    }();
    return cs;
}

// The locale the C library would take for LC_CTYPE: the first of LC_ALL,
// LC_CTYPE and LANG that is set and not empty.
static const char *ctype_locale_name() {
    for (const char *var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char *v = getenv(var);
        if (v && *v) return v;
    }
    return "C";
}

// A locale whose name states its character set ("C", "POSIX", "en_US.UTF-8",
// "de_DE.ISO-8859-1", "sr_RS.UTF-8@latin") is taken at its word, whether or
// not the locale is installed: the C library's converters know the set
// without the locale, and loading one costs more than the rest of the
// program's start. Empty when only the locale itself can tell.
static std::string codeset_in_name(const char *locale) {
    if (!strcmp(locale, "C") || !strcmp(locale, "POSIX")) return "ANSI_X3.4-1968";
    if (strchr(locale, '/')) return ""; // a locale given by its path
    const char *dot = strchr(locale, '.');
    if (!dot) return "";
    std::string named(dot + 1, strcspn(dot + 1, "@"));
    return plain_name(named.c_str()) == "UTF8" ? "UTF-8" : named;
}

void charset_for_locale(charset &cs) {
    const char *locale = ctype_locale_name();
    std::string named = codeset_in_name(locale);
    if (!named.empty()) {
        charset_build(cs, named.c_str());
        return;
    }
    const char *old = setlocale(LC_CTYPE, nullptr);
    std::string saved = old ? old : "C";
    std::string codeset = "ANSI_X3.4-1968";
    if (setlocale(LC_CTYPE, locale)) {
        const char *cs_name = nl_langinfo(CODESET);
        if (cs_name && *cs_name) codeset = cs_name;
    }
    setlocale(LC_CTYPE, saved.c_str());
    charset_build(cs, codeset.c_str());
}
