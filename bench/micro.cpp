// Micro-benchmarks: the key decoder's throughput, and the frame writer on
// the frames of a whole session (first frame, toggle screen entered, back to
// the menu, settings display, tagline entry, the way out) for four kinds of
// terminal, with the bytes of each frame; plus an unchanged frame and a
// one-word change.
#include "app/app.h"
#include "console/console.h"
#include "console/keys.h"
#include "console/render.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string typical_keys() {
    // Typing, cursor and function keys in both forms, Alt keys and UTF-8.
    std::string unit = "plovix \r\x1b[A\x1b[B\x1bOP\x1b[15;2~\x1b[1;5D\x1b"
                       "1\xc3\xa9\x7f\x1b[3~";
    std::string s;
    while (s.size() < 64 * 1024)
        s += unit;
    return s;
}

void decode(benchmark::State &state) {
    std::string in = typical_keys();
    static pc_key out[max_keys_per_decode];
    for (auto _ : state) {
        // A buffer at a time, as the reader decodes it.
        const unsigned char *p = (const unsigned char *)in.data();
        size_t left = in.size();
        while (left > 0) {
            size_t n;
            size_t used = decode_keys(p, left, 0, family_xterm, out, &n);
            if (used == 0) break;
            p += used, left -= used;
        }
        benchmark::DoNotOptimize(left);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)in.size());
}

// ---- The session's frames, from the program run on the model -------------------
// The model is driven with one step's keys each time it waits for a key with
// none left: the frame it shows then is that step's.
struct step {
    const char *name, *keys; // keys: what leads to the next step
};
const step steps[] = {
    {"first_frame", "q"},       {"toggle_entered", "\r"}, {"back_to_menu", "s"},
    {"settings_display", "\r"}, {"menu_again", "t"},      {"tagline_entry", "\r"},
    {"search_failed", "\r"},    {"menu_last", "x"},       {"the_way_out", ""},
};
// ---- State -------------------------------------------------------------------
std::vector<screen_frame> frames; // the frame of each step, as the model showed it
size_t next_step;                 // the step whose keys go in next

struct ended {};

bool scripted_fill(bool block) {
    if (!block) return false;
    frames.push_back(console_frame());
    const char *keys = steps[next_step < 8 ? next_step : 8].keys;
    next_step++;
    if (!*keys) return false;
    for (const char *k = keys; *k; k++)
        key_push((unsigned char)*k, 0);
    return true;
}

void record_leave(int, const char *, const char *) {
    frames.push_back(console_frame());
    throw ended();
}
void no_present(const screen_frame &) {}
void no_output(const char *, size_t) {}

void take_frames() {
    char tmpl[] = "/tmp/plovix-micro-XXXXXX";
    if (!mkdtemp(tmpl) || chdir(tmpl) != 0) abort();
    std::string cfg = std::string("\x01\x00\x01\x00taglines.txt", 16) + std::string(70, '\0');
    std::ofstream("zendle.cfg", std::ios::binary) << cfg;
    static console_backend b = console_plain_backend;
    b.fill = scripted_fill, b.present = no_present, b.leave = record_leave;
    b.write_stdout = no_output;
    b.stdout_is_screen = true;
    console_set_backend(&b);
    console_set_end_of_input(save_and_leave);
    try {
        startup();
        main_menu();
        save_and_leave();
    } catch (const ended &) {
    }
    console_set_backend(nullptr);
    if (system(("rm -rf " + std::string(tmpl)).c_str()) != 0) abort();
}

render_caps caps_of(int colours, bool bce, bool ech) {
    render_caps c;
    c.colours = colours, c.bce = bce, c.ech = ech, c.newline = newline_down;
    return c;
}

struct terminal {
    const char *name;
    render_caps caps;
};
const terminal terminals[] = {
    {"xterm-256color", caps_of(256, true, true)},
    {"screen-256color", caps_of(256, false, false)},
    {"linux", caps_of(8, true, true)},
    {"vt100", caps_of(0, false, false)},
};

// The writer on frame k of the session, over frame k - 1 (the first over an
// unknown screen; the last as the program's last frame).
void session_frame(benchmark::State &state, render_caps caps, size_t k) {
    std::string out;
    out.reserve(16384);
    const screen_frame *prev = k > 0 ? &frames[k - 1] : nullptr;
    bool last = k + 1 == frames.size();
    for (auto _ : state) {
        out.clear();
        render_pen pen;
        if (last)
            render_last_frame(prev, frames[k], caps, pen, out);
        else
            render_frame(prev, frames[k], caps, pen, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = (double)out.size();
    state.SetItemsProcessed((int64_t)state.iterations());
}

void unchanged(benchmark::State &state) {
    render_caps caps = terminals[0].caps;
    std::string out;
    for (auto _ : state) {
        out.clear();
        render_pen pen;
        render_frame(&frames[0], frames[0], caps, pen, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = (double)out.size();
}

void one_toggle(benchmark::State &state) {
    screen_frame a = frames[1], b = a;
    const char *word = "REGULAR";
    for (int i = 0; word[i]; i++)
        b.cells[9][30 + i].ch = (unsigned char)word[i];
    render_caps caps = terminals[0].caps;
    std::string out;
    for (auto _ : state) {
        out.clear();
        render_pen pen;
        render_frame(&a, b, caps, pen, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = (double)out.size();
}

} // namespace

int main(int argc, char **argv) {
    take_frames();
    benchmark::RegisterBenchmark("decode", decode);
    benchmark::RegisterBenchmark("render/unchanged", unchanged);
    benchmark::RegisterBenchmark("render/one_word", one_toggle);
    for (const terminal &t : terminals)
        for (size_t k = 0; k < frames.size() && k < sizeof steps / sizeof *steps; k++)
            benchmark::RegisterBenchmark(
                (std::string("render/") + t.name + "/" + steps[k].name).c_str(), session_frame,
                t.caps, k);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
