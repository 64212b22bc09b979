// The smaller screen's rules that every backend shares (console/host_screen.h).
#include "console/host_screen.h"

#include "console/keys.h"

#include <cstdio>

// ---- State -------------------------------------------------------------------
static bool held_keys = false; // keys went into the queue while the notice was up

bool frame_fits(const screen_frame &frame, int cols, int rows) {
    // The cursor is 0-based, so a cursor_col equal to cols is already one past the right edge.
    if (frame.cursor_col >= cols || frame.cursor_row >= rows) return false;
    // Visible rows are checked from column cols on, rows below them from column 0: at 80x24 only
    // row 24 is scanned, whole.
    for (int r = 0; r < screen_rows; r++)
        for (int c = r < rows ? cols : 0; c < screen_cols; c++)
            if (frame.cells[r][c].ch != ' ') return false;
    return true;
}

int notice_line(int cols, int rows, const char *screen_name, char *line, size_t cap) {
    if (cap == 0) return 0;
    int len =
        snprintf(line, cap, "Plovix needs a larger %s than %dx%d; Ctrl+C leaves without saving",
                 screen_name, cols, rows);
    // snprintf returns the wording's full length even when cap cut it short, so this compares the
    // whole text with the width.
    if (len > cols)
        len = snprintf(line, cap, "Plovix needs more than %dx%d; Ctrl+C leaves without saving",
                       cols, rows);
    if (len > cols)
        len = snprintf(line, cap, "Plovix needs more than %dx%d; Ctrl+C quits unsaved", cols, rows);
    if (len > cols) len = snprintf(line, cap, "%dx%d too small; Ctrl+C quits", cols, rows);
    if (len > cols) len = cols;
    // Must precede the cast below, where a negative length would turn huge and pass for cap - 1
    // characters.
    if (len < 0) len = 0;
    if ((size_t)len >= cap) len = (int)cap - 1;
    return len;
}

void notice_hold_key(const pc_key &key, void (*interrupt)()) {
    if (key.ch == key_ctrl_c && key.scan == 0) interrupt();
    if (key_queue_room() > 0) key_push(key.ch, key.scan);
    // Set even when a full queue dropped the key.
    held_keys = true;
}

bool notice_release_keys(bool notice_up) {
    if (notice_up || !held_keys) return false;
    held_keys = false;
    return true;
}
