// The terminal profile: what each TERM name is trusted with, with terminfo
// knowing the name and without it.
#include "console/term_profile.h"

#include "tests/support.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// What terminfo says of xterm-256color (and of the others it knows here).
terminfo_facts claims(int colours, bool bce, const char *smkx) {
    terminfo_facts f;
    f.colours = colours, f.bce = bce, f.ech = bce;
    f.enter_alt = "\x1b[?1049h", f.leave_alt = "\x1b[?1049l";
    if (smkx) f.keypad_on = smkx, f.keypad_off = "\x1b[?1l\x1b>";
    return f;
}

const terminfo_facts xterm_like = claims(256, true, "\x1b[?1h\x1b="),
                     screen_like = claims(256, false, "\x1b[?1h\x1b="),
                     console_like = claims(8, true, nullptr);

struct profile_case {
    const char *name;
    const char *term;
    const terminfo_facts *facts; // null: terminfo does not know the name
    const char *row;
    key_family keys;
    bool can_draw, meta_escape;
    int colours;
    bool bce;
    bool keypad; // keypad-transmit mode asked for
};

// clang-format off
const profile_case cases[] = {
    {"xterm_256color",           "xterm-256color",        &xterm_like,   "xterm",  family_xterm,     true,  true,  256, true,  true},
    {"unknown_name",             "no-such-terminal",      nullptr,       "xterm",  family_xterm,     true,  true,  8,   false, false},
    {"term_unset",               nullptr,                 nullptr,       "xterm",  family_xterm,     true,  true,  8,   false, false},
    {"term_empty",               "",                      nullptr,       "xterm",  family_xterm,     true,  true,  8,   false, false},
    {"dumb",                     "dumb",                  nullptr,       "dumb",   family_xterm,     false, false, 8,   false, false},
    {"screen",                   "screen-256color",       &screen_like,  "screen", family_xterm,     true,  false, 256, false, true},
    {"tmux",                     "tmux-256color",         &screen_like,  "screen", family_xterm,     true,  false, 256, false, true},
    {"linux_console",            "linux",                 &console_like, "linux",  family_linux,     true,  false, 8,   true,  false},
    {"linux_variant",            "linux-16color",         &console_like, "linux",  family_linux,     true,  false, 8,   true,  false},
    {"linuxish_is_not_linux",    "linuxterm",             nullptr,       "xterm",  family_xterm,     true,  true,  8,   false, false},
    {"rxvt_unicode",             "rxvt-unicode-256color", &xterm_like,   "rxvt",   family_rxvt,      true,  false, 256, true,  true},
    {"putty_with_terminfo",      "putty-256color",        &xterm_like,   "putty",  family_putty_app, true,  false, 256, true,  true},
    {"putty_without_terminfo",   "putty-256color",        nullptr,       "putty",  family_putty,     true,  false, 8,   false, false},
    {"putty_plain_name",         "putty",                 &xterm_like,   "putty",  family_putty_app, true,  false, 256, true,  true},
    {"st_with_terminfo",         "st-256color",           &xterm_like,   "st",     family_st,        true,  false, 256, true,  true},
    {"st_without_terminfo",      "st-256color",           nullptr,       "st",     family_st,        true,  false, 8,   false, false},
    {"st_plain_name",            "st",                    nullptr,       "st",     family_st,        true,  false, 8,   false, false},
    {"st_is_not_a_prefix",       "sterling",              nullptr,       "xterm",  family_xterm,     true,  true,  8,   false, false},
    // Debian names st's entry stterm: the same terminal, the same row.
    {"stterm_with_terminfo",     "stterm-256color",       &xterm_like,   "st",     family_st,        true,  false, 256, true,  true},
    {"stterm_without_terminfo",  "stterm-256color",       nullptr,       "st",     family_st,        true,  false, 8,   false, false},
    // DEC's terminals and ANSI consoles have no Alt-key mode to ask for.
    {"vt100",                    "vt100",                 &screen_like,  "vt",     family_xterm,     true,  false, 256, false, true},
    {"vt220",                    "vt220",                 nullptr,       "vt",     family_xterm,     true,  false, 8,   false, false},
    {"ansi",                     "ansi",                  nullptr,       "vt",     family_xterm,     true,  false, 8,   false, false},
    {"vt_is_not_a_prefix",       "vterm",                 nullptr,       "xterm",  family_xterm,     true,  true,  8,   false, false},
};
// clang-format on

class Profiles : public ::testing::TestWithParam<profile_case> {};

TEST_P(Profiles, TheRowAndTerminfoDecide) {
    const profile_case &c = GetParam();
    term_profile p = term_profile_for(c.term, c.facts);
    EXPECT_STREQ(p.row, c.row);
    EXPECT_EQ(p.keys, c.keys);
    EXPECT_EQ(p.can_draw, c.can_draw);
    EXPECT_EQ(p.meta_escape, c.meta_escape);
    EXPECT_EQ(p.colours, c.colours);
    EXPECT_EQ(p.bce, c.bce);
    EXPECT_EQ(!p.keypad_on.empty(), c.keypad);
    EXPECT_EQ(p.keypad_on.empty(), p.keypad_off.empty()) << "keypad mode set but never put back";
    // Every terminal gets an alternate screen to ask for: terminfo's, or
    // xterm's, which terminals without one ignore.
    EXPECT_FALSE(p.enter_alt.empty());
    EXPECT_FALSE(p.leave_alt.empty());
    EXPECT_EQ(key_family_for_term(c.term), p.keys == family_putty_app ? family_putty : p.keys);
}

INSTANTIATE_TEST_SUITE_P(Terms, Profiles, ::testing::ValuesIn(cases), case_name<profile_case>);

// Whose function keys a terminal has is read from its terminfo entry, not
// from its name alone: Eterm, screen.rxvt and screen.linux describe rxvt's
// and the Linux console's F13-F20 on Shift+F3 to Shift+F10 (F15 as CSI 28~),
// as terminfo has them here. A hardcopy terminal, or one without cursor
// addressing, cannot be drawn on, whatever its name.
struct terminfo_keys_case {
    const char *name;
    const char *term;
    const char *kf1, *kf13, *kf15; // null: not in the entry
    bool hardcopy, no_cup;
    key_family keys;
    bool can_draw;
};
void PrintTo(const terminfo_keys_case &c, std::ostream *os) { *os << c.name; }

// clang-format off
const terminfo_keys_case terminfo_keys_cases[] = {
    {"Eterm",                "Eterm",          "\x1b[11~", "\x1b[25~", "\x1b[28~", false, false, family_rxvt,  true},
    {"screen_rxvt",          "screen.rxvt",    "\x1bOP",   "\x1b[25~", "\x1b[28~", false, false, family_rxvt,  true},
    {"screen_linux",         "screen.linux",   "\x1bOP",   "\x1b[25~", "\x1b[28~", false, false, family_rxvt,  true},
    {"a_console_s_own_F1",   "some-console",   "\x1b[[A",  "\x1b[25~", "\x1b[28~", false, false, family_linux, true},
    {"xterm_s_shifted_keys", "xterm-256color", "\x1bOP",   "\x1b[1;2P", "\x1b[1;2R", false, false, family_xterm, true},
    {"vt220_has_help_not_F15", "vt220",        "\x1bOP",   "\x1b[25~", nullptr,    false, false, family_xterm, true},
    {"screen_without_F13",   "screen",         "\x1bOP",   nullptr,    nullptr,    false, false, family_xterm, true},
    {"a_name_row_stands",    "st-256color",    "\x1bOP",   "\x1b[25~", "\x1b[28~", false, false, family_st,    true},
    {"hardcopy",             "tty33",          nullptr,    nullptr,    nullptr,    true,  true,  family_xterm, false},
    {"no_cursor_address",    "glasstty",       nullptr,    nullptr,    nullptr,    false, true,  family_xterm, false},
    {"hardcopy_with_cup",    "paper-with-cup", nullptr,    nullptr,    nullptr,    true,  false, family_xterm, false},
};
// clang-format on

class TerminfoKeys : public ::testing::TestWithParam<terminfo_keys_case> {};

TEST_P(TerminfoKeys, TheEntryDecides) {
    const terminfo_keys_case &c = GetParam();
    terminfo_facts f = claims(8, false, nullptr);
    if (c.kf1) f.f1_key = c.kf1;
    if (c.kf13) f.f13_key = c.kf13;
    if (c.kf15) f.f15_key = c.kf15;
    f.hardcopy = c.hardcopy, f.no_cursor_address = c.no_cup;
    term_profile p = term_profile_for(c.term, &f);
    EXPECT_EQ(p.keys, c.keys);
    EXPECT_EQ(p.can_draw, c.can_draw);
}

INSTANTIATE_TEST_SUITE_P(Terms, TerminfoKeys, ::testing::ValuesIn(terminfo_keys_cases),
                         case_name<terminfo_keys_case>);

// The terminal is asked (DECRQM) what it has only where a terminal answering
// to the name reads a query it does not know as one sequence and drops it:
// the Linux console would show the query's last byte, and DEC's terminals
// and ANSI consoles have none of the modes asked after. A name terminfo does
// not know (or none) tells nothing: nothing is asked.
TEST(Profiles, QueriesOnlyWhereTheyAreReadAsOneSequence) {
    const struct {
        const char *term;
        const terminfo_facts *facts;
        bool asked;
    } cases[] = {
        {"xterm-256color", &xterm_like, true}, {"screen-256color", &screen_like, true},
        {"tmux-256color", &screen_like, true}, {"rxvt-unicode-256color", &xterm_like, true},
        {"st-256color", &xterm_like, true},    {"putty-256color", &xterm_like, true},
        {"xterm-256color", nullptr, false},    {nullptr, nullptr, false},
        {"no-such-terminal", nullptr, false},  {"linux", &console_like, false},
        {"vt100", &screen_like, false},        {"vt220", &screen_like, false},
        {"ansi", &console_like, false},        {"dumb", nullptr, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(term_profile_for(c.term, c.facts).ask_modes, c.asked)
            << (c.term ? c.term : "unset") << (c.facts ? "" : ", terminfo not knowing it");
}

} // namespace
