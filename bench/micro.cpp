// Micro-benchmarks: the key decoder's throughput and the frame writer's
// frames per second for an unchanged frame, a one-word change and a full
// repaint.
#include "console/keys.h"
#include "console/render.h"

#include <benchmark/benchmark.h>
#include <string>
#include <vector>

static std::string typical_keys() {
    // Typing, cursor and function keys in both forms, Alt keys and UTF-8.
    std::string unit = "plovix \r\x1b[A\x1b[B\x1bOP\x1b[15;2~\x1b[1;5D\x1b"
                       "1\xc3\xa9\x7f\x1b[3~";
    std::string s;
    while (s.size() < 64 * 1024)
        s += unit;
    return s;
}

static void decode(benchmark::State &state) {
    std::string in = typical_keys();
    std::vector<pc_key> out(in.size());
    for (auto _ : state) {
        size_t n;
        size_t used = decode_keys((const unsigned char *)in.data(), in.size(), 0, family_xterm,
                                  out.data(), &n);
        benchmark::DoNotOptimize(used);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)in.size());
}
BENCHMARK(decode);

static screen_frame menu_frame() {
    screen_frame f;
    for (int r = 0; r < screen_rows; r++)
        for (int c = 0; c < screen_cols; c++)
            f.cells[r][c] = {
                ' ',
                (unsigned char)(r == 0 || (r >= 4 && r <= 19 && c >= 9 && c <= 69) ? 0x70 : 0x1F)};
    const char *line = "[T]aglines : Set Path and Name of Taglines File";
    for (int i = 0; line[i]; i++)
        f.cells[6][16 + i].ch = (unsigned char)line[i];
    f.cursor_col = 49, f.cursor_row = 17;
    return f;
}

static void write_frames(benchmark::State &state, const screen_frame *prev,
                         const screen_frame &next) {
    std::string out;
    out.reserve(16384);
    render_caps caps;
    caps.bce = caps.ech = caps.rep = true;
    for (auto _ : state) {
        out.clear();
        render_pen pen;
        render_frame(prev, next, caps, pen, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = (double)out.size();
    state.SetItemsProcessed((int64_t)state.iterations());
}

static void render_unchanged(benchmark::State &state) {
    screen_frame f = menu_frame();
    write_frames(state, &f, f);
}
BENCHMARK(render_unchanged);

static void render_one_word(benchmark::State &state) {
    screen_frame a = menu_frame(), b = a;
    const char *word = "REGULAR";
    for (int i = 0; word[i]; i++)
        b.cells[13][30 + i].ch = (unsigned char)word[i];
    write_frames(state, &a, b);
}
BENCHMARK(render_one_word);

static void render_full(benchmark::State &state) {
    screen_frame f = menu_frame();
    write_frames(state, nullptr, f);
}
BENCHMARK(render_full);

BENCHMARK_MAIN();
