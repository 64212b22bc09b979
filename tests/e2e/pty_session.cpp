// Runs the real plovix as a user would: in a pseudo-terminal whose output
// is read back through libvterm, or headless with its keys on a pipe; as
// root, or as other users for the tests of a shared host.
#include "tests/e2e/pty_session.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <grp.h>
#include <sys/stat.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

// Copied once into a directory of its own that anyone may enter, removed
// when the tests end: a checkout may stand where other users cannot reach.
static std::string anyone_dir;
// Runs at exit, and not at all useful before for_anyone has made the directory, hence the test for
// an empty name. The error_code overload is used because an exception thrown from an exit handler
// would end the process.
static void remove_anyone_copies() {
    std::error_code ec;
    if (!anyone_dir.empty()) std::filesystem::remove_all(anyone_dir, ec);
}

static void copy_for_anyone(const std::string &from, const std::string &to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    out.close();
    chmod(to.c_str(), 0755);
}

static const std::string &anyone_dir_made() {
    if (anyone_dir.empty()) {
        char tmpl[] = "/tmp/plovix-bin-XXXXXX";
        if (!mkdtemp(tmpl)) abort();
        anyone_dir = tmpl;
        chmod(tmpl, 0755);
        atexit(remove_anyone_copies);
    }
    return anyone_dir;
}

// A program built for another machine runs only through its emulator: this
// harness stays native and starts the program as `EMULATOR... PROGRAM`.
// The environment names the program (PLOVIX_TEST_PROGRAM), the emulator's
// words (PLOVIX_TEST_EMULATOR, separated by spaces), what is preloaded into
// every run of the program there (PLOVIX_TEST_TARGET_PRELOAD) and the fault
// shim built for that machine (PLOVIX_TEST_TARGET_SHIM). The program's path
// is then a script that anyone may run, with copies of the program and the
// libraries beside it, so that a shell, `sh -c` or another user starts it as
// they would the native one. The emulator is started through a link named
// plovix: a process is known by that name in /proc, as the native one is. A
// library the test preloads is for the program, never for the emulator: the
// script hands the target's shim to the program alone.
bool program_emulated() {
    const char *program = getenv("PLOVIX_TEST_PROGRAM");
    const char *emulator = getenv("PLOVIX_TEST_EMULATOR");
    return program && *program && emulator && *emulator;
}

static std::string emulated_binary() {
    if (!program_emulated()) return "";
    const char *program = getenv("PLOVIX_TEST_PROGRAM");
    const char *emulator = getenv("PLOVIX_TEST_EMULATOR");
    std::vector<std::string> words;
    std::istringstream split(emulator);
    for (std::string w; split >> w;)
        words.push_back(w);
    std::string dir = anyone_dir_made() + "/emulated";
    mkdir(dir.c_str(), 0755);
    std::string copy = dir + "/plovix.target";
    copy_for_anyone(program, copy);
    std::string always, shim_copy;
    if (const char *preload = getenv("PLOVIX_TEST_TARGET_PRELOAD"); preload && *preload) {
        always = dir + "/preload.target.so";
        copy_for_anyone(preload, always);
    }
    if (const char *shim = getenv("PLOVIX_TEST_TARGET_SHIM"); shim && *shim) {
        shim_copy = dir + "/fault_shim.target.so";
        copy_for_anyone(shim, shim_copy);
    }
    std::string qemu = dir + "/emulator/plovix";
    mkdir((dir + "/emulator").c_str(), 0755);
    if (symlink(words[0].c_str(), qemu.c_str()) != 0) abort();
    std::string rest;
    for (size_t i = 1; i < words.size(); ++i)
        rest += " '" + words[i] + "'";
    std::string script = dir + "/plovix";
    std::ofstream out(script);
    out << "#!/bin/sh\n"
        << "# plovix built for another machine, run through its emulator\n"
        << "preload='" << always << "'\n"
        << "[ -z \"${LD_PRELOAD-}\" ] || preload=\"$preload " << shim_copy << "\"\n"
        << "unset LD_PRELOAD\n"
        << "exec '" << qemu << "' -E \"LD_PRELOAD=$preload\"" << rest << " '" << copy
        << "' \"$@\"\n";
    out.close();
    chmod(script.c_str(), 0755);
    return script;
}

const char *native_plovix_binary() { return PLOVIX_BINARY; }

const char *plovix_binary() {
    static const std::string emulated = emulated_binary();
    return emulated.empty() ? PLOVIX_BINARY : emulated.c_str();
}

const char *for_anyone(const char *file) {
    static std::map<std::string, std::string> copies;
    std::string &copy = copies[file];
    if (!copy.empty()) return copy.c_str();
    const std::string &dir = anyone_dir_made();
    // Already where anyone may reach it (the emulated program's script).
    if (std::string(file).rfind(dir + "/", 0) == 0) return copy = file, copy.c_str();
    copy = dir + "/" + std::filesystem::path(file).filename().string();
    copy_for_anyone(file, copy);
    return copy.c_str();
}

const char *plovix_binary_for_anyone() { return for_anyone(plovix_binary()); }

run_as user_ids(uid_t uid, gid_t gid, std::vector<gid_t> groups) {
    run_as u;
    u.set = true, u.uid = uid, u.gid = gid, u.groups = std::move(groups);
    return u;
}

// In the child, before exec: the groups go first, the user last, while the
// child may still change them.
static void become(const run_as &u) {
    if (!u.set) return;
    if (setgroups(u.groups.size(), u.groups.data()) != 0 || setgid(u.gid) != 0 ||
        setuid(u.uid) != 0)
        _exit(125);
}

static long long now_us() {
    struct timespec ts;
    // The monotonic clock does not jump when the system time is set, so timeouts hold. As an
    // example, 2 s and 500000 ns give 2000500.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}
static long long now_ms() { return now_us() / 1000; }

static pty_session::options sized(int cols, int rows, const std::string &term) {
    pty_session::options o;
    o.cols = cols, o.rows = rows, o.term = term;
    return o;
}

pty_session::pty_session(const std::string &dir, int cols, int rows, const std::string &term)
    : pty_session(dir, sized(cols, rows, term)) {}

pty_session::pty_session(const std::string &dir, const options &o)
    : answers_synchronized_(o.answers_synchronized), vt_(o.rows, o.cols, o.vt) {
    struct winsize ws = {};
    ws.ws_col = (unsigned short)o.cols;
    ws.ws_row = (unsigned short)o.rows;
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) abort();
    if (o.oflag_set || o.oflag_clear) {
        struct termios t;
        tcgetattr(slave_, &t);
        t.c_oflag |= o.oflag_set;
        t.c_oflag &= ~o.oflag_clear;
        tcsetattr(slave_, TCSANOW, &t);
    }
    if (o.output_stopped) tcflow(slave_, TCOOFF);
    tcgetattr(slave_, &start_modes_);
    const char *binary = o.binary     ? o.binary
                         : o.user.set ? plovix_binary_for_anyone()
                                      : plovix_binary();
    start_us_ = last_byte_us_ = ::now_us();
    pid_ = fork();
    if (pid_ == 0) {
        setsid();
        ioctl(slave_, TIOCSCTTY, 0);
        dup2(slave_, 0), dup2(slave_, 1), dup2(slave_, 2);
        if (slave_ > 2) close(slave_);
        close(master_);
        if (chdir(dir.c_str()) != 0) _exit(126);
        setenv("TERM", o.term.c_str(), 1);
        setenv("LANG", "C.UTF-8", 1);
        unsetenv("LC_ALL");
        // No drives said, whatever this machine's drives file says; a test
        // that wants the file passes "PLOVIX_DRIVES" alone, which unsets it.
        setenv("PLOVIX_DRIVES", "", 1);
        for (const auto &e : o.env)
            putenv(strdup(e.c_str()));
        if (o.fsize_limit >= 0) {
            struct rlimit rl = {(rlim_t)o.fsize_limit, (rlim_t)o.fsize_limit};
            setrlimit(RLIMIT_FSIZE, &rl);
        }
        become(o.user);
        if (!o.argv.empty()) {
            std::vector<char *> args;
            for (const auto &a : o.argv)
                args.push_back(const_cast<char *>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        execl(binary, "plovix", (char *)nullptr);
        _exit(127);
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

pty_session::~pty_session() {
    // A negative status_ means the child has not been reaped. After reaping, its pid may belong to
    // another process and must not be killed.
    if (pid_ > 0 && status_ < 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    close(master_);
    close(slave_);
}

// When the terminal takes no more input, output is read in between: a program blocked on writing
// could otherwise never get round to reading its keys.
void pty_session::send(const std::string &bytes) {
    size_t off = 0;
    while (off < bytes.size()) {
        ssize_t n = write(master_, bytes.data() + off, bytes.size() - off);
        if (n > 0)
            off += (size_t)n;
        else if (errno != EAGAIN && errno != EINTR)
            return;
        else
            pump(10);
    }
}

size_t pty_session::unread_output() const {
    int n = 0;
    return ioctl(master_, FIONREAD, &n) == 0 && n > 0 ? (size_t)n : 0;
}

bool pty_session::pump(int timeout_ms) {
    struct pollfd p = {master_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return false;
    char buf[8192];
    bool got = false;
    ssize_t n;
    while ((n = read(master_, buf, sizeof buf)) > 0) {
        vt_.feed(std::string(buf, (size_t)n));
        if (answers_synchronized_ >= 0) answer_queries(std::string(buf, (size_t)n));
        output_.append(buf, (size_t)n);
        bytes_ += (size_t)n;
        last_byte_us_ = ::now_us();
        got = true;
    }
    return got;
}

// The queries in what was just read, answered once the bytes before them
// are shown (the answer for the alternate screen says what stands now).
void pty_session::answer_queries(const std::string &bytes) {
    std::string in = query_tail_ + bytes;
    query_tail_.clear();
    for (size_t at = 0; (at = in.find("\x1b[?", at)) != std::string::npos; at += 3) {
        size_t end = at + 3;
        while (end < in.size() && isdigit((unsigned char)in[end]))
            end++;
        if (end + 1 >= in.size()) {
            query_tail_ = in.substr(at); // finished by the next read
            break;
        }
        if (end == at + 3 || in[end] != '$' || in[end + 1] != 'p') continue;
        int mode = atoi(in.c_str() + at + 3);
        int value = mode == 1049   ? (vt_.alt_screen() ? 1 : 2)
                    : mode == 2026 ? answers_synchronized_
                                   : 0;
        std::string answer = "\x1b[?" + std::to_string(mode) + ";" + std::to_string(value) + "$y";
        if (write(master_, answer.data(), answer.size()) < 0) return;
    }
}

// Rows count from 1. Each is searched by itself, so text that wraps onto the next row is not
// found.
bool pty_session::shows(const std::string &text) const {
    for (int r = 1; r <= vt_.rows(); r++)
        if (vt_.row_text(r).find(text) != std::string::npos) return true;
    return false;
}

// The screen is looked at before any reading, so text already shown succeeds even with a timeout
// of 0.
bool pty_session::wait_for(const std::string &text, int timeout_ms) {
    long long end = now_ms() + timeout_ms;
    while (!shows(text)) {
        long long left = end - now_ms();
        if (left <= 0) return false;
        pump((int)left);
    }
    return true;
}

// Ends at the first quiet_ms without output, or once timeout_ms is over. The last pump may start
// just before that end, so the total can exceed it by about quiet_ms.
void pty_session::settle(int quiet_ms, int timeout_ms) {
    long long end = now_ms() + timeout_ms;
    while (now_ms() < end && pump(quiet_ms)) {
    }
}

// Returns the raw waitpid status, so exit code 3 comes back as 768, or -1 on timeout. The status
// is kept, and a later call does not wait again. With read_output false, output stays in the
// terminal until the child has ended.
int pty_session::wait_exit(int timeout_ms, bool read_output) {
    long long end = now_ms() + timeout_ms;
    while (status_ < 0) {
        int st;
        pid_t r = waitpid(pid_, &st, WNOHANG);
        if (r == pid_) {
            status_ = st;
            break;
        }
        if (now_ms() > end) return -1;
        if (read_output)
            pump(10);
        else
            usleep(10000);
    }
    settle(50, 1000);
    return status_;
}

void pty_session::resize(int cols, int rows) {
    struct winsize ws = {};
    ws.ws_col = (unsigned short)cols;
    ws.ws_row = (unsigned short)rows;
    vt_.resize(rows, cols);
    // Setting a new size makes the kernel send SIGWINCH to the terminal's foreground process
    // group, which is how the program learns of it.
    ioctl(master_, TIOCSWINSZ, &ws);
}

void pty_session::signal(int sig) { kill(pid_, sig); }

void pty_session::suspend_output(bool suspended) { tcflow(slave_, suspended ? TCOOFF : TCOON); }

// Counted from just before the fork, on the same clock as last_byte_us_.
long long pty_session::now_us() const { return ::now_us() - start_us_; }

pty_session::usage pty_session::usage_now() const {
    usage u = {0, 0};
    std::string proc = "/proc/" + std::to_string(pid_);
    std::ifstream stat(proc + "/stat");
    std::string field;
    for (int i = 1; i <= 15 && stat >> field; i++) // utime and stime are fields 14 and 15
        if (i >= 14) u.cpu_ticks += std::stol(field);
    std::ifstream status(proc + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.find("ctxt_switches:") != std::string::npos) // voluntary and not
            u.switches += std::stol(line.substr(line.find(':') + 1));
    return u;
}

// The peak resident size. The number is parsed past the leading blanks and stops before the unit;
// -1 means the line was not there.
long pty_session::vm_hwm_kb() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmHWM:") == 0) return std::stol(line.substr(6));
    return -1;
}

struct termios pty_session::modes() const {
    struct termios t;
    tcgetattr(slave_, &t);
    return t;
}

headless_run start_headless(const std::string &keys, long fsize_limit) {
    headless_options o;
    o.fsize_limit = fsize_limit;
    return start_headless(keys, o);
}

headless_run start_headless(const std::string &keys, const headless_options &o) {
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) abort();
    const char *binary = o.binary     ? o.binary
                         : o.user.set ? plovix_binary_for_anyone()
                                      : plovix_binary();
    pid_t pid = fork();
    if (pid == 0) {
        setsid(); // no controlling terminal: the program runs unseen
        dup2(in[0], 0), dup2(out[1], 1), dup2(err[1], 2);
        // The child must not keep in[1]: while it held a write end of its own input, that input
        // would never reach its end.
        close(in[0]), close(in[1]), close(out[0]), close(out[1]), close(err[0]), close(err[1]);
        if (o.dir_fd >= 0 && fchdir(o.dir_fd) != 0) _exit(126);
        if (o.fsize_limit >= 0) {
            struct rlimit rl = {(rlim_t)o.fsize_limit, (rlim_t)o.fsize_limit};
            setrlimit(RLIMIT_FSIZE, &rl);
        }
        setenv("PLOVIX_DRIVES", "", 1); // as in a pty_session
        for (const auto &e : o.env)
            putenv(strdup(e.c_str()));
        become(o.user);
        // The alarm survives exec, so a hanging program is ended by SIGALRM after 10 seconds,
        // which finish_headless reports as 128 + 14 = 142.
        alarm(10);
        execl(binary, "plovix", (char *)nullptr);
        _exit(127);
    }
    // With the parent's write ends closed, the reads in finish_headless see end of file when the
    // program's side closes.
    close(in[0]), close(out[1]), close(err[1]);
    ::signal(SIGPIPE, SIG_IGN);
    // With SIGPIPE ignored, a program that exits before reading all its keys makes write fail,
    // which ends the loop rather than the test process.
    for (size_t off = 0; off < keys.size();) {
        ssize_t n = write(in[1], keys.data() + off, keys.size() - off);
        if (n <= 0) break;
        off += (size_t)n;
    }
    close(in[1]);
    // The caller now owns the pid and both descriptors; finish_headless closes the descriptors and
    // reaps the pid, so it is called once for each run.
    return {pid, out[0], err[0]};
}

run_result finish_headless(const headless_run &run) {
    run_result r;
    char buf[4096];
    ssize_t n;
    while ((n = read(run.out_fd, buf, sizeof buf)) > 0)
        r.out.append(buf, (size_t)n);
    close(run.out_fd);
    // The program writes a line or two there at most: the pipe holds them
    // while standard output is read.
    while ((n = read(run.err_fd, buf, sizeof buf)) > 0)
        r.err.append(buf, (size_t)n);
    close(run.err_fd);
    int st;
    waitpid(run.pid, &st, 0);
    // One number for both endings: exit code 3 stays 3, while death by signal 9 gives 137.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return r;
}

run_result run_headless(const std::string &keys, long fsize_limit) {
    return finish_headless(start_headless(keys, fsize_limit));
}

run_result run_headless(const std::string &keys, const headless_options &opts) {
    return finish_headless(start_headless(keys, opts));
}
