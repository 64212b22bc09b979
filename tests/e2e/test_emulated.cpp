// The program built for another machine, run through its emulator, beside
// the native one: the same walk through every screen shows the same screens,
// cell for cell (character, colours, bold, reverse, underline, the cursor),
// and saves the same bytes. The record is one written elsewhere with values
// no session writes, so that how each machine reads and shows them is seen.
#include "tests/e2e/pty_session.h"
#include "tests/support.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Quoting 2, autosave -1, debugging 7, a path of bytes 0x80 to 0xFF (every
// other one, then 0xFF) and bytes after its end: little-endian, as written
// on a PC.
std::string odd_record() {
    std::string r = {'\x02', '\x00', '\xff', '\xff'};
    for (int b = 0x80; b < 0x100; b += 2)
        r += (char)b;
    r += '\xff';
    r += '\0';
    r += std::string(14, '\x55');
    r += {'\x07', '\x00'};
    return r;
}

std::string cells(const pty_session &s, int cols, int rows) {
    const vterm_screen &v = s.screen();
    std::string out;
    for (int row = 1; row <= rows; ++row) {
        for (int col = 1; col <= cols; ++col) {
            vterm_look l = v.look(col, row);
            out += std::to_string(l.ch) + "/" + std::to_string(l.fg) + "/" + std::to_string(l.bg) +
                   (l.bold ? "b" : "") + (l.reverse ? "r" : "") + (l.underline ? "u" : "") + " ";
        }
        out += "\n";
    }
    out += "cursor " + std::to_string(v.cursor_col()) + "," + std::to_string(v.cursor_row()) +
           (v.cursor_visible() ? " shown" : " hidden");
    return out;
}

struct walk_result {
    std::vector<std::string> screens;
    std::string saved;
    int status = -1;
};

// The menu, the settings display, each toggle screen (quoting twice), and out:
// each key, and what shows once it is taken.
struct walk_step {
    const char *keys, *shows;
};
const walk_step walk_steps[] = {
    {"s", "Hit Enter to Return to Main Menu..."},
    {"\r", "Enter Your Choice:"},
    {"q", "Quoting Default: SMART"},
    {" ", "Quoting Default: REGULAR"},
    {" ", "Quoting Default: SMART"},
    {"\r", "Enter Your Choice:"},
    {"a", "Autosave Default: AUTOMATIC"},
    {" ", "Autosave Default: MANUAL"},
    {"\r", "Enter Your Choice:"},
    {"d", "Debugging Default: ON"},
    {" ", "Debugging Default: OFF"},
    {"\r", "Enter Your Choice:"},
};

walk_result walk(const char *binary) {
    walk_result w;
    temp_dir t;
    t.write("zendle.cfg", odd_record());
    pty_session::options o;
    o.binary = binary;
    pty_session s(t.path, o);
    if (!s.wait_for("Enter Your Choice:", 20000)) return w;
    s.settle(300, 20000);
    w.screens.push_back(cells(s, o.cols, o.rows));
    for (const walk_step &step : walk_steps) {
        s.send(step.keys);
        if (!s.wait_for(step.shows, 20000)) return w;
        s.settle(300, 20000);
        w.screens.push_back(cells(s, o.cols, o.rows));
    }
    s.send("x");
    w.status = s.wait_exit(20000);
    w.saved = t.read("zendle.cfg");
    return w;
}

TEST(Emulated, AWalkShowsTheNativeScreensCellForCell) {
    if (!program_emulated())
        GTEST_SKIP() << "runs where the program under test is built for another machine "
                        "(PLOVIX_TEST_PROGRAM and PLOVIX_TEST_EMULATOR said, as the cross "
                        "presets do)";
    walk_result native = walk(native_plovix_binary());
    walk_result emulated = walk(plovix_binary());
    const size_t screens = 1 + sizeof walk_steps / sizeof walk_steps[0];
    ASSERT_EQ(native.screens.size(), screens) << "the native program's walk stopped";
    ASSERT_EQ(emulated.screens.size(), screens) << "the emulated program's walk stopped";
    for (size_t i = 0; i < native.screens.size(); ++i)
        EXPECT_EQ(emulated.screens[i], native.screens[i]) << "screen " << i;
    EXPECT_EQ(emulated.status, native.status);
    EXPECT_EQ(emulated.saved, native.saved);
    // Quoting toggled twice: 1; autosave and debugging once: 0; the rest kept.
    std::string want = odd_record();
    want[0] = 1, want[1] = 0, want[2] = 0, want[3] = 0, want[84] = 0, want[85] = 0;
    EXPECT_EQ(emulated.saved, want);
}

} // namespace
