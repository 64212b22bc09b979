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
