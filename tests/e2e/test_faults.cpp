// Saves that fail, injected into the real program: whatever fails, the old
// file stays byte for byte, nothing is left behind, the writing message is
// the one line said, the status is 1, and the terminal is put back.
#include "tests/e2e/pty_session.h"
#include "tests/support.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string old_record() { return test_record().quoting(0).path("C:\\OLD\\TAGLINES.TXT").debug(1); }

struct fault_case {
    const char *name;
    const char *fault; // PLOVIX_TEST_FAULT, or null
    long fsize_limit;  // or -1
};

// clang-format off
const fault_case fault_cases[] = {
    {"opening for writing refused", "open_write:zendle.cfg",  -1},
    {"no space left",               "enospc:zendle.cfg",      -1},
    {"a short write",               "short_write:zendle.cfg", -1},
    {"fsync fails",                 "fsync_eio:zendle.cfg",   -1},
    {"rename refused",              "rename:zendle.cfg",      -1},
    {"the file-size limit",         nullptr,                  50},
};
// clang-format on

class Fault : public ::testing::TestWithParam<fault_case> {};

TEST_P(Fault, AFailedSaveLosesNothing) {
    const fault_case &c = GetParam();
    temp_dir t;
    t.write("zendle.cfg", old_record());
    chmod((t.path + "/zendle.cfg").c_str(), 0640);
    pty_session::options o;
    if (c.fault) {
        o.env = {std::string("LD_PRELOAD=") + FAULT_SHIM,
                 std::string("PLOVIX_TEST_FAULT=") + c.fault,
                 "ASAN_OPTIONS=verify_asan_link_order=0"};
    }
    o.fsize_limit = c.fsize_limit;
    pty_session s(t.path, o);
    ASSERT_TRUE(s.wait_for("Enter Your Choice:"));
    s.send("q \r"); // leaving the toggle saves
    int st = s.wait_exit();
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 1);
    EXPECT_EQ(t.read("zendle.cfg"), old_record());
    struct stat sb;
    stat((t.path + "/zendle.cfg").c_str(), &sb);
    EXPECT_EQ(sb.st_mode & 07777, 0640u);
    EXPECT_EQ(t.list(), std::vector<std::string>{"zendle.cfg"});
    // The terminal is back, and the message stands on its main screen.
    EXPECT_FALSE(s.screen().alt_screen());
    EXPECT_TRUE(s.screen().cursor_visible());
    EXPECT_EQ(s.modes().c_lflag, s.modes_at_start().c_lflag);
    EXPECT_TRUE(s.shows("Fatal: Error opening zendle.cfg for writing..."));
}

INSTANTIATE_TEST_SUITE_P(Cases, Fault, ::testing::ValuesIn(fault_cases), case_name<fault_case>);

// The new file is in place but the directory's flush failed: whether the
// save survives a crash is unknown, and that is not reported as a save.
TEST(FaultAfterRename, AFailedFlushOfTheDirectoryIsAFailedSave) {
    temp_dir t;
    t.write("zendle.cfg", old_record());
    pty_session::options o;
    o.env = {std::string("LD_PRELOAD=") + FAULT_SHIM, "PLOVIX_TEST_FAULT=dir_fsync_eio:plovix-test",
             "ASAN_OPTIONS=verify_asan_link_order=0"};
    pty_session s(t.path, o);
    ASSERT_TRUE(s.wait_for("Enter Your Choice:"));
    s.send("q \r");
    int st = s.wait_exit();
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 1);
    EXPECT_TRUE(s.shows("Fatal: Error opening zendle.cfg for writing..."));
    EXPECT_EQ(t.list(), std::vector<std::string>{"zendle.cfg"});
}

} // namespace

namespace {

// Kills the program at random moments while it saves again and again; the
// file must always be the old record or the new one, never anything else.
TEST(Killed, AtAnyMomentTheFileIsTheOldOrTheNewRecord) {
    const int runs = 300;
    unsigned seed = 20261222;
    std::string a = old_record(), b = a;
    b[0] = '\x01'; // quoting flipped
    std::string keys;
    for (int i = 0; i < 60; i++)
        keys += "q \r";
    keys += "x";
    // The kills fall anywhere in the time a whole run takes on this machine.
    long long whole_us;
    {
        temp_dir t;
        t.write("zendle.cfg", a);
        auto t0 = std::chrono::steady_clock::now();
        finish_headless(start_headless(keys));
        whole_us = std::chrono::duration_cast<std::chrono::microseconds>(
                       std::chrono::steady_clock::now() - t0)
                       .count();
    }
    int odd = 0, flipped = 0;
    for (int run = 0; run < runs; run++) {
        temp_dir t;
        bool via_link = run % 2 == 1;
        std::string file = via_link ? "real/target.cfg" : "zendle.cfg";
        if (via_link) {
            t.mkdir("real");
            ASSERT_EQ(symlink("real/target.cfg", (t.path + "/zendle.cfg").c_str()), 0);
        }
        t.write(file, a);
        chmod((t.path + "/" + file).c_str(), 0640);
        headless_run program = start_headless(keys);
        seed = seed * 1103515245u + 12345u;
        usleep((useconds_t)((seed >> 8) % (unsigned)(whole_us + 1)));
        kill(program.pid, SIGKILL);
        finish_headless(program);
        std::string now = t.read(file);
        if (now != a && now != b) odd++;
        if (now == b) flipped++;
        EXPECT_TRUE(now == a || now == b) << "run " << run << ": " << now.size() << " bytes";
        struct stat sb;
        lstat((t.path + "/zendle.cfg").c_str(), &sb);
        EXPECT_EQ(S_ISLNK(sb.st_mode), via_link) << "run " << run;
        stat((t.path + "/" + file).c_str(), &sb);
        EXPECT_EQ(sb.st_mode & 07777, 0640u) << "run " << run;
    }
    EXPECT_EQ(odd, 0);
    // The kills must land among the saves, not all before or after them.
    EXPECT_GT(flipped, runs / 20);
    EXPECT_LT(flipped, runs - runs / 20);
    RecordProperty("runs_with_the_new_record", flipped);
}

} // namespace
