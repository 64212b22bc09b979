// Frames as a terminal showed them, passed from the benchmark to the ncurses
// reference program in a file: for each frame its 25x80 cells and cursor.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

struct ref_cell {
    uint32_t ch;
    int8_t fg, bg; // palette indexes, -1 for the terminal's own colours
    uint8_t bold, reverse, underline, pad;
};

struct ref_frame {
    ref_cell cells[25][80];
    int32_t cursor_row, cursor_col; // 0-based
};

inline bool write_ref_frames(const char *path, const std::vector<ref_frame> &frames) {
    FILE *f = fopen(path, "wb");
    if (!f) return false;
    bool ok = fwrite(frames.data(), sizeof(ref_frame), frames.size(), f) == frames.size();
    return fclose(f) == 0 && ok;
}

inline std::vector<ref_frame> read_ref_frames(const char *path) {
    std::vector<ref_frame> frames;
    FILE *f = fopen(path, "rb");
    if (!f) return frames;
    ref_frame fr;
    while (fread(&fr, sizeof fr, 1, f) == 1)
        frames.push_back(fr);
    fclose(f);
    return frames;
}
