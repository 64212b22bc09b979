// Test support: the recording backend, keys, temporary directories, records.
#include "tests/support.h"

#include "app/app.h"
#include "screens/helpers.h"

#include <cstdlib>
#include <deque>
#include <functional>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

// ---- The recording backend ------------------------------------------------------
static std::vector<screen_frame> frames, bell_frames;
static std::string stdout_bytes;
static console_backend test_backend;

// The keys still to come, in arrivals: a key typed on its own arrives when
// the program sleeps for one, after its screen was shown; a paste arrives
// whole at once. An arrival that the queue had no room for is ready to be
// read at once, as a terminal's input queue holds it.
struct scripted_key {
    // An extended key has ch 0 and its scan code in scan; a plain character has its byte in ch and
    // scan 0.
    int ch, scan;
    // True for a typed key and for the first character of a paste, false for the rest of the
    // paste.
    bool starts_arrival;
    std::function<void()> before; // what the user does while the program waits for it
};
static std::deque<scripted_key> script;
static std::function<void()> pending_act; // for the key typed next
static bool arriving;                     // the front of the script has started arriving

static void record_frame(const screen_frame &f) { frames.push_back(f); }
// Keeps a copy of the whole model for each bell, so the number of bells is the number of frames
// here.
static void ring() { bell_frames.push_back(console_frame()); }
static void capture(const char *text, size_t len) { stdout_bytes.append(text, len); }
static void no_more_keys() { throw out_of_keys(); }

// Moves keys from the script to the key queue. A call that does not block gets nothing unless an
// arrival is under way; a blocking call may start one. With room for two keys and "abc" pasted, a
// blocking call pushes a and b and leaves arriving true, so a later call that does not block can
// still fetch c.
static bool deliver(bool block) {
    if (script.empty() || (!arriving && !block)) return false;
    bool pushed = false;
    while (key_queue_room() > 0) {
        // front() is valid on each pass: an empty script returns above, and the pass that empties
        // it clears arriving and leaves the loop.
        if (script.front().before) {
            // Taken off the key before it runs, so that it runs once even if it throws and leaves
            // the key at the front.
            std::function<void()> act = std::move(script.front().before);
            script.front().before = nullptr;
            act();
        }
        key_push(script.front().ch, script.front().scan);
        script.pop_front();
        pushed = true;
        // The arrival goes on only if the next key belongs to it. A typed key is followed by the
        // start of another arrival or by nothing, so it goes alone, however much room is left.
        arriving = !script.empty() && !script.front().starts_arrival;
        if (!arriving) break;
    }
    return pushed;
}

void test_console_reset(bool stdout_is_screen) {
    // The script and the recordings are static and outlive a test, so all of them are emptied here
    // along with the model.
    console_reset();
    frames.clear();
    bell_frames.clear();
    stdout_bytes.clear();
    script.clear();
    pending_act = nullptr;
    arriving = false;
    // Starts from the plain backend, so whatever is not replaced below behaves as it does there.
    test_backend = console_plain_backend;
    test_backend.fill = deliver;
    test_backend.present = record_frame;
    test_backend.bell = ring;
    test_backend.stdout_is_screen = stdout_is_screen;
    test_backend.write_stdout = capture;
    console_set_backend(&test_backend);
    console_set_end_of_input(no_more_keys);
}

std::vector<screen_frame> &presented_frames() { return frames; }
int bells_rung() { return (int)bell_frames.size(); }
const std::vector<screen_frame> &frames_at_bells() { return bell_frames; }
const std::string &stdout_written() { return stdout_bytes; }

void type_key(int ch, int scan) {
    script.push_back({ch, scan, true, std::move(pending_act)});
    // A std::function that was moved from may hold anything, so it is cleared, or the act could
    // run again at the following key.
    pending_act = nullptr;
}
// A second call before a key is typed replaces the first act. paste() does not take the act: it
// waits for the next type_key().
void before_next_key(std::function<void()> act) { pending_act = std::move(act); }
void type(const std::string &chars) {
    // Unsigned, so that bytes from 0x80 up become keys 128 to 255 and not negative numbers.
    for (unsigned char c : chars)
        type_key(c, 0);
}
void press(int scan) { type_key(0, scan); }
void paste(const std::string &chars) {
    for (size_t i = 0; i < chars.size(); i++)
        script.push_back({(unsigned char)chars[i], 0, i == 0, nullptr});
}

// ---- The screen ---------------------------------------------------------------------
std::string screen_row(const screen_frame &f, int row) {
    // One byte for each cell, not UTF-8, so column n is at index n - 1; text_at() relies on that.
    std::string s;
    for (int c = 0; c < screen_cols; c++)
        s += (char)f.cells[row - 1][c].ch;
    return s;
}
std::string screen_row(int row) { return screen_row(console_frame(), row); }
int attr_at(int col, int row) { return console_frame().cells[row - 1][col - 1].attr; }
int cursor_col() { return console_frame().cursor_col + 1; }
int cursor_row() { return console_frame().cursor_row + 1; }

std::string text_at(const screen_frame &f, int col, int row, int len) {
    // A len that runs past the right edge is cut there; a col more than one past the edge makes
    // substr throw.
    return screen_row(f, row).substr((size_t)col - 1, (size_t)len);
}
std::string text_at(int col, int row, int len) { return text_at(console_frame(), col, row, len); }

bool some_frame_shows(const std::string &text) {
    // Searches row by row, so text that wraps onto the next row is not found. The model's current
    // state counts only once it has been presented.
    for (const auto &f : frames)
        for (int r = 1; r <= screen_rows; r++)
            if (screen_row(f, r).find(text) != std::string::npos) return true;
    return false;
}

// ---- Temporary directories ------------------------------------------------------------
temp_dir::temp_dir() : temp_dir("/tmp/plovix-test-XXXXXX") {}

temp_dir::temp_dir(const char *tmpl) {
    // mkdtemp writes the name it made over the template, so it needs a copy it can change.
    std::string name = tmpl;
    if (!mkdtemp(&name[0])) {
        perror("mkdtemp");
        abort();
    }
    path = name;
    old_cwd = fs::current_path();
    fs::current_path(path);
}

temp_dir::~temp_dir() {
    fs::current_path(old_cwd);
    std::error_code ec;
    // Make every directory searchable and writable again, so that a test
    // that locked one up does not leave it behind.
    for (auto it = fs::recursive_directory_iterator(path, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
}

void temp_dir::write(const std::string &name, const std::string &bytes) const {
    std::ofstream(path + "/" + name, std::ios::binary) << bytes;
}

std::string temp_dir::read(const std::string &name) const {
    // A file that cannot be opened reads as empty; exists() or file_bytes() tells the two apart.
    std::ifstream in(path + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string file_bytes(const std::string &path) {
    std::string out;
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return "(none)";
    char buf[512];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        out.append(buf, (size_t)n);
    close(fd);
    return out;
}

bool temp_dir::exists(const std::string &name) const {
    std::error_code ec;
    // Looks at the link itself, so a symbolic link whose target is gone still exists.
    return fs::exists(fs::symlink_status(path + "/" + name, ec));
}

void temp_dir::mkdir(const std::string &name) const { fs::create_directories(path + "/" + name); }

std::vector<std::string> temp_dir::list(const std::string &dir) const {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(path + "/" + dir))
        names.push_back(e.path().filename());
    // Directory iteration has no set order; sorting lets a test compare the whole list.
    std::sort(names.begin(), names.end());
    return names;
}

// ---- Records ---------------------------------------------------------------------------
static void put16(std::string &r, int at, int v) {
    // Low byte first: 0x0102 is stored as 02 01, and -2 as FE FF.
    r[(size_t)at] = (char)(v & 0xFF);
    r[(size_t)at + 1] = (char)((v >> 8) & 0xFF);
}

test_record::test_record() : std::string(config_record_size, '\0') {
    quoting(1).autosave(1).path("taglines.txt").debug(0);
}
test_record &test_record::quoting(int v) { return put16(*this, offset_quoting, v), *this; }
test_record &test_record::autosave(int v) { return put16(*this, offset_autosave, v), *this; }
test_record &test_record::debug(int v) { return put16(*this, offset_debug, v), *this; }
test_record &test_record::path(const std::string &p) {
    // A path of the field's full length fills it with no NUL behind it.
    std::string field = p.substr(0, sizeof ConfigRecord::tagline_path);
    field.resize(sizeof ConfigRecord::tagline_path, '\0');
    // The field is exactly as long as what it replaces, so the record keeps its size and the later
    // offsets hold.
    replace(offset_tagline_path, field.size(), field);
    return *this;
}

std::string default_record() { return test_record(); }

int record_switch(const std::string &record, config_offset field) {
    // A record that ends before the field gives -1, which is also what a stored FF FF reads as.
    if (record.size() < (size_t)field + config_switch_size) return -1;
    // Through int16_t to get the sign back: FE FF gives -2, 00 01 gives 256.
    return (int16_t)(uint16_t)((unsigned char)record[field] |
                               (unsigned char)record[(size_t)field + 1] << 8);
}

// ---- The program up to its menu -----------------------------------------------------------
// A run's start: the console as the program finds it, the record all zero.
static void fresh_program() {
    test_console_reset(true);
    memset(&config, 0, sizeof config);
}

void at_the_menu(const temp_dir &t, const std::string &record) {
    // Written before startup(), since fresh_program() leaves the record in memory all zero.
    t.write("zendle.cfg", record);
    fresh_program();
    startup();
    open_menu_window();
}

// Stops short of startup(), which is left to the test, as without_file() does.
void StartupTest::with_file(const std::string &record) {
    dir.write("zendle.cfg", record);
    fresh_program();
}

void StartupTest::without_file() { fresh_program(); }
