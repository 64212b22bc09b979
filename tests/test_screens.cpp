// The toggle screens and the settings display, on the model.
#include "app/app.h"
#include "screens/helpers.h"
#include "config/config.h"
#include "screens/screens.h"

#include "tests/support.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

struct toggle_row {
    void (*screen)();
    int16_t ConfigRecord::*field;
    const char *on, *off;
};

// clang-format off
const toggle_row toggles[] = {
    {quoting_screen,  &ConfigRecord::quoting,  "Quoting Default: SMART",      "Quoting Default: REGULAR"},
    {autosave_screen, &ConfigRecord::autosave, "Autosave Default: AUTOMATIC", "Autosave Default: MANUAL"},
    {debug_screen,    &ConfigRecord::debug,    "Debugging Default: ON",       "Debugging Default: OFF"},
};
// clang-format on

// A record with every switch at v.
std::string all_switches(int v) { return test_record().quoting(v).autosave(v).debug(v); }

// The whole toggle screen as it waits for a key, the window (5,5)-(75,20)
// in black on light grey over the blue area.
void expect_toggle_screen(const screen_frame &f, const char *value_line) {
    for (int r = 2; r <= 25; r++) {
        std::string want(80, ' ');
        if (r == 9) want.replace(13, 17, "Hit RETURN to End");
        if (r == 12) want.replace(13, 28, "Hit SPACEBAR to Toggle Value");
        if (r == 14) want.replace(13, strlen(value_line), value_line);
        ASSERT_EQ(screen_row(f, r), want) << "row " << r;
        for (int c = 1; c <= 80; c++) {
            bool in = r >= 5 && r <= 20 && c >= 5 && c <= 75;
            ASSERT_EQ(f.cells[r - 1][c - 1].attr, in ? 0x70 : 0x1F) << c << "," << r;
        }
    }
    EXPECT_EQ(f.cursor_col + 1, 31); // (27,10) of the window on every screen
    EXPECT_EQ(f.cursor_row + 1, 14);
}

TEST(Toggle, EachScreenShowsBothValuesAndLeavesNoTrace) {
    for (const toggle_row &t : toggles) {
        temp_dir dir;
        at_the_menu(dir, all_switches(1));
        type(" ");
        press(scan_up); // ignored
        type("\x1b \r");
        t.screen();
        auto &f = presented_frames();
        ASSERT_EQ(f.size(), 5u);
        expect_toggle_screen(f[0], t.on);
        expect_toggle_screen(f[1], t.off); // the longer word left no trace
        expect_toggle_screen(f[2], t.off); // after an ignored key
        expect_toggle_screen(f[3], t.off); // after Escape
        expect_toggle_screen(f[4], t.on);
        EXPECT_EQ(config.*t.field, 1);
    }
}

TEST(Toggle, AnyNonZeroValueShowsTheFirstWord) {
    for (const toggle_row &t : toggles) {
        temp_dir dir;
        at_the_menu(dir, all_switches(5)); // as a file written elsewhere may hold
        type(" \r");
        t.screen();
        auto &f = presented_frames();
        ASSERT_EQ(f.size(), 2u);
        expect_toggle_screen(f[0], t.on);
        expect_toggle_screen(f[1], t.off); // one Space makes it 0
    }
}

struct save_case {
    const char *name;
    int start;
    std::string keys;
    int saved;
};

class ToggleSave : public ::testing::TestWithParam<save_case> {};

TEST_P(ToggleSave, WritesTheFileEveryTime) {
    const save_case &c = GetParam();
    temp_dir dir;
    at_the_menu(dir, test_record().quoting(c.start));
    // Gone, the file is written all the same: a save never skips the write
    // for a record that did not change.
    ASSERT_EQ(unlink((dir.path + "/zendle.cfg").c_str()), 0);
    type(c.keys);
    quoting_screen();
    EXPECT_EQ(dir.read("zendle.cfg"), test_record().quoting(c.saved));
}

// clang-format off
const save_case save_cases[] = {
    {"enter with no space",                                  1, "\r",     1},
    {"an even number of spaces",                             0, "    \r", 0},
    {"an odd number of spaces",                              1, "   \r",  0},
    {"a field that held 5 becomes 0",                        5, " \r",    0},
    {"a field that held 5 shows the first word and is kept", 5, "\r",     5},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, ToggleSave, ::testing::ValuesIn(save_cases), case_name<save_case>);

// Another session saves the same record while this one is on its toggle
// screen: a Space makes the field this session's, even flipped back to the
// value it had; without one, the other session's value stands.
struct between_case {
    const char *name;
    int loaded, theirs; // quoting here at the load, and in the other's save
    const char *keys;   // before Enter
    int saved;
};

// clang-format off
const between_case between_cases[] = {
    {"enter with no space keeps the other's value", 1, 0, "",   0},
    {"one space sets it here",                      1, 1, " ",  0},
    {"two spaces set the value it had, here",       1, 0, "  ", 1},
};
// clang-format on

class ToggleBetween : public ::testing::TestWithParam<between_case> {};

TEST_P(ToggleBetween, ASpaceMakesTheFieldThisSessions) {
    const between_case &c = GetParam();
    temp_dir dir;
    at_the_menu(dir, test_record().quoting(c.loaded));
    type(c.keys);
    before_next_key([&] { dir.write("zendle.cfg", test_record().quoting(c.theirs).debug(1)); });
    type("x"); // a key the toggle ignores, pressed after the other session saved
    type("\r");
    quoting_screen();
    EXPECT_EQ(dir.read("zendle.cfg"), test_record().quoting(c.saved).debug(1));
}

INSTANTIATE_TEST_SUITE_P(Cases, ToggleBetween, ::testing::ValuesIn(between_cases),
                         case_name<between_case>);

TEST(Toggle, GetKeyCodeGivesExtendedKeysAbove256) {
    test_console_reset(true);
    press(scan_up);
    type(" ");
    press(scan_f11);
    EXPECT_EQ(get_key_code(), 256 + scan_up);
    EXPECT_EQ(get_key_code(), key_space);
    EXPECT_EQ(get_key_code(), 256 + scan_f11);
}

std::string long_path() { // 60 characters
    return "C:\\BBS\\A-VERY-LONG-DIRECTORY-NAME\\ANOTHER-ONE\\TAGLINES.TXT12";
}

TEST(Settings, FirstVisitKeepsTheBlueMarginsAndWraps) {
    temp_dir dir;
    std::string path = long_path();
    ASSERT_EQ(path.size(), 60u);
    at_the_menu(dir, test_record().quoting(0).path(path).debug(1));
    type("\r");
    show_settings();
    const screen_frame &f = presented_frames().back();
    EXPECT_EQ(text_at(f, 14, 8, 24), "Quoting Default: REGULAR");
    EXPECT_EQ(text_at(f, 14, 10, 27), "Autosave Default: AUTOMATIC");
    EXPECT_EQ(text_at(f, 14, 15, 21), "Debugging Default: ON");
    EXPECT_EQ(text_at(f, 14, 17, 35), "Hit Enter to Return to Main Menu...");
    // "Tagline File Path: " from column 14 of row 12; the path starts at
    // column 33 and fills to the window's edge at 75, then row 13 from 5.
    EXPECT_EQ(text_at(f, 14, 12, 62), "Tagline File Path: " + path.substr(0, 43));
    EXPECT_EQ(text_at(f, 5, 13, 17), path.substr(43));
    // The margins were never cleared: blue, but where the path covered them.
    for (int c = 71; c <= 75; c++)
        EXPECT_EQ(f.cells[11][c - 1].attr, 0x70) << c;
    for (int c = 5; c <= 9; c++)
        EXPECT_EQ(f.cells[12][c - 1].attr, 0x70) << c;
    EXPECT_EQ(f.cells[12][70].attr, 0x1F);
    for (int r : {5, 11, 20})
        for (int c : {5, 9, 71, 75})
            EXPECT_EQ(f.cells[r - 1][c - 1].attr, 0x1F) << c << "," << r;
}

TEST(Settings, AfterAnotherScreenTheMarginsAreGrey) {
    temp_dir dir;
    at_the_menu(dir, test_record().autosave(0));
    type("\r");
    quoting_screen();
    con_clear(); // the menu's clear of the window the toggle left
    type("\r");
    show_settings();
    const screen_frame &f = presented_frames().back();
    for (int r : {5, 20})
        for (int c : {5, 9, 71, 75})
            EXPECT_EQ(f.cells[r - 1][c - 1].attr, 0x70) << c << "," << r;
    EXPECT_EQ(text_at(f, 14, 10, 24), "Autosave Default: MANUAL");
}

TEST(Settings, AnUnterminatedPathShowsOnlyItsEightyBytes) {
    temp_dir dir;
    std::string r = test_record().path("").debug(1);
    r.replace(offset_tagline_path, 80, std::string(80, 'p'));
    r[offset_debug] = 1; // right behind the path: must not show as part of it
    at_the_menu(dir, r);
    type("\r");
    show_settings();
    const screen_frame &f = presented_frames().back();
    // 43 on row 12, 37 on row 13, then the "\n": nothing more.
    EXPECT_EQ(text_at(f, 33, 12, 43), std::string(43, 'p'));
    EXPECT_EQ(text_at(f, 5, 13, 38), std::string(37, 'p') + " ");
    EXPECT_EQ(text_at(f, 14, 15, 21), "Debugging Default: ON");
}

// A path written elsewhere may hold line feeds: each takes the cursor a row
// down, so the path runs on over the debugging line's row. The lines are
// written in the order of their rows, so the debugging line stands whole.
TEST(Settings, APathWithLineFeedsLeavesTheDebuggingLineWhole) {
    temp_dir dir;
    at_the_menu(dir, test_record().path("A\n\n\nB"));
    type("\r");
    show_settings();
    const screen_frame &f = presented_frames().back();
    EXPECT_EQ(text_at(f, 14, 12, 20), "Tagline File Path: A");
    EXPECT_EQ(text_at(f, 14, 15, 23), "Debugging Default: OFF ");
}

TEST(Settings, AnExtendedKeyReturnsAtOnceAndLeavesItsScanCode) {
    temp_dir dir;
    at_the_menu(dir, default_record());
    press(scan_f1 + 9); // F10
    show_settings();
    EXPECT_EQ(con_read_key(), scan_f1 + 9);
}

// ---- Switch values with the sign bit set ----------------------------------------------
// A record written elsewhere may hold 0xFFFF (true in many a BASIC) or the
// sign bit alone: both are non-zero, and show the first word everywhere.
const int sign_bit_values[] = {0xFFFF, 0x8000};

TEST(Toggle, ValuesWithTheSignBitShowTheFirstWord) {
    for (int v : sign_bit_values)
        for (const toggle_row &t : toggles) {
            temp_dir dir;
            at_the_menu(dir, all_switches(v));
            type("\r");
            t.screen();
            auto &f = presented_frames();
            ASSERT_EQ(f.size(), 1u) << v;
            expect_toggle_screen(f[0], t.on);
            EXPECT_EQ((uint16_t)(config.*t.field), v) << "kept as it was: Enter alone";
        }
}

TEST(Settings, ValuesWithTheSignBitShowTheFirstWord) {
    for (int v : sign_bit_values) {
        temp_dir dir;
        at_the_menu(dir, all_switches(v));
        type("\r");
        show_settings();
        const screen_frame &f = presented_frames().back();
        EXPECT_EQ(text_at(f, 14, 8, 22), "Quoting Default: SMART") << v;
        EXPECT_EQ(text_at(f, 14, 10, 27), "Autosave Default: AUTOMATIC") << v;
        EXPECT_EQ(text_at(f, 14, 15, 21), "Debugging Default: ON") << v;
    }
}

} // namespace
