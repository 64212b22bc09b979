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
    const char *fault;  // PLOVIX_TEST_FAULT, or null
    long fsize_limit;   // or -1
    const char *reason; // what the standard error line says
};

// clang-format off
const fault_case fault_cases[] = {
    {"opening for writing refused", "open_write:zendle.cfg",  -1, "Permission denied"},
    {"no space left",               "enospc:zendle.cfg",      -1, "No space left on device"},
    {"a short write",               "short_write:zendle.cfg", -1, "No space left on device"},
    {"fsync fails",                 "fsync_eio:zendle.cfg",   -1, "Input/output error"},
    {"rename refused",              "rename:zendle.cfg",      -1, "Permission denied"},
    {"the file-size limit",         nullptr,                  50, "File too large"},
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
    // Its reason on standard error, written after the terminal was put back.
    EXPECT_TRUE(s.shows("plovix: " + t.path + "/zendle.cfg: " + c.reason));
}

INSTANTIATE_TEST_SUITE_P(Cases, Fault, ::testing::ValuesIn(fault_cases), case_name<fault_case>);

// The new file is in place but the directory's flush failed: the rename
// took effect, so the program goes on as after a save, and says once at its
// end, with the terminal back, that the directory could not be flushed.
TEST(FaultAfterRename, AFailedFlushOfTheDirectoryIsSaidAtTheEnd) {
    temp_dir t;
    t.write("zendle.cfg", old_record());
    pty_session::options o;
    o.env = {std::string("LD_PRELOAD=") + FAULT_SHIM, "PLOVIX_TEST_FAULT=dir_fsync_eio:plovix-test",
             "ASAN_OPTIONS=verify_asan_link_order=0"};
    pty_session s(t.path, o);
    ASSERT_TRUE(s.wait_for("Enter Your Choice:"));
    s.send("q \r");
    std::string saved = test_record().path("C:\\OLD\\TAGLINES.TXT").debug(1); // quoting on
    for (int i = 0; i < 500 && t.read("zendle.cfg") != saved; i++)
        usleep(10000);
    EXPECT_EQ(t.read("zendle.cfg"), saved);
    EXPECT_FALSE(s.shows("Fatal"));
    s.send("x");
    int st = s.wait_exit();
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
    EXPECT_FALSE(s.screen().alt_screen());
    const std::string note = "plovix: " + t.path +
                             "/zendle.cfg: saved, but its directory could not be flushed: "
                             "Input/output error";
    // Once, though the save at X failed to flush as well, and after the
    // terminal left the alternate screen.
    const std::string &out = s.output();
    size_t at = out.find(note), left = out.rfind("\033[?1049l");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.find(note, at + 1), std::string::npos);
    EXPECT_TRUE(left != std::string::npos && left < at);
    EXPECT_EQ(out.find("Fatal"), std::string::npos);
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

namespace {

headless_options with_fault(const std::string &fault) {
    headless_options o;
    o.env = {std::string("LD_PRELOAD=") + FAULT_SHIM, "PLOVIX_TEST_FAULT=" + fault,
             "ASAN_OPTIONS=verify_asan_link_order=0"};
    return o;
}

ino_t inode_of(const std::string &path) {
    struct stat st = {};
    stat(path.c_str(), &st);
    return st.st_ino;
}

// A file that opens but cannot be read is not a record of zeros: the
// reading message, its reason, status 1, and the file as it was.
TEST(FaultReading, AReadThatFailsIsAFileThatCannotBeRead) {
    temp_dir t;
    t.write("zendle.cfg", old_record());
    run_result r = run_headless("q \rx", with_fault("read_eio:zendle.cfg"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Fatal Error opening zendle.cfg for reading...\n");
    EXPECT_EQ(r.err, "plovix: " + t.path + "/zendle.cfg: Input/output error\n");
    EXPECT_EQ(t.read("zendle.cfg"), old_record());
    EXPECT_EQ(t.list(), std::vector<std::string>{"zendle.cfg"});
}

// A chain of links that loops is there, and cannot be opened: the first-run
// notices never show, nothing is created.
TEST(FaultReading, ALinkLoopIsAFileThatCannotBeRead) {
    for (bool two : {false, true}) {
        temp_dir t;
        std::vector<std::string> names = {"zendle.cfg"};
        if (two) {
            ASSERT_EQ(symlink("other.cfg", (t.path + "/zendle.cfg").c_str()), 0);
            ASSERT_EQ(symlink("zendle.cfg", (t.path + "/other.cfg").c_str()), 0);
            names = {"other.cfg", "zendle.cfg"};
        } else {
            ASSERT_EQ(symlink("zendle.cfg", (t.path + "/zendle.cfg").c_str()), 0);
        }
        run_result r = run_headless("\rq \rx");
        EXPECT_EQ(r.status, 1) << two;
        EXPECT_EQ(r.out, "Fatal Error opening zendle.cfg for reading...\n") << two;
        EXPECT_EQ(r.err, "plovix: " + t.path + "/zendle.cfg: Too many levels of symbolic links\n")
            << two;
        EXPECT_EQ(t.list(), names) << two;
    }
}

// A link swapped in between the look-up, which checks every link it follows,
// and the open, which follows none: the untrusted link it is, not a loop,
// and nothing touched, neither the record nor what the link points at.
TEST(FaultSwapped, ALinkSwappedInBeforeTheOpenIsNotTrusted) {
    for (bool at_save : {false, true}) {
        temp_dir t;
        t.write("zendle.cfg", old_record());
        t.write("secret", "private bytes");
        headless_options o =
            with_fault(at_save ? "swap_link_write:zendle.cfg" : "swap_link_read:zendle.cfg");
        o.env.push_back("PLOVIX_TEST_SWAP_TO=" + t.path + "/secret");
        run_result r = run_headless("q \rx", o);
        EXPECT_EQ(r.status, 1) << at_save;
        EXPECT_EQ(r.out, at_save ? "Fatal: Error opening zendle.cfg for writing...\n"
                                 : "Fatal Error opening zendle.cfg for reading...\n")
            << at_save;
        EXPECT_EQ(r.err, "plovix: " + t.path + "/zendle.cfg: symbolic link not trusted\n")
            << at_save;
        EXPECT_EQ(t.read("secret"), "private bytes") << at_save;
        EXPECT_EQ(t.list(), (std::vector<std::string>{"secret", "zendle.cfg"})) << at_save;
    }
}

// No room for a temporary file, or a name too long for one, while the old
// file has room for its own 86 bytes: the save is made in place.
struct no_room_case {
    const char *name;
    const char *fault; // or null
    bool long_name;    // zendle.cfg is one's own link to a 250-byte name
};

// clang-format off
const no_room_case no_room_cases[] = {
    {"the temporary's write finds no space", "enospc:/.zendle.cfg.",       false},
    {"the temporary's flush finds no space", "fsync_enospc:/.zendle.cfg.", false},
    {"a 250-byte name through one's own link", nullptr,                    true},
};
// clang-format on

class NoRoom : public ::testing::TestWithParam<no_room_case> {};

TEST_P(NoRoom, TheSaveIsMadeInPlace) {
    const no_room_case &c = GetParam();
    temp_dir t;
    std::string file = "zendle.cfg";
    if (c.long_name) {
        file = std::string(250, 'n');
        ASSERT_EQ(symlink(file.c_str(), (t.path + "/zendle.cfg").c_str()), 0);
    }
    t.write(file, old_record());
    ino_t before = inode_of(t.path + "/" + file);
    run_result r = run_headless("q \rx", c.fault ? with_fault(c.fault) : headless_options());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(t.read(file), test_record().path("C:\\OLD\\TAGLINES.TXT").debug(1));
    EXPECT_EQ(inode_of(t.path + "/" + file), before);
    std::vector<std::string> names = {"zendle.cfg"};
    if (c.long_name) names.insert(names.begin(), file);
    EXPECT_EQ(t.list(), names);
}

INSTANTIATE_TEST_SUITE_P(Cases, NoRoom, ::testing::ValuesIn(no_room_cases),
                         case_name<no_room_case>);

// Where the file system answers in its own way, the save still goes by rename.
struct odd_fs_case {
    const char *name;
    const char *fault;
};

// clang-format off
const odd_fs_case odd_fs_cases[] = {
    {"a directory flush that answers EINVAL", "dir_fsync_einval:plovix-test"},
    {"no extended attributes at all",         "no_xattr:zendle.cfg"},
};
// clang-format on

class OddFileSystem : public ::testing::TestWithParam<odd_fs_case> {};

TEST_P(OddFileSystem, SavesByRenameAndSucceeds) {
    temp_dir t;
    t.write("zendle.cfg", old_record());
    ino_t before = inode_of(t.path + "/zendle.cfg");
    // Held open, the old inode cannot be freed and given to the second save's file.
    int old_fd = open((t.path + "/zendle.cfg").c_str(), O_RDONLY);
    run_result r = run_headless("q \rx", with_fault(GetParam().fault));
    close(old_fd);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(t.read("zendle.cfg"), test_record().path("C:\\OLD\\TAGLINES.TXT").debug(1));
    EXPECT_NE(inode_of(t.path + "/zendle.cfg"), before);
    EXPECT_EQ(t.list(), std::vector<std::string>{"zendle.cfg"});
}

INSTANTIATE_TEST_SUITE_P(Cases, OddFileSystem, ::testing::ValuesIn(odd_fs_cases),
                         case_name<odd_fs_case>);

// An in-place save (a second hard link rules the rename out) whose write or
// flush fails is a failed save, never reported as done.
TEST(FaultInPlace, AFailedWriteOrFlushIsAFailedSave) {
    for (const char *fault : {"fsync_eio:zendle", "enospc:zendle"}) {
        temp_dir t;
        t.write("zendle.cfg", old_record());
        ASSERT_EQ(link((t.path + "/zendle.cfg").c_str(), (t.path + "/zendle.bak").c_str()), 0);
        run_result r = run_headless("q \rx", with_fault(fault));
        EXPECT_EQ(r.status, 1) << fault;
        EXPECT_EQ(r.out, "Fatal: Error opening zendle.cfg for writing...\n") << fault;
        EXPECT_NE(r.err.find("plovix: " + t.path + "/zendle.cfg: "), std::string::npos) << fault;
        EXPECT_EQ(t.list(), (std::vector<std::string>{"zendle.bak", "zendle.cfg"})) << fault;
    }
}

// In place the file is cut first, then written: killed while the write's
// result stands, the file is the old one, its old first 86 bytes, or the new
// record, never the new record followed by the old tail.
TEST(FaultInPlace, KilledMidSaveNeverLeavesTheNewRecordWithTheOldTail) {
    std::string old = old_record() + std::string(40, 'T');
    std::string new_one = test_record().path("C:\\OLD\\TAGLINES.TXT").debug(1);
    for (int run = 0; run < 5; run++) {
        temp_dir t;
        t.write("zendle.cfg", old);
        ASSERT_EQ(link((t.path + "/zendle.cfg").c_str(), (t.path + "/zendle.bak").c_str()), 0);
        headless_options o = with_fault("write_delay:zendle");
        o.env.push_back("PLOVIX_TEST_DELAY_MS=400");
        headless_run program = start_headless("q \r", o);
        std::string now = old;
        for (int i = 0; i < 4000 && now == old; i++) {
            usleep(500);
            now = t.read("zendle.cfg");
        }
        kill(program.pid, SIGKILL);
        finish_headless(program);
        now = t.read("zendle.cfg");
        EXPECT_TRUE(now == old || now == old.substr(0, 86) || now == new_one)
            << "run " << run << ": " << now.size() << " bytes";
    }
}

} // namespace

namespace {

// In place (a second hard link rules the rename out) under a file-size
// limit below the record's 86 bytes: the write cannot be made whole, so the
// save fails, and the file is still the old record, not cut or half written.
TEST(FaultInPlace, AFileSizeLimitBelowTheRecordKeepsTheOldOne) {
    for (long limit : {0L, 40L, 85L}) {
        temp_dir t;
        t.write("zendle.cfg", old_record());
        ASSERT_EQ(link((t.path + "/zendle.cfg").c_str(), (t.path + "/zendle.bak").c_str()), 0);
        run_result r = run_headless("q \rx", limit);
        EXPECT_EQ(r.status, 1) << limit;
        EXPECT_EQ(r.out, "Fatal: Error opening zendle.cfg for writing...\n") << limit;
        EXPECT_EQ(r.err, "plovix: " + t.path + "/zendle.cfg: File too large\n") << limit;
        EXPECT_EQ(t.read("zendle.cfg"), old_record()) << limit;
        EXPECT_EQ(t.list(), (std::vector<std::string>{"zendle.bak", "zendle.cfg"})) << limit;
    }
}

} // namespace
