// The program started in a session of its own, as `su OTHERUSER -c`,
// `runuser -c` and `setsid -w` start it: its keys come from a terminal that
// is not its controlling terminal (it has none). It takes that terminal and
// draws, a change is saved, and the terminal's modes are as found afterwards.
#include "tests/e2e/pty_session.h"
#include "tests/support.h"

#include <cstring>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool have(const char *tool) {
    return system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::string quoted(const std::string &s) { return "'" + s + "'"; }

// Ids that no account has, for a start as another user without one.
constexpr uid_t unused_id = 4242;

struct start_case {
    const char *name;
    const char *tool; // what must be installed
    int other_user;   // 0: as the test runs; 1: the user nobody; 2: unused_id (both root only)
    // The command line, given the program's path.
    std::vector<std::string> (*argv)(const std::string &binary);
};

// clang-format off
const start_case start_cases[] = {
    {"setsid -w", "setsid", 0,
     [](const std::string &b) { return std::vector<std::string>{"setsid", "-w", b}; }},
    {"sh -c setsid -w", "setsid", 0,
     [](const std::string &b) {
         return std::vector<std::string>{"sh", "-c", "setsid -w " + quoted(b) + "; exit $?"};
     }},
    {"su nobody -c", "su", 1,
     [](const std::string &b) {
         return std::vector<std::string>{"su", "nobody", "-s", "/bin/sh", "-c", quoted(b)};
     }},
    {"runuser nobody -c", "runuser", 1,
     [](const std::string &b) {
         return std::vector<std::string>{"runuser", "nobody", "-s", "/bin/sh", "-c", quoted(b)};
     }},
    // Another user by number alone, in a session of its own: the terminal
    // stays root's and cannot be opened again by that user.
    {"setpriv unused ids setsid -w", "setpriv", 2,
     [](const std::string &b) {
         std::string id = std::to_string(unused_id);
         return std::vector<std::string>{"setpriv", "--reuid=" + id, "--regid=" + id,
                                         "--clear-groups", "setsid", "-w", b};
     }},
};
// clang-format on

class OtherSession : public ::testing::TestWithParam<start_case> {};

TEST_P(OtherSession, DrawsSavesAndGivesTheTerminalBack) {
    const start_case &c = GetParam();
    if (!have(c.tool)) GTEST_SKIP() << c.tool << " is not installed";
    temp_dir t;
    t.write("zendle.cfg", default_record());
    std::string binary = plovix_binary();
    if (c.other_user) {
        if (geteuid() != 0) GTEST_SKIP() << "switching to another user needs root";
        uid_t uid = unused_id;
        gid_t gid = unused_id;
        if (c.other_user == 1) {
            const struct passwd *pw = getpwnam("nobody");
            if (!pw) GTEST_SKIP() << "there is no user nobody to switch to";
            uid = pw->pw_uid, gid = pw->pw_gid;
        }
        binary = plovix_binary_for_anyone();
        ASSERT_EQ(chown(t.path.c_str(), uid, gid), 0);
        ASSERT_EQ(chown((t.path + "/zendle.cfg").c_str(), uid, gid), 0);
    }
    pty_session::options o;
    o.argv = c.argv(binary);
    pty_session s(t.path, o);
    ASSERT_TRUE(s.wait_for("Enter Your Choice:", 15000)) << s.screen().row_text(1);
    EXPECT_TRUE(s.screen().alt_screen());
    // Raw mode on the keys' terminal: the key acts at once, unechoed.
    s.send("q");
    ASSERT_TRUE(s.wait_for("Quoting Default: SMART"));
    s.send(" ");
    ASSERT_TRUE(s.wait_for("Quoting Default: REGULAR"));
    s.send("\r");
    ASSERT_TRUE(s.wait_for("Enter Your Choice:"));
    s.send("x");
    int status = s.wait_exit(15000);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(record_switch(t.read("zendle.cfg"), offset_quoting), 0);
    struct termios a = s.modes_at_start(), b = s.modes();
    EXPECT_EQ(a.c_iflag, b.c_iflag);
    EXPECT_EQ(a.c_oflag, b.c_oflag);
    EXPECT_EQ(a.c_lflag, b.c_lflag);
    EXPECT_EQ(memcmp(a.c_cc, b.c_cc, sizeof a.c_cc), 0);
    EXPECT_FALSE(s.screen().alt_screen());
    EXPECT_TRUE(s.screen().cursor_visible());
}

INSTANTIATE_TEST_SUITE_P(Starts, OtherSession, ::testing::ValuesIn(start_cases),
                         case_name<start_case>);

} // namespace
