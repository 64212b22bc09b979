// The reference for the frame writer's bytes: the same frames drawn through
// ncurses, the optimiser behind dialog, whiptail and menuconfig. It reads the
// frames (as a terminal showed them when Plovix drew them) from the file
// named by its argument and draws the first at once and each next one when
// a byte arrives on standard input; after the last it ends as an ncurses
// program does (endwin). Cells are set exactly as shown: the character, its
// colour pair (terminal defaults as -1), bold, reverse and underline.
#define _XOPEN_SOURCE_EXTENDED 1
#include "bench/ref_frames.h"

#include <clocale>
#include <map>
#include <ncursesw/curses.h>
#include <unistd.h>
#include <utility>
#include <wchar.h>

// ---- State -------------------------------------------------------------------
static std::map<std::pair<int, int>, short> pairs; // (fg, bg) -> pair number
static bool colour;

static short pair_for(int fg, int bg) {
    if (!colour || (fg < 0 && bg < 0)) return 0;
    auto key = std::make_pair(fg, bg);
    auto it = pairs.find(key);
    if (it != pairs.end()) return it->second;
    short n = (short)(pairs.size() + 1);
    init_pair(n, (short)fg, (short)bg);
    pairs[key] = n;
    return n;
}

static void draw(const ref_frame &f) {
    for (int r = 0; r < 25; r++)
        for (int c = 0; c < 80; c++) {
            const ref_cell &cell = f.cells[r][c];
            wchar_t wc[2] = {(wchar_t)cell.ch, 0};
            attr_t a = (cell.bold ? A_BOLD : 0) | (cell.reverse ? A_REVERSE : 0) |
                       (cell.underline ? A_UNDERLINE : 0);
            cchar_t cc;
            setcchar(&cc, wc, a, pair_for(cell.fg, cell.bg), nullptr);
            mvadd_wch(r, c, &cc); // the bottom-right cell is kept though the cursor cannot pass it
        }
    move(f.cursor_row, f.cursor_col);
}

int main(int argc, char **argv) {
    if (argc < 2) return 2;
    std::vector<ref_frame> frames = read_ref_frames(argv[1]);
    if (frames.empty()) return 2;
    setlocale(LC_ALL, "");
    initscr();
    cbreak();
    noecho();
    nonl();
    typeahead(-1);
    keypad(stdscr, TRUE); // as a full-screen program reading its keys does: smkx and rmkx
    colour = has_colors();
    if (colour) {
        start_color();
        use_default_colors();
    }
    for (size_t k = 0; k < frames.size(); k++) {
        char c;
        if (k > 0 && read(0, &c, 1) != 1) break;
        draw(frames[k]);
        refresh();
    }
    endwin();
    return 0;
}
