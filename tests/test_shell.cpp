// Start-up, the title bar, the main menu and its dispatch, on the model.
#include "app/app.h"
#include "screens/helpers.h"
#include "config/config.h"
#include "posix/walk.h"

#include "tests/support.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// The string must be no longer than n: the subtraction is unsigned, so an 81-character s with n at
// 80 would wrap to a huge count and the string constructor would throw.
std::string pad(const std::string &s, size_t n = 80) { return s + std::string(n - s.size(), ' '); }

using Startup = StartupTest;

TEST_F(Startup, FirstRunShowsTheNoticesAndThePromptThenTheFrame) {
    without_file();
    // The key is queued before the call because the prompt takes it from the queue; with none
    // there, startup would throw out_of_keys.
    type("\r");
    startup();
    ASSERT_GE(presented_frames().size(), 1u);
    // A frame is kept for each wait on a key, so the first one is the screen exactly as the prompt
    // left it.
    const screen_frame &prompt = presented_frames()[0];
    EXPECT_EQ(screen_row(prompt, 1), pad("File: zendle.cfg does not exist..."));
    EXPECT_EQ(screen_row(prompt, 2), pad("Creating zendle.cfg with default values."));
    EXPECT_EQ(screen_row(prompt, 10), pad(std::string(27, ' ') + "Hit Enter to Continue..."));
    for (int r : {3, 9, 11, 25})
        EXPECT_EQ(screen_row(prompt, r), pad("")) << r;
    // Still light grey on black throughout: the title bar and the blue area come only after the
    // prompt has been answered.
    for (int r = 0; r < 25; r++)
        for (int c = 0; c < 80; c++)
            ASSERT_EQ(prompt.cells[r][c].attr, 0x07);
    // The prompt has 24 characters after 27 blanks, so it ends in column 51 and the cursor rests
    // in 52.
    EXPECT_EQ(prompt.cursor_col + 1, 52);
    EXPECT_EQ(prompt.cursor_row + 1, 10);
    EXPECT_EQ(dir.read("zendle.cfg"), default_record());
}

TEST_F(Startup, TheDefaultsAreOnDiskWhileThePromptWaits) {
    without_file();
    EXPECT_THROW(startup(), out_of_keys); // no key: the run ends at the prompt
    // The exception left startup at the wait, so whatever the file holds now was written before
    // the prompt asked for a key.
    EXPECT_EQ(dir.read("zendle.cfg"), default_record());
}

// The frame every later screen is drawn over: the title bar and the blue area.
void expect_title_and_main_area() {
    EXPECT_EQ(screen_row(1),
              pad("         Plovix: Configuration Program for Zendle: Version 1.1L Beta"));
    std::string title = screen_row(1);
    // The span from the first to the last character that is not a blank is the title's own length:
    // columns 10 to 68, 68 - 10 + 1 = 59.
    EXPECT_EQ(title.find_last_not_of(' ') - title.find_first_not_of(' ') + 1, 59u);
    for (int c = 1; c <= 80; c++)
        ASSERT_EQ(attr_at(c, 1), 0x70);
}

// The test for the file and its creation share one read of the directory.
TEST_F(Startup, AFirstRunReadsTheDirectoryOnce) {
    without_file();
    dir.write("other", "");
    type("\r");
    // The count runs on across calls, so it is noted after the files are set up, and only the
    // difference made by startup is checked.
    unsigned long before = dos_directory_reads();
    startup();
    EXPECT_EQ(dos_directory_reads() - before, 1u);
    EXPECT_EQ(dir.read("zendle.cfg"), default_record());
}

// A file whose name differs in case is found by one read, and the loading
// that follows the test reads nothing more.
TEST_F(Startup, LoadingAFileNamedInAnotherCaseReadsTheDirectoryOnce) {
    without_file(); // none by that name, but one in upper case:
    dir.write("ZENDLE.CFG", test_record().quoting(0));
    dir.write("other", "");
    unsigned long before = dos_directory_reads();
    startup();
    EXPECT_EQ(dos_directory_reads() - before, 1u);
    EXPECT_EQ(config.quoting, 0);
}

TEST_F(Startup, WithTheFilePresentTheFrameComesUpAtOnce) {
    with_file();
    startup();
    EXPECT_TRUE(presented_frames().empty()); // no prompt was waited on
    expect_title_and_main_area();
    for (int r = 2; r <= 25; r++) {
        EXPECT_EQ(screen_row(r), pad("")) << r;
        for (int c = 1; c <= 80; c++)
            ASSERT_EQ(attr_at(c, r), 0x1F);
    }
    EXPECT_EQ(config.quoting, 1);
}

TEST_F(Startup, AnExtendedKeyAtTheFirstRunPromptReachesTheMenu) {
    without_file();
    press(scan_del); // its 0 ends the prompt, its scan code opens the display
    // Enter closes the settings display that the scan code opened, and x then leaves the menu;
    // without both, main_menu would run out of keys.
    type("\rx");
    startup();
    main_menu();
    EXPECT_TRUE(some_frame_shows("Hit Enter to Return to Main Menu..."));
}

TEST(PrintCentered, FollowsTheScreenWidthNotTheWindow) {
    test_console_reset(true);
    con_window(10, 5, 70, 20);
    // The column is reckoned from 80: (80 - 4) / 2 = 38. It is then applied inside the window,
    // whose corner is (10,5), so the text lands at screen column 10 + 38 - 1 = 47, row 5 + 3 - 1 =
    // 7.
    print_centered(3, "abcd"); // column 38 of the window
    EXPECT_EQ(text_at(47, 7, 4), "abcd");
    con_goto(2, 2);
    // With 79 characters the column is (80 - 79) / 2 = 0, outside the window. The text therefore
    // starts where the cursor already stood, (2,2) of the window or (11,6) of the screen, and row
    // 4 is not reached.
    print_centered(4, std::string(79, 'w').c_str()); // column 0: the move is ignored
    EXPECT_EQ(text_at(11, 6, 5), "wwwww");
}

// clang-format off
const char *const menu_lines[][2] = {
    {"7",  "[T]aglines : Set Path and Name of Taglines File"},
    {"9",  "[Q]uoting:  Set Default for Editor Quoting"},
    {"11", "[A]utosave: Set Autosave Default"},
    {"13", "[D]ebug: Toggle Editor Error Debugging"},
    {"15", "[S]how Current Settings"},
    {"17", "[X] Exit"},
};
// clang-format on

using Menu = StartupTest;

TEST_F(Menu, DrawsTheBoxTheSixLinesAndThePrompt) {
    with_file();
    startup();
    type("x");
    main_menu();
    // This is the menu as it waited for x. The check after the loops reads the live screen
    // instead, which by then shows what x did.
    const screen_frame &menu = presented_frames().back();
    for (int r = 2; r <= 25; r++) {
        std::string want = pad("");
        // The table keeps its screen rows as text, hence the conversion; a row that matches no
        // entry must be blank apart from the prompt's.
        for (auto &line : menu_lines)
            if (atoi(line[0]) == r) want = pad(std::string(16, ' ') + line[1]);
        if (r == 18) want = pad(std::string(30, ' ') + "Enter Your Choice: ");
        EXPECT_EQ(screen_row(menu, r), want) << "row " << r;
        for (int c = 1; c <= 80; c++) {
            int box = r >= 5 && r <= 20 && c >= 10 && c <= 70;
            ASSERT_EQ(menu.cells[r - 1][c - 1].attr, box ? 0x70 : 0x1F) << c << "," << r;
        }
    }
    // The prompt is 19 characters from column 31, its closing blank included, so the key is
    // awaited in column 50.
    EXPECT_EQ(menu.cursor_col + 1, 50);
    EXPECT_EQ(menu.cursor_row + 1, 18);
    // X clears the menu's window and returns.
    EXPECT_EQ(text_at(17, 7, 10), std::string(10, ' '));
    EXPECT_EQ(bells_rung(), 0);
}

TEST_F(Menu, TheKeyTypedShowsBehindThePrompt) {
    with_file();
    startup();
    type("5x"); // 5 is no choice: it is echoed, then the bell rings
    main_menu();
    // The screen is captured as the bell rings, which catches the echoed 5 before the menu goes on
    // to the next key.
    ASSERT_EQ(frames_at_bells().size(), 1u);
    EXPECT_EQ(text_at(frames_at_bells()[0], 31, 18, 20), "Enter Your Choice: 5");
}

struct dispatch_case {
    const char *name;
    std::vector<std::pair<int, int>> keys; // (ch, scan) after which the menu gets "x"
    int bells;
    const char *shows; // text some frame shows, or null
    // The one switch the keys should flip, or null when all three must stay as they were.
    int16_t ConfigRecord::*flipped;
};

const int enter = key_enter, space = key_space;

// clang-format off
const dispatch_case dispatch_cases[] = {
    {"lower case q opens the quoting toggle", {{'q', 0}, {space, 0}, {enter, 0}},        0, "Quoting Default: SMART",              &ConfigRecord::quoting},
    {"upper case A opens the autosave toggle", {{'A', 0}, {space, 0}, {enter, 0}},       0, "Autosave Default: AUTOMATIC",         &ConfigRecord::autosave},
    {"d opens the debugging toggle",          {{'d', 0}, {space, 0}, {enter, 0}},        0, "Debugging Default: OFF",              &ConfigRecord::debug},
    {"s shows the settings",                  {{'s', 0}, {'k', 0}},                      0, "Hit Enter to Return to Main Menu...", nullptr},
    {"digits and Enter ring the bell",        {{'5', 0}, {enter, 0}, {'?', 0}},          3, nullptr,                               nullptr},
    {"PgDn rings then opens quoting",         {{0, scan_pgdn}, {space, 0}, {enter, 0}},  1, "Quoting Default:",                    &ConfigRecord::quoting},
    {"F7 opens autosave",                     {{0, scan_f1 + 6}, {space, 0}, {enter, 0}}, 1, "Autosave Default:",                  &ConfigRecord::autosave},
    {"F10 opens debugging",                   {{0, scan_f1 + 9}, {space, 0}, {enter, 0}}, 1, "Debugging Default:",                 &ConfigRecord::debug},
    {"Del opens the display",                 {{0, scan_del}, {enter, 0}},               1, "Tagline File Path: taglines.txt",     nullptr},
    {"Up rings twice",                        {{0, scan_up}},                            2, nullptr,                               nullptr},
    {"Shift F5 leaves",                       {{0, scan_shift_f1 + 4}},                  1, nullptr,                               nullptr},
    {"Alt 1 leaves",                          {{0, scan_alt_1}},                         1, nullptr,                               nullptr},
};
// clang-format on

class Dispatch : public StartupTest, public ::testing::WithParamInterface<dispatch_case> {};

// An extended key reaches the menu as two reads. The 0 is no choice and rings the bell; the scan
// code is then taken as a character. PgDn is 81, which is Q, F7 is 65, A, and Del is 83, S. Up is
// 72, H, which is no choice either, so it rings twice.
TEST_P(Dispatch, ReachesTheScreenForTheKey) {
    const dispatch_case &c = GetParam();
    with_file();
    startup();
    // Copied after startup has loaded the record and before the menu can change it, so the
    // comparison below sees only what the keys did.
    ConfigRecord before = config;
    for (auto [ch, scan] : c.keys)
        type_key(ch, scan);
    // Ends the menu for the cases that come back to it. Where the case's own key already leaves,
    // as with Shift F5 (88, X), this one simply stays unread.
    type("x");
    main_menu(); // returns: the keys ended the menu
    EXPECT_EQ(bells_rung(), c.bells);
    if (c.shows) {
        EXPECT_TRUE(some_frame_shows(c.shows)) << c.shows;
    }
    // All three switches are compared, so a key that opened the wrong toggle fails here even if
    // the expected text appeared. A null flipped equals none of them, and each must then be
    // unchanged.
    for (auto f : {&ConfigRecord::quoting, &ConfigRecord::autosave, &ConfigRecord::debug})
        EXPECT_EQ(config.*f, f == c.flipped ? !(before.*f) : before.*f);
}

INSTANTIATE_TEST_SUITE_P(Cases, Dispatch, ::testing::ValuesIn(dispatch_cases),
                         case_name<dispatch_case>);

TEST_F(Menu, ShiftF1OpensTheTaglineEntry) {
    with_file();
    startup();
    press(scan_shift_f1);
    // Shift F1 has scan code 84, the letter T. No key follows it, so the entry screen runs out of
    // keys at its first wait and the exception ends the menu.
    EXPECT_THROW(main_menu(), out_of_keys);
    EXPECT_TRUE(some_frame_shows("Enter full path and name for tagline file:"));
}

} // namespace
