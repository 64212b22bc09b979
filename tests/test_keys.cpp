// The key decoder, from tables of what terminals send.
#include "console/keys.h"
#include "console/pc_keys.h"
#include "base/charset.h"

#include "tests/support.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A decoded key as the tests compare it: a character with scan 0, or a scan code with ch 0. Both
// fields are compared, so a character that arrives with a stray scan code fails.
struct K {
    int ch, scan;
    bool operator==(const K &o) const { return ch == o.ch && scan == o.scan; }
};
K C(int ch) { return {ch, 0}; }
K X(int scan) { return {0, scan}; }

// gtest prints keys through this when a comparison fails, so Enter shows as ch13 instead of raw
// bytes. A key with ch 0 is shown by its scan code.
std::ostream &operator<<(std::ostream &os, const K &k) {
    return k.ch ? os << "ch" << k.ch : os << "scan" << k.scan;
}

// Makes a single decode_keys call and does not loop, so bytes the decoder leaves unread are simply
// not in the result; used_out tells how many it took. The default of 1000 ms is long past the
// wait, so an unfinished sequence at the end counts as settled.
std::vector<K> decode_all(const std::string &bytes, key_family fam, int ms = 1000,
                          size_t *used_out = nullptr) {
    // Static, so every call writes to the same array. The keys are copied into a vector before
    // returning, which lets a test hold the results of several calls.
    static pc_key out[max_keys_per_decode];
    size_t n;
    // The cast makes bytes from 0x80 up arrive as positive values, as the UTF-8 rows need.
    size_t used = decode_keys((const unsigned char *)bytes.data(), bytes.size(), ms, fam, out, &n);
    if (used_out) *used_out = used;
    std::vector<K> keys;
    for (size_t i = 0; i < n; i++)
        keys.push_back({out[i].ch, out[i].scan});
    return keys;
}

// The keys are the whole expected output in order, so a sequence that must be dropped is tested by
// its absence, often with an ordinary letter after it to show that decoding resumed in the right
// place.
struct key_case {
    const char *name;
    key_family fam;
    // Hex escapes in a literal take every hex digit that follows, so Escape and then "1" must be
    // written "\x1b" "1"; joined, they would be read as one number. A literal also ends at its
    // first zero byte when it becomes a string, so a row with a NUL would need an explicit length.
    std::string bytes;
    std::vector<K> keys;
};

// F-key scan codes by number, as the table below reads best.
int F(int n) { return n <= 10 ? scan_f1 + n - 1 : scan_f11 + n - 11; }
// F11 and F12 count from a base of their own: shift_F(10) is scan_shift_f1 + 9, but shift_F(11) is
// scan_shift_f11 itself. The same split holds for the ctrl and alt forms. Nothing checks the
// range, so n must be 1 to 12.
int shift_F(int n) { return n <= 10 ? scan_shift_f1 + n - 1 : scan_shift_f11 + n - 11; }
int ctrl_F(int n) { return n <= 10 ? scan_ctrl_f1 + n - 1 : scan_ctrl_f11 + n - 11; }
int alt_F(int n) { return n <= 10 ? scan_alt_f1 + n - 1 : scan_alt_f11 + n - 11; }

// clang-format off
const key_case cases[] = {
    // Plain keys.
    {"letters and Enter",            family_xterm, "q \r",                     {C('q'), C(' '), C(key_enter)}},
    {"backspace as DEL",             family_xterm, "\x7f",                     {C(key_backspace)}},
    {"backspace as BS",              family_xterm, "\x08",                     {C(key_backspace)}},
    {"ctrl letters and tab",         family_xterm, "\x01\x1a\t\x03",           {C(1), C(26), C(key_tab), C(key_ctrl_c)}},
    {"lone escape once settled",     family_xterm, "\x1b",                     {C(key_escape)}},
    // xterm and its kin.
    {"xterm F1-F4 as SS3",           family_xterm, "\x1bOP\x1bOQ\x1bOR\x1bOS",  {X(F(1)), X(F(2)), X(F(3)), X(F(4))}},
    {"xterm F5-F12",                 family_xterm, "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~", {X(F(5)), X(F(6)), X(F(7)), X(F(8)), X(F(9)), X(F(10)), X(F(11)), X(F(12))}},
    {"xterm shift F1 and F5",        family_xterm, "\x1b[1;2P\x1b[15;2~",       {X(shift_F(1)), X(shift_F(5))}},
    {"xterm ctrl and alt F keys",    family_xterm, "\x1b[1;5Q\x1b[21;3~\x1b[24;5~\x1b[23;2~", {X(ctrl_F(2)), X(alt_F(10)), X(ctrl_F(12)), X(shift_F(11))}},
    {"cursor keys normal",           family_xterm, "\x1b[A\x1b[B\x1b[C\x1b[D\x1b[H\x1b[F", {X(scan_up), X(scan_down), X(scan_right), X(scan_left), X(scan_home), X(scan_end)}},
    {"cursor keys application",      family_xterm, "\x1bOA\x1bOB\x1bOC\x1bOD\x1bOH\x1bOF", {X(scan_up), X(scan_down), X(scan_right), X(scan_left), X(scan_home), X(scan_end)}},
    {"editing keys",                 family_xterm, "\x1b[2~\x1b[3~\x1b[5~\x1b[6~\x1b[1~\x1b[4~", {X(scan_ins), X(scan_del), X(scan_pgup), X(scan_pgdn), X(scan_home), X(scan_end)}},
    {"ctrl cursor and editing keys", family_xterm, "\x1b[1;5D\x1b[1;5C\x1b[1;5A\x1b[1;5B\x1b[1;5H\x1b[1;5F\x1b[5;5~\x1b[6;5~\x1b[2;5~\x1b[3;5~", {X(scan_ctrl_left), X(scan_ctrl_right), X(scan_ctrl_up), X(scan_ctrl_down), X(scan_ctrl_home), X(scan_ctrl_end), X(scan_ctrl_pgup), X(scan_ctrl_pgdn), X(scan_ctrl_ins), X(scan_ctrl_del)}},
    {"alt cursor keys",              family_xterm, "\x1b[1;3A\x1b[3;3~",        {X(scan_alt_up), X(scan_alt_del)}},
    {"shift cursor keys are plain",  family_xterm, "\x1b[1;2A",                {X(scan_up)}},
    {"shift tab",                    family_xterm, "\x1b[Z",                   {X(scan_shift_tab)}},
    {"alt letters digits and signs", family_xterm, "\x1bq\x1bM\x1b" "1\x1b" "0\x1b-\x1b=", {X(scan_alt_q), X(scan_alt_z + 6), X(scan_alt_1), X(scan_alt_0), X(scan_alt_minus), X(scan_alt_equals)}},
    {"alt on a key without a PC code is Escape then the key", family_xterm, "\x1b;", {C(key_escape), C(';')}},
    {"alt left bracket once settled", family_xterm, "\x1b[",                  {X(scan_alt_left_bracket)}},
    {"escape escape",                family_xterm, "\x1b\x1b",                 {C(key_escape), C(key_escape)}},
    {"keypad in application mode",   family_xterm, "\x1bOM\x1bOq\x1bOk",        {C(key_enter), C('1'), C('+')}},
    // rxvt.
    {"rxvt F1 and shift F11",        family_rxvt,  "\x1b[11~\x1b[23$",          {X(F(1)), X(shift_F(11))}},
    {"rxvt shift F1 F2 share F11 F12", family_rxvt, "\x1b[23~\x1b[24~",         {X(shift_F(1)), X(shift_F(2))}},
    {"rxvt shift F3-F10",            family_rxvt,  "\x1b[25~\x1b[26~\x1b[28~\x1b[29~\x1b[31~\x1b[32~\x1b[33~\x1b[34~", {X(shift_F(3)), X(shift_F(4)), X(shift_F(5)), X(shift_F(6)), X(shift_F(7)), X(shift_F(8)), X(shift_F(9)), X(shift_F(10))}},
    {"rxvt ctrl suffix",             family_rxvt,  "\x1b[11^\x1b[23^",          {X(ctrl_F(1)), X(ctrl_F(11))}},
    {"rxvt home end and ctrl arrows", family_rxvt, "\x1b[7~\x1b[8~\x1bOd\x1bOc\x1b[7^", {X(scan_home), X(scan_end), X(scan_ctrl_left), X(scan_ctrl_right), X(scan_ctrl_home)}},
    {"rxvt shift arrows",            family_rxvt,  "\x1b[a\x1b[d",              {X(scan_up), X(scan_left)}},
    // The Linux console.
    {"linux F1-F5",                  family_linux, "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {X(F(1)), X(F(2)), X(F(3)), X(F(4)), X(F(5))}},
    {"linux 23~ is shift F1",        family_linux, "\x1b[23~\x1b[28~",          {X(shift_F(1)), X(shift_F(5))}},
    {"linux form seen through screen", family_xterm, "\x1b[[A\x1bOd",           {X(F(1)), X(scan_ctrl_left)}},
    {"an unknown console key is dropped whole", family_linux, "\x1b[[Zq",      {C('q')}},
    {"a cut console key leaves the next key whole", family_linux, "\x1b[[\x1b[A", {X(scan_up)}},
    {"a cut console key leaves an Enter",  family_linux, "\x1b[[\r",         {C(key_enter)}},
    // PuTTY (pterm 0.78 seen here), default function keys, both cursor-key modes.
    {"putty shift F1 F2 F3 F10 as F11-F20", family_putty, "\x1b[23~\x1b[24~\x1b[25~\x1b[34~", {X(shift_F(1)), X(shift_F(2)), X(shift_F(3)), X(shift_F(10))}},
    {"putty F1 and F10",             family_putty, "\x1b[11~\x1b[21~",          {X(F(1)), X(F(10))}},
    {"putty ctrl arrows normal mode", family_putty, "\x1bOD\x1bOA\x1b[D",       {X(scan_ctrl_left), X(scan_ctrl_up), X(scan_left)}},
    {"putty ctrl arrows application mode", family_putty_app, "\x1b[D\x1b[A\x1bOD", {X(scan_ctrl_left), X(scan_ctrl_up), X(scan_left)}},
    {"putty app mode xterm modifiers", family_putty_app, "\x1b[1;5C",           {X(scan_ctrl_right)}},
    // st (0.9 seen here), keypad-transmit mode off.
    {"st delete and insert",         family_st,    "\x1b[P\x1b[4h",            {X(scan_del), X(scan_ins)}},
    {"st ctrl and shift editing keys", family_st,  "\x1b[M\x1b[L\x1b[J\x1b[2K\x1b[4l\x1b[K", {X(scan_ctrl_del), X(scan_ctrl_ins), X(scan_ctrl_end), X(scan_del), X(scan_ins), X(scan_end)}},
    {"st shift F1 and F10",          family_st,    "\x1b[1;2P\x1b[21;2~\x1b[23~", {X(shift_F(1)), X(shift_F(10)), X(F(11))}},
    {"csi P is F1 outside st",       family_xterm, "\x1b[P",                    {X(F(1))}},
    // VT220 and screen.
    {"vt220 find and select",        family_xterm, "\x1b[1~\x1b[4~",            {X(scan_home), X(scan_end)}},
    // Escape before a whole sequence: that key with Alt (rxvt-unicode's way), in every family.
    {"urxvt alt F10",                family_rxvt,  "\x1b\x1b[21~",              {X(alt_F(10))}},
    {"alt cursor keys both forms",   family_xterm, "\x1b\x1b[A\x1b\x1bOB\x1b\x1b[6~", {X(scan_alt_up), X(scan_alt_down), X(scan_alt_pgdn)}},
    {"alt with a shifted F key",     family_rxvt,  "\x1b\x1b[25~\x1b\x1b[23$", {X(alt_F(3)), X(alt_F(11))}},
    {"alt F1 and F11 in xterm",      family_xterm, "\x1b\x1bOP\x1b\x1b[23~",    {X(alt_F(1)), X(alt_F(11))}},
    {"alt with a console F key",     family_linux, "\x1b\x1b[[A",               {X(alt_F(1))}},
    {"alt with rxvt home",           family_rxvt,  "\x1b\x1b[7~",               {X(scan_alt_home)}},
    {"ctrl wins over alt on arrows", family_xterm, "\x1b\x1b[1;5D",             {X(scan_ctrl_left)}},
    {"an already alt key stays",     family_xterm, "\x1b\x1b[21;3~",            {X(alt_F(10))}},
    {"alt with an unknown sequence is dropped whole", family_xterm, "\x1b\x1b[99~q", {C('q')}},
    {"escape before alt letter",     family_xterm, "\x1b\x1bq",                 {C(key_escape), X(scan_alt_q)}},
    {"escape before alt bracket settled", family_xterm, "\x1b\x1b[",           {C(key_escape), X(scan_alt_left_bracket)}},
    {"alt before the longest key is longer than any", family_xterm, "\x1b\x1b[" + std::string(key_sequence_max - 4, '0') + "6~x", {C('x')}},
    {"alt before a key one shorter",  family_xterm, "\x1b\x1b[" + std::string(key_sequence_max - 5, '0') + "6~", {X(scan_alt_pgdn)}},
    // VT220's F15 (CSI 28~): Shift+F5 only where a PC keyboard sends it so.
    {"28~ is help in xterm: no key", family_xterm, "\x1b[28~q",                {C('q')}},
    {"28~ is help in st",            family_st,    "\x1b[28~\x1b[28;2~q",       {C('q')}},
    {"28~ is shift F5 in putty",     family_putty, "\x1b[28~",                   {X(shift_F(5))}},
    {"rxvt ctrl shift F5",           family_rxvt,  "\x1b[28^\x1b[28@",          {X(ctrl_F(5)), X(ctrl_F(5))}},
    {"29~ and the rest still shift", family_xterm, "\x1b[29~\x1b[34~",          {X(shift_F(6)), X(shift_F(10))}},
    // UTF-8.
    {"utf-8 to cp437",               family_xterm, "\xc3\xa9\xc2\xb1\xe2\x96\x91", {C(0x82), C(0xF1), C(0xB0)}},
    {"utf-8 without a cp437 glyph is dropped", family_xterm, "\xe2\x82\xac" "a", {C('a')}},
    {"stray bytes are dropped",      family_xterm, "\xff\x80" "b\xc3",         {C('b')}},
    // What no key sends.
    {"unknown sequences are dropped whole", family_xterm, "\x1b[99~\x1b[?1;2c\x1b[200~x\x1b[I", {C('x')}},
    {"a control byte ends a broken sequence", family_xterm, "\x1b[12\r",      {C(key_enter)}},
    {"a sequence longer than any key is none", family_xterm, "\x1b[" + std::string(40, '0') + "6~x", {C('x')}},
    {"a key as long as the longest is a key",  family_xterm, "\x1b[" + std::string(key_sequence_max - 4, '0') + "6~", {X(scan_pgdn)}},
    {"a byte longer is none",                  family_xterm, "\x1b[" + std::string(key_sequence_max - 3, '0') + "6~x", {C('x')}},
};
// clang-format on

class Decoder : public ::testing::TestWithParam<key_case> {};

TEST_P(Decoder, GivesThePcKeys) {
    const key_case &c = GetParam();
    // Uses the default settled time, which is why a lone "\x1b" gives Escape here at once. How
    // many bytes were used is not checked; the timing and output tests do that.
    EXPECT_EQ(decode_all(c.bytes, c.fam), c.keys);
}

INSTANTIATE_TEST_SUITE_P(Cases, Decoder, ::testing::ValuesIn(cases), case_name<key_case>);

TEST(DecoderTiming, AnEscapeWaitsForTheRestOfItsSequence) {
    size_t used;
    EXPECT_TRUE(decode_all("\x1b", family_xterm, 10, &used).empty());
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(decode_all("\x1b", family_xterm, key_escape_wait_ms), std::vector<K>{C(key_escape)});
    // Split across reads: the first part waits, then the whole decodes.
    EXPECT_TRUE(decode_all("\x1b[1", family_xterm, 5, &used).empty());
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(decode_all("\x1b[15;2~", family_xterm, 5), std::vector<K>{X(shift_F(5))});
    // Keys before an unfinished tail go through; the tail stays.
    EXPECT_EQ(decode_all("ab\x1bO", family_xterm, 5, &used), (std::vector<K>{C('a'), C('b')}));
    EXPECT_EQ(used, 2u);
    // Alt+[ is only told from a CSI sequence's start by the wait.
    EXPECT_TRUE(decode_all("\x1b[", family_xterm, 10, &used).empty());
    EXPECT_EQ(used, 0u);
    // An unfinished UTF-8 character waits too.
    EXPECT_TRUE(decode_all("\xe2\x96", family_xterm, 5, &used).empty());
    EXPECT_EQ(used, 0u);
    // An Escape before the start of a sequence waits for the rest of it.
    EXPECT_TRUE(decode_all("\x1b\x1b", family_rxvt, 10, &used).empty());
    EXPECT_EQ(used, 0u);
    EXPECT_TRUE(decode_all("\x1b\x1b[2", family_rxvt, 10, &used).empty());
    EXPECT_EQ(used, 0u);
}

// A lead byte is never a key by itself: it waits past the Escape wait, up
// to a character's wait, while an Escape left before it settles.
TEST(DecoderTiming, ALeadByteWaitsLongerThanAnEscape) {
    size_t used;
    EXPECT_TRUE(decode_all("\xc3", family_xterm, key_escape_wait_ms, &used).empty());
    EXPECT_EQ(used, 0u);
    EXPECT_TRUE(decode_all("\xe2\x96", family_xterm, key_utf8_wait_ms - 1, &used).empty());
    EXPECT_EQ(used, 0u);
    EXPECT_TRUE(decode_all("\xe2\x96", family_xterm, key_utf8_wait_ms, &used).empty());
    EXPECT_EQ(used, 2u); // dropped at last
    EXPECT_EQ(decode_all("q\x1b\xc3", family_xterm, key_escape_wait_ms, &used),
              (std::vector<K>{C('q'), C(key_escape)}));
    EXPECT_EQ(used, 2u);
    struct {
        std::string tail;
        bool latin1;
        int wait;
    } tails[] = {
        {"\x1b", false, key_escape_wait_ms}, {"\x1b[1;", false, key_escape_wait_ms},
        {"\xc3", false, key_utf8_wait_ms},   {"\xe2\x96", false, key_utf8_wait_ms},
        {"\x1b", true, key_escape_wait_ms},  {"\xc3", true, key_escape_wait_ms},
    };
    static const charset latin1 = [] {
        charset cs;
        charset_build(cs, "ISO-8859-1");
        return cs;
    }();
    for (const auto &t : tails)
        EXPECT_EQ(key_tail_wait_ms((const unsigned char *)t.tail.data(), t.tail.size(),
                                   t.latin1 ? &latin1 : nullptr),
                  t.wait)
            << t.tail.substr(1) << (t.latin1 ? " latin1" : "");
}

// One call gives at most the keys its output holds; the bytes after the
// last of them are left unread for the next call, none of them lost.
TEST(DecoderOutput, StopsAtTheKeysItsOutputHolds) {
    // The last free place is filled by a three-byte sequence, so a decoder that counted bytes as
    // keys, or stopped in the middle of the sequence, would be caught.
    std::string bytes = std::string(max_keys_per_decode - 1, 'a') + "\x1b[A" + "bc";
    size_t used;
    std::vector<K> keys = decode_all(bytes, family_xterm, 1000, &used);
    // Must stop the test on failure, since back() on an empty vector is undefined.
    ASSERT_EQ(keys.size(), max_keys_per_decode);
    EXPECT_EQ(keys.back(), X(scan_up));
    // One byte for each of the max_keys_per_decode - 1 letters and three for the arrow: (max - 1)
    // + 3 = max + 2.
    EXPECT_EQ(used, max_keys_per_decode + 2);
    // Carrying on from used must begin exactly at "b"; a wrong count would lose a letter or repeat
    // part of the arrow.
    EXPECT_EQ(decode_all(bytes.substr(used), family_xterm), (std::vector<K>{C('b'), C('c')}));
}

TEST(DecoderTiming, AnUnfinishedSequenceSettledIsDroppedOrAlt) {
    // The Alt codes follow the keyboard's row, not the alphabet: counting from q as 0, the letters
    // q w e r t y u i o put o at 8.
    EXPECT_EQ(decode_all("\x1bO", family_xterm, 60), std::vector<K>{X(scan_alt_q + 8)}); // Alt+O
    EXPECT_EQ(decode_all("\x1b[", family_xterm, 60), std::vector<K>{X(scan_alt_left_bracket)});
    // Once it has parameters, a cut sequence can no longer be Alt and a letter. It gives no keys
    // at all, not an Escape followed by stray digits.
    EXPECT_TRUE(decode_all("\x1b[15;", family_xterm, 60).empty());
}

// An unknown sequence too long to hold is dropped as it arrives: its reader
// drops the part it has and asks where the rest ends, however it is split.
TEST(DecoderLongSequence, ItsRestIsDroppedUpToItsFinalByte) {
    // The body is 5000 digits and three more bytes, 5003 in all. The "$" ends it, as it ends
    // rxvt's shifted keys such as "\x1b[23$".
    std::string body = std::string(5000, '1') + ";2$";
    size_t used;
    // With 0 ms quiet the sequence is still arriving, so the decoder gives no key from the first
    // 102 bytes, two for "\x1b[" and 100 of the body.
    EXPECT_TRUE(decode_all("\x1b[" + body.substr(0, 100), family_xterm, 0, &used).empty());
    EXPECT_GT(100 + 2 - used, (size_t)key_sequence_max); // left unread, longer than any key
    struct {
        std::string bytes;
        // How many bytes from the front belong to the sequence and are to be dropped; whatever
        // follows is decoded as usual. For "9?~A" it is 3, which leaves "A".
        size_t rest;
        // False when all the bytes were taken without reaching an end, so the reader must go on
        // dropping with the next ones.
        bool ended;
    } cases[] = {
        {body + "x", body.size(), true}, // the final byte is the sequence's
        {"123;45", 6, false},            // still going on
        {"12\rq", 2, true},              // a control byte ends it and is read again
        {"\x1b[A", 0, true},             // so does an Escape
        {"9?~A", 3, true},               // a private marker is one of its bytes
    };
    for (const auto &c : cases) {
        bool ended;
        // The bytes given start inside the sequence, after its "\x1b[". In "12\rq" the two digits
        // are dropped and the count stops before the control byte, so the Enter is not lost.
        EXPECT_EQ(key_sequence_rest((const unsigned char *)c.bytes.data(), c.bytes.size(), &ended),
                  c.rest)
            << c.bytes.substr(0, 10);
        // Read after the call above, which is what sets it. Only the first ten bytes go into the
        // message, as the long row would fill the screen.
        EXPECT_EQ(ended, c.ended) << c.bytes.substr(0, 10);
    }
}

// An Escape before a whole sequence is that key with Alt in every family,
// split or not, and however the sequence itself is written.
TEST(DecoderAlt, AnEscapeBeforeAWholeSequenceIsAltInEveryFamily) {
    struct {
        std::string seq;
        K alt;
    } keys[] = {
        {"\x1b[21~", X(alt_F(10))},      {"\x1b[11~", X(alt_F(1))},
        {"\x1bOP", X(alt_F(1))},         {"\x1b[[E", X(alt_F(5))},
        {"\x1b[15~", X(alt_F(5))},       {"\x1b[6~", X(scan_alt_pgdn)},
        {"\x1b[3~", X(scan_alt_del)},    {"\x1b[7~", X(scan_alt_home)},
        {"\x1b[1;2B", X(scan_alt_down)},
    };
    for (int f = 0; f < family_count; f++)
        for (const auto &k : keys) {
            std::string bytes = "\x1b" + k.seq;
            EXPECT_EQ(decode_all(bytes, (key_family)f), std::vector<K>{k.alt})
                << "family " << f << " " << k.seq.substr(1);
            size_t used;
            for (size_t cut = 1; cut < bytes.size(); cut++) { // the first part waits whole
                EXPECT_TRUE(decode_all(bytes.substr(0, cut), (key_family)f, 0, &used).empty());
                EXPECT_EQ(used, 0u) << "family " << f << " " << k.seq.substr(1) << " cut " << cut;
            }
        }
}

TEST(DecoderFamily, TermDecides) {
    // The name need not be exactly "rxvt": a longer name that begins with it gets the same family.
    EXPECT_EQ(key_family_for_term("rxvt-unicode-256color"), family_rxvt);
    EXPECT_EQ(key_family_for_term("linux"), family_linux);
    EXPECT_EQ(key_family_for_term("xterm-256color"), family_xterm);
    EXPECT_EQ(key_family_for_term("screen"), family_xterm);
    // A missing TERM is allowed and falls back to xterm, as "screen" does.
    EXPECT_EQ(key_family_for_term(nullptr), family_xterm);
    // The same bytes mean F11 to one family and shift F1 to another, so a wrong family gives a
    // wrong key, not an error.
    EXPECT_EQ(decode_all("\x1b[23~", family_xterm), std::vector<K>{X(F(11))});
    EXPECT_EQ(decode_all("\x1b[23~", family_rxvt), std::vector<K>{X(shift_F(1))});
}

// Keypad-transmit mode is asked for where terminfo has it and not where it
// has not, so every key must decode in both modes in every family. PuTTY's
// family follows the mode (its keypad-transmit string sets application
// cursor keys); the others are one family in both.
TEST(DecoderModes, EveryKeyDecodesWithKeypadTransmitOffAndOn) {
    struct {
        // The family for each mode. PuTTY needs two because the same bytes swap meaning: "\x1bOD"
        // is ctrl and left in family_putty but plain left in family_putty_app. Checking the "on"
        // bytes against the "off" family would therefore give the ctrl arrows.
        key_family off, on;
    } families[] = {{family_xterm, family_xterm},
                    {family_rxvt, family_rxvt},
                    {family_linux, family_linux},
                    {family_putty, family_putty_app},
                    {family_st, family_st}};
    // clang-format off
    struct { std::string off, on; K key; } common[] = {
        {"\x1b[A",   "\x1bOA",  X(scan_up)},    {"\x1b[B",  "\x1bOB",  X(scan_down)},
        {"\x1b[C",   "\x1bOC",  X(scan_right)}, {"\x1b[D",  "\x1bOD",  X(scan_left)},
        {"\x1b[H",   "\x1bOH",  X(scan_home)},  {"\x1b[F",  "\x1bOF",  X(scan_end)},
        {"\x1b[1~",  "\x1b[1~", X(scan_home)},  {"\x1b[4~", "\x1b[4~", X(scan_end)},
        {"\x1b[7~",  "\x1b[7~", X(scan_home)},  {"\x1b[8~", "\x1b[8~", X(scan_end)},
        {"\x1b[2~",  "\x1b[2~", X(scan_ins)},   {"\x1b[3~", "\x1b[3~", X(scan_del)},
        {"\x1b[5~",  "\x1b[5~", X(scan_pgup)},  {"\x1b[6~", "\x1b[6~", X(scan_pgdn)},
        {"\x1bOP",   "\x1bOP",  X(F(1))},       {"\x1bOS",  "\x1bOS",  X(F(4))},
        {"\x1b[11~", "\x1b[11~", X(F(1))},      {"\x1b[15~", "\x1b[15~", X(F(5))},
        {"\x1b[21~", "\x1b[21~", X(F(10))},     {"\x1b[Z",  "\x1b[Z",  X(scan_shift_tab)},
        {"\r",       "\x1bOM",  C(key_enter)},  {"0",        "\x1bOp",  C('0')},
        {"5",         "\x1bOu",  C('5')},        {"9",        "\x1bOy",  C('9')},
        {"-",         "\x1bOm",  C('-')},        {"\x1b" "1", "\x1b" "1", X(scan_alt_1)},
    };
    // clang-format on
    for (const auto &f : families)
        for (const auto &k : common) {
            // The expected vector holds exactly one key, so a sequence split into several keys
            // fails too. The message leaves out the first byte, usually an Escape that would upset
            // the terminal; for a one-byte key such as "0" that leaves an empty string, which
            // substr allows.
            EXPECT_EQ(decode_all(k.off, f.off), std::vector<K>{k.key})
                << f.off << " " << k.off.substr(1);
            // Where a row has the same bytes in both columns, this still matters for PuTTY, whose
            // family differs between the modes.
            EXPECT_EQ(decode_all(k.on, f.on), std::vector<K>{k.key})
                << f.on << " " << k.on.substr(1);
        }
}

// ---- The terminal's answers to its queries ------------------------------------
std::vector<mode_report> reports_seen;
void see_report(const mode_report &r) { reports_seen.push_back(r); }

// Decodes with the reports collected; ms as decode_all's.
std::vector<K> decode_with_reports(const std::string &bytes, int ms, size_t *used_out = nullptr) {
    static pc_key out[max_keys_per_decode];
    size_t n;
    reports_seen.clear();
    size_t used = decode_keys((const unsigned char *)bytes.data(), bytes.size(), ms, family_rxvt,
                              out, &n, nullptr, see_report);
    if (used_out) *used_out = used;
    std::vector<K> keys;
    for (size_t i = 0; i < n; i++)
        keys.push_back({out[i].ch, out[i].scan});
    return keys;
}

TEST(ModeReports, AreRecognisedWholeAndNothingElseIs) {
    const struct {
        std::string bytes;
        int length, mode, value; // length as key_mode_report gives it
    } cases[] = {
        {"\x1b[?2026;2$y", 11, 2026, 2},
        {"\x1b[?1049;1$yq", 11, 1049, 1},
        {"\x1b[?2026;0$y", 11, 2026, 0},
        {"\x1b[?7;4$y", 8, 7, 4},
        {"\x1b", 0, 0, 0},
        {"\x1b[?2026", 0, 0, 0},
        {"\x1b[?2026;2$", 0, 0, 0},
        {"\x1b[A", -1, 0, 0},
        {"\x1b[2026;2$y", -1, 0, 0}, // not private: an ANSI mode's answer, which nothing asks
        {"\x1b[?;2$y", -1, 0, 0},
        {"\x1b[?2026;$y", -1, 0, 0},
        {"\x1b[?2026;2$p", -1, 0, 0},
        {"\x1b[?2026;2y", -1, 0, 0},
        {"a\x1b[?2026;2$y", -1, 0, 0},
    };
    for (const auto &c : cases) {
        mode_report r = {0, 0};
        int got = key_mode_report((const unsigned char *)c.bytes.data(), c.bytes.size(), &r);
        EXPECT_EQ(got, c.length) << testing::PrintToString(c.bytes);
        if (got > 0) {
            EXPECT_EQ(r.mode, c.mode);
            EXPECT_EQ(r.value, c.value);
        }
    }
}

// Whenever it comes, between keys, split by a read, or before a sequence's
// rest, an answer is handed on and never typed: rxvt's family reads '$' as
// a key's final byte, so an answer taken for a key would type its 'y'.
TEST(ModeReports, AreNeverKeysWheneverTheyCome) {
    EXPECT_EQ(decode_with_reports("a\x1b[?2026;2$yb", 1000), (std::vector<K>{C('a'), C('b')}));
    ASSERT_EQ(reports_seen.size(), 1u);
    EXPECT_EQ(reports_seen[0].mode, 2026);
    EXPECT_EQ(reports_seen[0].value, 2);
    // Two at once, then a key.
    EXPECT_EQ(decode_with_reports("\x1b[?2026;1$y\x1b[?1049;1$y\x1b[A", 1000),
              std::vector<K>{X(scan_up)});
    ASSERT_EQ(reports_seen.size(), 2u);
    EXPECT_EQ(reports_seen[1].mode, 1049);
    // Cut by a read after its '$': nothing is taken until the rest comes.
    size_t used;
    EXPECT_EQ(decode_with_reports("x\x1b[?2026;2$", 5, &used), std::vector<K>{C('x')});
    EXPECT_EQ(used, 1u);
    EXPECT_TRUE(reports_seen.empty());
    EXPECT_TRUE(decode_with_reports("\x1b[?2026;2$y", 5, &used).empty());
    EXPECT_EQ(used, 11u);
    EXPECT_EQ(reports_seen.size(), 1u);
    // Keys look the same with no one to hand answers to.
    EXPECT_EQ(decode_all("a\x1b[?1049;2$yb", family_xterm), (std::vector<K>{C('a'), C('b')}));
    // An Escape typed alone is still the Escape key once the wait is over.
    EXPECT_EQ(decode_with_reports("\x1b", key_escape_wait_ms), std::vector<K>{C(key_escape)});
    EXPECT_TRUE(reports_seen.empty());
}

} // namespace
