// The byte-key reader both hosts share, fed by a host of the test's own:
// bytes that arrive in chunks at set times on a clock the test keeps, so
// that the Escape wait, a UTF-8 character's wait and the dropping of an
// over-long sequence are seen exactly, however the bytes are split.
#include "console/key_reader.h"

#include "console/console.h"
#include "console/host_screen.h"
#include "console/pc_keys.h"

#include "tests/support.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct chunk {
    long long at_ms; // when it arrives
    std::string bytes;
};

// ---- The test's host ------------------------------------------------------------
struct fake_host_state {
    std::vector<chunk> chunks;
    size_t next = 0;
    long long now = 0;
    bool end_after = true; // the keys end once every chunk is read
    bool ended = false;
    int interrupts = 0;
    int redraw_at = -1;     // when a redraw falls due; -1: never
    std::vector<int> waits; // each wait's timeout, as asked
};
fake_host_state fake;

key_wait_result fake_wait(int ms) {
    fake.waits.push_back(ms);
    if (fake.waits.size() > 100000) { // no input takes this many waits
        ADD_FAILURE() << "the reader spins, waiting " << ms << " ms at " << fake.now;
        fake.ended = true;
        return key_wait_failed;
    }
    bool more = fake.next < fake.chunks.size();
    if (more && fake.chunks[fake.next].at_ms <= fake.now) return key_wait_bytes;
    if (!more && fake.end_after) return key_wait_bytes; // the read gives the end
    long long until = more ? fake.chunks[fake.next].at_ms : -1;
    if (ms >= 0 && (until < 0 || until > fake.now + ms)) {
        fake.now += ms;
        return key_wait_timeout;
    }
    if (until < 0) { // blocking with nothing ever to come: the test is wrong
        ADD_FAILURE() << "the reader would sleep forever";
        fake.ended = true;
        return key_wait_failed;
    }
    fake.now = until;
    return key_wait_bytes;
}

long fake_read(unsigned char *buf, size_t cap) {
    if (fake.next >= fake.chunks.size()) return 0;
    chunk &c = fake.chunks[fake.next];
    size_t n = c.bytes.size() < cap ? c.bytes.size() : cap;
    memcpy(buf, c.bytes.data(), n);
    c.bytes.erase(0, n);
    if (c.bytes.empty()) fake.next++;
    return (long)n;
}

bool fake_ended() { return fake.ended; }
int fake_redraw_in() {
    if (fake.redraw_at < 0) return -1;
    return fake.redraw_at > fake.now ? (int)(fake.redraw_at - fake.now) : 0;
}
long long fake_now() { return fake.now; }
void fake_interrupt() { fake.interrupts++; }
void fake_report(const mode_report &) {}

struct K {
    int ch, scan;
    bool operator==(const K &o) const { return ch == o.ch && scan == o.scan; }
};
std::ostream &operator<<(std::ostream &os, const K &k) {
    return k.ch ? os << "ch" << k.ch : os << "scan" << k.scan;
}
K C(int ch) { return {ch, 0}; }
K X(int scan) { return {0, scan}; }

void start(std::vector<chunk> chunks, key_family family = family_xterm, bool end_after = true) {
    console_reset();
    fake = fake_host_state();
    fake.chunks = std::move(chunks);
    fake.end_after = end_after;
    key_host host = {fake_wait, fake_read,      fake_ended, fake_redraw_in,
                     fake_now,  fake_interrupt, fake_report};
    key_reader_init(host, family, nullptr);
}

std::vector<K> queued() {
    std::vector<K> keys;
    while (con_key_waiting()) {
        int k = con_read_key_scan();
        keys.push_back({k & 0xFF, k >> 8});
    }
    return keys;
}

// Every key until the keys end, filling as a program waiting for keys does.
std::vector<K> read_to_the_end(bool hold = false) {
    std::vector<K> keys;
    for (int turns = 0; turns < 10000; turns++) {
        key_fill_result r = key_reader_fill(true, hold);
        for (const K &k : queued())
            keys.push_back(k);
        if (r == key_fill_ended) return keys;
    }
    ADD_FAILURE() << "the keys never ended";
    return keys;
}

// ---- Keys as they arrive ----------------------------------------------------------
struct arrival_case {
    const char *name;
    key_family family;
    std::vector<chunk> chunks;
    std::vector<K> keys;
};
void PrintTo(const arrival_case &c, std::ostream *os) { *os << c.name; }

const std::string long_csi = "\x1b[" + std::string(34, '1'); // 36 bytes, longer than any key

// clang-format off
const arrival_case arrivals[] = {
    {"a sequence in one read",            family_xterm, {{0, "\x1b[15;2~q"}},                         {X(scan_shift_f1 + 4), C('q')}},
    {"a sequence split inside the wait",  family_xterm, {{0, "\x1b[1"}, {30, "5;2~"}},                 {X(scan_shift_f1 + 4)}},
    {"each byte inside the wait of the last", family_xterm, {{0, "\x1b"}, {40, "["}, {80, "6"}, {120, "~"}}, {X(scan_pgdn)}},
    {"a lone Escape once the wait is over", family_xterm, {{0, "\x1b"}, {200, "q"}},                {C(key_escape), C('q')}},
    {"Escape then a key after the wait",  family_xterm, {{0, "\x1b"}, {60, "[A"}},                     {C(key_escape), C('['), C('A')}},
    {"an over-long sequence is one key",  family_xterm, {{0, long_csi}, {0, "2;3;4~x"}},               {C('x')}},
    {"an over-long sequence split anyhow", family_xterm, {{0, long_csi.substr(0, 20)}, {10, long_csi.substr(20)}, {20, "2;3;4"}, {30, "~x"}}, {C('x')}},
    {"the next key after a dropped one",  family_xterm, {{0, long_csi + "2;3;4~"}, {10, "\x1b[A"}},    {X(scan_up)}},
    {"a control byte ends a dropped sequence", family_xterm, {{0, long_csi}, {10, "12\rq"}},         {C(key_enter), C('q')}},
    {"a character split by a slow link",  family_xterm, {{0, "t\xc3"}, {300, "\xa9" "a"}},             {C('t'), C(0x82), C('a')}},
    {"a character that takes too long is dropped", family_xterm, {{0, "t\xc3"}, {1100, "\xa9" "a"}}, {C('t'), C('a')}},
    {"a lead byte at the keys' end is dropped", family_xterm, {{0, "t\xe2\x96"}},                    {C('t')}},
    {"Escape settles before a character's wait", family_xterm, {{0, "\x1b\xc3"}, {400, "\xa9"}},      {C(key_escape), C(0x82)}},
    {"Alt+F10 of rxvt-unicode",           family_rxvt,  {{0, "\x1b\x1b[21~"}},                         {X(scan_alt_f1 + 9)}},
    {"Alt+Up of rxvt-unicode split",      family_rxvt,  {{0, "\x1b"}, {20, "\x1b"}, {40, "[A"}},       {X(scan_alt_up)}},
    {"Escape, then Escape",               family_xterm, {{0, "\x1b\x1b"}},                             {C(key_escape), C(key_escape)}},
};
// clang-format on

class Arrivals : public ::testing::TestWithParam<arrival_case> {};

TEST_P(Arrivals, GiveTheKeysTheyMake) {
    const arrival_case &c = GetParam();
    start(c.chunks, c.family);
    EXPECT_EQ(read_to_the_end(), c.keys);
}

INSTANTIATE_TEST_SUITE_P(Cases, Arrivals, ::testing::ValuesIn(arrivals), case_name<arrival_case>);

// The keys do not end with the bytes: the reader itself settles the tail
// once its wait is over, and not before.
TEST(KeyReader, SettlesATailOnlyOnceItsWaitIsOver) {
    start({{0, "\x1b"}}, family_xterm, false);
    // Not blocking: nothing to hand yet, the Escape still waiting.
    EXPECT_EQ(key_reader_fill(false, false), key_fill_nothing);
    EXPECT_TRUE(queued().empty());
    EXPECT_EQ(key_reader_fill(false, false), key_fill_nothing);
    fake.now += key_escape_wait_ms - 1;
    EXPECT_EQ(key_reader_fill(false, false), key_fill_nothing);
    fake.now += 1;
    EXPECT_EQ(key_reader_fill(false, false), key_fill_keys);
    EXPECT_EQ(queued(), std::vector<K>{C(key_escape)});

    // Blocking: it waits exactly what is left of the wait, then settles.
    start({{0, "\xc3"}, {5000, "q"}}, family_xterm, false);
    EXPECT_EQ(key_reader_fill(true, false), key_fill_keys);
    EXPECT_EQ(queued(), std::vector<K>{C('q')}); // the lead byte dropped after its second
    ASSERT_GE(fake.waits.size(), 3u);
    EXPECT_EQ(fake.waits[1], 0);                // it looked for more first
    EXPECT_EQ(fake.waits[2], key_utf8_wait_ms); // then waited a character's wait
}

// Time spent busy between two reads is not waiting: a tail found when the
// reader comes back late is first looked at again, not settled at once.
TEST(KeyReader, TimeBusyIsNotWaiting) {
    start({{0, "\x1b[1"}, {500, "5~"}}, family_xterm, false);
    EXPECT_EQ(key_reader_fill(false, false), key_fill_nothing); // read the start, looked once
    fake.now = 500;                                             // busy elsewhere meanwhile
    EXPECT_EQ(key_reader_fill(true, false), key_fill_keys);
    EXPECT_EQ(queued(), std::vector<K>{X(scan_f1 + 4)});
}

TEST(KeyReader, ARedrawDueEndsTheWait) {
    start({{10000, "q"}}, family_xterm, false);
    fake.redraw_at = 70;
    EXPECT_EQ(key_reader_fill(true, false), key_fill_redraw);
    EXPECT_EQ(fake.now, 70);
    fake.redraw_at = -1;
    EXPECT_EQ(key_reader_fill(true, false), key_fill_keys);
    EXPECT_EQ(queued(), std::vector<K>{C('q')});
}

TEST(KeyReader, KeysEndWhenTheHostSaysSo) {
    start({{0, "ab\x1b"}}, family_xterm, false);
    EXPECT_EQ(key_reader_fill(false, false), key_fill_keys);
    EXPECT_EQ(queued(), (std::vector<K>{C('a'), C('b')}));
    fake.ended = true; // a hang-up: the Escape waiting is settled, then the end
    EXPECT_EQ(key_reader_fill(true, false), key_fill_keys);
    EXPECT_EQ(queued(), std::vector<K>{C(key_escape)});
    EXPECT_EQ(key_reader_fill(true, false), key_fill_ended);
}

// Held keys are kept for the screen and the fill goes on reading; Ctrl+C
// behind more keys than the queue takes still acts.
TEST(KeyReader, HeldKeysGoOnBeingReadAndCtrlCActs) {
    std::string many(5000, 'a');
    start({{0, many}, {0, many}, {0, "\x03"}});
    std::vector<K> keys = read_to_the_end(true);
    EXPECT_EQ(fake.interrupts, 1);
    EXPECT_FALSE(keys.empty());
    EXPECT_TRUE(notice_release_keys(false));
}

// More bytes than the buffer holds at once: the sequences that straddle
// its edge are still one key each, and none is lost.
TEST(KeyReader, ASequenceIsNeverCutByTheBuffer) {
    std::string many;
    for (int i = 0; i < 3000; i++)
        many += i % 2 ? "\x1b[A" : "z";
    start({{0, many}});
    std::vector<K> keys = read_to_the_end();
    ASSERT_EQ(keys.size(), 3000u);
    for (size_t i = 0; i < keys.size(); i++)
        ASSERT_EQ(keys[i], i % 2 ? X(scan_up) : C('z')) << i;
}

// ---- The wait, as arithmetic ------------------------------------------------------
struct wait_case {
    const char *name;
    key_wait_state state;
    key_wait_plan plan;
};
void PrintTo(const wait_case &c, std::ostream *os) { *os << c.name; }

constexpr int esc = key_escape_wait_ms, utf8 = key_utf8_wait_ms;

// clang-format off
const wait_case waits[] = {
    //                                          block  tail   wait  quiet redraw   timeout redraw
    {"not_blocking_only_looks",               {false, true,  esc,  10,   5},      {0,      false}},
    {"not_blocking_nothing_pending",          {false, false, esc,  -1,   -1},     {0,      false}},
    {"nothing_pending_sleeps_until_bytes",    {true,  false, esc,  -1,   -1},     {-1,     false}},
    {"a_tail_is_first_looked_at_again",       {true,  true,  esc,  -1,   -1},     {0,      false}},
    {"then_what_is_left_of_its_wait",         {true,  true,  esc,  20,   -1},     {esc - 20, false}},
    {"a_wait_over_is_over",                   {true,  true,  esc,  esc + 5, -1},  {0,      false}},
    {"a_character_waits_longer",              {true,  true,  utf8, 60,   -1},     {utf8 - 60, false}},
    {"a_resize_settling_cuts_the_sleep",      {true,  false, esc,  -1,   80},     {80,     true}},
    {"a_resize_settling_cuts_a_tail",         {true,  true,  utf8, 0,    80},     {80,     true}},
    {"a_tail_due_before_the_resize",          {true,  true,  esc,  0,    80},     {esc,    false}},
    {"a_redraw_due_now",                      {true,  false, esc,  -1,   0},      {0,      true}},
};
// clang-format on

class Waits : public ::testing::TestWithParam<wait_case> {};

TEST_P(Waits, AreAsLongAsTheyShouldBe) {
    const wait_case &c = GetParam();
    key_wait_plan p = key_wait_for(c.state);
    EXPECT_EQ(p.timeout_ms, c.plan.timeout_ms);
    EXPECT_EQ(p.for_redraw, c.plan.for_redraw);
}

INSTANTIATE_TEST_SUITE_P(Cases, Waits, ::testing::ValuesIn(waits), case_name<wait_case>);

} // namespace
