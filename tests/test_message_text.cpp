// Text from outside as a message carries it: every control byte escaped,
// in a UTF-8 locale every byte that is not UTF-8 too, and cut at the bound
// with a mark.
#include "base/message_text.h"

#include "tests/support.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// Whether what a terminal would be given holds a control: a C0 byte, DEL,
// and in UTF-8 a byte that is no part of a well-formed character or a C1
// character written in UTF-8; elsewhere a C1 byte.
bool holds_control(const std::string &s, bool utf8) {
    for (size_t i = 0; i < s.size(); i++) {
        unsigned char c = (unsigned char)s[i];
        if (c < 0x20 || c == 0x7F) return true;
        if (c < 0x80) continue;
        if (!utf8) {
            if (c < 0xA0) return true;
            continue;
        }
        size_t len = c >= 0xC2 && c <= 0xDF   ? 2
                     : c >= 0xE0 && c <= 0xEF ? 3
                     : c >= 0xF0 && c <= 0xF4 ? 4
                                              : 0;
        if (len == 0 || i + len > s.size()) return true;
        for (size_t k = 1; k < len; k++)
            if (((unsigned char)s[i + k] & 0xC0) != 0x80) return true;
        if (c == 0xC2 && (unsigned char)s[i + 1] < 0xA0) return true;
        i += len - 1;
    }
    return false;
}

struct text_case {
    const char *name;
    std::string text;
    bool utf8;
    std::string shown; // what the message carries; "" where only the bounds are checked
};

const std::string megabyte(1 << 20, 'A');
const std::string escapes_of_a_megabyte(1 << 20, '\033');

// clang-format off
const text_case text_cases[] = {
    {"plain text stays",            "/srv/bbs/zendle.cfg",                 true,  "/srv/bbs/zendle.cfg"},
    {"an escape",                   "x\033[2J",                            true,  "x\\033[2J"},
    {"a title set with OSC",        "x\033]2;OWNED\007\033[2J",            true,  "x\\033]2;OWNED\\007\\033[2J"},
    {"NUL and DEL",                 std::string("a\0b\x7f", 4),            true,  "a\\000b\\177"},
    {"a newline and a tab",         "a\nb\tc",                             true,  "a\\012b\\011c"},
    {"a raw C1 CSI in UTF-8",       "a\x9b" "2J",                          true,  "a\\x9b2J"},
    {"a C1 CSI written in UTF-8",   "a\xc2\x9b" "2J",                      true,  "a\\xc2\\x9b2J"},
    {"a C1 CSI in Latin-1",         "a\x9b" "2J",                          false, "a\\x9b2J"},
    {"UTF-8 letters stay",          "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", true, "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
    {"Latin-1 letters stay there",  "caf\xe9",                             false, "caf\xe9"},
    {"a Latin-1 byte in UTF-8",     "caf\xe9",                             true,  "caf\\xe9"},
    {"a cut-off character",         "caf\xc3",                             true,  "caf\\xc3"},
    {"an overlong slash",           "a\xc0\xaf",                           true,  "a\\xc0\\xaf"},
    {"a surrogate",                 "a\xed\xa0\x80",                       true,  "a\\xed\\xa0\\x80"},
    {"past the last character",     "a\xf4\x90\x80\x80",                   true,  "a\\xf4\\x90\\x80\\x80"},
    {"exactly the bound",           std::string(256, 'x'),                 true,  std::string(256, 'x')},
    {"one byte past the bound",     std::string(257, 'x'),                 true,  std::string(256, 'x') + "[...]"},
    {"an escape not cut in two",    std::string(254, 'x') + "\033",        true,  std::string(254, 'x') + "[...]"},
    {"a character not cut in two",  std::string(255, 'x') + "\xc3\xa9",    true,  std::string(255, 'x') + "[...]"},
    {"a megabyte",                  megabyte,                              true,  std::string(256, 'A') + "[...]"},
    {"a megabyte of escapes",       escapes_of_a_megabyte,                 true,  ""},
    {"a megabyte of NUL in Latin-1", std::string(1 << 20, '\0'),           false, ""},
    {"a megabyte of C1 in UTF-8",   std::string(1 << 20, '\x9b'),          true,  ""},
    {"empty",                       "",                                    true,  ""},
};
// clang-format on

class MessageText : public ::testing::TestWithParam<text_case> {};

TEST_P(MessageText, HoldsNoControlAndKeepsToTheBound) {
    const text_case &c = GetParam();
    std::string got = message_text(c.text, c.utf8);
    if (!c.shown.empty() || c.text.empty()) {
        EXPECT_EQ(got, c.shown);
    }
    EXPECT_FALSE(holds_control(got, c.utf8)) << got;
    EXPECT_LE(got.size(), message_text_limit + strlen(message_cut_mark));
    // Those given by their bounds alone are all far past the bound.
    if (c.shown.empty() && !c.text.empty()) {
        ASSERT_GE(got.size(), strlen(message_cut_mark));
        EXPECT_EQ(got.substr(got.size() - strlen(message_cut_mark)), message_cut_mark);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MessageText, ::testing::ValuesIn(text_cases), case_name<text_case>);

} // namespace
