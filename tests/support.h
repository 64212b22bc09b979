// Test support: a console backend that records what would be shown, a way to
// feed keys, and a temporary working directory.
#pragma once

#include "console/console.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

struct out_of_keys {};

// Resets the model and plugs in the recording backend. Running out of keys
// throws out_of_keys instead of ending the program.
void test_console_reset(bool stdout_is_screen = true);
std::vector<screen_frame> &presented_frames();
int bells_rung();

// Keys: plain characters, and extended keys by scan code.
void type(const std::string &chars);
void press(int scan);

// The screen row (1-based) as text, and a cell's attribute.
std::string screen_row(int row);
std::string screen_row(const screen_frame &frame, int row);
int attr_at(int col, int row);
int cursor_col();
int cursor_row();

// A fresh directory for the test, made current; removed afterwards.
struct temp_dir {
    std::string path, old_cwd;
    temp_dir();
    ~temp_dir();
    void write(const std::string &name, const std::string &bytes) const;
    std::string read(const std::string &name) const;
    bool exists(const std::string &name) const;
    void mkdir(const std::string &name) const;
};

// Text of len cells from (col, row), absolute, on the model or a frame.
std::string text_at(int col, int row, int len);
std::string text_at(const screen_frame &f, int col, int row, int len);
// Whether any presented frame shows text somewhere.
bool some_frame_shows(const std::string &text);

// The 86 bytes of a record, and the one a first run writes.
std::string test_record(int quoting, int autosave, const std::string &path, int debug);
std::string default_record();

// The program as the menu leaves it before a screen runs: record in the file
// and in memory, title bar and blue area drawn, the menu's window and colours
// current.
void at_the_menu(const temp_dir &t, const std::string &record = default_record());

// A test name made from a case's name field.
template <typename T> std::string case_name(const ::testing::TestParamInfo<T> &info) {
    std::string n = info.param.name;
    for (char &ch : n)
        if (!isalnum((unsigned char)ch)) ch = '_';
    return n;
}
