// Sessions of the built program on one record at the same moment, as a
// sysop's script for several nodes starts them: each is held by the fault
// shim at the start of its save (or at its first run's creation) until all
// have reached theirs, so that they cannot happen to run one after another,
// and the file is judged by a model of what each session set.
#include "tests/e2e/pty_session.h"
#include "tests/support.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The fault shim preloaded (after the sanitizers' runtime, where there is one).
std::vector<std::string> with_shim(std::vector<std::string> env, const char *shim = FAULT_SHIM) {
    env.push_back(std::string("LD_PRELOAD=") + shim);
    env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    return env;
}

// A directory of the barrier's own, outside the record's, removed afterwards.
struct barrier_dir {
    std::string path;
    barrier_dir() {
        char name[] = "/tmp/plovix-barrier-XXXXXX";
        if (!mkdtemp(name)) abort();
        path = name;
    }
    ~barrier_dir() { std::filesystem::remove_all(path); }
    barrier_dir(const barrier_dir &) = delete;
    barrier_dir &operator=(const barrier_dir &) = delete;
    bool reached(pid_t pid) const {
        return access((path + "/" + std::to_string(pid)).c_str(), F_OK) == 0;
    }
    void release() const { close(open((path + "/go").c_str(), O_WRONLY | O_CREAT, 0644)); }
};

bool wait_until_reached(const barrier_dir &b, pid_t pid) {
    for (int i = 0; i < 5000; i++) {
        if (b.reached(pid)) return true;
        usleep(1000);
    }
    return false;
}

// What one session does, and what it sets: a toggle's field, or the path.
struct session {
    std::string keys;
    config_offset field; // offset_tagline_path for the path
    int value;           // a toggle's value once it saved
    std::string path;    // the path it accepted
};

// A toggle flipped once from what the record held at the load.
session toggle(char key, config_offset field, const std::string &loaded) {
    int v = record_switch(loaded, field) ? 0 : 1;
    return {std::string(1, key) + " \rx", field, v, ""};
}

// The path entry given path, a tagline file that exists.
session path_entry(const std::string &path) {
    return {"t" + path + "\r\rx", offset_tagline_path, 0, path};
}

// The record once each session's field has its value; where several set one
// field, the one whose save came last (order: pids in the order they saved).
std::string model(std::string record, const std::vector<session> &sessions,
                  const std::vector<pid_t> &pids, const std::vector<pid_t> &save_order) {
    auto apply = [&record](const session &s) {
        test_record r;
        r.assign(record);
        if (s.field == offset_quoting) r.quoting(s.value);
        if (s.field == offset_autosave) r.autosave(s.value);
        if (s.field == offset_debug) r.debug(s.value);
        if (s.field == offset_tagline_path) r.path(s.path);
        record = r;
    };
    std::vector<bool> done(sessions.size());
    for (pid_t p : save_order)
        for (size_t i = 0; i < sessions.size(); i++)
            if (pids[i] == p && !done[i]) {
                apply(sessions[i]);
                done[i] = true;
            }
    for (size_t i = 0; i < sessions.size(); i++)
        if (!done[i]) apply(sessions[i]);
    return record;
}

// The pids in the order of their first rename onto the record.
std::vector<pid_t> first_saves(const std::string &log) {
    std::vector<pid_t> order;
    std::string text = file_bytes(log);
    for (size_t i = 0, j; i < text.size(); i = j + 1) {
        j = text.find('\n', i);
        if (j == std::string::npos) break;
        pid_t p = (pid_t)atol(text.substr(i, j - i).c_str());
        bool seen = false;
        for (pid_t q : order)
            seen = seen || q == p;
        if (!seen) order.push_back(p);
    }
    return order;
}

// The shim, a barrier at point, and each save's fsync slowed a little, so
// that a save that did not wait for its turn would overlap the others'.
std::vector<std::string> held_env(const barrier_dir &b, const char *point, int skip, size_t count,
                                  const std::string &log,
                                  const char *fault = "fsync_delay:/.zendle.cfg.",
                                  const char *shim = FAULT_SHIM) {
    return with_shim({std::string("PLOVIX_TEST_BARRIER=") + point + ":zendle.cfg:" +
                          std::to_string(skip) + ":" + std::to_string(count) + ":" + b.path,
                      std::string("PLOVIX_TEST_FAULT=") + fault, "PLOVIX_TEST_DELAY_MS=20",
                      "PLOVIX_TEST_RENAME_LOG=zendle.cfg:" + log},
                     shim);
}

struct at_once_result {
    std::vector<pid_t> pids;
    std::vector<run_result> runs;
};

// Starts every session at once, each held at the start of its first save
// (past its load at start) until all are there, and waits for them all.
at_once_result run_at_once(const std::vector<session> &sessions, const char *point, int skip,
                           const std::string &log, const char *extra_fault = nullptr) {
    barrier_dir b;
    at_once_result r;
    std::vector<headless_run> runs;
    for (const session &s : sessions) {
        headless_options o;
        o.env = extra_fault ? held_env(b, point, skip, sessions.size(), log, extra_fault)
                            : held_env(b, point, skip, sessions.size(), log);
        runs.push_back(start_headless(s.keys, o));
        r.pids.push_back(runs.back().pid);
    }
    for (const headless_run &h : runs)
        r.runs.push_back(finish_headless(h));
    return r;
}

// Tagline files S0\TAGLINES.TXT ... for sessions to accept, one each.
std::string tagline_file(const temp_dir &t, int i) {
    std::string dir = "S" + std::to_string(i);
    if (!t.exists(dir)) t.mkdir(dir);
    t.write(dir + "/TAGLINES.TXT", "tags");
    return dir + "\\TAGLINES.TXT";
}

struct together_case {
    const char *name;
    int sessions;
};

class SessionsAtOnce : public ::testing::TestWithParam<together_case> {};

// Each session on a field of its own where there are enough (two, four);
// ten share the three switches, each set to the same value, and the path.
TEST_P(SessionsAtOnce, EveryChangeIsKept) {
    const together_case &c = GetParam();
    temp_dir t;
    std::string start = test_record().quoting(0).debug(0);
    t.write("zendle.cfg", start);
    std::vector<session> sessions;
    const char keys[] = {'q', 'd', 'a'};
    const config_offset fields[] = {offset_quoting, offset_debug, offset_autosave};
    for (int i = 0; i < c.sessions; i++)
        if (i == 3)
            sessions.push_back(path_entry(tagline_file(t, i)));
        else
            sessions.push_back(toggle(keys[i % 3], fields[i % 3], start));
    std::string log = t.path + ".log";
    at_once_result r = run_at_once(sessions, "read_open", 1, log);
    for (size_t i = 0; i < r.runs.size(); i++)
        EXPECT_EQ(r.runs[i].status, 0) << "session " << i << ": " << r.runs[i].err;
    EXPECT_EQ(t.read("zendle.cfg"), model(start, sessions, r.pids, first_saves(log)));
    unlink(log.c_str());
}

// clang-format off
const together_case together_cases[] = {
    {"two sessions",  2},
    {"four sessions", 4},
    {"ten sessions",  10},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, SessionsAtOnce, ::testing::ValuesIn(together_cases),
                         case_name<together_case>);

// Sessions that set the same field: the value of the one that saved last,
// whatever each set it to, the value it was loaded with included.
TEST(SessionsAtOnceOnOneField, TheLastSaveWins) {
    temp_dir t;
    std::string start = test_record();
    t.write("zendle.cfg", start);
    std::vector<session> sessions = {
        path_entry(tagline_file(t, 0)),
        path_entry(tagline_file(t, 1)),
        path_entry(tagline_file(t, 2)),
        {"q  \rx", offset_quoting, 1, ""}, // flipped and back: the value loaded, set here
        {"q \rx", offset_quoting, 0, ""},
    };
    std::string log = t.path + ".log";
    at_once_result r = run_at_once(sessions, "read_open", 1, log);
    for (size_t i = 0; i < r.runs.size(); i++)
        EXPECT_EQ(r.runs[i].status, 0) << "session " << i << ": " << r.runs[i].err;
    std::vector<pid_t> order = first_saves(log);
    EXPECT_EQ(order.size(), sessions.size());
    EXPECT_EQ(t.read("zendle.cfg"), model(start, sessions, r.pids, order));
    unlink(log.c_str());
}

// A session that only leaves still saves: beside one that changes a field,
// its save keeps that change.
TEST(SessionsAtOnceOnOneField, ASessionThatOnlyLeavesKeepsTheOthersChange) {
    temp_dir t;
    std::string start = test_record();
    t.write("zendle.cfg", start);
    session leaves = {"x", offset_quoting, 1, ""}; // sets nothing
    std::string log = t.path + ".log";
    at_once_result r =
        run_at_once({leaves, toggle('q', offset_quoting, start)}, "read_open", 1, log);
    for (size_t i = 0; i < r.runs.size(); i++)
        EXPECT_EQ(r.runs[i].status, 0) << "session " << i << ": " << r.runs[i].err;
    EXPECT_EQ(t.read("zendle.cfg"), test_record().quoting(0));
    unlink(log.c_str());
}

// As a sysop's script starts them: one shell loop, each session a job of
// that shell (not a group leader of its own), its keys from printf, then
// wait.
TEST(SessionsFromAScript, OneShellLoopKeepsEveryChange) {
    temp_dir t;
    std::string start = test_record().quoting(0).debug(0);
    t.write("zendle.cfg", start);
    t.mkdir("S3");
    t.write("S3/TAGLINES.TXT", "tags");
    std::vector<std::string> keys = {"q \\rx", "a \\rx", "d \\rx", "tS3/TAGLINES.TXT\\r\\rx"};
    std::string script;
    for (const std::string &k : keys)
        script += "printf '" + k + "' | \"$PLOVIX\" >/dev/null & ";
    script += "wait";
    barrier_dir b;
    std::string log = t.path + ".log";
    pid_t pid = fork();
    if (pid == 0) {
        setsid(); // no terminal, as from cron
        setenv("PLOVIX", plovix_binary(), 1);
        setenv("PLOVIX_DRIVES", "", 1);
        for (const std::string &e : held_env(b, "read_open", 1, keys.size(), log))
            putenv(strdup(e.c_str()));
        alarm(20);
        execl("/bin/sh", "sh", "-c", script.c_str(), (char *)nullptr);
        _exit(127);
    }
    int status;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(t.read("zendle.cfg"),
              test_record().quoting(1).autosave(0).debug(1).path("S3/TAGLINES.TXT"));
    unlink(log.c_str());
}

// Sessions of three users on one shared file at once: its owner's save
// renames a new file in, the group members' write the record in place, and
// each takes its turn all the same.
TEST(SessionsOfUsers, TheOwnersRenameAndTheMembersWritesInPlaceTakeTurns) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the program as other users";
    const uid_t sysop = 47002, editor = 47001, member = 47003;
    const gid_t bbs = 47101;
    temp_dir t;
    chmod(t.path.c_str(), 0755);
    std::string dir = t.path + "/bbs", file = dir + "/zendle.cfg";
    t.mkdir("bbs");
    t.write("bbs/zendle.cfg", test_record());
    chown(file.c_str(), sysop, bbs);
    chmod(file.c_str(), 0660);
    chown(dir.c_str(), sysop, bbs);
    chmod(dir.c_str(), 02775);
    barrier_dir b;
    chmod(b.path.c_str(), 0777);
    std::string log = b.path + ".log";
    close(open(log.c_str(), O_WRONLY | O_CREAT, 0666));
    chmod(log.c_str(), 0666);
    struct user_session {
        run_as user;
        const char *keys;
    };
    const user_session users[] = {{user_ids(sysop, bbs, {bbs}), "q \rx"},
                                  {user_ids(editor, bbs, {bbs}), "d \rx"},
                                  {user_ids(member, bbs, {bbs}), "a \rx"}};
    std::vector<headless_run> runs;
    for (const user_session &u : users) {
        headless_options o;
        o.dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
        o.user = u.user;
        o.env =
            held_env(b, "read_open", 1, 3, log, "fsync_delay:zendle.cfg", for_anyone(FAULT_SHIM));
        runs.push_back(start_headless(u.keys, o));
        close(o.dir_fd);
    }
    for (size_t i = 0; i < runs.size(); i++) {
        run_result r = finish_headless(runs[i]);
        EXPECT_EQ(r.status, 0) << "user " << i << ": " << r.err;
    }
    EXPECT_EQ(file_bytes(file), test_record().quoting(0).autosave(0).debug(1));
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, sysop);
    EXPECT_EQ(st.st_gid, bbs);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    unlink(log.c_str());
}

// First runs at once, each held at its creation of the file until all are
// there: one set of defaults is written, the others load it, and every
// change made after is kept.
struct first_run_case {
    const char *name;
    const char *fault; // how the file system makes a name that must be new
};

// clang-format off
const first_run_case first_run_cases[] = {
    {"a rename that cannot replace",           "fsync_delay:/.zendle.cfg."},
    {"a link where that rename is missing",    "no_renameat2:zendle.cfg"},
    {"a rename after a look where neither is", "no_link:zendle.cfg"},
};
// clang-format on

class FirstRunsAtOnce : public ::testing::TestWithParam<first_run_case> {};

TEST_P(FirstRunsAtOnce, WriteOneSetOfDefaultsAndKeepEveryChange) {
    const first_run_case &c = GetParam();
    temp_dir t;
    std::string defaults = default_record();
    std::vector<session> sessions = {toggle('q', offset_quoting, defaults),
                                     toggle('a', offset_autosave, defaults),
                                     toggle('d', offset_debug, defaults)};
    for (session &s : sessions)
        s.keys = "\r" + s.keys; // the first run's "Hit Enter to Continue..."
    std::string log = t.path + ".log";
    at_once_result r = run_at_once(sessions, "rename", 0, log, c.fault);
    for (size_t i = 0; i < r.runs.size(); i++) {
        EXPECT_EQ(r.runs[i].status, 0) << "session " << i << ": " << r.runs[i].err;
        EXPECT_NE(r.runs[i].out.find("Creating zendle.cfg with default values."), std::string::npos)
            << "session " << i;
    }
    EXPECT_EQ(t.read("zendle.cfg"), test_record().quoting(0).autosave(0).debug(1));
    EXPECT_EQ(t.list(), std::vector<std::string>({"zendle.cfg"})); // no temporary left
    unlink(log.c_str());
}

// A first run held at its creation while another first run creates the file,
// changes a field and ends: the held one loads that file and goes on from it.
TEST_P(FirstRunsAtOnce, AHeldFirstRunLoadsTheFileThatAppeared) {
    const first_run_case &c = GetParam();
    temp_dir t;
    barrier_dir b;
    headless_options held;
    held.env = with_shim({"PLOVIX_TEST_BARRIER=rename:zendle.cfg:0:99:" + b.path,
                          std::string("PLOVIX_TEST_FAULT=") + c.fault});
    // It flips the quoting default from what it loaded, and sets debugging.
    headless_run late = start_headless("\rq \rd \rx", held);
    ASSERT_TRUE(wait_until_reached(b, late.pid));
    run_result early = run_headless("\rq \rx");
    EXPECT_EQ(early.status, 0) << early.err;
    EXPECT_EQ(t.read("zendle.cfg"), test_record().quoting(0));
    b.release();
    run_result r = finish_headless(late);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Creating zendle.cfg with default values."), std::string::npos);
    EXPECT_EQ(t.read("zendle.cfg"), test_record().quoting(1).debug(1));
    EXPECT_EQ(t.list(), std::vector<std::string>({"zendle.cfg"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, FirstRunsAtOnce, ::testing::ValuesIn(first_run_cases),
                         case_name<first_run_case>);

// What appeared in the meantime cannot be read (a directory of that name):
// the reading message and status 1, as at start, and nothing written.
TEST(FirstRunHeld, WhatAppearedButCannotBeReadEndsWithTheReadingMessage) {
    temp_dir t;
    barrier_dir b;
    headless_options held;
    held.env = with_shim({"PLOVIX_TEST_BARRIER=rename:zendle.cfg:0:99:" + b.path});
    headless_run late = start_headless("\rq \rx", held);
    ASSERT_TRUE(wait_until_reached(b, late.pid));
    t.mkdir("zendle.cfg");
    b.release();
    run_result r = finish_headless(late);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Creating zendle.cfg with default values.\n"), std::string::npos);
    EXPECT_NE(r.out.find("Fatal Error opening zendle.cfg for reading...\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("zendle.cfg: Is a directory"), std::string::npos) << r.err;
    EXPECT_EQ(t.list(), std::vector<std::string>({"zendle.cfg"}));
    EXPECT_EQ(t.list("zendle.cfg"), std::vector<std::string>());
}

// A session stopped in the middle of its save holds its turn: another saves
// all the same once it has waited its bound, and ends.
TEST(SessionsStopped, ASessionHoldingItsTurnDoesNotStopAnothersSave) {
    temp_dir t;
    t.write("zendle.cfg", test_record());
    barrier_dir b;
    headless_options held;
    held.env = with_shim({"PLOVIX_TEST_BARRIER=rename:zendle.cfg:0:99:" + b.path});
    headless_run stopped = start_headless("q \rx", held);
    ASSERT_TRUE(wait_until_reached(b, stopped.pid)); // its turn had, its rename to come
    kill(stopped.pid, SIGSTOP);
    run_result other = run_headless("d \rx");
    EXPECT_EQ(other.status, 0) << other.err;
    EXPECT_EQ(t.read("zendle.cfg"), test_record().debug(1));
    kill(stopped.pid, SIGCONT);
    b.release();
    EXPECT_EQ(finish_headless(stopped).status, 0);
}

// A session stopped in the middle of its save, once it goes on, keeps what
// another saved while it waited: the other's debugging and its own quoting
// both stand at the end, as they would had the two saved one after another.
TEST(SessionsStopped, AStoppedSaveThatGoesOnKeepsWhatAnotherSavedMeanwhile) {
    temp_dir t;
    t.write("zendle.cfg", test_record());
    barrier_dir b;
    headless_options held;
    held.env = with_shim({"PLOVIX_TEST_BARRIER=temp_fsync:zendle.cfg:0:99:" + b.path});
    headless_run stopped = start_headless("q \rx", held);
    ASSERT_TRUE(wait_until_reached(b, stopped.pid)); // its re-read made, its temporary written
    kill(stopped.pid, SIGSTOP);
    run_result other = run_headless("d \rx");
    ASSERT_EQ(other.status, 0) << other.err;
    ASSERT_EQ(t.read("zendle.cfg"), test_record().debug(1));
    kill(stopped.pid, SIGCONT);
    b.release();
    EXPECT_EQ(finish_headless(stopped).status, 0);
    EXPECT_EQ(t.read("zendle.cfg"), test_record().quoting(0).debug(1));
}

// Whether a temporary file of a save of zendle.cfg stands in the directory.
bool save_under_way(const temp_dir &t) {
    for (const std::string &name : t.list())
        if (name.rfind(".zendle.cfg.", 0) == 0) return true;
    return false;
}

struct slow_flush_case {
    const char *name;
    int others; // sessions that save, one after another, while the slow one flushes
};

class SessionsBesideASlowFlush : public ::testing::TestWithParam<slow_flush_case> {};

// A session whose flush of its temporary file takes longer than the others
// wait for its turn: the first of the others saves without the turn, the
// next ones take their turns on the file it put in place (the last path
// accepted is the one that stands), and once the slow one goes on, its record written from a
// re-read made before all of them is not put in place: its quoting and every other session's field
// stand.
TEST_P(SessionsBesideASlowFlush, KeepsWhatTheOthersSavedMeanwhile) {
    const slow_flush_case &c = GetParam();
    temp_dir t;
    std::string start = test_record().quoting(1).debug(0).autosave(0);
    t.write("zendle.cfg", start);
    headless_options slow;
    slow.env = with_shim({"PLOVIX_TEST_FAULT=fsync_delay:/.zendle.cfg.",
                          "PLOVIX_TEST_DELAY_MS=4000", "PLOVIX_TEST_DELAY_TIMES=1"});
    headless_run a = start_headless("q \rx", slow);
    bool flushing = false;
    for (int i = 0; i < 5000 && !(flushing = save_under_way(t)); i++)
        usleep(1000);
    ASSERT_TRUE(flushing) << "the slow session never began its save";
    std::vector<session> others = {toggle('d', offset_debug, start), path_entry(tagline_file(t, 0)),
                                   path_entry(tagline_file(t, 1))};
    others.resize((size_t)c.others);
    for (size_t i = 0; i < others.size(); i++) {
        run_result r = run_headless(others[i].keys);
        ASSERT_EQ(r.status, 0) << "session " << i << ": " << r.err;
    }
    std::string theirs = model(start, others, {}, {});
    ASSERT_EQ(t.read("zendle.cfg"), theirs);
    int status;
    ASSERT_EQ(waitpid(a.pid, &status, WNOHANG), 0)
        << "the slow session ended before the others saved";
    run_result ra = finish_headless(a);
    EXPECT_EQ(ra.status, 0) << ra.err;
    test_record want;
    want.assign(theirs);
    EXPECT_EQ(t.read("zendle.cfg"), want.quoting(0));
    EXPECT_FALSE(save_under_way(t));
}

// clang-format off
const slow_flush_case slow_flush_cases[] = {
    {"one other",    1},
    {"three others", 3},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, SessionsBesideASlowFlush, ::testing::ValuesIn(slow_flush_cases),
                         case_name<slow_flush_case>);

// A session that waited for its turn on a file another session's rename then
// replaced takes its turn on the file the name holds now: B waits on the old
// file while A renames a new one in; C takes its turn on the new one. Had B
// kept the old file's lock, B and C would save at once and one change would
// be lost.
TEST(SessionsStopped, AWaitOnAReplacedFileMovesToTheNewOne) {
    temp_dir t;
    t.write("zendle.cfg", test_record());
    barrier_dir at_a, at_b;
    auto held_at_rename = [](const barrier_dir &b) {
        headless_options o;
        o.env = with_shim({"PLOVIX_TEST_BARRIER=rename:zendle.cfg:0:99:" + b.path});
        return o;
    };
    headless_run a = start_headless("q \rx", held_at_rename(at_a));
    ASSERT_TRUE(wait_until_reached(at_a, a.pid)); // A has its turn
    headless_run b = start_headless("d \rx", held_at_rename(at_b));
    usleep(300 * 1000); // B waits for A's turn, on the file A will replace
    at_a.release();
    ASSERT_TRUE(wait_until_reached(at_b, b.pid)); // B has its turn
    headless_run c = start_headless("a \rx");
    usleep(300 * 1000); // C waits for B's turn
    at_b.release();
    for (const headless_run *h : {&a, &b, &c})
        EXPECT_EQ(finish_headless(*h).status, 0);
    EXPECT_EQ(t.read("zendle.cfg"), test_record().quoting(0).autosave(0).debug(1));
}

// ---- The turn ends with the save -------------------------------------------------------
// A session holds its turn only while it saves: back at the menu after a
// save, another may take it at once. The record has a second hard link, so
// the save writes it in place and the file locked is the file named.
TEST(SessionsTurn, ASessionBackAtTheMenuAfterASaveHoldsNoTurn) {
    temp_dir t;
    t.write("zendle.cfg", default_record());
    ASSERT_EQ(link((t.path + "/zendle.cfg").c_str(), (t.path + "/node2.cfg").c_str()), 0);
    pty_session s(t.path);
    ASSERT_TRUE(s.wait_for("Enter Your Choice:"));
    s.send("q");
    ASSERT_TRUE(s.wait_for("Quoting Default: SMART"));
    s.send(" \r");
    ASSERT_TRUE(s.wait_for("Enter Your Choice:"));
    s.settle();
    ASSERT_EQ(record_switch(t.read("node2.cfg"), offset_quoting), 0) << "not saved in place";
    int fd = open((t.path + "/zendle.cfg").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0) << "the turn is still held after the save";
    close(fd);
    s.send("x");
    EXPECT_EQ(s.wait_exit(), 0);
}

} // namespace
