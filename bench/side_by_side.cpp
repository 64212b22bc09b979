// Plovix beside Debian's dialog, in the same 80x25 pseudo-terminal with the
// same TERM, read back through libvterm: launch to first frame, one toggle,
// a full screen change, idle cost, peak memory, and instructions from exec
// to exit. Each timed figure is the median over alternating runs, with the
// spread (10th to 90th percentile).
#include "tests/e2e/pty_session.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

int runs = 21;
int idle_seconds = 10;
const char *term = "xterm-256color";
std::string minimal_binary;

struct stats {
    double median, lo, hi;
};

stats summarise(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    auto at = [&](double q) { return v[(size_t)(q * (double)(v.size() - 1) + 0.5)]; };
    return {at(0.5), at(0.1), at(0.9)};
}

std::string scratch_dir() {
    char tmpl[] = "/tmp/plovix-bench-XXXXXX";
    if (!mkdtemp(tmpl)) {
        perror("mkdtemp");
        exit(1);
    }
    std::string dir = tmpl;
    std::string cfg = std::string("\x01\x00\x01\x00taglines.txt", 16) + std::string(70, '\0');
    std::ofstream(dir + "/zendle.cfg", std::ios::binary) << cfg;
    return dir;
}

void remove_dir(const std::string &dir) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

pty_session::options opts(const std::vector<std::string> &argv = {}) {
    pty_session::options o;
    o.term = term;
    o.argv = argv;
    return o;
}

const std::vector<std::string> dialog_menu = {
    "dialog",  "--menu", "Plovix",   "20", "60",    "6", "T",    "Taglines", "Q",
    "Quoting", "A",      "Autosave", "D",  "Debug", "S", "Show", "X",        "Exit"};
const std::vector<std::string> dialog_checklist = {
    "dialog",  "--checklist", "Plovix",   "20",   "60",  "6",     "1",    "Quoting",
    "off",     "2",           "Autosave", "off",  "3",   "Debug", "off",  "4",
    "Tagline", "off",         "5",        "Show", "off", "6",     "Exit", "off"};

// The bytes a change needs at the least: every cell that differs, in UTF-8,
// and the shortest cursor moves between the runs and to the final cursor.
size_t minimum_bytes(const std::vector<std::vector<uint32_t>> &a,
                     const std::vector<std::vector<uint32_t>> &b, int cur_col, int cur_row,
                     int end_col, int end_row) {
    auto move_cost = [](int from_c, int from_r, int to_c, int to_r) -> size_t {
        if (from_c == to_c && from_r == to_r) return 0;
        if (from_r == to_r) {
            int n = std::abs(to_c - from_c);
            return 3 + (n > 1 ? std::to_string(n).size() : 0);
        }
        return 4 + std::to_string(to_r).size() + std::to_string(to_c).size();
    };
    auto glyph_bytes = [](uint32_t cell) -> size_t {
        uint32_t cp = cell & 0xFFFFFF;
        return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    };
    size_t total = 0;
    for (int r = 0; r < (int)a.size(); r++)
        for (int c = 0; c < (int)a[r].size(); c++) {
            if (a[r][c] == b[r][c]) continue;
            // Step over the unchanged cells, or draw them again where cheaper.
            size_t step = move_cost(cur_col, cur_row, c + 1, r + 1);
            if (cur_row == r + 1 && cur_col <= c + 1) {
                size_t redraw = 0;
                for (int k = cur_col - 1; k < c; k++)
                    redraw += glyph_bytes(b[r][k]);
                step = std::min(step, redraw);
            }
            total += step + glyph_bytes(b[r][c]);
            cur_col = c + 2, cur_row = r + 1;
        }
    return total + move_cost(cur_col, cur_row, end_col, end_row);
}

std::vector<std::vector<uint32_t>> cells(const vterm_screen &vt) {
    std::vector<std::vector<uint32_t>> out(25, std::vector<uint32_t>(80));
    for (int r = 0; r < 25; r++)
        for (int c = 0; c < 80; c++)
            out[r][c] = vt.char_at(c + 1, r + 1) | (uint32_t)(vt.dos_attr(c + 1, r + 1) & 0xFF)
                                                       << 24;
    return out;
}

// Opens a screen (keys to send once the program is up) and waits until it
// shows ready and has been quiet for quiet_ms.
void bring_up(pty_session &s, const std::string &open, const char *ready, int quiet_ms) {
    s.wait_for("Plovix", 10000);
    if (!open.empty()) s.send(open);
    if (!s.wait_for(ready, 10000)) fprintf(stderr, "never ready: %s\n", ready);
    s.settle(quiet_ms);
}

struct launch_result {
    double ms;
    long rss_kb;
    size_t bytes;
};

launch_result launch(const pty_session::options &o, const char *ready, const std::string &leave) {
    std::string dir = scratch_dir();
    launch_result r{};
    {
        pty_session s(dir, o);
        if (!s.wait_for(ready, 10000)) fprintf(stderr, "never ready: %s\n", ready);
        s.settle(40);
        r.ms = (double)s.last_byte_us() / 1000.0;
        r.bytes = s.bytes_read();
        if (leave.empty())
            s.signal(SIGTERM);
        else
            s.send(leave);
        s.wait_exit(10000);
        r.rss_kb = s.peak_rss_kb();
    }
    remove_dir(dir);
    return r;
}

struct toggle_result {
    double ms;
    size_t bytes, minimum;
};

toggle_result toggle(const pty_session::options &o, const std::string &open, const char *ready,
                     const char *changed) {
    std::string dir = scratch_dir();
    toggle_result r{};
    {
        pty_session s(dir, o);
        bring_up(s, open, ready, 60);
        auto before = cells(s.screen());
        int cc = s.screen().cursor_col(), cr = s.screen().cursor_row();
        size_t b0 = s.bytes_read();
        long long t0 = s.now_us(); // the key leaves now
        s.send(" ");
        if (!s.wait_for(changed, 10000)) fprintf(stderr, "never changed: %s\n", changed);
        s.settle(60);
        r.bytes = s.bytes_read() - b0;
        auto after = cells(s.screen());
        r.minimum =
            minimum_bytes(before, after, cc, cr, s.screen().cursor_col(), s.screen().cursor_row());
        r.ms = (double)(s.last_byte_us() - t0) / 1000.0;
        s.signal(SIGKILL);
    }
    remove_dir(dir);
    return r;
}

struct idle_result {
    long cpu_ticks, wakeups;
};

idle_result idle(const pty_session::options &o, const std::string &open, const char *ready) {
    std::string dir = scratch_dir();
    idle_result r{};
    {
        pty_session s(dir, o);
        bring_up(s, open, ready, 200);
        pty_session::usage before = s.usage_now();
        sleep((unsigned)idle_seconds);
        pty_session::usage after = s.usage_now();
        r.cpu_ticks = after.cpu_ticks - before.cpu_ticks,
        r.wakeups = after.switches - before.switches;
        s.signal(SIGKILL);
    }
    remove_dir(dir);
    return r;
}

long instructions(const std::vector<std::string> &program, const char *ready,
                  const std::string &leave) {
    std::string dir = scratch_dir();
    std::string log = dir + "/callgrind.log";
    std::vector<std::string> argv = {"valgrind", "--tool=callgrind",
                                     "--callgrind-out-file=/dev/null", "--log-file=" + log};
    argv.insert(argv.end(), program.begin(), program.end());
    long n = -1;
    {
        pty_session s(dir, opts(argv));
        s.wait_for(ready, 60000);
        s.settle(300);
        s.send(leave);
        s.wait_exit(60000);
    }
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        size_t at = line.find("Collected : ");
        if (at != std::string::npos) n = std::stol(line.substr(at + 12));
    }
    remove_dir(dir);
    return n;
}

void row(const char *figure, const char *unit, stats p, stats d, bool have_dialog,
         const char *target) {
    if (have_dialog)
        printf("| %s | %.2f %s (%.2f-%.2f) | %.2f %s (%.2f-%.2f) | %.2f | %s |\n", figure, p.median,
               unit, p.lo, p.hi, d.median, unit, d.lo, d.hi, d.median ? p.median / d.median : 0.0,
               target);
    else
        printf("| %s | %.2f %s (%.2f-%.2f) | - | - | %s |\n", figure, p.median, unit, p.lo, p.hi,
               target);
}

} // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--runs") && i + 1 < argc)
            runs = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--idle-seconds") && i + 1 < argc)
            idle_seconds = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--minimal") && i + 1 < argc) {
            char *full = realpath(argv[++i], nullptr);
            if (full) minimal_binary = full;
            free(full);
        }
    }
    bool have_dialog = system("command -v dialog >/dev/null 2>&1") == 0;
    bool have_valgrind = system("command -v valgrind >/dev/null 2>&1") == 0;

    std::vector<double> p_launch, d_launch, m_launch, p_rss, d_rss, p_tog_ms, d_tog_ms, p_tog_b,
        d_tog_b, p_tog_min, d_tog_min;
    size_t full_repaint = 0;
    for (int i = 0; i < runs; i++) {
        launch_result p = launch(opts(), "Enter Your Choice:", "x");
        p_launch.push_back(p.ms), p_rss.push_back((double)p.rss_kb / 1024.0);
        full_repaint = p.bytes;
        if (!minimal_binary.empty())
            m_launch.push_back(launch(opts({minimal_binary}), "Enter Your Choice:", "").ms);
        if (have_dialog) {
            launch_result d = launch(opts(dialog_menu), "<Cancel>", "");
            d_launch.push_back(d.ms), d_rss.push_back((double)d.rss_kb / 1024.0);
        }
        toggle_result pt =
            toggle(opts(), "q", "Quoting Default: SMART", "Quoting Default: REGULAR");
        p_tog_ms.push_back(pt.ms), p_tog_b.push_back((double)pt.bytes),
            p_tog_min.push_back((double)pt.minimum);
        if (have_dialog) {
            toggle_result dt = toggle(opts(dialog_checklist), "", "<Cancel>", "[*]");
            d_tog_ms.push_back(dt.ms), d_tog_b.push_back((double)dt.bytes),
                d_tog_min.push_back((double)dt.minimum);
        }
    }

    // Returning from a screen to the menu, against a full repaint.
    size_t back_bytes = 0, back_min = 0;
    {
        std::string dir = scratch_dir();
        pty_session s(dir, opts());
        s.wait_for("Enter Your Choice:");
        s.send("q");
        s.wait_for("Quoting Default: SMART");
        s.settle(60);
        auto before = cells(s.screen());
        int cc = s.screen().cursor_col(), cr = s.screen().cursor_row();
        size_t b0 = s.bytes_read();
        s.send("\r");
        s.wait_for("Enter Your Choice:");
        s.settle(60);
        back_bytes = s.bytes_read() - b0;
        back_min = minimum_bytes(before, cells(s.screen()), cc, cr, s.screen().cursor_col(),
                                 s.screen().cursor_row());
        s.send("x");
        s.wait_exit();
        remove_dir(dir);
    }

    printf("Plovix beside dialog: %d alternating runs, 80x25, TERM=%s; median (10th-90th "
           "percentile)\n\n",
           runs, term);
    printf("| figure | plovix | dialog | plovix/dialog | target |\n|---|---|---|---|---|\n");
    row("launch to first complete frame", "ms", summarise(p_launch),
        have_dialog ? summarise(d_launch) : stats{}, have_dialog,
        "below dialog; within 1.2x the minimal program");
    if (!m_launch.empty()) {
        stats m = summarise(m_launch);
        printf("| launch of a minimal program writing one frame | %.2f ms (%.2f-%.2f) | - | "
               "plovix/minimal %.2f | |\n",
               m.median, m.lo, m.hi, summarise(p_launch).median / m.median);
    }
    row("one toggle: bytes written", "B", summarise(p_tog_b),
        have_dialog ? summarise(d_tog_b) : stats{}, have_dialog,
        "at most 2x the minimum, at most dialog's");
    row("one toggle: minimum bytes for the change", "B", summarise(p_tog_min),
        have_dialog ? summarise(d_tog_min) : stats{}, have_dialog, "");
    row("one toggle: key to settled screen", "ms", summarise(p_tog_ms),
        have_dialog ? summarise(d_tog_ms) : stats{}, have_dialog, "");
    printf("| back to the menu from a toggle: bytes | %zu B (minimum %zu) | - | full repaint %zu B "
           "| only the cells that change |\n",
           back_bytes, back_min, full_repaint);
    row("peak resident memory", "MB", summarise(p_rss), have_dialog ? summarise(d_rss) : stats{},
        have_dialog, "at most 2/3 of dialog's");

    idle_result pm = idle(opts(), "", "Enter Your Choice:");
    idle_result pt = idle(opts(), "q", "Quoting Default: SMART");
    printf("| idle %d s at the menu: CPU ticks / wake-ups | %ld / %ld |", idle_seconds,
           pm.cpu_ticks, pm.wakeups);
    if (have_dialog) {
        idle_result dm = idle(opts(dialog_menu), "", "<Cancel>");
        printf(" %ld / %ld | | zero wake-ups |\n", dm.cpu_ticks, dm.wakeups);
    } else {
        printf(" - | | zero wake-ups |\n");
    }
    printf("| idle %d s at a toggle: CPU ticks / wake-ups | %ld / %ld |", idle_seconds,
           pt.cpu_ticks, pt.wakeups);
    if (have_dialog) {
        idle_result dt = idle(opts(dialog_checklist), "", "<Cancel>");
        printf(" %ld / %ld | | zero wake-ups |\n", dt.cpu_ticks, dt.wakeups);
    } else {
        printf(" - | | zero wake-ups |\n");
    }

    if (have_valgrind) {
        long p = instructions({plovix_binary()}, "Enter Your Choice:", "x");
        long d = have_dialog ? instructions(dialog_menu, "<Cancel>", "\x1b") : 0;
        long m =
            minimal_binary.empty() ? 0 : instructions({minimal_binary}, "Enter Your Choice:", "");
        printf("| instructions, exec to exit (start, first frame, leave) | %.2f M | %s | %s | at "
               "most 1/3 of dialog's |\n",
               (double)p / 1e6,
               have_dialog ? (std::to_string(d / 10000 / 100.0).substr(0, 4) + " M").c_str() : "-",
               have_dialog && d > 0 ? std::to_string((double)p / (double)d).substr(0, 4).c_str()
                                    : "-");
        if (m > 0)
            printf("| instructions of the minimal program | %.2f M | - | - | |\n", (double)m / 1e6);
    }
    return 0;
}
