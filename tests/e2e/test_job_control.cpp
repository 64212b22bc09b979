// The program as a job of an interactive shell with job control (bash -i in
// a pseudo-terminal): started with `&`, suspended and sent on with `bg`,
// several piped runs in the background at once, a run in an orphaned group;
// and resumed after `stty sane` changed the modes of a stopped run. The
// shell's modes are read with `stty -g` from the shell itself, before, while
// the job waits and after.
#include "tests/e2e/pty_session.h"
#include "tests/support.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

long long now_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// A /proc file's text, or "" when the process is gone. A process that ends
// between the open and the read makes the read fail (ESRCH), which a C++
// stream reports by throwing: read it with the system's calls instead.
std::string proc_text(const std::string &path) {
    std::string text;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buf[1024];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        text.append(buf, (size_t)n);
    close(fd);
    return n < 0 ? std::string() : text;
}

// A process's state letter (R, S, T, Z...), or 0 when it is gone.
char state_of(pid_t pid) {
    std::string stat = proc_text("/proc/" + std::to_string(pid) + "/stat");
    size_t paren = stat.rfind(')');
    return paren == std::string::npos || paren + 2 >= stat.size() ? 0 : stat[paren + 2];
}

bool wait_state(pid_t pid, char state, int timeout_ms = 10000) {
    for (long long end = now_ms() + timeout_ms; now_ms() < end; usleep(10000))
        if (state_of(pid) == state) return true;
    return false;
}

bool wait_gone(pid_t pid, int timeout_ms = 10000) {
    for (long long end = now_ms() + timeout_ms; now_ms() < end; usleep(10000)) {
        char s = state_of(pid);
        if (s == 0 || s == 'Z') return true;
    }
    return false;
}

// The shell's child running plovix, found by its parent and name.
pid_t plovix_child(pid_t parent, int timeout_ms = 10000) {
    for (long long end = now_ms() + timeout_ms; now_ms() < end; usleep(10000)) {
        DIR *d = opendir("/proc");
        if (!d) return -1;
        pid_t found = -1;
        while (struct dirent *e = readdir(d)) {
            pid_t pid = atoi(e->d_name);
            if (pid <= 0) continue;
            std::string stat = proc_text(std::string("/proc/") + e->d_name + "/stat");
            size_t paren = stat.rfind(')');
            if (paren == std::string::npos || stat.find("(plovix)") == std::string::npos) continue;
            std::istringstream rest(stat.substr(paren + 2));
            char st;
            pid_t ppid;
            if (rest >> st >> ppid && ppid == parent) found = pid;
        }
        closedir(d);
        if (found > 0) return found;
    }
    return -1;
}

std::string quoted(const std::string &s) { return "'" + s + "'"; }

// bash -i on a pseudo-terminal of its own, with job control.
struct job_shell {
    pty_session s;
    int ran = 0;

    static pty_session::options shell_options() {
        pty_session::options o;
        o.argv = {"bash", "--norc", "--noprofile", "-i"};
        o.env = {"PS1=ready$ ", "HISTFILE=/dev/null", "INPUTRC=/dev/null"};
        return o;
    }
    explicit job_shell(const std::string &dir) : s(dir, shell_options()) {}

    // Types a command line and waits until the shell has run it: the line
    // ends with an echo whose output differs from its own text on the screen.
    bool run(const std::string &line, int timeout_ms = 15000) {
        int n = ++ran;
        s.send(line + "; echo \"[ran-$((" + std::to_string(n) + "+0))]\"\r");
        return s.wait_for("[ran-" + std::to_string(n) + "]", timeout_ms);
    }
};

bool have_bash() { return system("command -v bash >/dev/null 2>&1") == 0; }

#define NEED_BASH()                                                                                \
    if (!have_bash()) GTEST_SKIP() << "bash is not installed"

// The program's menu, whose text a frame carries whole.
const char menu_prompt[] = "Enter Your Choice:";
// What taking the screen sends to a terminal of this TERM (xterm-256color's
// smcup): the alternate screen, which the program enters before any frame.
const char take_screen[] = "\x1b[?1049h";

// At the menu: Q, Space flips quoting, Enter saves it, X leaves; the shell
// gets its next line once the program has ended.
void flip_quoting_and_leave(job_shell &sh, pid_t pid) {
    ASSERT_TRUE(sh.s.wait_for(menu_prompt, 10000));
    sh.s.send("q");
    ASSERT_TRUE(sh.s.wait_for("Quoting Default: SMART"));
    sh.s.send(" ");
    ASSERT_TRUE(sh.s.wait_for("Quoting Default: REGULAR"));
    sh.s.send("\r");
    ASSERT_TRUE(sh.s.wait_for(menu_prompt));
    sh.s.send("x");
    ASSERT_TRUE(wait_gone(pid));
}

// Nothing drawn and nothing taken since output position from: the program
// ran unseen, and the terminal is still on its main screen.
void expect_unseen_since(job_shell &sh, size_t from) {
    EXPECT_EQ(sh.s.output().find(menu_prompt, from), std::string::npos) << "drawn from behind";
    EXPECT_EQ(sh.s.output().find(take_screen, from), std::string::npos) << "taken from behind";
    EXPECT_FALSE(sh.s.screen().alt_screen());
}

// A job waiting stopped in the background: the shell says so, its modes are
// the shell's, and nothing was drawn or taken since output position from.
void expect_stopped_unseen(job_shell &sh, temp_dir &t, size_t from) {
    ASSERT_TRUE(sh.run("jobs > jobs; stty -g > waiting"));
    EXPECT_NE(t.read("jobs").find("Stopped"), std::string::npos) << t.read("jobs");
    EXPECT_EQ(t.read("waiting"), t.read("before")) << "the shell's modes changed";
    expect_unseen_since(sh, from);
}

// Brought back with fg, the job draws and works: the quoting flip is saved,
// and the shell gets its modes back as they were before.
void fg_flips_quoting_and_gives_back(job_shell &sh, temp_dir &t, pid_t pid) {
    sh.s.send("fg\r");
    ASSERT_NO_FATAL_FAILURE(flip_quoting_and_leave(sh, pid));
    ASSERT_TRUE(sh.run("stty -g > after"));
    EXPECT_EQ(t.read("after"), t.read("before"));
    EXPECT_EQ(record_switch(t.read("zendle.cfg"), offset_quoting), 0);
}

// Each case starts from an interactive shell in a directory of its own, with
// the shell's modes kept in "before" to compare with afterwards.
class JobControl : public ::testing::Test {
  protected:
    temp_dir t;
    std::unique_ptr<job_shell> shell;

    // With a record unless the case makes its own files.
    void start_shell(bool with_record = true) {
        if (with_record) t.write("zendle.cfg", default_record());
        shell = std::make_unique<job_shell>(t.path);
        ASSERT_TRUE(shell->s.wait_for("ready$"));
        ASSERT_TRUE(shell->run("stty -g > before"));
    }
};

#define START_SHELL(...)                                                                           \
    NEED_BASH();                                                                                   \
    ASSERT_NO_FATAL_FAILURE(start_shell(__VA_ARGS__));                                             \
    job_shell &sh = *shell

TEST_F(JobControl, StartedInTheBackgroundItWaitsStoppedAndTakesTheTerminalAtFg) {
    START_SHELL();
    size_t from = sh.s.output().size();
    ASSERT_TRUE(sh.run(quoted(plovix_binary()) + " & echo $! > pid"));
    pid_t pid = atoi(t.read("pid").c_str());
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(wait_state(pid, 'T')) << "the job runs on in the background";
    ASSERT_NO_FATAL_FAILURE(expect_stopped_unseen(sh, t, from));

    ASSERT_NO_FATAL_FAILURE(fg_flips_quoting_and_gives_back(sh, t, pid));
}

// Ctrl+Z is a key while the program has the terminal (raw mode), so the
// suspend comes from outside, as `kill -TSTP` sends it.
TEST_F(JobControl, SuspendedThenSentOnWithBgItStopsAgainUntilFg) {
    START_SHELL();
    sh.s.send(quoted(plovix_binary()) + "\r");
    ASSERT_TRUE(sh.s.wait_for(menu_prompt, 10000));
    pid_t pid = plovix_child(sh.s.pid());
    ASSERT_GT(pid, 0);
    kill(pid, SIGTSTP);
    ASSERT_TRUE(wait_state(pid, 'T'));
    ASSERT_TRUE(sh.run("stty -g > suspended"));
    EXPECT_EQ(t.read("suspended"), t.read("before"));

    // bg has continued the job by the time the shell runs the next command:
    // it must be stopped again by itself, before it touches the terminal.
    size_t from = sh.s.output().size();
    ASSERT_TRUE(sh.run("bg"));
    ASSERT_TRUE(wait_state(pid, 'T')) << "the job runs on in the background";
    ASSERT_NO_FATAL_FAILURE(expect_stopped_unseen(sh, t, from));

    ASSERT_NO_FATAL_FAILURE(fg_flips_quoting_and_gives_back(sh, t, pid));
}

// A script for many nodes: each run's keys on a pipe, all in the background
// at once. None stops, none draws, each saves, the modes stay the shell's.
TEST_F(JobControl, PipedRunsInTheBackgroundRunUnseenAndLeaveTheModesAlone) {
    START_SHELL(false);
    const char *nodes[] = {"node1", "node2", "node3"};
    for (const char *n : nodes)
        t.mkdir(n);
    size_t from = sh.s.output().size();
    ASSERT_TRUE(sh.run("for d in node1 node2 node3; do cd $d; printf '\\rq \\rx' | " +
                       quoted(plovix_binary()) + " & cd ..; done; wait; stty -g > after"));
    EXPECT_EQ(t.read("after"), t.read("before"));
    expect_unseen_since(sh, from);
    for (const char *n : nodes) {
        std::string saved = t.read(std::string(n) + "/zendle.cfg");
        ASSERT_EQ(saved.size(), 86u) << n;
        EXPECT_EQ(record_switch(saved, offset_quoting), 0) << n;
    }
}

// Keys from the terminal in an orphaned group: no shell will ever bring it
// to the foreground and the kernel does not stop it, so it runs unseen; its
// reads fail as the end of input, and it leaves as the end of input does.
TEST_F(JobControl, InAnOrphanedGroupItRunsUnseenAndEnds) {
    START_SHELL();
    size_t from = sh.s.output().size();
    // The inner run waits until the subshell that started it is gone, so
    // that its group is orphaned before the program starts.
    ASSERT_TRUE(sh.run("( p=$BASHPID; ( while kill -0 $p 2>/dev/null; do sleep 0.01; done; "
                       "echo $BASHPID > pid; exec " +
                       quoted(plovix_binary()) + " ) & ) & true"));
    pid_t pid = -1;
    for (long long end = now_ms() + 10000; pid <= 0 && now_ms() < end; usleep(10000))
        if (t.exists("pid")) pid = atoi(t.read("pid").c_str());
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(wait_gone(pid)) << "state " << state_of(pid);
    ASSERT_TRUE(sh.run("stty -g > after"));
    EXPECT_EQ(t.read("after"), t.read("before"));
    expect_unseen_since(sh, from);
    EXPECT_EQ(t.read("zendle.cfg"), default_record());
}

// SIGSTOP cannot be caught: the program stops with the terminal in raw mode.
// Someone puts the terminal right with `stty sane` meanwhile; once continued
// the program must set raw mode again, or keys would echo and wait for Enter.
TEST_F(JobControl, ContinuedAfterSttySaneTheKeysAreRawAgain) {
    t.write("zendle.cfg", default_record());
    pty_session s(t.path);
    ASSERT_TRUE(s.wait_for(menu_prompt));
    s.signal(SIGSTOP);
    ASSERT_TRUE(wait_state(s.pid(), 'T'));
    char tty[64] = {};
    ssize_t n =
        readlink(("/proc/" + std::to_string(s.pid()) + "/fd/0").c_str(), tty, sizeof tty - 1);
    ASSERT_GT(n, 0);
    ASSERT_EQ(system(("stty sane < " + std::string(tty)).c_str()), 0);
    ASSERT_TRUE(s.modes().c_lflag & ECHO) << "stty sane did not reach the terminal";
    s.signal(SIGCONT);
    bool raw = false;
    for (long long end = now_ms() + 10000; !raw && now_ms() < end; usleep(10000))
        raw = !(s.modes().c_lflag & (ECHO | ICANON | ISIG));
    EXPECT_TRUE(raw) << "the terminal stays in the modes stty sane left";
    s.send("q"); // no Enter: at once
    EXPECT_TRUE(s.wait_for("Quoting Default: SMART"));
    s.send("\r");
    ASSERT_TRUE(s.wait_for(menu_prompt));
    s.send("x");
    int st = s.wait_exit();
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    struct termios a = s.modes_at_start(), b = s.modes();
    EXPECT_EQ(a.c_lflag, b.c_lflag);
}

// ---- Starts as scripts make them, stops and changes made while stopped --------------

// How many times needle stands in hay.
size_t count_of(const std::string &hay, const std::string &needle) {
    size_t n = 0;
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1))
        n++;
    return n;
}

// A process's group, or -1 when it is gone.
pid_t group_of(pid_t pid) {
    std::string stat = proc_text("/proc/" + std::to_string(pid) + "/stat");
    size_t paren = stat.rfind(')');
    if (paren == std::string::npos) return -1;
    std::istringstream rest(stat.substr(paren + 2));
    char st;
    pid_t ppid, pgrp;
    return rest >> st >> ppid >> pgrp ? pgrp : -1;
}

// The running plovix in a process group, found by its name.
pid_t plovix_in_group(pid_t group, int timeout_ms = 10000) {
    for (long long end = now_ms() + timeout_ms; now_ms() < end; usleep(10000)) {
        DIR *d = opendir("/proc");
        if (!d) return -1;
        pid_t found = -1;
        while (struct dirent *e = readdir(d)) {
            pid_t pid = atoi(e->d_name);
            if (pid <= 0) continue;
            std::string stat = proc_text(std::string("/proc/") + e->d_name + "/stat");
            if (stat.find("(plovix)") != std::string::npos && group_of(pid) == group) found = pid;
        }
        closedir(d);
        if (found > 0) return found;
    }
    return -1;
}

// The raw mode the program keeps while it has the terminal.
bool raw_now(const pty_session &s) { return !(s.modes().c_lflag & (ECHO | ICANON | ISIG)); }

bool wait_raw(const pty_session &s, int timeout_ms = 10000) {
    for (long long end = now_ms() + timeout_ms; now_ms() < end; usleep(10000))
        if (raw_now(s)) return true;
    return false;
}

const char leave_screen[] = "\x1b[?1049l"; // xterm-256color's rmcup

// A shell that does no job control runs its commands in its own group: the
// program is a member of a group it does not lead, in the foreground all
// the same. It draws, works and gives the terminal back as found, and takes
// and gives back the screen once each.
struct script_start_case {
    const char *name;
    const char *script; // "%" for the program; written to ./start and run with sh
};

// clang-format off
const script_start_case script_starts[] = {
    {"sh -c",         nullptr},
    {"a script",      "#!/bin/sh\n%\nexit $?\n"},
    {"a script's sh", "#!/bin/sh\nsh -c '%; exit $?'\nexit $?\n"},
};
// clang-format on

class StartedByAScript : public ::testing::TestWithParam<script_start_case> {};

TEST_P(StartedByAScript, ItIsNotTheGroupLeaderAndGivesTheTerminalBackAsFound) {
    const script_start_case &c = GetParam();
    temp_dir t;
    t.write("zendle.cfg", default_record());
    pty_session::options o;
    if (c.script) {
        std::string text = c.script;
        for (size_t at; (at = text.find('%')) != std::string::npos;)
            text.replace(at, 1, quoted(plovix_binary()));
        t.write("start", text);
        chmod((t.path + "/start").c_str(), 0755);
        o.argv = {"sh", "-c", "./start; exit $?"};
    } else {
        o.argv = {"sh", "-c", quoted(plovix_binary()) + "; exit $?"};
    }
    pty_session s(t.path, o);
    ASSERT_TRUE(s.wait_for(menu_prompt, 10000));
    pid_t pid = plovix_in_group(s.pid()); // the shell leads the terminal's one group
    ASSERT_GT(pid, 0);
    EXPECT_NE(group_of(pid), pid) << "the program leads its group: not the start meant";
    EXPECT_EQ(group_of(pid), s.pid());
    s.send("q");
    ASSERT_TRUE(s.wait_for("Quoting Default: SMART"));
    s.send(" \r");
    ASSERT_TRUE(s.wait_for(menu_prompt));
    s.send("x");
    int st = s.wait_exit(10000);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
    EXPECT_EQ(record_switch(t.read("zendle.cfg"), offset_quoting), 0);
    struct termios a = s.modes_at_start(), b = s.modes();
    EXPECT_EQ(a.c_iflag, b.c_iflag);
    EXPECT_EQ(a.c_oflag, b.c_oflag);
    EXPECT_EQ(a.c_lflag, b.c_lflag);
    EXPECT_EQ(a.c_cflag, b.c_cflag);
    EXPECT_EQ(memcmp(a.c_cc, b.c_cc, sizeof a.c_cc), 0);
    EXPECT_FALSE(s.screen().alt_screen());
    EXPECT_TRUE(s.screen().cursor_visible());
    EXPECT_EQ(count_of(s.output(), take_screen), 1u);
    EXPECT_EQ(count_of(s.output(), leave_screen), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, StartedByAScript, ::testing::ValuesIn(script_starts),
                         case_name<script_start_case>);

// Suspended from outside (`kill -TSTP`) twice: each time the shell gets its
// terminal back as it was, and each `fg` makes the keys raw again.
TEST_F(JobControl, SuspendedTwiceItGivesTheTerminalBackEachTime) {
    START_SHELL();
    sh.s.send(quoted(plovix_binary()) + "\r");
    ASSERT_TRUE(sh.s.wait_for(menu_prompt, 10000));
    pid_t pid = plovix_child(sh.s.pid());
    ASSERT_GT(pid, 0);
    for (int round = 1; round <= 2; round++) {
        size_t left_before = count_of(sh.s.output(), leave_screen);
        kill(pid, SIGTSTP);
        ASSERT_TRUE(wait_state(pid, 'T')) << "round " << round;
        ASSERT_TRUE(sh.run("stty -g > suspended")) << "round " << round;
        EXPECT_EQ(t.read("suspended"), t.read("before")) << "round " << round;
        EXPECT_FALSE(sh.s.screen().alt_screen()) << "round " << round;
        EXPECT_EQ(count_of(sh.s.output(), leave_screen), left_before + 1) << "round " << round;
        sh.s.send("fg\r");
        EXPECT_TRUE(wait_raw(sh.s)) << "round " << round << ": the keys are not raw after fg";
        ASSERT_TRUE(sh.s.wait_for(menu_prompt)) << "round " << round;
        EXPECT_TRUE(sh.s.screen().alt_screen()) << "round " << round;
    }
    ASSERT_NO_FATAL_FAILURE(flip_quoting_and_leave(sh, pid));
    ASSERT_TRUE(sh.run("stty -g > after"));
    EXPECT_EQ(t.read("after"), t.read("before"));
    EXPECT_EQ(record_switch(t.read("zendle.cfg"), offset_quoting), 0);
}

// What the user changes with stty while the program is stopped is theirs:
// the program takes those modes as the ones to put back, not the ones it
// found at its start. (bash puts its own modes back after a job it resumed
// with fg, whatever the job left, so the job here is a subshell that reads
// the modes the moment the program ends; the stop, the stty and the SIGCONT
// come from outside.)
TEST_F(JobControl, AModeChangedWhileStoppedIsWhatTheTerminalHasAfterX) {
    START_SHELL();
    sh.s.send("( echo $BASHPID > subshell; " + quoted(plovix_binary()) +
              "; stty -g > right_after )\r");
    ASSERT_TRUE(sh.s.wait_for(menu_prompt, 10000));
    pid_t pid = plovix_child(atoi(t.read("subshell").c_str()));
    ASSERT_GT(pid, 0);
    kill(pid, SIGTSTP);
    ASSERT_TRUE(wait_state(pid, 'T'));
    ASSERT_FALSE(raw_now(sh.s)) << "stopped with the terminal still raw";
    char tty[64] = {};
    ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/fd/0").c_str(), tty, sizeof tty - 1);
    ASSERT_GT(n, 0);
    std::string on_tty = " < " + std::string(tty);
    ASSERT_EQ(system(("stty intr ^B -echoctl" + on_tty).c_str()), 0);
    ASSERT_EQ(system(("stty -g" + on_tty + " > '" + t.path + "/changed'").c_str()), 0);
    ASSERT_NE(t.read("changed"), t.read("before")) << "stty changed nothing";
    kill(pid, SIGCONT);
    ASSERT_TRUE(wait_raw(sh.s));
    ASSERT_NO_FATAL_FAILURE(flip_quoting_and_leave(sh, pid));
    ASSERT_TRUE(sh.run("true"));
    EXPECT_EQ(t.read("right_after"), t.read("changed"));
}

// A parent may leave SIGTTOU and SIGTTIN blocked or ignored for its
// children (some daemons and job runners do). Started in the background
// from such a parent, the program still stops as a background job does,
// unseen, and works once `fg` brings it back.
struct job_stop_case {
    const char *name;
    const char *python; // what the parent does to the two signals before it starts plovix
};

// clang-format off
const job_stop_case job_stop_cases[] = {
    {"blocked", "signal.pthread_sigmask(signal.SIG_BLOCK, stops)"},
    {"ignored", "[signal.signal(g, signal.SIG_IGN) for g in stops]"},
};
// clang-format on

class JobStopsHeld : public JobControl, public ::testing::WithParamInterface<job_stop_case> {};

TEST_P(JobStopsHeld, StartedInTheBackgroundItStillStopsAndWorksAfterFg) {
    START_SHELL();
    if (system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    t.write("parent.py", std::string("import os, signal, sys\n"
                                     "stops = [signal.SIGTTOU, signal.SIGTTIN]\n") +
                             GetParam().python + "\nos.execv(sys.argv[1], sys.argv[1:])\n");
    size_t from = sh.s.output().size();
    ASSERT_TRUE(sh.run("python3 parent.py " + quoted(plovix_binary()) + " & echo $! > pid"));
    pid_t pid = atoi(t.read("pid").c_str());
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(wait_state(pid, 'T')) << "the job runs on in the background";
    ASSERT_NO_FATAL_FAILURE(expect_stopped_unseen(sh, t, from));

    ASSERT_NO_FATAL_FAILURE(fg_flips_quoting_and_gives_back(sh, t, pid));
}

INSTANTIATE_TEST_SUITE_P(Cases, JobStopsHeld, ::testing::ValuesIn(job_stop_cases),
                         case_name<job_stop_case>);

// A terminal that did not read while the program gave it back for a stop
// (output suspended: the way back is given up after its one wait) is a new
// terminal once `fg` brings the program back: on the way out it is waited
// for again, and a half-second stall there loses nothing.
TEST_F(JobControl, AfterAStopOnAStalledTerminalTheWayOutWaitsAgain) {
    START_SHELL();
    sh.s.send(quoted(plovix_binary()) + "\r");
    ASSERT_TRUE(sh.s.wait_for(menu_prompt, 10000));
    pid_t pid = plovix_child(sh.s.pid());
    ASSERT_GT(pid, 0);
    sh.s.settle();
    sh.s.suspend_output(true);
    kill(pid, SIGTSTP);
    ASSERT_TRUE(wait_state(pid, 'T')) << "the stop waits for the terminal once, then goes on";
    sh.s.suspend_output(false);
    ASSERT_TRUE(sh.run("true"));
    sh.s.send("fg\r");
    ASSERT_TRUE(wait_raw(sh.s));
    ASSERT_TRUE(sh.s.wait_for(menu_prompt));
    sh.s.settle();
    size_t from = sh.s.output().size();
    sh.s.suspend_output(true);
    sh.s.send("x");
    usleep(500000);
    sh.s.suspend_output(false);
    ASSERT_TRUE(wait_gone(pid));
    ASSERT_TRUE(sh.run("stty -g > after"));
    EXPECT_NE(sh.s.output().find(leave_screen, from), std::string::npos)
        << "the way back was given up";
    EXPECT_FALSE(sh.s.screen().alt_screen());
    EXPECT_EQ(t.read("after"), t.read("before"));
}

} // namespace
