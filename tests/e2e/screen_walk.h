// End-to-end walks as step tables: keys to send, the text to wait for, and
// what the screen shows then, at named places of the program's screens.
// Header-only, for the tests that walk the program through a pty_session.
#pragma once

#include "tests/e2e/pty_session.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

// A cell as the terminal counts: column and row from 1.
struct screen_place {
    int col = 0, row = 0; // {0, 0}: nowhere, not looked at
};

// Where the program's screens put what the walks look at.
namespace places {
// The first-run notice.
constexpr screen_place first_run_missing = {1, 1};  // "File: zendle.cfg does not exist..."
constexpr screen_place first_run_creating = {1, 2}; // "Creating zendle.cfg with ..."
constexpr screen_place first_run_prompt = {28, 10}; // "Hit Enter to Continue..."
constexpr screen_place first_run_answer = {52, 10}; // the cursor after it
// The menu.
constexpr screen_place title_bar = {1, 1};       // the title bar's first cell
constexpr screen_place title = {10, 1};          // the title bar's text
constexpr screen_place menu_taglines = {17, 7};  // "[T]aglines : ..."
constexpr screen_place menu_exit = {17, 17};     // "[X] Exit"
constexpr screen_place menu_prompt = {31, 18};   // "Enter Your Choice:"
constexpr screen_place menu_answer = {50, 18};   // the cursor after it
constexpr screen_place main_area = {5, 10};      // the blue area around the box
constexpr screen_place menu_box = {10, 5};       // inside the box
constexpr screen_place main_area_low = {71, 20}; // the blue area, bottom right
// A toggle screen: its line, and the value on it where the cursor stands.
constexpr screen_place toggle_line = {14, 14};  // "Quoting Default: REGULAR"
constexpr screen_place toggle_value = {31, 14}; // "REGULAR"
// The settings display.
constexpr screen_place settings_quoting = {14, 8};  // "Quoting Default: ..."
constexpr screen_place settings_tagline = {14, 12}; // "Tagline File Path: ..."
// The tagline entry: its field, 60 columns wide, where the cursor starts.
constexpr screen_place entry_field = {9, 11};
constexpr int entry_field_width = 60;
} // namespace places

struct text_at {
    screen_place at;
    std::string text; // what the screen shows from there on its row
};

struct colour_at {
    screen_place at;
    int attr; // the DOS attribute the cell shows in
};

struct terminal_size {
    int cols = 0, rows = 0; // {0, 0}: left as it is
};

// One step: the terminal resized (where asked), the keys sent, the text
// waited for; then, once the screen has settled, what it shows.
struct walk_step {
    std::string keys;                // sent; empty: none
    std::string wait_for;            // then waited for; empty: nothing
    std::vector<text_at> rows;       // shown then
    screen_place cursor;             // with the cursor here
    std::vector<colour_at> colours;  // and these cells in these colours
    std::vector<std::string> absent; // and these texts nowhere
    terminal_size resize;            // before the keys, the terminal resized to this
    int settle_ms;                   // settled this long even with nothing to look at

    // A row of a table: what is left out is not done or not looked at.
    walk_step(std::string keys, std::string wait_for, std::vector<text_at> rows = {},
              screen_place cursor = {}, std::vector<colour_at> colours = {},
              std::vector<std::string> absent = {}, terminal_size resize = {}, int settle_ms = 0)
        : keys(std::move(keys)), wait_for(std::move(wait_for)), rows(std::move(rows)),
          cursor(cursor), colours(std::move(colours)), absent(std::move(absent)), resize(resize),
          settle_ms(settle_ms) {}
};

// The text of the screen at a place, as long as want.
inline std::string text_at_place(const vterm_screen &vt, screen_place at, size_t len) {
    std::string row = vt.row_text(at.row);
    return at.col - 1 < (int)row.size() ? row.substr((size_t)at.col - 1, len) : "";
}

// Runs the steps in order. A text that never shows ends the walk there with
// a fatal failure: call it inside ASSERT_NO_FATAL_FAILURE.
inline void walk(pty_session &s, const std::vector<walk_step> &steps) {
    for (size_t i = 0; i < steps.size(); i++) {
        const walk_step &st = steps[i];
        std::string where = "step " + std::to_string(i + 1);
        if (st.resize.cols > 0) s.resize(st.resize.cols, st.resize.rows);
        if (!st.keys.empty()) s.send(st.keys);
        if (!st.wait_for.empty()) {
            ASSERT_TRUE(s.wait_for(st.wait_for)) << where << ": " << st.wait_for;
        }
        bool looks =
            !st.rows.empty() || !st.colours.empty() || st.cursor.col > 0 || !st.absent.empty();
        if (st.settle_ms > 0)
            s.settle(st.settle_ms);
        else if (looks)
            s.settle();
        const vterm_screen &vt = s.screen();
        for (const text_at &t : st.rows)
            EXPECT_EQ(text_at_place(vt, t.at, t.text.size()), t.text) << where;
        for (const colour_at &c : st.colours)
            EXPECT_EQ(vt.dos_attr(c.at.col, c.at.row), c.attr)
                << where << " at " << c.at.col << "," << c.at.row;
        if (st.cursor.col > 0) {
            EXPECT_EQ(vt.cursor_col(), st.cursor.col) << where;
            EXPECT_EQ(vt.cursor_row(), st.cursor.row) << where;
        }
        for (const std::string &text : st.absent)
            EXPECT_FALSE(s.shows(text)) << where << ": " << text;
    }
}
