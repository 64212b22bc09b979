// Plovix measured beside its anchors, each in the same 80x25 pseudo-terminal
// read back through libvterm:
//   - every step of a session (first frame, a toggle, back, the settings,
//     the tagline entry, the way out) on eleven TERMs, every byte counted,
//     beside the same frames drawn through ncurses by bench/ncurses_ref
//     (checked cell for cell) and beside the lower bound from that TERM's
//     terminfo (bench/lower_bound.h);
//   - launch, peak memory (the child's own VmHWM) and instructions beside a
//     C program writing one frame, linked as plovix is (statically or
//     dynamically), and beside Debian's dialog;
//   - one toggle's bytes beside the minimum and dialog's, and the idle cost;
//   - growth: N keys at a toggle and at the menu, N directory entries for
//     the auto-search;
//   - a resize storm and first frames on terminals larger than 80x25,
//     beside dialog.
// Timed figures are medians over alternating runs, with the 10th to 90th
// percentile.
#include "bench/lower_bound.h"
#include "bench/ref_frames.h"
#include "tests/e2e/pty_session.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <elf.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

// ---- State -------------------------------------------------------------------
int runs = 21;
// Each idle sample really sleeps this long. figures_beside_anchors takes two samples of plovix
// and, where dialog is present, two of dialog, so the default adds 20 or 40 seconds to that
// section.
int idle_seconds = 10;
int max_entries = 100000; // the largest N of the growth tables
std::string only;         // one section alone: frames, anchors, keys, entries, resize
std::string plovix_path;  // the plovix measured: the build's own unless given

// The pointer borrows plovix_path's buffer, so it holds only while that string stays unchanged;
// main sets it from the options before anything is measured.
const char *plovix() { return plovix_path.empty() ? plovix_binary() : plovix_path.c_str(); }
// Helper programs named on the command line, empty when not given. Without ncurses_ref or
// floor_static a whole section is skipped, without floor_terminfo only its rows, and without
// harness_only nothing is subtracted from the launch times.
std::string floor_static, floor_dynamic, floor_terminfo, ncurses_ref, harness_only;
bool have_dialog, have_valgrind, have_strace;

// The middle value with the 10th and 90th percentile, all in the unit of the samples.
struct stats {
    double median, lo, hi;
};

// Takes its samples by value, so sorting leaves the caller's vector in run order. No samples give
// three zeros, which lets figures_beside_anchors subtract a harness median that was never
// measured.
stats summarise(std::vector<double> v) {
    if (v.empty()) return {0, 0, 0};
    std::sort(v.begin(), v.end());
    // Picks an actual sample at the nearest rank and does not interpolate. With 21 runs the
    // indexes are 2, 10 and 18; with the five samples of entries_growth they are 0, 2 and 4, so lo
    // and hi are then the smallest and the largest.
    auto at = [&](double q) { return v[(size_t)(q * (double)(v.size() - 1) + 0.5)]; };
    return {at(0.5), at(0.1), at(0.9)};
}

// A median of 1.234 with bounds 1.1 and 1.5 in ms becomes "1.23 ms (1.10-1.50)". Byte counts are
// printed with decimals set to 0.
std::string fmt(const stats &s, const char *unit, int decimals = 2) {
    char buf[96];
    snprintf(buf, sizeof buf, "%.*f %s (%.*f-%.*f)", decimals, s.median, unit, decimals, s.lo,
             decimals, s.hi);
    return buf;
}

// Makes a path absolute, so that it still names the same file for a program started in another
// directory. A path that does not resolve gives an empty string, which the rest of the benchmark
// treats as an option not given.
std::string realpath_of(const char *p) {
    // With a null buffer realpath allocates the result itself, hence the free below, which does
    // nothing on null.
    char *full = realpath(p, nullptr);
    std::string s = full ? full : "";
    free(full);
    return s;
}

// Makes a fresh directory for one measurement, so that runs do not see each other's files. The
// caller owns it and hands it to remove_dir once its session is over.
std::string scratch_dir(bool with_record = true) {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/plovix-bench-XXXXXX";
    if (!mkdtemp(tmpl)) {
        perror("mkdtemp");
        exit(1);
    }
    std::string dir = tmpl;
    if (with_record) {
        // The length is given because the literal holds zero bytes: built from the pointer alone,
        // the string would end after its first byte. The 16 are four bytes and the 12 of the file
        // name; with 70 zeros after them the record is 86 bytes long.
        std::string cfg = std::string("\x01\x00\x01\x00taglines.txt", 16) + std::string(70, '\0');
        // The stream is a temporary, closed at the end of this statement, so the record is
        // complete before any program is started in the directory.
        std::ofstream(dir + "/zendle.cfg", std::ios::binary) << cfg;
    }
    return dir;
}

// The error_code overload reports a failure instead of throwing it, and the report is dropped: a
// directory that cannot be removed stays behind and the measurements go on.
void remove_dir(const std::string &dir) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

// The terminal every figure is taken on: libvterm in an 80x25
// pseudo-terminal, whose own output modes (ONLCR unless a program turns it
// off) decide what a LF becomes. Where TERM names xterm it answers the
// terminal's queries as xterm does: the alternate screen in use, no
// synchronized output (libvterm has none).
pty_session::options opts(const std::string &term = "xterm-256color",
                          const std::vector<std::string> &argv = {}) {
    pty_session::options o;
    o.term = term;
    o.argv = argv;
    o.binary = plovix();
    // Zero or more here is what bounds_of and frames_beside_ncurses take to mean that the terminal
    // answers queries. The other TERMs keep the field's default.
    if (term == "xterm-256color" || term == "xterm") o.answers_synchronized = 0;
    return o;
}

// After the box's height, width and list height come pairs of tag and label. The text "<Cancel>"
// on its button is what the callers wait for to know that the box is drawn.
const std::vector<std::string> dialog_menu = {
    "dialog",  "--menu", "Plovix",   "20", "60",    "6", "T",    "Taglines", "Q",
    "Quoting", "A",      "Autosave", "D",  "Debug", "S", "Show", "X",        "Exit"};
// Here each entry is a tag, a label and a state. All start off, so the first "[*]" on the screen
// can only come from the Space that toggle sends.
const std::vector<std::string> dialog_checklist = {
    "dialog",  "--checklist", "Plovix",   "20",   "60",  "6",     "1",    "Quoting",
    "off",     "2",           "Autosave", "off",  "3",   "Debug", "off",  "4",
    "Tagline", "off",         "5",        "Show", "off", "6",     "Exit", "off"};

// CPU time of a process in microseconds (the scheduler's own count).
double cpu_us(pid_t pid) {
    // The first field of schedstat is the time spent running, in nanoseconds. If it cannot be read
    // the result is 0.
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    double ns = 0;
    in >> ns;
    return ns / 1000.0;
}

// Reads until the screen has been quiet for quiet_ms and the program has
// used no CPU meanwhile: a long paste may still be worked through unseen.
void settle_fully(pty_session &s, int quiet_ms = 200) {
    for (;;) {
        // Both readings must surround the quiet period. Comparing them exactly is sound though
        // they are doubles, since an unchanged nanosecond count divides to the same value. If any
        // CPU was used, the loop waits through another quiet period.
        double before = cpu_us(s.pid());
        s.settle(quiet_ms, 600000);
        if (cpu_us(s.pid()) == before) return;
    }
}

// ---- What a terminal shows, and frames drawn again through ncurses ----------
std::vector<std::vector<vterm_look>> looks(const vterm_screen &vt) {
    // The grid is indexed [row][column] from 0, while look takes the column first and counts from
    // 1. Only the 80x25 corner is copied, so the callers use it on sessions of that size.
    std::vector<std::vector<vterm_look>> out(25, std::vector<vterm_look>(80));
    for (int r = 0; r < 25; r++)
        for (int c = 0; c < 80; c++)
            out[r][c] = vt.look(c + 1, r + 1);
    return out;
}

// Turns the screen into the fixed layout that the ncurses reference reads back from a file.
ref_frame to_ref(const vterm_screen &vt) {
    ref_frame f;
    // The struct is written to the file as raw memory, so it is zeroed before its fields are set.
    memset(&f, 0, sizeof f);
    for (int r = 0; r < 25; r++)
        for (int c = 0; c < 80; c++) {
            vterm_look l = vt.look(c + 1, r + 1);
            f.cells[r][c] = {l.ch,
                             (int8_t)l.fg,
                             (int8_t)l.bg,
                             (uint8_t)l.bold,
                             (uint8_t)l.reverse,
                             (uint8_t)l.underline,
                             0};
        }
    // The terminal counts its cursor from 1 and the frame from 0, so the top left corner (1, 1) is
    // stored as (0, 0), which is what the reference passes to ncurses' move.
    f.cursor_row = vt.cursor_row() - 1, f.cursor_col = vt.cursor_col() - 1;
    return f;
}

// Counts positions whose looks differ, so 0 means the two programs left the same picture. Both
// grids must be at least 25 rows of 80.
int cells_differing(const std::vector<std::vector<vterm_look>> &a,
                    const std::vector<std::vector<vterm_look>> &b) {
    int n = 0;
    for (int r = 0; r < 25; r++)
        for (int c = 0; c < 80; c++)
            if (!a[r][c].looks_like(b[r][c])) n++;
    return n;
}

// One stop of the scripted session. Empty keys send nothing, which suits the first frame, drawn
// without a key.
struct session_step {
    const char *name;
    std::string keys;  // sent to reach this step
    const char *ready; // shown once it is drawn; null: the program ends
};

// The order is a walk through the program: each step's keys are meant for the screen that the step
// before it left. Neighbouring steps wait for different texts. The step that ends the program must
// stay last, because bounds_of prices the last entry as the way out.
const std::vector<session_step> session_steps = {
    {"first frame", "", "Enter Your Choice:"},
    {"toggle screen entered", "q", "Quoting Default: SMART"},
    {"one toggle", " ", "Quoting Default: REGULAR"},
    {"back to the menu", "\r", "Enter Your Choice:"},
    {"settings display", "s", "Tagline File Path:"},
    {"back from the settings", "\r", "Enter Your Choice:"},
    {"tagline entry", "t", "Hit RETURN on a Blank Line"},
    {"auto-search, nothing found", "\r", "Hit Return to Continue..."},
    {"back from the entry", "\r", "Enter Your Choice:"},
    {"the way out", "x", nullptr},
};

// What one step produced: only the bytes that arrived during it, and the whole screen as it stood
// afterwards.
struct step_bytes {
    std::string raw;
    std::vector<std::vector<vterm_look>> shown;
    int cursor_row, cursor_col; // 0-based, as the terminal shows it
};

// Plovix through every step; what each sent and what the terminal showed.
std::vector<step_bytes> plovix_session(const std::string &term, std::vector<ref_frame> &frames) {
    // Each step appends one entry to the result and one to frames, even when it times out, so both
    // stay in line with session_steps by index.
    std::string dir = scratch_dir();
    std::vector<step_bytes> out;
    {
        // The session lives in its own block so that it is destroyed before its directory is
        // removed.
        pty_session s(dir, opts(term));
        for (const session_step &st : session_steps) {
            // The output's length is taken before the keys go out, so that the step's share, cut
            // from this offset below, includes everything the keys cause.
            size_t b0 = s.output().size();
            if (!st.keys.empty()) s.send(st.keys);
            if (st.ready) {
                // A text that never shows is reported on stderr only; the step is still recorded
                // with whatever the screen holds.
                if (!s.wait_for(st.ready, 10000)) fprintf(stderr, "never ready: %s\n", st.ready);
                s.settle(80);
            } else {
                // The last step waits for the program's end instead of a text, so its bytes
                // include what is written on leaving.
                s.wait_exit(10000);
            }
            out.push_back({s.output().substr(b0), looks(s.screen()), s.screen().cursor_row() - 1,
                           s.screen().cursor_col() - 1});
            frames.push_back(to_ref(s.screen()));
        }
    }
    remove_dir(dir);
    return out;
}

// The same frames through ncurses: the first at start, each next for a key.
std::vector<step_bytes> ncurses_session(const std::string &term,
                                        const std::vector<ref_frame> &frames) {
    // This directory only has to hold the frames file, so no configuration record is written.
    std::string dir = scratch_dir(false), file = dir + "/frames";
    write_ref_frames(file.c_str(), frames);
    std::vector<step_bytes> out;
    {
        pty_session s(dir, opts(term, {ncurses_ref, file}));
        // The reference draws the first frame unasked and each later one for a byte on its input,
        // so ten frames take nine keys. After the last frame it ends by itself; waiting for that
        // puts the bytes of endwin into the last step, as plovix's own leaving is in its last
        // step.
        for (size_t k = 0; k < frames.size(); k++) {
            size_t b0 = s.output().size();
            if (k > 0) s.send("n");
            if (k + 1 < frames.size())
                s.settle(150, 10000);
            else
                s.wait_exit(10000);
            out.push_back({s.output().substr(b0), looks(s.screen()), s.screen().cursor_row() - 1,
                           s.screen().cursor_col() - 1});
        }
    }
    remove_dir(dir);
    return out;
}

// The lower bound of each step: the cells it changes from the step before
// (the first from a blank screen in the terminal's own colours); for the way
// out, what way_out_bound counts: the final clear only where the terminal
// has not answered that its alternate screen is in use (here: where it does
// not answer the queries), the Alt-key mode's restore where the program set
// that mode.
std::vector<size_t> bounds_of(const std::string &term, const std::vector<step_bytes> &steps) {
    bound_terminal t = bound_terminal_for(term);
    std::vector<size_t> out;
    // An empty result makes frames_beside_ncurses print a bound and a ratio of 0 for this TERM,
    // and count none of its steps as over the bound.
    if (!t.known) return out;
    screen_looks blank(25, std::vector<vterm_look>(80, vterm_look{' ', -1, -1, 0, 0, 0}));
    // One state object goes to the bound functions for all steps, in order, because the way out's
    // cost depends on whether earlier steps left colours set.
    bound_state st;
    // Points at the grid that the terminal shows before the step: first the blank one, then the
    // entries of steps, which are not changed here. That saves copying 2000 cells a step.
    const screen_looks *prev = &blank;
    for (size_t k = 0; k < steps.size(); k++) {
        if (k + 1 == steps.size()) {
            bool answered = opts(term).answers_synchronized >= 0;
            // Whether the mode was set is read from the first frame's own bytes, so the restore is
            // priced only for a run that needs it.
            bool alt_key_mode = steps[0].raw.find("\x1b[?1036h") != std::string::npos;
            out.push_back(way_out_bound(t, !answered, alt_key_mode, st));
            break;
        }
        // The screen is compared with the one before it and not with what plovix sent, so
        // redundant bytes in raw do not raise the bound.
        out.push_back(lower_bound_bytes(t, *prev, steps[k].shown, steps[k].cursor_row,
                                        steps[k].cursor_col, st));
        prev = &steps[k].shown;
    }
    return out;
}

// For each TERM the order is fixed: plovix runs first and fills frames, ncurses redraws exactly
// those, and the bounds come from the screens of the plovix run. Eleven TERMs of ten steps make
// 110 steps in the summary.
void frames_beside_ncurses() {
    const char *terms[] = {"xterm-256color", "xterm",       "screen-256color",
                           "tmux-256color",  "linux",       "rxvt-unicode-256color",
                           "putty-256color", "st-256color", "vt100",
                           "vt220",          "ansi"};
    printf("Frame bytes beside ncurses and beside the lower bound, every byte counted: per step "
           "and TERM, plovix, ncurses (bench/ncurses_ref drawing the same cells, in keypad mode), "
           "the lower bound from that TERM's terminfo (for each run of changed cells its glyphs, "
           "the cheapest move to it and the SGR its colours need; the way out: the final clear "
           "where the terminal has not said its alternate screen is in use, otherwise sgr0 "
           "where colours were left set, then rmkx, rmcup and the Alt-key mode's restore where "
           "it was set) and plovix over the bound. Targets: plovix <= ncurses on every step, and "
           "within "
           "1.10x of the bound.\n\n");
    int worse = 0, mismatched = 0, over_bound = 0, steps_counted = 0;
    double worst_ratio = 0;
    std::string worst_at;
    for (const char *t : terms) {
        std::vector<ref_frame> frames;
        std::vector<step_bytes> p = plovix_session(t, frames);
        std::vector<step_bytes> n = ncurses_session(t, frames);
        std::vector<size_t> b = bounds_of(t, p);
        printf("TERM=%s%s\n\n| step | plovix | ncurses | bound | plovix / bound |\n"
               "|---|---|---|---|---|\n",
               t, opts(t).answers_synchronized >= 0 ? " (answers the queries as xterm does)" : "");
        for (size_t k = 0; k < session_steps.size(); k++) {
            // A step that one side lacks is shown as 0 bytes instead of being read past the end of
            // its vector.
            size_t pb = k < p.size() ? p[k].raw.size() : 0;
            size_t nb = k < n.size() ? n[k].raw.size() : 0;
            size_t bb = k < b.size() ? b[k] : 0;
            // The value -1 marks a step missing on either side. It is not 0, so the summary counts
            // it among the steps whose cells differed.
            int diff = k < p.size() && k < n.size() ? cells_differing(p[k].shown, n[k].shown) : -1;
            // Without a bound the ratio is 0 and cannot count as too high. With one, 55 bytes over
            // a bound of 50 give 1.10 and are within the target, while 56 give 1.12 and are
            // counted.
            double ratio = bb ? (double)pb / (double)bb : 0;
            steps_counted++;
            if (pb > nb) worse++;
            if (diff != 0) mismatched++;
            if (ratio > 1.10) over_bound++;
            if (ratio > worst_ratio)
                worst_ratio = ratio, worst_at = std::string(t) + ", " + session_steps[k].name;
            printf("| %s | %zu | %zu%s | %zu | %.2fx |\n", session_steps[k].name, pb, nb,
                   diff == 0  ? ""
                   : diff < 0 ? " (missing)"
                              : " (cells differ)",
                   bb, ratio);
        }
        printf("\n");
    }
    printf("Of %d steps: plovix above ncurses on %d, above 1.10x the bound on %d (the highest "
           "%.2fx: %s); steps whose cells differed: %d\n\n",
           steps_counted, worse, over_bound, worst_ratio, worst_at.c_str(), mismatched);
}

// ---- Launch, memory, instructions ---------------------------------------------
// Whether a program is linked dynamically: it names an ELF interpreter.
bool dynamically_linked(const std::string &path) {
    // Walks the ELF program headers for an interpreter entry. The structures are the 64-bit ones.
    // figures_beside_anchors uses the answer to pick the floor linked the same way as plovix.
    std::ifstream in(path, std::ios::binary);
    Elf64_Ehdr eh;
    // A file that cannot be read or is not ELF counts as dynamic, so it is compared with the
    // dynamic floor.
    if (!in.read((char *)&eh, sizeof eh) || memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0) return true;
    for (int i = 0; i < eh.e_phnum; i++) {
        Elf64_Phdr ph;
        // The step is the entry size that the header states, not the size of the struct. With a
        // table at offset 64 and entries of 56 bytes, entry 2 is read at 176.
        in.seekg((std::streamoff)(eh.e_phoff + (Elf64_Off)i * eh.e_phentsize));
        if (!in.read((char *)&ph, sizeof ph)) break;
        if (ph.p_type == PT_INTERP) return true;
    }
    return false;
}

// The time to the last byte of the first screen, and the peak resident memory in units of 1024 kB.
struct launch_result {
    double ms, hwm_mb;
};

// Starts a program, waits for its screen, takes both figures and then makes it leave with the key
// it understands.
launch_result launch(const pty_session::options &o, const char *ready, const std::string &leave) {
    std::string dir = scratch_dir();
    launch_result r{};
    {
        pty_session s(dir, o);
        if (!s.wait_for(ready, 10000)) fprintf(stderr, "never ready: %s\n", ready);
        s.settle(40);
        // The time is that of the last byte received, not the present, so the quiet period just
        // waited through is not part of the figure.
        r.ms = (double)s.last_byte_us() / 1000.0;
        // Read while the program still runs: once it has exited, the kernel no longer reports its
        // memory.
        r.hwm_mb = (double)s.vm_hwm_kb() / 1024.0;
        s.send(leave);
        // A program that ignores its leaving key for three seconds is killed, so that one stuck
        // run does not hold up the rest.
        if (s.wait_exit(3000) < 0) s.signal(SIGKILL);
    }
    remove_dir(dir);
    return r;
}

// Runs a program under callgrind from start to exit and reads the total from valgrind's log. The
// result is -1 if the log holds no total.
long instructions(const std::vector<std::string> &program, const char *ready,
                  const std::string &leave) {
    std::string dir = scratch_dir();
    std::string log = dir + "/callgrind.log";
    // The profile itself goes to /dev/null; only the summary line in the log is wanted. The
    // program and its arguments follow valgrind's own options.
    std::vector<std::string> argv = {"valgrind", "--tool=callgrind",
                                     "--callgrind-out-file=/dev/null", "--log-file=" + log};
    argv.insert(argv.end(), program.begin(), program.end());
    long n = -1;
    {
        pty_session s(dir, opts("xterm-256color", argv));
        s.wait_for(ready, 60000);
        s.settle(300);
        s.send(leave);
        // The total is written when the program ends, so the log is opened only after this wait
        // and after the session is gone. The long timeouts allow for running under valgrind.
        s.wait_exit(60000);
    }
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        // The marker is 12 characters long, so from "==7== Collected : 1234567" the number is read
        // starting at its first digit. If several lines match, the last one counts.
        size_t at = line.find("Collected : ");
        if (at != std::string::npos) n = std::stol(line.substr(at + 12));
    }
    remove_dir(dir);
    return n;
}

// ---- One toggle, and the least a change can cost ------------------------------
// The bytes a change needs at the least: every cell that differs, in UTF-8,
// and the shortest cursor moves between the runs and to the final cursor.
size_t minimum_bytes(const std::vector<std::vector<vterm_look>> &a,
                     const std::vector<std::vector<vterm_look>> &b, int cur_col, int cur_row,
                     int end_col, int end_row) {
    // Positions count from 1. Along a row the price is that of ESC [ n C or ESC [ n D, where a
    // count of 1 can be left out: column 5 to 17 costs 5 bytes, a single step 3. To another row it
    // is ESC [ r ; c H: row 12, column 40 costs 8 bytes.
    auto move_cost = [](int from_c, int from_r, int to_c, int to_r) -> size_t {
        if (from_c == to_c && from_r == to_r) return 0;
        if (from_r == to_r) {
            int n = std::abs(to_c - from_c);
            return 3 + (n > 1 ? std::to_string(n).size() : 0);
        }
        return 4 + std::to_string(to_r).size() + std::to_string(to_c).size();
    };
    // The length of a code point in UTF-8: one byte for ASCII, three for a line-drawing character
    // such as U+2500.
    auto glyph_bytes = [](uint32_t cp) -> size_t {
        return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    };
    size_t total = 0;
    for (int r = 0; r < 25; r++)
        for (int c = 0; c < 80; c++) {
            // Cells are visited in reading order and equal ones cost nothing by themselves; they
            // matter only as a gap to be crossed before the next change.
            if (a[r][c].looks_like(b[r][c])) continue;
            size_t step = move_cost(cur_col, cur_row, c + 1, r + 1);
            // Forward on the same row the gap can also be crossed by printing its cells again,
            // which leaves them as they are. From column 5 to a change in column 7, the move costs
            // 4 bytes and two ASCII cells cost 2, so 2 is taken. With no gap both prices are 0.
            if (cur_row == r + 1 && cur_col <= c + 1) {
                size_t redraw = 0;
                for (int k = cur_col - 1; k < c; k++)
                    redraw += glyph_bytes(b[r][k].ch);
                step = std::min(step, redraw);
            }
            total += step + glyph_bytes(b[r][c].ch);
            // c counts from 0 and the cursor from 1: the cell written is column c + 1 and the
            // cursor then stands at c + 2. A change in the next cell therefore needs no move.
            cur_col = c + 2, cur_row = r + 1;
        }
    // The cursor must also end where the program left it. Colour changes are not priced in this
    // total.
    return total + move_cost(cur_col, cur_row, end_col, end_row);
}

// The time from the key to the last byte it caused, the bytes sent, and the least that the same
// change could have cost.
struct toggle_result {
    double ms;
    size_t bytes, minimum;
};

// Opens the screen to be toggled, sends one Space and measures what follows. The minimum comes
// from this run's own screens before and after, so each program is held against the change it made
// itself.
toggle_result toggle(const pty_session::options &o, const std::string &open, const char *ready,
                     const char *changed) {
    std::string dir = scratch_dir();
    toggle_result r{};
    {
        pty_session s(dir, o);
        // Waits for the start screen before sending the opening key. dialog starts directly on its
        // box, so there the first text waited for is already the final one. Building a std::string
        // makes this a comparison of the text and not of two pointers.
        s.wait_for(ready == std::string("<Cancel>") ? "<Cancel>" : "Plovix", 10000);
        if (!open.empty()) s.send(open);
        if (!s.wait_for(ready, 10000)) fprintf(stderr, "never ready: %s\n", ready);
        s.settle(60);
        // The cells, the cursor, the byte count and the clock are all taken after the screen has
        // settled and before the key is sent; taken later, they could already contain part of the
        // answer.
        auto before = looks(s.screen());
        int cc = s.screen().cursor_col(), cr = s.screen().cursor_row();
        size_t b0 = s.bytes_read();
        long long t0 = s.now_us();
        s.send(" ");
        if (!s.wait_for(changed, 10000)) fprintf(stderr, "never changed: %s\n", changed);
        s.settle(60);
        r.bytes = s.bytes_read() - b0;
        r.minimum = minimum_bytes(before, looks(s.screen()), cc, cr, s.screen().cursor_col(),
                                  s.screen().cursor_row());
        // Measured to the last byte received, so the 60 ms of quiet that confirm the end are not
        // counted.
        r.ms = (double)(s.last_byte_us() - t0) / 1000.0;
        // Everything needed has been read, so the program is killed instead of being led back out
        // through its menus.
        s.signal(SIGKILL);
    }
    remove_dir(dir);
    return r;
}

// Both are differences over the idle period, not totals since the program started.
struct idle_result {
    long cpu_ticks, wakeups;
};

idle_result idle(const pty_session::options &o, const std::string &open, const char *ready) {
    std::string dir = scratch_dir();
    idle_result r{};
    {
        pty_session s(dir, o);
        s.wait_for(ready == std::string("<Cancel>") ? "<Cancel>" : "Plovix", 10000);
        if (!open.empty()) s.send(open);
        s.wait_for(ready, 10000);
        // Lets the work of drawing the screen end first, so that it is not taken for activity
        // while idle.
        s.settle(200);
        pty_session::usage before = s.usage_now();
        sleep((unsigned)idle_seconds);
        pty_session::usage after = s.usage_now();
        // Wake-ups are taken from the context switches: a program that stays blocked on its input
        // for the whole period adds none.
        r.cpu_ticks = after.cpu_ticks - before.cpu_ticks,
        r.wakeups = after.switches - before.switches;
        s.signal(SIGKILL);
    }
    remove_dir(dir);
    return r;
}

// Takes all the launch and toggle samples first, then reduces them to medians and prints. Peak
// memory and toggle figures are used as measured; only launch times are corrected for the harness.
void figures_beside_anchors() {
    bool dynamic = dynamically_linked(plovix());
    const std::string &floor = dynamic ? floor_dynamic : floor_static;
    const char *kind = dynamic ? "dynamically" : "statically";
    // Where plovix is linked dynamically it asks terminfo through its shared
    // library: the floor asking the same shows what that alone costs.
    bool with_terminfo = dynamic && !floor_terminfo.empty();
    std::vector<double> p_launch, f_launch, t_launch, d_launch, p_mem, f_mem, t_mem, d_mem,
        p_tog_ms, d_tog_ms, p_tog_b, d_tog_b, p_tog_min, d_tog_min, h_launch;
    // Each round runs every program once, so that a change in the machine's load during the
    // benchmark falls on all of them and not on one alone.
    for (int i = 0; i < runs; i++) {
        if (!harness_only.empty())
            h_launch.push_back(
                launch(opts("xterm-256color", {harness_only}), "Enter Your Choice:", "\r").ms);
        launch_result p = launch(opts(), "Enter Your Choice:", "x");
        p_launch.push_back(p.ms), p_mem.push_back(p.hwm_mb);
        launch_result f = launch(opts("xterm-256color", {floor}), "Enter Your Choice:", "\r");
        f_launch.push_back(f.ms), f_mem.push_back(f.hwm_mb);
        if (with_terminfo) {
            launch_result t =
                launch(opts("xterm-256color", {floor_terminfo}), "Enter Your Choice:", "\r");
            t_launch.push_back(t.ms), t_mem.push_back(t.hwm_mb);
        }
        if (have_dialog) {
            launch_result d = launch(opts("xterm-256color", dialog_menu), "<Cancel>", "\x1b");
            d_launch.push_back(d.ms), d_mem.push_back(d.hwm_mb);
        }
        toggle_result pt =
            toggle(opts(), "q", "Quoting Default: SMART", "Quoting Default: REGULAR");
        p_tog_ms.push_back(pt.ms), p_tog_b.push_back((double)pt.bytes),
            p_tog_min.push_back((double)pt.minimum);
        if (have_dialog) {
            toggle_result dt =
                toggle(opts("xterm-256color", dialog_checklist), "", "<Cancel>", "[*]");
            d_tog_ms.push_back(dt.ms), d_tog_b.push_back((double)dt.bytes),
                d_tog_min.push_back((double)dt.minimum);
        }
    }
    // Every launch pays the harness (the pseudo-terminal, fork, exec, reading
    // back): its median is taken out of each launch before the ratios.
    stats hl = summarise(h_launch);
    // Works on a copy and subtracts the same median from every sample, so the spread is kept. The
    // correction changes ratios: with 5.0 ms against 2.5 ms and a harness of 1.5 ms, the result is
    // 3.5 over 1.0, or 3.5x, instead of 2x.
    auto net = [&](std::vector<double> v) {
        for (double &x : v)
            x -= hl.median;
        return v;
    };
    p_launch = net(p_launch), f_launch = net(f_launch), t_launch = net(t_launch),
    d_launch = net(d_launch);
    // Has to follow the subtraction above. The ratios printed below divide one median by another
    // and are not medians of the ratios of single runs.
    stats pl = summarise(p_launch), fl = summarise(f_launch), dl = summarise(d_launch);
    stats pm = summarise(p_mem), fm = summarise(f_mem), dm = summarise(d_mem);
    printf("Plovix (linked %s) beside its anchors: %d alternating runs, 80x25, "
           "TERM=xterm-256color; median (10th-90th percentile). The floor is a C program linked "
           "%s against the C library alone that writes one frame.\n\n",
           kind, runs, kind);
    printf("Launch times have the harness's own launch (a static program writing only the "
           "text waited for: %s) taken out.\n\n",
           fmt(hl, "ms").c_str());
    printf("| figure | plovix | anchor | ratio | target |\n|---|---|---|---|---|\n");
    printf("| launch to first complete frame | %s | floor %s | %.2fx | within 1.2x the floor |\n",
           fmt(pl, "ms").c_str(), fmt(fl, "ms").c_str(), pl.median / fl.median);
    if (with_terminfo) {
        stats tl = summarise(t_launch);
        printf("| launch to first complete frame | %s | floor asking terminfo %s | %.2fx | |\n",
               fmt(pl, "ms").c_str(), fmt(tl, "ms").c_str(), pl.median / tl.median);
    }
    if (have_dialog)
        printf("| launch to first complete frame | %s | dialog %s | %.2f | below dialog |\n",
               fmt(pl, "ms").c_str(), fmt(dl, "ms").c_str(), pl.median / dl.median);
    printf("| peak memory (VmHWM) | %s | floor %s | %.2fx | |\n", fmt(pm, "MB").c_str(),
           fmt(fm, "MB").c_str(), pm.median / fm.median);
    if (with_terminfo) {
        stats tm = summarise(t_mem);
        printf("| peak memory (VmHWM) | %s | floor asking terminfo %s | %.2fx | |\n",
               fmt(pm, "MB").c_str(), fmt(tm, "MB").c_str(), pm.median / tm.median);
    }
    if (have_dialog)
        printf("| peak memory (VmHWM) | %s | dialog %s | %.2f | at most 2/3 of dialog's |\n",
               fmt(pm, "MB").c_str(), fmt(dm, "MB").c_str(), pm.median / dm.median);
    stats ptb = summarise(p_tog_b), ptm = summarise(p_tog_min);
    printf("| one toggle: bytes written | %s | minimum %s | %.2fx | at most 2x the minimum |\n",
           fmt(ptb, "B", 0).c_str(), fmt(ptm, "B", 0).c_str(), ptb.median / ptm.median);
    if (have_dialog) {
        stats dtb = summarise(d_tog_b);
        printf("| one toggle: bytes written | %s | dialog %s | %.2f | at most dialog's |\n",
               fmt(ptb, "B", 0).c_str(), fmt(dtb, "B", 0).c_str(), ptb.median / dtb.median);
        // These times begin at a key sent to a program already running, so there is no launch of
        // the harness to take out.
        stats ptms = summarise(p_tog_ms), dtms = summarise(d_tog_ms);
        printf("| one toggle: key to settled screen | %s | dialog %s | %.2f | |\n",
               fmt(ptms, "ms").c_str(), fmt(dtms, "ms").c_str(), ptms.median / dtms.median);
    }
    idle_result im = idle(opts(), "", "Enter Your Choice:");
    idle_result it = idle(opts(), "q", "Quoting Default: SMART");
    // Without dialog these zeros are printed in its column; they are then placeholders and not
    // measurements.
    idle_result dim = {0, 0}, dit = {0, 0};
    if (have_dialog) {
        dim = idle(opts("xterm-256color", dialog_menu), "", "<Cancel>");
        dit = idle(opts("xterm-256color", dialog_checklist), "", "<Cancel>");
    }
    printf("| idle %d s at the menu: CPU ticks / wake-ups | %ld / %ld | dialog %ld / %ld | | zero "
           "wake-ups |\n",
           idle_seconds, im.cpu_ticks, im.wakeups, dim.cpu_ticks, dim.wakeups);
    printf("| idle %d s at a toggle: CPU ticks / wake-ups | %ld / %ld | dialog %ld / %ld | | zero "
           "wake-ups |\n",
           idle_seconds, it.cpu_ticks, it.wakeups, dit.cpu_ticks, dit.wakeups);
    // Each program is counted in a single run, not once per round, and has to be left by its own
    // key so that the count covers its exit.
    if (have_valgrind) {
        long p = instructions({plovix()}, "Enter Your Choice:", "x");
        long f = instructions({floor}, "Enter Your Choice:", "\r");
        printf("| instructions, exec to exit (start, first frame, leave) | %.3f M | floor %.3f M | "
               "%.2fx | within 3x the floor's |\n",
               (double)p / 1e6, (double)f / 1e6, (double)p / (double)f);
        if (with_terminfo) {
            long t = instructions({floor_terminfo}, "Enter Your Choice:", "\r");
            printf("| instructions, exec to exit | %.3f M | floor asking terminfo %.3f M | %.2fx | "
                   "|\n",
                   (double)p / 1e6, (double)t / 1e6, (double)p / (double)t);
        }
        if (have_dialog) {
            long d = instructions(dialog_menu, "<Cancel>", "\x1b");
            printf("| instructions, exec to exit | %.3f M | dialog %.3f M | %.2f | at most 1/3 of "
                   "dialog's |\n",
                   (double)p / 1e6, (double)d / 1e6, (double)p / (double)d);
        }
    }
    printf("\n");
}

// ---- Growth ------------------------------------------------------------------
std::vector<int> sizes() {
    // Powers of ten up to and including max_entries: the default of 100000 gives five sizes, 5000
    // gives 10, 100 and 1000. A limit below 10 gives none, and the growth tables then have only
    // their headings.
    std::vector<int> v;
    for (int n = 10; n <= max_entries; n *= 10)
        v.push_back(n);
    return v;
}

// What was written and spent after the keys were sent, without the program's start.
struct keys_result {
    size_t bytes;
    double cpu_ms;
};

// N copies of key sent at once at a screen that is up; what the program
// writes and the CPU it spends until it is done with them.
keys_result many_keys(const pty_session::options &o, const std::string &open, const char *ready,
                      char key, int n) {
    std::string dir = scratch_dir();
    keys_result r{};
    {
        pty_session s(dir, o);
        s.wait_for(ready == std::string("<Cancel>") ? "<Cancel>" : "Plovix", 10000);
        if (!open.empty()) s.send(open);
        s.wait_for(ready, 10000);
        // Start-up work must be over before the baselines are read, or it would be charged to the
        // keys.
        settle_fully(s);
        size_t b0 = s.bytes_read();
        double c0 = cpu_us(s.pid());
        // The keys go out as one string, so the program can find many of them waiting at once.
        s.send(std::string((size_t)n, key));
        // Quiet output alone would not show the end, since keys may be consumed without anything
        // being drawn; this wait also requires that the CPU time stands still.
        settle_fully(s, 300);
        r.bytes = s.bytes_read() - b0;
        r.cpu_ms = (cpu_us(s.pid()) - c0) / 1000.0;
        s.signal(SIGKILL);
    }
    remove_dir(dir);
    return r;
}

void keys_growth() {
    printf("Growth in keys: N keys sent at once, the bytes written and the CPU spent until "
           "done with them (plovix / dialog).\n\n");
    printf("| N | Spaces at a toggle: bytes | CPU ms | unknown keys at the menu: bytes | CPU ms "
           "|\n|---|---|---|---|---|\n");
    for (int n : sizes()) {
        keys_result pt = many_keys(opts(), "q", "Quoting Default: SMART", ' ', n);
        keys_result pm = many_keys(opts(), "", "Enter Your Choice:", '#', n);
        // Stay zero without dialog, so its half of each pair in the row reads 0.
        keys_result dt{}, dm{};
        if (have_dialog) {
            dt = many_keys(opts("xterm-256color", dialog_checklist), "", "<Cancel>", ' ', n);
            dm = many_keys(opts("xterm-256color", dialog_menu), "", "<Cancel>", '#', n);
        }
        printf("| %d | %zu / %zu | %.1f / %.1f | %zu / %zu | %.1f / %.1f |\n", n, pt.bytes,
               dt.bytes, pt.cpu_ms, dt.cpu_ms, pm.bytes, dm.bytes, pm.cpu_ms, dm.cpu_ms);
        // A large N can take long, so each row is pushed out as soon as it is known.
        fflush(stdout);
    }
    printf("\n");
}

// Fills a directory with n empty files. A directory that already exists is no error, so the same
// call serves the scratch directory and the GFILES made inside it.
void make_entries(const std::string &dir, int n) {
    std::filesystem::create_directory(dir);
    for (int i = 0; i < n; i++) {
        char name[32];
        // The name carries its own leading slash and is appended to dir as it is: entry 42 is
        // "/entry000042.dat".
        snprintf(name, sizeof name, "/entry%06d.dat", i);
        // Constructing the temporary creates the file and its end closes it, so no descriptors
        // pile up over many entries.
        std::ofstream(dir + name);
    }
}

double microseconds_now() {
    struct timespec ts;
    // The monotonic clock does not jump when the system's time is set, so a difference of two
    // readings is a true duration.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec * 1e6 + (double)ts.tv_nsec / 1e3;
}

// One read of a directory, the least a search there can cost.
double read_once_us(const std::string &dir) {
    double t0 = microseconds_now();
    DIR *d = opendir(dir.c_str());
    if (!d) return 0;
    // The entries themselves are not needed; the loop only makes the whole directory be read.
    while (readdir(d)) {
    }
    closedir(d);
    return microseconds_now() - t0;
}

// The auto-search with nothing to find, in a directory of n entries with a
// GFILES of n more: key to result, and the CPU spent.
struct search_result {
    double ms, cpu_ms;
};

// Unlike the other measurements it runs in a directory that the caller made and keeps, so that
// several searches can be timed over the same entries.
search_result search(const std::string &dir, const std::vector<std::string> &wrap = {}) {
    search_result r{};
    pty_session::options o = opts();
    if (!wrap.empty()) {
        o.argv = wrap;
        o.argv.push_back(plovix());
    }
    pty_session s(dir, o);
    s.wait_for("Enter Your Choice:", 60000);
    s.send("t");
    s.wait_for("Hit RETURN on a Blank Line", 60000);
    // Drawing the entry screen has to be finished before the baselines, so that only the search is
    // charged to the key.
    settle_fully(s, 100);
    double c0 = cpu_us(s.pid());
    long long t0 = s.now_us();
    s.send("\r");
    if (!s.wait_for("Hit Return to Continue...", 600000)) fprintf(stderr, "search never ended\n");
    r.ms = (double)(s.last_byte_us() - t0) / 1000.0;
    // Read while the program waits on its result screen, before the keys below make it go on and
    // leave.
    r.cpu_ms = (cpu_us(s.pid()) - c0) / 1000.0;
    // Return leaves the result for the menu and x ends the program; both are sent together, since
    // nothing after the result is measured.
    s.send("\rx");
    s.wait_exit(60000);
    return r;
}

// Directory passes of a whole run (start, search, leave), counted by strace.
int directory_passes(const std::string &dir, bool with_search) {
    // The log goes beside the directory and not into it, where it would be one more entry for the
    // search to read. The process number keeps two benchmarks running at once from sharing a file.
    std::string log = dir + "/../strace-" + std::to_string(getpid()) + ".log";
    {
        // Only the calls that open files are traced, and -f follows child processes too.
        pty_session::options o = opts("xterm-256color", {"strace", "-f", "-qq", "-o", log, "-e",
                                                         "trace=openat,open", plovix()});
        pty_session s(dir, o);
        s.wait_for("Enter Your Choice:", 60000);
        if (with_search) {
            s.send("t");
            s.wait_for("Hit RETURN on a Blank Line", 60000);
            s.send("\r");
            s.wait_for("Hit Return to Continue...", 600000);
            s.send("\r");
            s.wait_for("Enter Your Choice:", 60000);
        }
        s.send("x");
        s.wait_exit(60000);
    }
    // Read after the traced program has ended, when the log is complete.
    std::ifstream in(log);
    std::string line;
    int n = 0;
    // A directory pass shows as an open with O_DIRECTORY, the flag with which opendir opens.
    // Failed opens, ending in "= -1", read nothing and are left out.
    while (std::getline(in, line))
        if (line.find("O_DIRECTORY") != std::string::npos && line.find("= -1") == std::string::npos)
            n++;
    unlink(log.c_str());
    return n;
}

void entries_growth() {
    printf("Growth in directory entries: the auto-search finding nothing, with N files in the "
           "current directory and N in GFILES. The floor is one read of each directory it "
           "looks in (opendir and readdir to the end, warm). Passes: directories opened for "
           "reading during the search (strace), and at start.\n\n");
    printf("| N | search: key to result | CPU | floor: one read of each | ratio | passes in the "
           "search | passes at start |\n|---|---|---|---|---|---|---|\n");
    for (int n : sizes()) {
        std::string dir = scratch_dir();
        // The scratch directory is filled first, since GFILES is made inside it.
        make_entries(dir, n);
        make_entries(dir + "/GFILES", n);
        std::vector<double> floor_us, ms, cpu;
        // Floor and search alternate over the same entries, with the floor read first in each
        // round.
        for (int i = 0; i < 5; i++) {
            floor_us.push_back(read_once_us(dir) + read_once_us(dir + "/GFILES"));
            search_result r = search(dir);
            ms.push_back(r.ms), cpu.push_back(r.cpu_ms);
        }
        stats f = summarise(floor_us), m = summarise(ms), c = summarise(cpu);
        std::string passes = "-", start = "-";
        if (have_strace) {
            // A run without a search gives the passes made at start. Taking them from those of a
            // whole run leaves the search's own: 3 in all with 1 at start makes 2.
            int at_start = directory_passes(dir, false);
            int whole = directory_passes(dir, true);
            passes = std::to_string(whole - at_start), start = std::to_string(at_start);
        }
        // The ratio sets the search's CPU time, not the time from key to result, against the
        // floor. The floor was taken in microseconds, hence the division by 1000.
        printf("| %d | %.2f ms | %.2f ms | %.2f ms | %.2fx | %s | %s |\n", n, m.median, c.median,
               f.median / 1000.0, c.median / (f.median / 1000.0), passes.c_str(), start.c_str());
        fflush(stdout);
        remove_dir(dir);
    }
    printf("\n");
}

// ---- Resize storms and larger terminals --------------------------------------
// What a program writes from the moment it is up: for a storm of resizes,
// 2 ms apart between 80x25 and 100x30, ending at 100x30.
size_t storm_bytes(pty_session::options o, const char *ready, int resizes) {
    std::string dir = scratch_dir();
    size_t bytes = 0;
    {
        pty_session s(dir, o);
        s.wait_for(ready, 10000);
        settle_fully(s);
        // Counted from here, the first frame at 80x25 is not part of the storm's bytes.
        size_t b0 = s.bytes_read();
        // Even turns go to 100x30 and odd ones to 80x25, so the very first is already a change of
        // size. An even number of turns ends at 80x25, and the resize after the loop brings the
        // terminal to 100x30 in either case.
        for (int i = 0; i < resizes; i++) {
            if (i % 2)
                s.resize(80, 25);
            else
                s.resize(100, 30);
            usleep(2000);
        }
        s.resize(100, 30);
        // Waits for the program to stop writing and working, so that resizes it handles late are
        // counted too.
        settle_fully(s, 300);
        bytes = s.bytes_read() - b0;
        s.signal(SIGKILL);
    }
    remove_dir(dir);
    return bytes;
}

size_t first_frame_bytes(pty_session::options o, const char *ready, int cols, int rows) {
    // The options were passed by value, so the size set here does not reach the caller's copy.
    o.cols = cols, o.rows = rows;
    std::string dir = scratch_dir();
    size_t bytes = 0;
    {
        pty_session s(dir, o);
        s.wait_for(ready, 10000);
        settle_fully(s);
        // Counted from the program's start, so whatever it sends to set up the terminal is
        // included.
        bytes = s.bytes_read();
        s.signal(SIGKILL);
    }
    remove_dir(dir);
    return bytes;
}

void resize_figures() {
    printf("Resize storms and larger terminals (TERM=xterm-256color): the bytes written for a "
           "storm of resizes 2 ms apart between 80x25 and 100x30 once the program is up at "
           "80x25, with the time they would take to drain at 9600 baud (computed from the bytes: "
           "ten bits a byte); and the first frame's bytes "
           "by the terminal's size. Targets: a storm's bytes at most dialog's; a larger "
           "terminal's first frame about an erase a row above the 80x25 one.\n\n");
    printf("| figure | plovix | dialog |\n|---|---|---|\n");
    for (int n : {300, 1000}) {
        size_t p = storm_bytes(opts(), "Enter Your Choice:", n);
        size_t d =
            have_dialog ? storm_bytes(opts("xterm-256color", dialog_menu), "<Cancel>", n) : 0;
        // Ten bits a byte make 960 bytes a second at 9600 baud, so 4800 bytes are shown as 5.0 s.
        printf(
            "| %d resizes: bytes (computed drain at 9600 baud) | %zu (%.1f s) | %zu (%.1f s) |\n",
            n, p, (double)p * 10 / 9600, d, (double)d * 10 / 9600);
    }
    // The first size is the baseline for the others; 81x25 differs from it by a single column.
    for (const auto &size : {std::pair<int, int>{80, 25}, {81, 25}, {100, 30}, {200, 50}}) {
        size_t p = first_frame_bytes(opts(), "Enter Your Choice:", size.first, size.second);
        size_t d = have_dialog ? first_frame_bytes(opts("xterm-256color", dialog_menu), "<Cancel>",
                                                   size.first, size.second)
                               : 0;
        printf("| first frame at %dx%d: bytes | %zu | %zu |\n", size.first, size.second, p, d);
    }
    printf("\n");
}
} // namespace

int main(int argc, char **argv) {
    // An option whose value is missing, or one not known, is passed over silently. The value of
    // --floors is two paths, the static floor first and the dynamic one second.
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc)
            runs = atoi(argv[++i]);
        else if (a == "--idle-seconds" && i + 1 < argc)
            idle_seconds = atoi(argv[++i]);
        else if (a == "--max-entries" && i + 1 < argc)
            max_entries = atoi(argv[++i]);
        else if (a == "--floors" && i + 2 < argc)
            floor_static = realpath_of(argv[++i]), floor_dynamic = realpath_of(argv[++i]);
        else if (a == "--terminfo-floor" && i + 1 < argc)
            floor_terminfo = realpath_of(argv[++i]);
        else if (a == "--harness" && i + 1 < argc)
            harness_only = realpath_of(argv[++i]);
        else if (a == "--ncurses-ref" && i + 1 < argc)
            ncurses_ref = realpath_of(argv[++i]);
        else if (a == "--plovix" && i + 1 < argc)
            plovix_path = realpath_of(argv[++i]);
        else if (a == "--only" && i + 1 < argc)
            only = argv[++i];
    }
    // Writing to a pipe whose reader has gone then fails with an error instead of ending the whole
    // benchmark.
    signal(SIGPIPE, SIG_IGN);
    // The shell's command -v succeeds only if the tool can be found. A missing tool drops its rows
    // or leaves its figures empty, and the rest is still measured.
    have_dialog = system("command -v dialog >/dev/null 2>&1") == 0;
    have_valgrind = system("command -v valgrind >/dev/null 2>&1") == 0;
    have_strace = system("command -v strace >/dev/null 2>&1") == 0;
    // Line buffering lets finished rows appear even when the output goes to a file or a pipe. It
    // has to be set before anything is printed.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    // Without --only each section is wanted; a name that matches no section runs none.
    auto wanted = [&](const char *section) { return only.empty() || only == section; };
    // The first two sections also need their helper programs; the remaining three run with plovix
    // alone and add dialog where it is installed.
    if (!ncurses_ref.empty() && wanted("frames")) frames_beside_ncurses();
    if (!floor_static.empty() && wanted("anchors")) figures_beside_anchors();
    if (wanted("resize")) resize_figures();
    if (wanted("keys")) keys_growth();
    if (wanted("entries")) entries_growth();
    return 0;
}
