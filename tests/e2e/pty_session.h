// Runs the real plovix in a pseudo-terminal and reads its screen back
// through libvterm, the way a user's terminal would show it.
#pragma once

#include "tests/vterm_screen.h"

#include <string>
#include <sys/types.h>
#include <termios.h>
#include <vector>

// Numeric ids a child takes before it starts the program, so that a test run
// as root can see what an ordinary user gets: supplementary groups, then the
// group, then the user. No accounts are needed.
struct run_as {
    bool set = false;
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;
};
run_as user_ids(uid_t uid, gid_t gid, std::vector<gid_t> groups = {});

class pty_session {
  public:
    // Starts plovix in dir on a terminal of the given size and TERM, with no
    // drives said (PLOVIX_DRIVES empty) unless env says otherwise; in env a
    // NAME without "=" unsets it.
    struct options {
        int cols = 80, rows = 25;
        std::string term = "xterm-256color";
        std::vector<std::string> env;  // NAME=value, added to the program's environment
        long fsize_limit = -1;         // a file-size limit for the program, or none
        const char *binary = nullptr;  // another build of the program
        std::vector<std::string> argv; // another program and its arguments entirely
        run_as user;                   // ids to run the program with
        vterm_kind vt;                 // the terminal the screen is read through
        tcflag_t oflag_set = 0;        // output modes set on the terminal (OCRNL, say)
        tcflag_t oflag_clear = 0;      // and the usual ones taken off it (ONLCR, say)
        bool output_stopped = false;   // the terminal's output suspended (tcflow TCOOFF)
                                       // from the start: nothing written gets through
        // The terminal answers DECRQM queries (CSI ? mode $ p) as xterm does:
        // the alternate screen (1049) set while it is in use, synchronized
        // output (2026) with this value, any other mode 0 (unknown). -1: it
        // answers none, as libvterm itself leaves them.
        int answers_synchronized = -1;
    };
    pty_session(const std::string &dir, int cols = 80, int rows = 25,
                const std::string &term = "xterm-256color");
    pty_session(const std::string &dir, const options &opts);
    ~pty_session();

    void send(const std::string &bytes);
    // Reads what the program wrote until text shows on some row, or the
    // time runs out; returns whether it showed.
    bool wait_for(const std::string &text, int timeout_ms = 5000);
    // Reads until the screen has been quiet for quiet_ms.
    void settle(int quiet_ms = 150, int timeout_ms = 5000);
    // Waits for the program to end; returns its wait status, or -1. Without
    // read_output nothing the program writes is read meanwhile, as from a
    // terminal that does not read its output.
    int wait_exit(int timeout_ms = 5000, bool read_output = true);
    void resize(int cols, int rows);
    // The terminal's output suspended (as Ctrl+S or a stalled link does) or
    // resumed: while suspended, nothing the program writes gets through.
    void suspend_output(bool suspended);
    void signal(int sig);

    const vterm_screen &screen() const { return vt_; }
    bool shows(const std::string &text) const;
    pid_t pid() const { return pid_; }
    // The terminal's modes as the program left them (or as they are now).
    struct termios modes() const;
    const struct termios &modes_at_start() const { return start_modes_; }
    size_t bytes_read() const { return bytes_; }
    // Bytes the program wrote that this side has not read yet: when it stands
    // at the terminal's buffer size, the program's writes can go no further.
    size_t unread_output() const;
    const std::string &output() const { return output_; } // every byte read so far
    // Microseconds from just before the program was started to the last
    // byte read from it.
    long long last_byte_us() const { return last_byte_us_ - start_us_; }
    long long now_us() const; // on the same clock
    // CPU time (clock ticks) and context switches so far: a process asleep
    // in the kernel gains neither.
    struct usage {
        long cpu_ticks, switches;
    };
    usage usage_now() const;
    // The program's own peak resident memory so far (VmHWM), while it runs;
    // -1 when it cannot be read.
    long vm_hwm_kb() const;

  private:
    bool pump(int timeout_ms);
    void answer_queries(const std::string &bytes);
    int answers_synchronized_ = -1;
    std::string query_tail_; // a query cut short by the end of a read
    int master_ = -1, slave_ = -1;
    pid_t pid_ = -1;
    int status_ = -1;
    vterm_screen vt_;
    struct termios start_modes_;
    size_t bytes_ = 0;
    std::string output_;
    long long start_us_ = 0, last_byte_us_ = 0;
};

// The path of the program under test.
const char *plovix_binary();
// The program built for this machine, whatever the one under test is.
const char *native_plovix_binary();
// Whether it is built for another machine and run through its emulator
// (PLOVIX_TEST_PROGRAM and PLOVIX_TEST_EMULATOR said): what the emulator
// cannot do is skipped then.
bool program_emulated();
// A copy of it that every user may run, wherever the build tree stands.
const char *plovix_binary_for_anyone();
// A copy of a file (the fault shim, say) where other users can reach it.
const char *for_anyone(const char *file);

// The program run as a script runs it: keys on standard input, standard
// output read back, no controlling terminal.
struct headless_run {
    pid_t pid;
    int out_fd;
    int err_fd; // standard error, read back after standard output
};
struct run_result {
    int status = -1; // exit status, or 128 + signal
    std::string out;
    std::string err;
};
struct headless_options {
    long fsize_limit = -1;        // a file-size limit for the program, or none
    int dir_fd = -1;              // the directory to run in, open; or the current one
    run_as user;                  // ids to run the program with
    std::vector<std::string> env; // NAME=value, added to the program's environment
    const char *binary = nullptr; // another build of the program
};
// Starts it with all the keys already written and its input closed.
headless_run start_headless(const std::string &keys, long fsize_limit = -1);
headless_run start_headless(const std::string &keys, const headless_options &opts);
// Reads what it writes until it ends.
run_result finish_headless(const headless_run &run);
run_result run_headless(const std::string &keys, long fsize_limit = -1);
run_result run_headless(const std::string &keys, const headless_options &opts);
