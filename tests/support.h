// Test support: a console backend that records what would be shown and
// what standard output got, a way to feed keys, a temporary working
// directory, the record's bytes, and the program brought up to its menu.
#pragma once

#include "config/config.h"
#include "console/console.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

struct out_of_keys {};

// Resets the model and plugs in the recording backend. Running out of keys
// throws out_of_keys instead of ending the program.
void test_console_reset(bool stdout_is_screen = true);
std::vector<screen_frame> &presented_frames();
int bells_rung();
// The model as it stood at each bell.
const std::vector<screen_frame> &frames_at_bells();
// What was written to standard output while it was not the screen.
const std::string &stdout_written();

// Keys typed one at a time, each when the program sleeps for a key, after the
// screen before it was presented: plain characters, extended keys by scan
// code, or any key.
void type(const std::string &chars);
void press(int scan);
void type_key(int ch, int scan);
// What the user does (makes a file, say) while the program waits for the key
// typed next, just before that key arrives.
void before_next_key(std::function<void()> act);
// Characters that arrive all at once, as a paste does, after the keys before.
void paste(const std::string &chars);

// The screen row (1-based) as text, and a cell's attribute.
std::string screen_row(int row);
std::string screen_row(const screen_frame &frame, int row);
int attr_at(int col, int row);
int cursor_col();
int cursor_row();

// The whole of a file by its path, as bytes; "(none)" where it cannot be
// opened (gone, or not the caller's to read).
std::string file_bytes(const std::string &path);

// A fresh directory for the test, made current; removed afterwards. The
// template is mkdtemp's ("/tmp/plXXXXXX" makes a name DOS can hold).
struct temp_dir {
    std::string path, old_cwd;
    temp_dir();
    explicit temp_dir(const char *tmpl);
    ~temp_dir();
    temp_dir(const temp_dir &) = delete;
    temp_dir &operator=(const temp_dir &) = delete;
    void write(const std::string &name, const std::string &bytes) const;
    std::string read(const std::string &name) const;
    bool exists(const std::string &name) const;
    void mkdir(const std::string &name) const;
    // The names in a directory under it ("" for itself), sorted.
    std::vector<std::string> list(const std::string &dir = "") const;
};

// Text of len cells from (col, row), absolute, on the model or a frame.
std::string text_at(int col, int row, int len);
std::string text_at(const screen_frame &f, int col, int row, int len);
// Whether any presented frame shows text somewhere.
bool some_frame_shows(const std::string &text);

// The 86 bytes of a record, built by naming the fields that differ from the
// record a first run writes (quoting 1, autosave 1, "taglines.txt", debug 0):
// test_record().quoting(0).path("C:\\BBS\\TAGLINES.TXT"). The path is padded
// with NULs to its 80 bytes, or cut there. It is the bytes themselves, so it
// goes wherever a string does.
struct test_record : std::string {
    test_record();
    test_record &quoting(int v);
    test_record &autosave(int v);
    test_record &path(const std::string &p);
    test_record &debug(int v);
};
std::string default_record();
// One field's bytes in a record as the file holds it.
int record_switch(const std::string &record, config_offset field);

// The program as the menu leaves it before a screen runs: record in the file
// and in memory, title bar and blue area drawn, the menu's window and colours
// current.
void at_the_menu(const temp_dir &t, const std::string &record = default_record());

// Start-up on the model in a fresh directory, with or without a zendle.cfg.
class StartupTest : public ::testing::Test {
  protected:
    temp_dir dir;
    // A zendle.cfg holding record, the console reset, the record zero.
    void with_file(const std::string &record = default_record());
    void without_file();
};

// A test name made from a case's name field.
template <typename T> std::string case_name(const ::testing::TestParamInfo<T> &info) {
    std::string n = info.param.name;
    for (char &ch : n)
        if (!isalnum((unsigned char)ch)) ch = '_';
    return n;
}
