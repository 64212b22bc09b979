// The terminal asked what it has (DECRQM) while the program takes it, and
// the answers as they come back among the keys: synchronized output only
// once the terminal says it has it, the last clear of an alternate screen
// left out only where the terminal says that screen is in use, and no
// answer ever acting as a key.
#include "tests/e2e/pty_session.h"
#include "tests/support.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

namespace {

const char menu_prompt[] = "Enter Your Choice:";

struct answer_case {
    const char *name;
    const char *term;
    int synchronized;  // the terminal's answer for 2026; -1: it answers nothing
    bool brackets;     // synchronized output is used
    bool clear_at_end; // the final clear is sent before the alternate screen is left
};

// clang-format off
const answer_case answer_cases[] = {
    {"xterm answering it has it",     "xterm-256color",        2,  true,  false},
    {"xterm answering it has not",    "xterm-256color",        0,  false, false},
    {"xterm answering always reset",  "xterm-256color",        4,  false, false},
    {"no answers",                    "xterm-256color",        -1, false, true},
    {"rxvt answering it has it",      "rxvt-unicode-256color", 1,  true,  false},
    {"tmux answering",                "tmux-256color",         2,  true,  false},
};
// clang-format on

class Answers : public ::testing::TestWithParam<answer_case> {};

TEST_P(Answers, DecideTheBracketsAndTheLastClearAndAreNeverKeys) {
    const answer_case &c = GetParam();
    temp_dir t;
    t.write("zendle.cfg", default_record());
    pty_session::options o;
    o.term = c.term;
    o.answers_synchronized = c.synchronized;
    pty_session s(t.path, o);
    ASSERT_TRUE(s.wait_for(menu_prompt, 10000));
    s.settle(200);
    // An answer typed as keys would ring the menu's bell (an unknown key)
    // or act.
    EXPECT_EQ(s.screen().bells(), 0);
    size_t before = s.output().size();
    s.send("s"); // the settings display: a frame of many rows
    ASSERT_TRUE(s.wait_for("Tagline File Path:"));
    s.settle(100);
    std::string settings = s.output().substr(before);
    EXPECT_EQ(settings.find("\x1b[?2026h") != std::string::npos, c.brackets) << c.name;
    EXPECT_EQ(settings.find("\x1b[?2026h") != std::string::npos,
              settings.find("\x1b[?2026l") != std::string::npos);
    s.send("\r");
    ASSERT_TRUE(s.wait_for(menu_prompt));
    s.settle(100);
    size_t at_end = s.output().size();
    s.send("x");
    int status = s.wait_exit(10000);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string way_out = s.output().substr(at_end);
    EXPECT_EQ(way_out.find("\x1b[J") != std::string::npos, c.clear_at_end)
        << testing::PrintToString(way_out);
    // No SGR that changes nothing: one reset at most, never two in a row.
    EXPECT_EQ(way_out.find("\x1b[m\x1b[0m"), std::string::npos) << testing::PrintToString(way_out);
    EXPECT_FALSE(s.screen().alt_screen());
    EXPECT_TRUE(s.screen().cursor_visible());
    EXPECT_EQ(s.screen().bells(), 0);
}

INSTANTIATE_TEST_SUITE_P(Terminals, Answers, ::testing::ValuesIn(answer_cases),
                         case_name<answer_case>);

// Where the keys do not come from the screen's terminal, nothing is asked:
// the answer would wait in a terminal nobody reads, for the shell to read
// as typed. Nor are the families whose terminals would show a query asked.
TEST(Queries, OnlyWhereTheAnswerComesBackAsKeys) {
    for (const char *term : {"linux", "vt100", "vt220", "ansi"}) {
        temp_dir t;
        t.write("zendle.cfg", default_record());
        pty_session::options o;
        o.term = term;
        o.answers_synchronized = 2;
        pty_session s(t.path, o);
        ASSERT_TRUE(s.wait_for(menu_prompt, 10000)) << term;
        s.settle(100);
        EXPECT_EQ(s.output().find("$p"), std::string::npos) << term;
        EXPECT_EQ(s.output().find("1036"), std::string::npos) << term << ": no Alt-key mode";
        s.send("x");
        s.wait_exit(10000);
    }
    temp_dir t;
    t.write("zendle.cfg", default_record());
    pty_session::options o;
    o.argv = {"sh", "-c", "printf 'x' | \"$0\"", plovix_binary()};
    pty_session s(t.path, o);
    s.wait_exit(10000);
    EXPECT_NE(s.output().find("\x1b[?1049h"), std::string::npos) << "the screen was never taken";
    EXPECT_EQ(s.output().find("$p"), std::string::npos);
}

// While the program has the terminal its output modes keep their
// processing but send LF as itself (ONLCR off), so that a line feed moves
// straight down, one byte, as the frame writer counts it; afterwards the
// modes are as found.
TEST(RawMode, LineFeedsMoveStraightDown) {
    temp_dir t;
    t.write("zendle.cfg", default_record());
    pty_session s(t.path);
    ASSERT_TRUE(s.wait_for(menu_prompt, 10000));
    s.settle(100);
    struct termios during = s.modes();
    EXPECT_TRUE(during.c_oflag & OPOST);
    EXPECT_FALSE(during.c_oflag & ONLCR);
    ASSERT_TRUE(s.modes_at_start().c_oflag & ONLCR);
    // The settings display's rows reached by line feeds, each alone.
    size_t before = s.output().size();
    s.send("s");
    ASSERT_TRUE(s.wait_for("Tagline File Path:"));
    s.settle(100);
    std::string frame = s.output().substr(before);
    EXPECT_NE(frame.find('\n'), std::string::npos) << testing::PrintToString(frame);
    EXPECT_EQ(frame.find("\r\n"), std::string::npos) << testing::PrintToString(frame);
    s.send("\rx");
    s.wait_exit(10000);
    EXPECT_EQ(s.modes().c_oflag, s.modes_at_start().c_oflag);
}

} // namespace
