// The DOS drives as the built program takes them: a malformed PLOVIX_DRIVES
// ends it at start with one line on standard error, before the terminal is
// taken or any file touched; with the variable unset the drives file decides.
#include "config/config.h"
#include "dos/drives.h"
#include "posix/drives_start.h"
#include "tests/e2e/pty_session.h"
#include "tests/support.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>

namespace {

int exit_code(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

struct malformed_case {
    const char *name;
    std::string value;
    std::string line; // on standard error
};

// clang-format off
const malformed_case malformed_cases[] = {
    {"a colon for the equals sign", "C:/home/bbs/dos", "plovix: PLOVIX_DRIVES: \"C:/home/bbs/dos\": a drive is a letter, \"=\" and an absolute folder"},
    {"a relative folder",           "C=dos",           "plovix: PLOVIX_DRIVES: \"C=dos\": the folder of drive C: is not an absolute folder"},
    {"a letter said twice",         "C=/a;c=/b",       "plovix: PLOVIX_DRIVES: \"c=/b\": drive C: is said twice"},
    {"a digit",                     "1=/srv",          "plovix: PLOVIX_DRIVES: \"1=/srv\": a drive is a letter, \"=\" and an absolute folder"},
};
// clang-format on

class Malformed : public ::testing::TestWithParam<malformed_case> {};

TEST_P(Malformed, EndsAtStartWithTheLineAndNothingTouched) {
    const malformed_case &c = GetParam();
    temp_dir t;
    pty_session::options o;
    o.env = {"PLOVIX_DRIVES=" + c.value};
    pty_session s(t.path, o);
    EXPECT_EQ(exit_code(s.wait_exit()), 1);
    std::string shown = s.screen().row_text(1) + s.screen().row_text(2);
    EXPECT_EQ(shown.substr(0, c.line.size()), c.line);
    EXPECT_EQ(shown.find_first_not_of(' ', c.line.size()), std::string::npos); // that line alone
    EXPECT_EQ(s.screen().cursor_col(), 1);
    EXPECT_EQ(t.list(), std::vector<std::string>{}); // no zendle.cfg made
    EXPECT_FALSE(s.screen().alt_screen());
    struct termios a = s.modes_at_start(), b = s.modes();
    EXPECT_EQ(a.c_lflag, b.c_lflag);
    EXPECT_EQ(a.c_iflag, b.c_iflag);
}

INSTANTIATE_TEST_SUITE_P(Cases, Malformed, ::testing::ValuesIn(malformed_cases),
                         case_name<malformed_case>);

// With PLOVIX_DRIVES unset the program reads the drives file this build
// installs. Where that is missing or holds comments only (as the package
// ships it), nothing is said: C: is the root, as before drives were.
TEST(DrivesUnset, TheDrivesFileAsShippedSaysNothing) {
    std::ifstream in(dos_drives_file);
    if (in) {
        std::stringstream text;
        text << in.rdbuf();
        std::vector<dos_drive> said;
        std::string error;
        if (!dos_drives_parse_file(text.str(), said, error) || !said.empty())
            GTEST_SKIP() << dos_drives_file << " says drives on this machine";
    }
    temp_dir t("/tmp/plXXXXXX");
    t.mkdir("gfiles");
    t.write("gfiles/taglines.txt", "tags");
    t.write("zendle.cfg", default_record());
    headless_options o;
    o.env = {"PLOVIX_DRIVES"}; // unset
    EXPECT_EQ(run_headless("t\r\rx", o).status, 0);
    std::string cwd = "C:" + t.path;
    for (char &ch : cwd)
        if (ch == '/') ch = '\\';
    EXPECT_EQ(t.read("zendle.cfg"), test_record().path(cwd + "\\GFILES\\TAGLINES.TXT"));
}

} // namespace
