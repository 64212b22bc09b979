// The character set tables: what each cell byte is written as, and what
// each typed byte stands for, in the locales a sysop may have.
#include "base/charset.h"

#include "base/cp437.h"

#include "console/keys.h"
#include "tests/support.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <iconv.h>
#include <string>
#include <vector>

namespace {

std::string out_of(const charset &cs, unsigned char b) {
    return std::string(cs.out[b], cs.out_len[b]);
}

struct glyph_case {
    const char *name, *codeset;
    std::vector<std::pair<unsigned char, std::string>> out; // cell byte, bytes written
    std::vector<std::pair<unsigned char, int>> in;          // typed byte, CP437 key (-1 dropped)
};

// clang-format off
const glyph_case glyph_cases[] = {
    {"utf8",     "UTF-8",          {{0x82, "\xc3\xa9"}, {0x01, "\xe2\x98\xba"}, {0x00, " "}, {'A', "A"}, {0x7f, "\xe2\x8c\x82"}, {0x1b, "\xe2\x86\x90"}}, {}},
    {"latin1",   "ISO-8859-1",     {{0x82, "\xe9"}, {0x81, "\xfc"}, {0x9c, "\xa3"}, {0xb0, "?"}, {0x01, "?"}, {0x1b, "?"}, {0x7f, "?"}, {0xff, "\xa0"}},
                                   {{0xfc, 0x81}, {0xe9, 0x82}, {0xa3, 0x9c}, {0xa4, -1}, {0x85, -1}}},
    {"c_locale", "ANSI_X3.4-1968", {{0x82, "?"}, {0xb0, "?"}, {'z', "z"}, {0x00, " "}}, {{0xfc, -1}, {0x81, -1}}},
    {"cp437",    "IBM437",         {{0x82, "\x82"}, {0xb0, "\xb0"}, {0x01, "?"}, {0x1b, "?"}, {0x7f, "?"}}, {{0x81, 0x81}, {0xfe, 0xfe}}},
    {"koi8r",    "KOI8-R",         {{0xcd, "\xa0"}, {0xc4, "?"}, {0x82, "?"}}, {{0xa0, 0xcd}, {0xc1, -1}}}, // a double line; a single one would be a C1 byte
    {"euc_jp",   "EUC-JP",         {{0xe0, "?"}, {0xc4, "?"}}, {{0xa4, -1}}},                // several bytes a character
    {"iso2022",  "ISO-2022-JP",    {{0xe0, "?"}}, {}},                                       // a stateful set
    {"unknown",  "NO-SUCH-SET",    {{0x82, "?"}, {'a', "a"}}, {{0xfc, -1}}},
    // Sets with holes (bytes they leave undefined): the glyphs they have still show.
    {"greek",    "ISO-8859-7",     {{0xe0, "\xe1"}, {0xe3, "\xf0"}, {0xf8, "\xb0"}, {0xab, "\xbd"}, {0x82, "?"}}, {{0xe1, 0xe0}, {0xae, -1}, {0xf0, 0xe3}}},
    {"hebrew",   "ISO-8859-8",     {{0xf6, "\xba"}, {0xf8, "\xb0"}, {0xf1, "\xb1"}, {0xe0, "?"}}, {{0xba, 0xf6}, {0xa1, -1}, {0xe0, -1}}},
    {"latin3",   "ISO-8859-3",     {{0x82, "\xe9"}, {0x81, "\xfc"}, {0x87, "\xe7"}, {0xe1, "\xdf"}}, {{0xfc, 0x81}, {0xa5, -1}, {0xe9, 0x82}}},
};
// clang-format on

class Charsets : public ::testing::TestWithParam<glyph_case> {};

TEST_P(Charsets, GlyphsAndTypedBytes) {
    const glyph_case &c = GetParam();
    charset cs;
    charset_build(cs, c.codeset);
    for (const auto &o : c.out)
        EXPECT_EQ(out_of(cs, o.first), o.second) << "cell byte " << (int)o.first;
    for (const auto &i : c.in)
        EXPECT_EQ(cs.in[i.first - 0x80], i.second) << "typed byte " << (int)i.first;
    // Whatever the set, no cell byte is written as a control code.
    for (int b = 0; b < 256; b++) {
        std::string s = out_of(cs, (unsigned char)b);
        ASSERT_FALSE(s.empty()) << b;
        for (unsigned char x : s)
            ASSERT_FALSE(x < 0x20 || x == 0x7f ||
                         (!cs.utf8 && x >= 0x80 && x < 0xa0 && std::string(c.codeset) != "IBM437"))
                << "cell byte " << b << " written with control " << (int)x;
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, Charsets, ::testing::ValuesIn(glyph_cases),
                         [](const ::testing::TestParamInfo<glyph_case> &i) {
                             return std::string(i.param.name);
                         });

TEST(Charsets, TheDecoderReadsTypedBytesInTheSet) {
    charset latin1, ascii;
    charset_build(latin1, "ISO-8859-1");
    charset_build(ascii, "ANSI_X3.4-1968");
    struct {
        const charset *cs;
        std::string bytes;
        std::vector<int> keys;
    } cases[] = {
        {&latin1, "a\xfc\xe9\x1b[A\xa4z", {'a', 0x81, 0x82, 0, 'z'}}, // ü é, Up, ¤ has no key
        {&ascii, "a\xfc\xc3\xa9z", {'a', 'z'}},
        {nullptr, "a\xc3\xbc\xfcz", {'a', 0x81, 'z'}}, // UTF-8; the stray 0xFC dropped
    };
    for (const auto &c : cases) {
        static pc_key out[max_keys_per_decode];
        size_t n;
        size_t used = decode_keys((const unsigned char *)c.bytes.data(), c.bytes.size(), 1000,
                                  family_xterm, out, &n, c.cs);
        EXPECT_EQ(used, c.bytes.size());
        std::vector<int> got;
        for (size_t i = 0; i < n; i++)
            got.push_back(out[i].ch);
        EXPECT_EQ(got, c.keys) << c.bytes;
    }
}

// The CP437 table itself, against the C library's own CP437 both ways: every
// byte from 0x20 to 0x7E and from 0x80 up is the character iconv makes of it,
// and that character is found again as the same byte. iconv gives the bytes
// below 0x20 and 0x7F as control codes: they are the IBM PC's glyphs here.
TEST(Cp437Table, MatchesTheCLibrarysCp437BothWays) {
    iconv_t from = iconv_open("UTF-32LE", "CP437"), to = iconv_open("CP437", "UTF-32LE");
    if (from == (iconv_t)-1 || to == (iconv_t)-1) GTEST_SKIP() << "iconv has no CP437 here";
    for (int b = 0x20; b < 0x100; b++) {
        if (b == 0x7F) continue;
        char in = (char)b, *ip = &in;
        unsigned char u[4] = {};
        char *op = (char *)u;
        size_t il = 1, ol = sizeof u;
        iconv(from, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(iconv(from, &ip, &il, &op, &ol), (size_t)-1) << b;
        uint32_t cp = (uint32_t)u[0] | u[1] << 8 | u[2] << 16 | (uint32_t)u[3] << 24;
        EXPECT_EQ(cp437_to_unicode((unsigned char)b), cp) << "byte " << b;
        char back = 0, *bp = &back, *up = (char *)u;
        size_t ul = sizeof u, bl = 1;
        iconv(to, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(iconv(to, &up, &ul, &bp, &bl), (size_t)-1) << b;
        EXPECT_EQ((unsigned char)back, b) << "character " << cp;
        if (b >= 0x80) {
            EXPECT_EQ(cp437_from_unicode(cp), b) << "character " << cp;
        }
    }
    iconv_close(from);
    iconv_close(to);
    // The PC's glyphs for the control codes, as its character chart draws them.
    const uint32_t low[32] = {0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                              0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                              0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                              0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
    for (int b = 0; b < 0x20; b++)
        EXPECT_EQ(cp437_to_unicode((unsigned char)b), low[b]) << "byte " << b;
    EXPECT_EQ(cp437_to_unicode(0x7F), 0x2302u); // a house
}

} // namespace

namespace {

// The locale the environment names decides the character set: LC_ALL over
// LC_CTYPE over LANG, the first that is set and not empty.
struct locale_case {
    const char *name;
    const char *lc_all, *lc_ctype, *lang;
    bool utf8;
};

// clang-format off
const locale_case locale_cases[] = {
    {"LANG in UTF-8",                 "",  "",           "C.UTF-8",     true},
    {"utf8 spelt small",              "",  "en_US.utf8", "C",           true},
    {"LC_ALL over the others",        "C", "C.UTF-8",    "en_US.UTF-8", false},
    {"LC_CTYPE over LANG",            "",  "POSIX",      "C.UTF-8",     false},
    {"a modifier after the set",      "",  "",           "C.UTF-8@x",   true},
    {"nothing set is the C locale",   "",  "",           "",            false},
};
// clang-format on

class LocaleNames : public ::testing::TestWithParam<locale_case> {};

TEST_P(LocaleNames, TheEnvironmentPicksTheSet) {
    const locale_case &c = GetParam();
    const char *vars[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    const char *values[] = {c.lc_all, c.lc_ctype, c.lang};
    std::string saved[3];
    bool had[3];
    for (int i = 0; i < 3; i++) {
        const char *v = getenv(vars[i]);
        had[i] = v, saved[i] = v ? v : "";
        setenv(vars[i], values[i], 1);
    }
    charset cs;
    charset_for_locale(cs);
    for (int i = 0; i < 3; i++)
        had[i] ? setenv(vars[i], saved[i].c_str(), 1) : unsetenv(vars[i]);
    EXPECT_EQ(cs.utf8, c.utf8);
    // CP437 0x82 is é: UTF-8 has it, the C locale shows it as '?'.
    std::string e_acute(cs.out[0x82], cs.out_len[0x82]);
    EXPECT_EQ(e_acute, c.utf8 ? "\xc3\xa9" : "?");
}

INSTANTIATE_TEST_SUITE_P(Cases, LocaleNames, ::testing::ValuesIn(locale_cases),
                         case_name<locale_case>);

} // namespace

namespace {

// A locale whose name states its character set is taken at its word,
// installed or not (none of these but C.UTF-8 is installed where the tests
// run); the first of LC_ALL, LC_CTYPE and LANG that is set decides.
struct named_set_case {
    const char *name;
    const char *lc_all, *lc_ctype, *lang;
    unsigned char cell;
    const char *shown; // the bytes the cell is written as
};

// clang-format off
const named_set_case named_set_cases[] = {
    {"latin1_not_installed",       "",                 "",                 "de_DE.ISO-8859-1", 0x82, "\xe9"},
    {"latin1_spelt_as_glibc_does", "",                 "",                 "de_DE.iso88591",   0x81, "\xfc"},
    {"greek_with_holes",           "",                 "",                 "el_GR.ISO-8859-7", 0xe0, "\xe1"},
    {"hebrew_with_a_modifier",     "",                 "",                 "he_IL.ISO-8859-8@x", 0xf6, "\xba"},
    {"utf8_with_a_modifier",       "",                 "",                 "sr_RS.UTF-8@latin", 0x82, "\xc3\xa9"},
    {"lc_all_states_latin1",       "de_DE.ISO-8859-1", "C.UTF-8",          "C.UTF-8",          0x82, "\xe9"},
    {"lc_ctype_over_lang",         "",                 "de_DE.ISO-8859-1", "C.UTF-8",          0x82, "\xe9"},
    {"empty_lc_all_is_unset",      "",                 "",                 "C.UTF-8",          0x82, "\xc3\xa9"},
    {"no_set_named_not_installed", "",                 "",                 "fr_FR",            0x82, "?"},
    {"a_set_iconv_does_not_know",  "",                 "",                 "xx_XX.NO-SUCH-SET", 0x82, "?"},
};
// clang-format on

class LocaleNamingASet : public ::testing::TestWithParam<named_set_case> {};

TEST_P(LocaleNamingASet, IsTakenAtItsWord) {
    const named_set_case &c = GetParam();
    const char *vars[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    const char *values[] = {c.lc_all, c.lc_ctype, c.lang};
    std::string saved[3];
    bool had[3];
    for (int i = 0; i < 3; i++) {
        const char *v = getenv(vars[i]);
        had[i] = v, saved[i] = v ? v : "";
        setenv(vars[i], values[i], 1);
    }
    charset cs;
    charset_for_locale(cs);
    for (int i = 0; i < 3; i++)
        had[i] ? setenv(vars[i], saved[i].c_str(), 1) : unsetenv(vars[i]);
    EXPECT_EQ(std::string(cs.out[c.cell], cs.out_len[c.cell]), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Names, LocaleNamingASet, ::testing::ValuesIn(named_set_cases),
                         case_name<named_set_case>);

} // namespace
