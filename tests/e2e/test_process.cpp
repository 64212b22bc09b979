// The built program run as a script would run it: keys on standard input,
// no terminal, in a temporary directory.
#include "tests/e2e/pty_session.h"
#include "tests/support.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// run_headless is not told the directory, so t has to be constructed before it. The leading Enter
// in the keys is for the missing-file notices, and runs that find a zendle.cfg leave it out.
TEST(Process, FirstRunPrintsTheTwoNoticesAndWritesTheDefaults) {
    temp_dir t;
    run_result r = run_headless("\rx");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "File: zendle.cfg does not exist...\nCreating zendle.cfg with default values.\n");
    EXPECT_EQ(t.read("zendle.cfg"), default_record());
}

TEST(Process, XEndsWithStatusZeroAndRewritesTheFile) {
    temp_dir t;
    // The extra bytes make the save visible: x alone changes no setting, so only a rewrite can cut
    // the file back to the bare record.
    t.write("zendle.cfg", default_record() + "extra");
    run_result r = run_headless("x");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(t.read("zendle.cfg"), default_record());
}

TEST(Process, KeysOnStandardInputFlipASetting) {
    temp_dir t;
    t.write("zendle.cfg", default_record());
    run_result r = run_headless("q \rx");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(record_switch(t.read("zendle.cfg"), offset_quoting), 0);
}

TEST(Process, EscapeSequencesArriveAsExtendedKeys) {
    temp_dir t;
    t.write("zendle.cfg", default_record());
    // F10 opens the debugging toggle; Shift+F5 leaves. The bell the
    // extended keys ring at the menu goes to standard output.
    run_result r = run_headless("\x1b[21~ \r\x1b[15;2~");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(record_switch(t.read("zendle.cfg"), offset_debug), 1);
    // One bell for each of the two extended keys; the Space and Enter between them add none.
    EXPECT_EQ(r.out, "\a\a");
}

TEST(Process, EndOfInputLeavesAsXDoes) {
    temp_dir t;
    t.write("zendle.cfg", default_record());
    run_result r = run_headless("a "); // flipped, never left with Enter
    EXPECT_EQ(r.status, 0);
    // Autosave is on in the default record, so 0 here means the unconfirmed flip was saved.
    EXPECT_EQ(record_switch(t.read("zendle.cfg"), offset_autosave), 0);
}

struct fatal_case {
    const char *name;
    void (*make)(const temp_dir &);
};

// Neither case relies on permission bits, which would not stop a test run as root. Opening a FIFO
// for reading normally blocks until a writer comes, and none does here, so that case also fails if
// the program waits.
const fatal_case unreadable[] = {
    {"a directory", [](const temp_dir &t) { t.mkdir("zendle.cfg"); }},
    {"a FIFO", [](const temp_dir &t) { mkfifo((t.path + "/zendle.cfg").c_str(), 0644); }},
};

TEST(Process, AFileThatCannotBeReadEndsWithTheReadingMessage) {
    for (const auto &c : unreadable) {
        temp_dir t;
        c.make(t);
        run_result r = run_headless("x");
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.out, "Fatal Error opening zendle.cfg for reading...\n") << c.name;
    }
}

TEST(Process, ASaveThatCannotBeCompletedKeepsTheOldFile) {
    temp_dir t;
    // 4 + 80 + 1 + 1 = 86 bytes, a full record, so the limit of 40 cuts the save short. The
    // explicit length 4 and the separate '\0' are needed because a C string ends at its first zero
    // byte.
    std::string old = std::string("\x00\x00\x00\x00", 4) + std::string(80, 'o') + "\x01";
    old += '\0';
    t.write("zendle.cfg", old);
    // 0640 differs from the 0644 a new file gets under the common umask 022, so a replaced file
    // would show in the mode check.
    chmod((t.path + "/zendle.cfg").c_str(), 0640);
    run_result r = run_headless("q \r", 40); // the save is past the file-size limit
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Fatal: Error opening zendle.cfg for writing...\n");
    EXPECT_EQ(t.read("zendle.cfg"), old);
    struct stat st;
    stat((t.path + "/zendle.cfg").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(t.list(), std::vector<std::string>{"zendle.cfg"}); // no temporary file left behind
}

TEST(Process, AFirstRunThatCannotWriteEndsWithTheWritingMessage) {
    temp_dir t;
    run_result r = run_headless("\rx", 10);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "File: zendle.cfg does not exist...\nCreating zendle.cfg with default "
                     "values.\nFatal: Error opening zendle.cfg for writing...\n");
    // The limit of 10 still lets a few bytes through, so this also rules out a truncated file.
    EXPECT_FALSE(t.exists("zendle.cfg"));
}

TEST(Process, NoCommandInterpreterIsRunForTheFinalClear) {
    temp_dir t;
    t.write("zendle.cfg", default_record());
    // This decoy comes first in PATH and leaves ran-cls behind if anything runs cls by name.
    t.write("cls", "#!/bin/sh\ntouch ran-cls\n");
    chmod((t.path + "/cls").c_str(), 0755);
    // Copied into a string because setenv may invalidate the pointer getenv returned.
    std::string path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (t.path + ":" + path).c_str(), 1);
    run_result r = run_headless("x");
    // Put back before the checks, since later tests in this process share the environment.
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(t.exists("ran-cls"));
}

} // namespace
