// The key decoder, from tables of what terminals send.
#include "console/keys.h"

#include "tests/support.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct K {
    int ch, scan;
    bool operator==(const K &o) const { return ch == o.ch && scan == o.scan; }
};
K C(int ch) { return {ch, 0}; }
K X(int scan) { return {0, scan}; }

std::ostream &operator<<(std::ostream &os, const K &k) {
    return k.ch ? os << "ch" << k.ch : os << "scan" << k.scan;
}

std::vector<K> decode_all(const std::string &bytes, key_family fam, int ms = 1000,
                          size_t *used_out = nullptr) {
    std::vector<pc_key> out(bytes.size() + 1);
    size_t n;
    size_t used =
        decode_keys((const unsigned char *)bytes.data(), bytes.size(), ms, fam, out.data(), &n);
    if (used_out) *used_out = used;
    std::vector<K> keys;
    for (size_t i = 0; i < n; i++)
        keys.push_back({out[i].ch, out[i].scan});
    return keys;
}

struct key_case {
    const char *name;
    key_family fam;
    std::string bytes;
    std::vector<K> keys;
};

const key_case cases[] = {
    // Plain keys.
    {"letters and Enter", family_xterm, "q \r", {C('q'), C(' '), C(13)}},
    {"backspace as DEL", family_xterm, "\x7f", {C(8)}},
    {"backspace as BS", family_xterm, "\x08", {C(8)}},
    {"ctrl letters and tab", family_xterm, "\x01\x1a\t\x03", {C(1), C(26), C(9), C(3)}},
    {"lone escape once settled", family_xterm, "\x1b", {C(27)}},
    // xterm and its kin.
    {"xterm F1-F4 as SS3", family_xterm, "\x1bOP\x1bOQ\x1bOR\x1bOS", {X(59), X(60), X(61), X(62)}},
    {"xterm F5-F12",
     family_xterm,
     "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
     {X(63), X(64), X(65), X(66), X(67), X(68), X(133), X(134)}},
    {"xterm shift F1 and F5", family_xterm, "\x1b[1;2P\x1b[15;2~", {X(84), X(88)}},
    {"xterm ctrl and alt function keys",
     family_xterm,
     "\x1b[1;5Q\x1b[21;3~\x1b[24;5~\x1b[23;2~",
     {X(95), X(113), X(138), X(135)}},
    {"cursor keys normal",
     family_xterm,
     "\x1b[A\x1b[B\x1b[C\x1b[D\x1b[H\x1b[F",
     {X(72), X(80), X(77), X(75), X(71), X(79)}},
    {"cursor keys application",
     family_xterm,
     "\x1bOA\x1bOB\x1bOC\x1bOD\x1bOH\x1bOF",
     {X(72), X(80), X(77), X(75), X(71), X(79)}},
    {"editing keys",
     family_xterm,
     "\x1b[2~\x1b[3~\x1b[5~\x1b[6~\x1b[1~\x1b[4~",
     {X(82), X(83), X(73), X(81), X(71), X(79)}},
    {"ctrl cursor and editing keys",
     family_xterm,
     "\x1b[1;5D\x1b[1;5C\x1b[1;5A\x1b[1;5B\x1b[1;5H\x1b[1;5F\x1b[5;5~\x1b[6;5~\x1b[2;5~\x1b[3;5~",
     {X(115), X(116), X(141), X(145), X(119), X(117), X(132), X(118), X(146), X(147)}},
    {"shift cursor keys are the plain ones", family_xterm, "\x1b[1;2A", {X(72)}},
    {"shift tab", family_xterm, "\x1b[Z", {X(15)}},
    {"alt letters digits and signs",
     family_xterm,
     "\x1bq\x1bM\x1b"
     "1\x1b"
     "0\x1b-\x1b=",
     {X(16), X(50), X(120), X(129), X(130), X(131)}},
    {"alt on a key without a PC code is Escape then the key",
     family_xterm,
     "\x1b;",
     {C(27), C(';')}},
    {"escape escape", family_xterm, "\x1b\x1b", {C(27), C(27)}},
    {"keypad in application mode", family_xterm, "\x1bOM\x1bOq\x1bOk", {C(13), C('1'), C('+')}},
    // rxvt.
    {"rxvt F1 and F11", family_rxvt, "\x1b[11~\x1b[23$", {X(59), X(135)}},
    {"rxvt shift F1 F2 share F11 F12", family_rxvt, "\x1b[23~\x1b[24~", {X(84), X(85)}},
    {"rxvt shift F3-F10",
     family_rxvt,
     "\x1b[25~\x1b[26~\x1b[28~\x1b[29~\x1b[31~\x1b[32~\x1b[33~\x1b[34~",
     {X(86), X(87), X(88), X(89), X(90), X(91), X(92), X(93)}},
    {"rxvt ctrl suffix", family_rxvt, "\x1b[11^\x1b[23^", {X(94), X(137)}},
    {"rxvt home end and ctrl arrows",
     family_rxvt,
     "\x1b[7~\x1b[8~\x1bOd\x1bOc\x1b[7^",
     {X(71), X(79), X(115), X(116), X(119)}},
    {"rxvt shift arrows", family_rxvt, "\x1b[a\x1b[d", {X(72), X(75)}},
    // The Linux console.
    {"linux F1-F5",
     family_linux,
     "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
     {X(59), X(60), X(61), X(62), X(63)}},
    {"linux 23~ is shift F1", family_linux, "\x1b[23~\x1b[28~", {X(84), X(88)}},
    // VT220 and screen.
    {"vt220 find and select", family_xterm, "\x1b[1~\x1b[4~", {X(71), X(79)}},
    // UTF-8.
    {"utf-8 to cp437", family_xterm, "\xc3\xa9\xc2\xb1\xe2\x96\x91", {C(0x82), C(0xF1), C(0xB0)}},
    {"utf-8 without a cp437 glyph is dropped",
     family_xterm,
     "\xe2\x82\xac"
     "a",
     {C('a')}},
    {"stray bytes are dropped",
     family_xterm,
     "\xff\x80"
     "b\xc3",
     {C('b')}},
    // What no key sends.
    {"unknown sequences are dropped whole",
     family_xterm,
     "\x1b[99~\x1b[?1;2c\x1b[200~x\x1b[I",
     {C('x')}},
    {"a control byte ends a broken sequence", family_xterm, "\x1b[12\r", {C(13)}},
};

class Decoder : public ::testing::TestWithParam<key_case> {};

TEST_P(Decoder, GivesThePcKeys) {
    const key_case &c = GetParam();
    EXPECT_EQ(decode_all(c.bytes, c.fam), c.keys);
}

INSTANTIATE_TEST_SUITE_P(Cases, Decoder, ::testing::ValuesIn(cases), case_name<key_case>);

TEST(DecoderTiming, AnEscapeWaitsForTheRestOfItsSequence) {
    size_t used;
    EXPECT_TRUE(decode_all("\x1b", family_xterm, 10, &used).empty());
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(decode_all("\x1b", family_xterm, key_escape_wait_ms), std::vector<K>{C(27)});
    // Split across reads: the first part waits, then the whole decodes.
    EXPECT_TRUE(decode_all("\x1b[1", family_xterm, 5, &used).empty());
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(decode_all("\x1b[15;2~", family_xterm, 5), std::vector<K>{X(88)});
    // Keys before an unfinished tail go through; the tail stays.
    EXPECT_EQ(decode_all("ab\x1bO", family_xterm, 5, &used), (std::vector<K>{C('a'), C('b')}));
    EXPECT_EQ(used, 2u);
    // An unfinished UTF-8 character waits too.
    EXPECT_TRUE(decode_all("\xe2\x96", family_xterm, 5, &used).empty());
    EXPECT_EQ(used, 0u);
}

TEST(DecoderTiming, AnUnfinishedSequenceSettledIsDroppedOrAlt) {
    EXPECT_EQ(decode_all("\x1bO", family_xterm, 60), std::vector<K>{X(24)}); // Alt+O
    EXPECT_EQ(decode_all("\x1b[", family_xterm, 60), (std::vector<K>{C(27), C('[')}));
    EXPECT_TRUE(decode_all("\x1b[15;", family_xterm, 60).empty());
}

TEST(DecoderFamily, TermDecides) {
    EXPECT_EQ(key_family_for_term("rxvt-unicode-256color"), family_rxvt);
    EXPECT_EQ(key_family_for_term("linux"), family_linux);
    EXPECT_EQ(key_family_for_term("xterm-256color"), family_xterm);
    EXPECT_EQ(key_family_for_term("screen"), family_xterm);
    EXPECT_EQ(key_family_for_term(nullptr), family_xterm);
    EXPECT_EQ(decode_all("\x1b[23~", family_xterm), std::vector<K>{X(133)});
    EXPECT_EQ(decode_all("\x1b[23~", family_rxvt), std::vector<K>{X(84)});
}

} // namespace
