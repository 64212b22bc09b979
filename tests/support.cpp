#include "tests/support.h"

#include "app/app.h"
#include "config/config.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

static std::vector<screen_frame> frames;
static int bells;
static console_backend test_backend;

static void record(const screen_frame &f) { frames.push_back(f); }
static void ring() { bells++; }
static void no_more_keys() { throw out_of_keys(); }

void test_console_reset(bool stdout_is_screen) {
    console_reset();
    frames.clear();
    bells = 0;
    test_backend = {};
    test_backend.present = record;
    test_backend.bell = ring;
    test_backend.stdout_is_screen = stdout_is_screen;
    console_set_backend(&test_backend);
    console_set_end_of_input(no_more_keys);
}

std::vector<screen_frame> &presented_frames() { return frames; }
int bells_rung() { return bells; }

void type(const std::string &chars) {
    for (unsigned char c : chars)
        key_push(c, 0);
}
void press(int scan) { key_push(0, scan); }

std::string screen_row(const screen_frame &f, int row) {
    std::string s;
    for (int c = 0; c < screen_cols; c++)
        s += (char)f.cells[row - 1][c].ch;
    return s;
}
std::string screen_row(int row) { return screen_row(console_frame(), row); }
int attr_at(int col, int row) { return console_frame().cells[row - 1][col - 1].attr; }
int cursor_col() { return console_frame().cursor_col + 1; }
int cursor_row() { return console_frame().cursor_row + 1; }

temp_dir::temp_dir() {
    char tmpl[] = "/tmp/plovix-test-XXXXXX";
    path = mkdtemp(tmpl);
    char *cwd = getcwd(nullptr, 0);
    old_cwd = cwd;
    free(cwd);
    if (chdir(path.c_str()) != 0) abort();
}

temp_dir::~temp_dir() {
    if (chdir(old_cwd.c_str()) != 0) abort();
    std::string cmd = "rm -rf '" + path + "'";
    if (system(cmd.c_str()) != 0) {
    }
}

void temp_dir::write(const std::string &name, const std::string &bytes) const {
    std::ofstream(path + "/" + name, std::ios::binary) << bytes;
}

std::string temp_dir::read(const std::string &name) const {
    std::ifstream in(path + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool temp_dir::exists(const std::string &name) const {
    struct stat st;
    return lstat((path + "/" + name).c_str(), &st) == 0;
}

void temp_dir::mkdir(const std::string &name) const { ::mkdir((path + "/" + name).c_str(), 0755); }

std::string text_at(const screen_frame &f, int col, int row, int len) {
    return screen_row(f, row).substr((size_t)col - 1, (size_t)len);
}
std::string text_at(int col, int row, int len) { return text_at(console_frame(), col, row, len); }

bool some_frame_shows(const std::string &text) {
    for (const auto &f : frames)
        for (int r = 1; r <= screen_rows; r++)
            if (screen_row(f, r).find(text) != std::string::npos) return true;
    return false;
}

std::string test_record(int quoting, int autosave, const std::string &path, int debug) {
    auto le16 = [](int v) { return std::string{(char)(v & 0xFF), (char)((v >> 8) & 0xFF)}; };
    return le16(quoting) + le16(autosave) + path + std::string(80 - path.size(), '\0') +
           le16(debug);
}

std::string default_record() { return test_record(1, 1, "taglines.txt", 0); }

void at_the_menu(const temp_dir &t, const std::string &record) {
    t.write("zendle.cfg", record);
    test_console_reset(true);
    memset(&config, 0, sizeof config);
    startup();
    con_window(10, 5, 70, 20);
    con_fg(0);
    con_bg(15);
    con_clear();
}
