// The tagline search over fixture trees, and the path entry on the model.
#include "app/app.h"
#include "config/config.h"
#include "dos/dosfs.h"
#include "dos/dospath.h"
#include "taglines/taglines.h"

#include "tests/support.h"

#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A test directory whose path has only names DOS can hold (/tmp/plovix-test-...
// has not), so that the search may store what it finds there.
struct dos_dir : temp_dir {
    dos_dir() : temp_dir("/tmp/plXXXXXX") {}
};

std::string dos_cwd() {
    std::string cwd;
    EXPECT_TRUE(dos_getcwd(cwd));
    return cwd;
}

// Makes a fixture tree: names ending in "/" are directories, and "name>target"
// is a symbolic link.
void make_tree(const temp_dir &t, const std::vector<std::string> &entries) {
    for (const auto &e : entries) {
        std::string path = t.path + "/" + e;
        for (size_t i = t.path.size() + 1; (i = path.find('/', i)) != std::string::npos; i++)
            mkdir(path.substr(0, i).c_str(), 0755);
        size_t arrow = e.find('>');
        if (arrow != std::string::npos)
            symlink(e.substr(arrow + 1).c_str(), (t.path + "/" + e.substr(0, arrow)).c_str());
        else if (e.back() != '/')
            t.write(e, "tags");
    }
}

struct search_case {
    const char *name;
    std::vector<std::string> tree;
    const char *found; // DOS path behind the current directory, or null for -1
    std::vector<std::string> gone, kept;
};

// clang-format off
const search_case search_cases[] = {
    {"a pointer directory wins over the current directory", {"TAGLINES.TXT", "GFILES/TAGPTRS.DAT", "GFILES/TAGLINES.TXT"},   "\\GFILES\\TAGLINES.TXT", {},                      {"GFILES/TAGPTRS.DAT"}},
    {"txt before msg",                                  {"TAGLINES.MSG", "TAGLINES.TXT"},                                    "\\TAGLINES.TXT",         {},                      {}},
    {"msg beside a pointer",                            {"TAGPTRS.DAT", "TAGLINES.MSG", "GFILES/TAGLINES.TXT"},              "\\TAGLINES.MSG",         {},                      {"TAGPTRS.DAT"}},
    {"a lone pointer is deleted and a later find made", {"AFILES/TAGPTRS.DAT", "MFILES/TAGLINES.MSG"},                       "\\MFILES\\TAGLINES.MSG", {"AFILES/TAGPTRS.DAT"},    {}},
    {"names on disk in lower case",                     {"gfiles/tagptrs.dat", "gfiles/taglines.txt"},                       "\\GFILES\\TAGLINES.TXT", {},                      {"gfiles/tagptrs.dat"}},
    {"a directory named TAGLINES.TXT is found",         {"DFILES/TAGLINES.TXT/"},                                            "\\DFILES\\TAGLINES.TXT", {},                      {}},
    {"a directory named TAGPTRS.DAT is kept",           {"TAGPTRS.DAT/", "GFILES/"},                                         nullptr,                  {},                      {"TAGPTRS.DAT"}},
    {"nothing found and every pointer deleted",         {"TAGPTRS.DAT", "GFILES/TAGPTRS.DAT", "dfiles/tagptrs.dat", "MFILES/other.txt"}, nullptr,      {"TAGPTRS.DAT", "GFILES/TAGPTRS.DAT", "dfiles/tagptrs.dat"}, {"MFILES/other.txt"}},
    {"a pointer further down is kept once a file is found", {"AFILES/TAGPTRS.DAT", "AFILES/TAGLINES.TXT", "MFILES/TAGPTRS.DAT"}, "\\AFILES\\TAGLINES.TXT", {},                  {"AFILES/TAGPTRS.DAT", "MFILES/TAGPTRS.DAT"}},
    {"a dangling link named TAGLINES.TXT is not a find", {"GFILES/TAGLINES.TXT>nowhere", "GFILES/TAGPTRS.DAT", "TAGLINES.MSG"}, "\\TAGLINES.MSG",        {"GFILES/TAGPTRS.DAT"},    {}},
    {"other directories are not searched",              {"XFILES/TAGLINES.TXT", "GFILES/SUB/TAGLINES.TXT"},                  nullptr,                  {},                      {}},
    // The order of the directories, in each pass: each wins over all after it.
    {"current before GFILES",                           {"TAGLINES.MSG", "GFILES/TAGLINES.TXT"},                             "\\TAGLINES.MSG",         {},                      {}},
    {"GFILES before AFILES",                            {"GFILES/TAGLINES.MSG", "AFILES/TAGLINES.TXT", "MFILES/TAGLINES.TXT", "DFILES/TAGLINES.TXT"}, "\\GFILES\\TAGLINES.MSG", {}, {}},
    {"AFILES before MFILES",                            {"AFILES/TAGLINES.MSG", "MFILES/TAGLINES.TXT", "DFILES/TAGLINES.TXT"}, "\\AFILES\\TAGLINES.MSG", {},                    {}},
    {"MFILES before DFILES",                            {"MFILES/TAGLINES.MSG", "DFILES/TAGLINES.TXT"},                      "\\MFILES\\TAGLINES.MSG", {},                      {}},
    {"DFILES last",                                     {"DFILES/TAGLINES.MSG"},                                             "\\DFILES\\TAGLINES.MSG", {},                      {}},
    {"pointer in GFILES before AFILES",                 {"GFILES/TAGPTRS.DAT", "GFILES/TAGLINES.MSG", "AFILES/TAGPTRS.DAT", "AFILES/TAGLINES.TXT", "TAGLINES.TXT"}, "\\GFILES\\TAGLINES.MSG", {}, {"AFILES/TAGPTRS.DAT"}},
    {"pointer in AFILES before MFILES",                 {"AFILES/TAGPTRS.DAT", "AFILES/TAGLINES.MSG", "MFILES/TAGPTRS.DAT", "MFILES/TAGLINES.TXT"}, "\\AFILES\\TAGLINES.MSG", {}, {"MFILES/TAGPTRS.DAT"}},
    {"pointer in MFILES before DFILES",                 {"MFILES/TAGPTRS.DAT", "MFILES/TAGLINES.MSG", "DFILES/TAGPTRS.DAT", "DFILES/TAGLINES.TXT"}, "\\MFILES\\TAGLINES.MSG", {}, {"DFILES/TAGPTRS.DAT"}},
};
// clang-format on

class Search : public ::testing::TestWithParam<search_case> {};

TEST_P(Search, StoresWhatItFindsAndDeletesLonePointers) {
    const search_case &c = GetParam();
    dos_dir t;
    make_tree(t, c.tree);
    memset(&config, 0, sizeof config);
    strcpy(config.tagline_path, "unchanged");
    int r = tagline_auto_search();
    if (c.found) {
        EXPECT_EQ(r, 1);
        EXPECT_EQ(std::string(config.tagline_path), dos_cwd() + c.found);
    } else {
        EXPECT_EQ(r, -1);
        EXPECT_STREQ(config.tagline_path, "unchanged");
    }
    for (const auto &g : c.gone)
        EXPECT_FALSE(t.exists(g)) << g;
    for (const auto &k : c.kept)
        EXPECT_TRUE(t.exists(k)) << k;
}

INSTANTIATE_TEST_SUITE_P(Cases, Search, ::testing::ValuesIn(search_cases), case_name<search_case>);

// Every candidate below needs the case-blind match, so every directory the
// search looks in must be read; one read of each serves the whole search,
// the pointer files it deletes on the way included.
TEST(SearchReads, EachDirectoryItLooksInIsReadOnce) {
    dos_dir t;
    make_tree(t, {"gfiles/tagptrs.dat", "afiles/tagptrs.dat", "mfiles/taglines.msg",
                  "dfiles/tagptrs.dat", "dfiles/other"});
    unsigned long before = dos_directory_reads();
    EXPECT_EQ(tagline_auto_search(), 1);
    EXPECT_EQ(std::string(config.tagline_path), dos_cwd() + "\\MFILES\\TAGLINES.MSG");
    EXPECT_EQ(dos_directory_reads() - before, 5u); // the current directory and its four
    EXPECT_FALSE(t.exists("gfiles/tagptrs.dat"));
    EXPECT_FALSE(t.exists("dfiles/tagptrs.dat"));
    // Nothing is kept once the search is over.
    before = dos_directory_reads();
    EXPECT_TRUE(dos_exists("GFILES"));
    EXPECT_EQ(dos_directory_reads() - before, 1u);
}

// A directory under the test's whose DOS form, followed by a tagline file's
// "\\TAGLINES.TXT", makes a candidate of exactly len characters: folders of
// names DOS can hold, one in another.
std::string directory_for_candidate_of(const temp_dir &t, size_t len) {
    std::string base = "C:" + t.path + "/";
    size_t want = len - strlen("\\TAGLINES.TXT") - base.size();
    std::string rel;
    while (want > 8) {
        size_t n = want == 9 ? 7 : 8; // never a last name of 9
        rel += std::string(n, 'd') + "/";
        want -= n + 1;
    }
    rel += std::string(want, 'd');
    t.mkdir(rel);
    EXPECT_TRUE(t.exists(rel));
    return t.path + "/" + rel;
}

TEST(SearchEdge, A79CharacterFindIsStoredAnd80IsPassedOver) {
    for (size_t len : {79u, 80u}) {
        dos_dir t;
        std::string dir = directory_for_candidate_of(t, len);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        t.write(dir.substr(t.path.size() + 1) + "/TAGLINES.TXT", "t");
        memset(&config, 0, sizeof config);
        strcpy(config.tagline_path, "unchanged");
        config.debug = 0x5A5A; // right behind the path: never written to
        int found = tagline_auto_search();
        EXPECT_EQ(config.debug, 0x5A5A) << len;
        if (len == 79) {
            EXPECT_EQ(found, 1);
            EXPECT_EQ(strlen(config.tagline_path), 79u);
        } else {
            EXPECT_EQ(found, -1);
            EXPECT_STREQ(config.tagline_path, "unchanged");
        }
        ASSERT_EQ(chdir(t.path.c_str()), 0);
    }
}

TEST(SearchEdge, ACurrentDirectoryTooLongToStoreFindsNothingAndDeletesNothing) {
    dos_dir t;
    std::string deep = directory_for_candidate_of(t, 90).substr(t.path.size() + 1);
    ASSERT_EQ(chdir(deep.c_str()), 0);
    t.write(deep + "/TAGPTRS.DAT", "p");
    t.write(deep + "/TAGLINES.TXT", "t");
    memset(&config, 0, sizeof config);
    strcpy(config.tagline_path, "unchanged");
    EXPECT_EQ(tagline_auto_search(), -1);
    EXPECT_STREQ(config.tagline_path, "unchanged");
    EXPECT_TRUE(t.exists(deep + "/TAGPTRS.DAT")); // a find too long is no reason to delete
    ASSERT_EQ(chdir(t.path.c_str()), 0);
}

// ---- The entry screen ---------------------------------------------------------

// Text written from (col, row) of the toggle window (5,5)-(75,20), going on
// at the window's left edge when it reaches the right.
std::string window_text(const screen_frame &f, int col, int row, size_t len) {
    std::string s;
    for (int c = col + 4, r = row + 4; s.size() < len; c++) {
        if (c > 75) c = 5, r++;
        s += (char)f.cells[r - 1][c - 1].ch;
    }
    return s;
}

// The first frame that shows text, which must exist.
const screen_frame &frame_showing(const std::string &text) {
    for (const auto &f : presented_frames())
        for (int r = 1; r <= 25; r++)
            if (screen_row(f, r).find(text) != std::string::npos) return f;
    ADD_FAILURE() << "no frame shows " << text;
    return presented_frames().back();
}

struct entry_case {
    const char *name;
    std::vector<std::string> tree;
    std::string typed; // "@" stands for the current directory's DOS form
    int col, row;      // where the answer stands, in the window
    std::string answer;
    std::string stored; // tagline_path afterwards ("@" as above); saved when it changed
};

// clang-format off
const entry_case entry_cases[] = {
    {"blank searches",                      {"GFILES/TAGLINES.TXT"}, "\r",                          7, 11, "Using file: @\\GFILES\\TAGLINES.TXT",                    "@\\GFILES\\TAGLINES.TXT"},
    {"typed and erased counts as blank",    {"TAGLINES.MSG"},        "ab\b\b\r",                    7, 10, "No Path or Filename Entered: Initiating Auto Search...", "@\\TAGLINES.MSG"},
    {"a missing file",                      {},                      "C:\\NO\\TAGLINES.TXT\r",        7, 11, "File Not Found: C:\\NO\\TAGLINES.TXT",                   "taglines.txt"},
    {"a leading space is part of the name tested", {"TAGLINES.TXT"}, " TAGLINES.TXT\r",            7, 11, "File Not Found:  TAGLINES.TXT",                        "taglines.txt"},
    {"an existing file with another name",  {"BBS/TAGS.TXT"},        "@\\BBS\\TAGS.TXT\r",            8, 10, "@\\BBS\\TAGS.TXT is not a valid taglines filename",       "taglines.txt"},
    {"a directory is judged by its name",   {"BBS/"},                "@\\BBS\r",                     8, 10, "@\\BBS is not a valid taglines filename",                "taglines.txt"},
    {"relative to the current directory",   {"taglines.txt"},        "TAGLINES.TXT\r",              9, 10, "Using File: TAGLINES.TXT",                             "TAGLINES.TXT"},
    {"drive and relative",                  {"taglines.msg"},        "C:TAGLINES.MSG\r",            9, 10, "Using File: C:TAGLINES.MSG",                           "C:TAGLINES.MSG"},
    {"upper case stored as typed",          {"bbs/taglines.txt"},    "@\\BBS\\TAGLINES.TXT\r",        9, 10, "Using File: @\\BBS\\TAGLINES.TXT",                       "@\\BBS\\TAGLINES.TXT"},
    {"an extension cut to three letters",   {"BBS/TAGLINES.TXTX"},   "@\\BBS\\TAGLINES.TXTX\r",       9, 10, "Using File: @\\BBS\\TAGLINES.TXTX",                      "@\\BBS\\TAGLINES.TXTX"},
    {"a name cut to eight letters",         {"TAGLINES2.TXT"},       "TAGLINES2.TXT\r",             9, 10, "Using File: TAGLINES2.TXT",                            "TAGLINES2.TXT"},
    {"the extension from the last dot",     {"TAGLINES.OLD.TXT"},    "TAGLINES.OLD.TXT\r",          9, 10, "Using File: TAGLINES.OLD.TXT",                         "TAGLINES.OLD.TXT"},
    {"an 80-character path is never stored", {"TAGLINES.TXT"},       std::string(67, '.') + "\\TAGLINES.TXT\r", 8, 10, "Path too long: at most 79 characters",        "taglines.txt"},
};
// clang-format on

class Entry : public ::testing::TestWithParam<entry_case> {};

std::string at_cwd(std::string s) {
    size_t i;
    while ((i = s.find('@')) != std::string::npos)
        s.replace(i, 1, dos_cwd());
    return s;
}

TEST_P(Entry, JudgesTheEntry) {
    const entry_case &c = GetParam();
    dos_dir t;
    make_tree(t, c.tree);
    at_the_menu(t);
    std::string typed = at_cwd(c.typed);
    ASSERT_LE(typed.size(), 81u);
    type(typed);
    type("\r"); // the key for "Hit Enter to Continue..."
    std::string stored = at_cwd(c.stored);
    bool accepted = stored != "taglines.txt";
    if (accepted)
        tagline_path_screen();
    else
        EXPECT_THROW(tagline_path_screen(), out_of_keys); // it asks again
    const screen_frame &f = frame_showing("Hit Enter to Continue...");
    std::string answer = at_cwd(c.answer);
    EXPECT_EQ(window_text(f, c.col, c.row, answer.size()), answer);
    EXPECT_EQ(std::string(config.tagline_path), stored);
    EXPECT_EQ(t.read("zendle.cfg"), test_record().path(accepted ? stored : "taglines.txt"));
}

INSTANTIATE_TEST_SUITE_P(Cases, Entry, ::testing::ValuesIn(entry_cases), case_name<entry_case>);

TEST(EntryScreen, AFailedSearchStoresDisabledWithoutSaving) {
    dos_dir t;
    at_the_menu(t);
    type("\r\r");
    tagline_path_screen();
    const screen_frame &f = presented_frames().back();
    EXPECT_EQ(text_at(f, 11, 14, 54), "No Path or Filename Entered: Initiating Auto Search...");
    EXPECT_EQ(text_at(f, 11, 15, 48), "No Tagline File Found: Tagline Function Disabled");
    EXPECT_EQ(text_at(f, 11, 17, 25), "Hit Return to Continue...");
    EXPECT_EQ(std::string(config.tagline_path, 13), std::string("DISABLED\0txt\0", 13));
    EXPECT_EQ(t.read("zendle.cfg"), default_record());
}

TEST(EntryScreen, TheFieldIsPaintedAndLongTextWraps) {
    dos_dir t;
    at_the_menu(t);
    std::string text;
    for (int i = 0; i < 81; i++)
        text += (char)('A' + i % 26);
    type(text);
    type("\r");
    EXPECT_THROW(tagline_path_screen(), out_of_keys);
    // At the answer the field still shows all 80 characters, not the 81st.
    const screen_frame &f = frame_showing("Path too long");
    EXPECT_EQ(text_at(f, 14, 7, 42), "Enter full path and name for tagline file:");
    EXPECT_EQ(text_at(f, 14, 9, 41), "Hit RETURN on a Blank Line for Autosearch");
    EXPECT_EQ(text_at(f, 9, 11, 67), text.substr(0, 67));
    EXPECT_EQ(text_at(f, 5, 12, 14), text.substr(67, 13) + " ");
    for (int c = 9; c <= 75; c++)
        EXPECT_EQ(f.cells[10][c - 1].attr, 0x20) << c;
    for (int c = 5; c <= 17; c++)
        EXPECT_EQ(f.cells[11][c - 1].attr, 0x20) << c;
    EXPECT_EQ(f.cells[11][17].attr, 0x70);
    EXPECT_EQ(f.cells[13][11].attr, 0x70); // the answer in the screen's own colours
}

TEST(EntryScreen, TheFieldIsSixtyCellsOfGreen) {
    dos_dir t;
    at_the_menu(t);
    type("ab\r\r");
    EXPECT_THROW(tagline_path_screen(), out_of_keys);
    const screen_frame &f = frame_showing("File Not Found: ab");
    // Window columns 5 to 64 of row 7: screen columns 9 to 68 of row 11.
    EXPECT_EQ(f.cells[10][7].attr, 0x70);
    for (int c = 9; c <= 68; c++)
        EXPECT_EQ(f.cells[10][c - 1].attr, 0x20) << c;
    EXPECT_EQ(f.cells[10][68].attr, 0x70);
    EXPECT_EQ(text_at(f, 9, 11, 3), "ab ");
}

TEST(EntryScreen, BackspaceAtTheStartOfTheSecondRowLeavesTheRowAbove) {
    dos_dir t;
    at_the_menu(t);
    std::string text(68, 'x');
    text[66] = 'L'; // the last on row 7
    text[67] = 'F'; // the first on row 8
    type(text + "\b\b\r\r");
    EXPECT_THROW(tagline_path_screen(), out_of_keys);
    const screen_frame &f = frame_showing("File Not Found: ");
    // The entry lost both, but the 'L' stays on screen at the window's edge.
    EXPECT_EQ(window_text(f, 7, 11, 16 + 67), "File Not Found: " + std::string(66, 'x') + " ");
    EXPECT_EQ(text_at(f, 75, 11, 1), "L");
    EXPECT_EQ(text_at(f, 5, 12, 1), " "); // the 'F' was erased
}

TEST(EntryScreen, AnExtendedKeyAtTheWaitTypesItsScanCode) {
    dos_dir t;
    at_the_menu(t);
    type("NOFILE\r");
    press(scan_down); // at "Hit Enter to Continue...": 0 ends the wait, 80 is 'P'
    type("\r\r");
    EXPECT_THROW(tagline_path_screen(), out_of_keys);
    EXPECT_TRUE(some_frame_shows("File Not Found: P "));
}

TEST(EntryScreen, OnReturnTheWindowAndColoursAreTheScreens) {
    dos_dir t;
    make_tree(t, {"TAGLINES.TXT"});
    at_the_menu(t);
    type("TAGLINES.TXT\r\r");
    tagline_path_screen();
    EXPECT_EQ(con_attr(), 0x70);
    con_goto(71, 16); // the last cell of (5,5)-(75,20)
    EXPECT_EQ(cursor_col(), 75);
    EXPECT_EQ(cursor_row(), 20);
}

} // namespace
