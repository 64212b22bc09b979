// The tagline search over fixture trees, and the path entry on the model.
#include "app/app.h"
#include "config/config.h"
#include "host/host.h"
#include "posix/walk.h"
#include "dos/drives.h"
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
    // The six X's are filled in to make the name unique, which gives pl and six characters: eight,
    // the most DOS allows in a name.
    dos_dir() : temp_dir("/tmp/plXXXXXX") {}
};

// The current directory as the program under test spells it, which depends on the drives said:
// /tmp/plAb12Cd is C:\tmp\plAb12Cd with none and C:\plAb12Cd under C=/tmp. Call it after the
// drives and the directory are set.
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
        // Makes the directory for each prefix that ends before a slash, outermost first:
        // GFILES/SUB/TAGLINES.TXT gives GFILES, then GFILES/SUB. A name ending in a slash is
        // thereby made whole. Entries may share directories, since the failure of mkdir on one
        // that exists is ignored.
        for (size_t i = t.path.size() + 1; (i = path.find('/', i)) != std::string::npos; i++)
            mkdir(path.substr(0, i).c_str(), 0755);
        // A link's target is stored as it stands and is resolved from the link's own directory. It
        // must be free of slashes, as the loop above would take them for directories to make.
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
    {"a lone pointer that is one's own link goes, not what it names", {"AFILES/TAGPTRS.DAT>KEEP.DAT", "AFILES/KEEP.DAT", "MFILES/TAGLINES.MSG"}, "\\MFILES\\TAGLINES.MSG", {"AFILES/TAGPTRS.DAT"}, {"AFILES/KEEP.DAT"}},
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

// The rows describe two passes over the current directory, GFILES, AFILES, MFILES and DFILES. The
// first looks for TAGPTRS.DAT with a tagline file beside it and deletes a pointer that stands
// alone; the second, reached when the first finds nothing, takes a tagline file by itself. So
// GFILES with both files wins over a TAGLINES.TXT in the current directory, although that
// directory comes first.
TEST_P(Search, StoresWhatItFindsAndDeletesLonePointers) {
    const search_case &c = GetParam();
    dos_dir t;
    make_tree(t, c.tree);
    // The search writes to the global record, so it starts from zeros and a marker text. A search
    // that fails must leave the marker alone.
    memset(&config, 0, sizeof config);
    strcpy(config.tagline_path, "unchanged");
    int r = tagline_auto_search();
    if (c.found) {
        EXPECT_EQ(r, 1);
        // The find is spelled by the search, not by the disk: gfiles/taglines.txt is stored as
        // \GFILES\TAGLINES.TXT behind the current directory.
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
    // No pointer here has a tagline file beside it, so the pointer pass goes through all five
    // directories before the second pass finds MFILES. Reading afresh in each pass would count
    // more than five.
    make_tree(t, {"gfiles/tagptrs.dat", "afiles/tagptrs.dat", "mfiles/taglines.msg",
                  "dfiles/tagptrs.dat", "dfiles/other"});
    unsigned long before = dos_directory_reads();
    EXPECT_EQ(tagline_auto_search(), 1);
    EXPECT_EQ(std::string(config.tagline_path), dos_cwd() + "\\MFILES\\TAGLINES.MSG");
    EXPECT_EQ(dos_directory_reads() - before, 5u); // the current directory and its four
    EXPECT_FALSE(t.exists("gfiles/tagptrs.dat"));
    // DFILES comes after MFILES, so this deletion shows that the pointer pass went through to the
    // last directory before the plain find was taken.
    EXPECT_FALSE(t.exists("dfiles/tagptrs.dat"));
    // Nothing is kept once the search is over.
    before = dos_directory_reads();
    // GFILES matches gfiles on disk only without regard to case, so this lookup needs the
    // directory's listing. It counts one read because the search's own listing is gone.
    EXPECT_TRUE(dos_exists("GFILES"));
    EXPECT_EQ(dos_directory_reads() - before, 1u);
}

// A directory under the test's whose DOS form, followed by a tagline file's
// "\\TAGLINES.TXT", makes a candidate of exactly len characters: folders of
// names DOS can hold, one in another.
std::string directory_for_candidate_of(const temp_dir &t, size_t len) {
    std::string base = "C:" + t.path + "/";
    // Worked for /tmp/plAb12Cd and len 79: base is 16 characters and \TAGLINES.TXT is 13, so 50
    // are left for the folders, five of 8 with their slashes and a last one of 5. len must be
    // above base and file name together, as the subtraction is unsigned and would wrap.
    size_t want = len - strlen("\\TAGLINES.TXT") - base.size();
    std::string rel;
    while (want > 8) {
        // With 9 left, a folder of 8 and its slash would use them all and leave the last name
        // empty; 7 and a slash leave 1 for it.
        size_t n = want == 9 ? 7 : 8; // never a last name of 9
        rel += std::string(n, 'd') + "/";
        want -= n + 1;
    }
    rel += std::string(want, 'd');
    t.mkdir(rel);
    EXPECT_TRUE(t.exists(rel));
    return t.path + "/" + rel;
}

// tagline_path holds 80 bytes, so 79 characters and the terminator just fit. The current directory
// differs by one character between the two rounds, and only the longer one makes the search pass
// the file over.
TEST(SearchEdge, A79CharacterFindIsStoredAnd80IsPassedOver) {
    for (size_t len : {79u, 80u}) {
        dos_dir t;
        std::string dir = directory_for_candidate_of(t, len);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        t.write(dir.substr(t.path.size() + 1) + "/TAGLINES.TXT", "t");
        memset(&config, 0, sizeof config);
        strcpy(config.tagline_path, "unchanged");
        // Neither byte of the marker is zero, so even a lone terminator written one byte past the
        // path would change it.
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
        // The current directory belongs to the whole process and outlives this round, so it must
        // be out of the deep folder before t is destroyed and the next round makes its own.
        ASSERT_EQ(chdir(t.path.c_str()), 0);
    }
}

TEST(SearchEdge, ACurrentDirectoryTooLongToStoreFindsNothingAndDeletesNothing) {
    dos_dir t;
    // A candidate of 90 leaves 77 characters for the current directory itself, so the tagline name
    // there does not fit in 79, and the four subdirectories only make the path longer.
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

// ---- Drives -------------------------------------------------------------------
// The drives said for a test, in PLOVIX_DRIVES's form; none again afterwards.
struct drives_said {
    // The drives are global to the program, so the object must live as long as paths that need
    // them are used. A text that does not parse is reported, but the constructor goes on and sets
    // whatever the list then holds.
    explicit drives_said(const std::string &text) {
        std::vector<dos_drive> drives;
        std::string error;
        EXPECT_TRUE(dos_drives_parse_variable(text, drives, error)) << error;
        dos_set_drives(drives);
    }
    ~drives_said() { dos_set_drives({}); }
};

// "^" in s stands for the test directory, "@" for its DOS form with no
// drives said ("C:\tmp\pl..."), "%" for its parent.
std::string in_test_dir(std::string s, const temp_dir &t) {
    // Built from the host path as text, without asking for the current directory, so "@" means the
    // same whichever drives are said. A row can therefore try the plain C: form and expect it to
    // fail once C: is a folder.
    std::string dos = "C:" + t.path;
    for (char &c : dos)
        if (c == '/') c = '\\';
    std::string parent = t.path.substr(0, t.path.rfind('/'));
    for (size_t i = 0; i < s.size(); i++) {
        std::string by = s[i] == '^' ? t.path : s[i] == '@' ? dos : s[i] == '%' ? parent : "";
        if (by.empty()) continue;
        s.replace(i, 1, by);
        // Steps to the last character put in, so that the loop goes on behind it and marks inside
        // the replacement are not replaced again.
        i += by.size() - 1;
    }
    return s;
}

struct typed_path {
    std::string path; // "@" as in_test_dir
    bool found;       // whether the entry's existence test passes
};

struct setup_case {
    const char *name;
    std::vector<std::string> tree; // under the test directory, as make_tree
    std::string drives;            // PLOVIX_DRIVES ("^" the test directory), "" for none
    std::string cwd;               // under the test directory
    const char *stored;            // what the search stores ("@" as in_test_dir), null for -1
    std::vector<std::string> gone, kept;
    // Looked up after the search, from the same current directory and with the same drives; left
    // empty where the row is about the search alone.
    std::vector<typed_path> typed;
};

// clang-format off
const setup_case setup_cases[] = {
    {"no drives: C: is the root",
     {"BBS/GFILES/TAGLINES.TXT"}, "", "BBS",
     "@\\BBS\\GFILES\\TAGLINES.TXT", {}, {},
     {{"@\\BBS\\GFILES\\TAGLINES.TXT", true}, {"GFILES\\TAGLINES.TXT", true}, {"D:\\", false}}},
    {"C: a folder with the board below it",
     {"dos/BBS/GFILES/TAGLINES.TXT", "dos/BBS/AFILES/TAGPTRS.DAT"}, "C=^/dos", "dos/BBS",
     "C:\\BBS\\GFILES\\TAGLINES.TXT", {"dos/BBS/AFILES/TAGPTRS.DAT"}, {},
     {{"C:\\BBS\\GFILES\\TAGLINES.TXT", true}, {"c:/bbs/gfiles/taglines.txt", true},
      {"\\BBS\\GFILES\\TAGLINES.TXT", true}, {"GFILES\\TAGLINES.TXT", true},
      {"C:GFILES\\TAGLINES.TXT", true}, {"@\\dos\\BBS\\GFILES\\TAGLINES.TXT", false},
      {"D:\\BBS\\GFILES\\TAGLINES.TXT", false}}},
    {"a folder said with extra separators",
     {"dos/BBS/GFILES/TAGLINES.TXT"}, " C=^//dos/./ ;", "dos/BBS",
     "C:\\BBS\\GFILES\\TAGLINES.TXT", {}, {},
     {{"C:\\BBS\\GFILES\\TAGLINES.TXT", true}}},
    {"a folder said through a link",
     {"real/BBS/GFILES/TAGLINES.TXT", "dos>real"}, "C=^/dos", "real/BBS",
     "C:\\BBS\\GFILES\\TAGLINES.TXT", {}, {},
     {{"C:\\BBS\\GFILES\\TAGLINES.TXT", true}}},
    {"lower-case folders on the way",
     {"dos/bbs/gfiles/taglines.txt"}, "C=^/dos", "dos/bbs",
     "C:\\bbs\\GFILES\\TAGLINES.TXT", {}, {},
     {{"C:\\BBS\\GFILES\\TAGLINES.TXT", true}}},
    {"the board at a drive's root",
     {"board/TAGLINES.MSG", "board/GFILES/TAGPTRS.DAT", "dos/"}, "C=^/dos;D=^/board", "board",
     "D:\\\\TAGLINES.MSG", {"board/GFILES/TAGPTRS.DAT"}, {},
     {{"D:\\TAGLINES.MSG", true}, {"D:TAGLINES.MSG", true}, {"\\TAGLINES.MSG", true},
      {"TAGLINES.MSG", true}, {"C:TAGLINES.MSG", false}, {"C:\\TAGLINES.MSG", false}}},
    {"another drive's relative path starts at its root",
     {"dos/BBS/", "files/TAGLINES.TXT"}, "C=^/dos;D=^/files", "dos/BBS",
     nullptr, {}, {},
     {{"D:TAGLINES.TXT", true}, {"D:\\TAGLINES.TXT", true}, {"TAGLINES.TXT", false},
      {"\\TAGLINES.TXT", false}}},
    {"two drives, one inside the other's folder",
     {"dos/files/BBS/GFILES/TAGLINES.TXT"}, "C=^/dos;D=^/dos/files", "dos/files/BBS",
     "D:\\BBS\\GFILES\\TAGLINES.TXT", {}, {},
     {{"D:\\BBS\\GFILES\\TAGLINES.TXT", true}, {"C:\\FILES\\BBS\\GFILES\\TAGLINES.TXT", true},
      {"\\BBS\\GFILES\\TAGLINES.TXT", true}, {"C:\\BBS\\GFILES\\TAGLINES.TXT", false}}},
    {"the more specific drive said first",
     {"dos/files/BBS/GFILES/TAGLINES.TXT"}, "D=^/dos/files;C=^/dos", "dos/files/BBS",
     "D:\\BBS\\GFILES\\TAGLINES.TXT", {}, {}, {}},
    {"a folder whose name only starts like a drive's",
     {"dosbox/BBS/TAGLINES.TXT"}, "C=^/dos", "dosbox/BBS",
     nullptr, {}, {}, {{"TAGLINES.TXT", true}}},
    {"a current directory outside every drive",
     {"elsewhere/TAGLINES.TXT", "elsewhere/GFILES/TAGPTRS.DAT", "dos/"}, "C=^/dos", "elsewhere",
     nullptr, {}, {"elsewhere/GFILES/TAGPTRS.DAT"},
     {{"TAGLINES.TXT", true}, {"C:\\TAGLINES.TXT", false}, {"\\TAGLINES.TXT", false},
      {"C:TAGLINES.TXT", false}}},
    {"a long name on the way",
     {"dos/my-bbs-system/GFILES/TAGPTRS.DAT", "dos/my-bbs-system/GFILES/TAGLINES.TXT",
      "dos/my-bbs-system/AFILES/TAGPTRS.DAT"}, "C=^/dos", "dos/my-bbs-system",
     nullptr, {"dos/my-bbs-system/AFILES/TAGPTRS.DAT"}, {"dos/my-bbs-system/GFILES/TAGPTRS.DAT"},
     {{"C:\\MY-BBS-SYSTEM\\GFILES\\TAGLINES.TXT", true}}},
    {"a long name on the way with no drives",
     {"my-bbs-system/TAGPTRS.DAT", "my-bbs-system/TAGLINES.TXT"}, "", "my-bbs-system",
     nullptr, {}, {"my-bbs-system/TAGPTRS.DAT"}, {{"TAGLINES.TXT", true}}},
    {"a long name above the drive's folder is not on the way",
     {"my-bbs-system/dos/BBS/TAGPTRS.DAT", "my-bbs-system/dos/BBS/TAGLINES.TXT"}, "C=^/my-bbs-system/dos", "my-bbs-system/dos/BBS",
     "C:\\BBS\\TAGLINES.TXT", {}, {"my-bbs-system/dos/BBS/TAGPTRS.DAT"}, {}},
    {"a character DOS forbids",
     {"dos/BBS+1/TAGPTRS.DAT", "dos/BBS+1/TAGLINES.TXT"}, "C=^/dos", "dos/BBS+1",
     nullptr, {}, {"dos/BBS+1/TAGPTRS.DAT"}, {{"C:\\BBS+1\\TAGLINES.TXT", true}}},
    {"a space DOS forbids",
     {"dos/MY BBS/TAGLINES.TXT"}, "C=^/dos", "dos/MY BBS",
     nullptr, {}, {}, {}},
    {"an extension longer than three",
     {"dos/BBS.NODE/TAGLINES.TXT"}, "C=^/dos", "dos/BBS.NODE",
     nullptr, {}, {}, {}},
    {"a name of eight and an extension of three",
     {"dos/BBSYSTEM.ONE/TAGLINES.TXT"}, "C=^/dos", "dos/BBSYSTEM.ONE",
     "C:\\BBSYSTEM.ONE\\TAGLINES.TXT", {}, {}, {}},
};
// clang-format on

class Setup : public ::testing::TestWithParam<setup_case> {};

// What the search stores and what a typed path finds, for each way the
// sysop's emulator may mount the drives.
TEST_P(Setup, TheSearchAndATypedPathGoThroughTheDrives) {
    // A current directory is given the drive whose folder holds it, and the deepest such folder
    // wins, in whatever order the drives are said. With C=^/dos and D=^/dos/files, dos/files/BBS
    // is D:\BBS, not C:\files\BBS. Whole names are compared, so dosbox is not inside dos.
    const setup_case &c = GetParam();
    dos_dir t;
    make_tree(t, c.tree);
    // Declared after t and so destroyed before it: the drives are forgotten while their folders
    // still exist.
    drives_said said(in_test_dir(c.drives, t));
    ASSERT_EQ(chdir((t.path + "/" + c.cwd).c_str()), 0);
    memset(&config, 0, sizeof config);
    strcpy(config.tagline_path, "unchanged");
    // A find is not stored if a folder between the drive's root and the file has a name DOS cannot
    // hold. Below my-bbs-system the result is -1, yet a pointer with a tagline file beside it
    // stays, while a lone one is deleted. From a directory outside every drive nothing is found
    // and even a lone pointer stays.
    int r = tagline_auto_search();
    if (c.stored) {
        EXPECT_EQ(r, 1);
        EXPECT_EQ(std::string(config.tagline_path), in_test_dir(c.stored, t));
    } else {
        EXPECT_EQ(r, -1);
        EXPECT_STREQ(config.tagline_path, "unchanged");
    }
    for (const auto &g : c.gone)
        EXPECT_FALSE(t.exists(g)) << g;
    for (const auto &k : c.kept)
        EXPECT_TRUE(t.exists(k)) << k;
    // Looking up is more lenient than storing: MY-BBS-SYSTEM in a typed path is found though the
    // search does not store it. A plain TAGLINES.TXT is found even from outside every drive, while
    // \TAGLINES.TXT there is not.
    for (const auto &typed : c.typed)
        EXPECT_EQ(dos_exists(in_test_dir(typed.path, t)), typed.found) << typed.path;
    ASSERT_EQ(chdir(t.path.c_str()), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, Setup, ::testing::ValuesIn(setup_cases), case_name<setup_case>);

// ---- The entry screen ---------------------------------------------------------

// Text written from (col, row) of the toggle window (5,5)-(75,20), going on
// at the window's left edge when it reaches the right.
std::string window_text(const screen_frame &f, int col, int row, size_t len) {
    // Window column 1 is screen column 5 and row 1 is row 5, hence the 4 added to both. From
    // window (8,10) the text starts at screen (12,14), fills 64 cells to column 75 and goes on at
    // (5,15). The caller must keep len within the 25 rows, as nothing here stops at the bottom.
    std::string s;
    for (int c = col + 4, r = row + 4; s.size() < len; c++) {
        if (c > 75) c = 5, r++;
        s += (char)f.cells[r - 1][c - 1].ch;
    }
    return s;
}

// The first frame that shows text, which must exist.
const screen_frame &frame_showing(const std::string &text) {
    // Searches row by row, so text that wraps must be asked for by a part that lies on one row.
    // The reference points into the recorded list and holds as long as that list is left alone.
    for (const auto &f : presented_frames())
        for (int r = 1; r <= 25; r++)
            if (screen_row(f, r).find(text) != std::string::npos) return f;
    // Failing here does not end the test: it goes on with the last frame, so at least one must
    // have been recorded.
    ADD_FAILURE() << "no frame shows " << text;
    return presented_frames().back();
}

struct entry_case {
    const char *name;
    std::vector<std::string> tree;
    std::string typed; // "@" stands for the current directory's DOS form, "^" for its host path
    int col, row;      // where the answer stands, in the window
    std::string answer;
    std::string stored; // tagline_path afterwards ("@" as above); saved when it changed
    std::string drives; // PLOVIX_DRIVES, "%" for the test directory's parent; "" for none
};

// clang-format off
const entry_case entry_cases[] = {
    {"blank searches",                      {"GFILES/TAGLINES.TXT"}, "\r",                          7, 11, "Using file: @\\GFILES\\TAGLINES.TXT",                    "@\\GFILES\\TAGLINES.TXT", ""},
    {"typed and erased counts as blank",    {"TAGLINES.MSG"},        "ab\b\b\r",                    7, 10, "No Path or Filename Entered: Initiating Auto Search...", "@\\TAGLINES.MSG", ""},
    {"a missing file",                      {},                      "C:\\NO\\TAGLINES.TXT\r",        7, 11, "File Not Found: C:\\NO\\TAGLINES.TXT",                   "taglines.txt", ""},
    {"a leading space is part of the name tested", {"TAGLINES.TXT"}, " TAGLINES.TXT\r",            7, 11, "File Not Found:  TAGLINES.TXT",                        "taglines.txt", ""},
    {"an existing file with another name",  {"BBS/TAGS.TXT"},        "@\\BBS\\TAGS.TXT\r",            8, 10, "@\\BBS\\TAGS.TXT is not a valid taglines filename",       "taglines.txt", ""},
    {"a directory is judged by its name",   {"BBS/"},                "@\\BBS\r",                     8, 10, "@\\BBS is not a valid taglines filename",                "taglines.txt", ""},
    {"relative to the current directory",   {"taglines.txt"},        "TAGLINES.TXT\r",              9, 10, "Using File: TAGLINES.TXT",                             "TAGLINES.TXT", ""},
    {"drive and relative",                  {"taglines.msg"},        "C:TAGLINES.MSG\r",            9, 10, "Using File: C:TAGLINES.MSG",                           "C:TAGLINES.MSG", ""},
    {"upper case stored as typed",          {"bbs/taglines.txt"},    "@\\BBS\\TAGLINES.TXT\r",        9, 10, "Using File: @\\BBS\\TAGLINES.TXT",                       "@\\BBS\\TAGLINES.TXT", ""},
    {"an extension cut to three letters",   {"BBS/TAGLINES.TXTX"},   "@\\BBS\\TAGLINES.TXTX\r",       9, 10, "Using File: @\\BBS\\TAGLINES.TXTX",                      "@\\BBS\\TAGLINES.TXTX", ""},
    {"a name cut to eight letters",         {"TAGLINES2.TXT"},       "TAGLINES2.TXT\r",             9, 10, "Using File: TAGLINES2.TXT",                            "TAGLINES2.TXT", ""},
    {"the extension from the last dot",     {"TAGLINES.OLD.TXT"},    "TAGLINES.OLD.TXT\r",          9, 10, "Using File: TAGLINES.OLD.TXT",                         "TAGLINES.OLD.TXT", ""},
    {"an 80-character path is never stored", {"TAGLINES.TXT"},       std::string(67, '.') + "\\TAGLINES.TXT\r", 8, 10, "Path too long: at most 79 characters",        "taglines.txt", ""},
    {"a drive's path is looked up in its folder", {"GFILES/TAGLINES.TXT"}, "@\\GFILES\\TAGLINES.TXT\r", 9, 10, "Using File: @\\GFILES\\TAGLINES.TXT",         "@\\GFILES\\TAGLINES.TXT", "C=%"},
    {"the host's path is not the drive's",  {"GFILES/TAGLINES.TXT"}, "C:^/GFILES/TAGLINES.TXT\r",  7, 11, "File Not Found: C:^/GFILES/TAGLINES.TXT",          "taglines.txt",          "C=%"},
    {"blank searches the drive",            {"GFILES/TAGLINES.TXT"}, "\r",                          7, 11, "Using file: @\\GFILES\\TAGLINES.TXT",                    "@\\GFILES\\TAGLINES.TXT", "C=%"},
    {"a long name typed is stored as typed", {"my-bbs-system/TAGLINES.TXT"}, "MY-BBS-SYSTEM\\TAGLINES.TXT\r", 9, 10, "Using File: MY-BBS-SYSTEM\\TAGLINES.TXT",   "MY-BBS-SYSTEM\\TAGLINES.TXT", ""},
};
// clang-format on

class Entry : public ::testing::TestWithParam<entry_case> {};

// Unlike in_test_dir(), this turns "@" into what the program itself reports, so it follows the
// drives said and the current directory. Each search starts again from the front, so the text put
// in must not hold the mark it replaces, or the loop would not end.
std::string at_cwd(std::string s, const temp_dir &t) {
    size_t i;
    while ((i = s.find('@')) != std::string::npos)
        s.replace(i, 1, dos_cwd());
    while ((i = s.find('^')) != std::string::npos)
        s.replace(i, 1, t.path);
    return s;
}

TEST_P(Entry, JudgesTheEntry) {
    const entry_case &c = GetParam();
    dos_dir t;
    make_tree(t, c.tree);
    // Needed before any at_cwd(): under C=% the current directory /tmp/plAb12Cd is C:\plAb12Cd,
    // and the typed text, the answer and the stored path all use that form.
    drives_said said(in_test_dir(c.drives, t));
    at_the_menu(t);
    std::string typed = at_cwd(c.typed, t);
    // The entry takes 80 characters and then the Enter. More would be cut on the way in, and the
    // row would test another path than the one it names.
    ASSERT_LE(typed.size(), 81u);
    type(typed);
    type("\r"); // the key for "Hit Enter to Continue..."
    std::string stored = at_cwd(c.stored, t);
    // taglines.txt is the path the record starts with, so a row that expects it back is one the
    // screen refuses. The comparison minds case: the row that stores TAGLINES.TXT counts as
    // accepted.
    bool accepted = stored != "taglines.txt";
    if (accepted)
        tagline_path_screen();
    else
        EXPECT_THROW(tagline_path_screen(), out_of_keys); // it asks again
    const screen_frame &f = frame_showing("Hit Enter to Continue...");
    std::string answer = at_cwd(c.answer, t);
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
    // DISABLED and its terminator overwrite 9 of the 13 bytes of taglines.txt; the last letters
    // and the old terminator stay behind. The explicit length is what takes the comparison past
    // the first zero byte.
    EXPECT_EQ(std::string(config.tagline_path, 13), std::string("DISABLED\0txt\0", 13));
    EXPECT_EQ(t.read("zendle.cfg"), default_record());
}

// A typed name that is not there, then a tagline file made beside the pointer
// file while "Hit Enter to Continue..." waits, then a blank line: the search
// sees the directory as it is by then, stores the new file and deletes
// nothing. What the test of the typed name read is no guide to the search.
TEST(EntryScreen, ASearchAfterATypoSeesAFileMadeSince) {
    dos_dir t;
    make_tree(t, {"TAGPTRS.DAT"});
    at_the_menu(t);
    type("X\r");
    before_next_key([&t] { t.write("taglines.txt", "tags"); });
    type("\r");   // "Hit Enter to Continue..." after "File Not Found: X"
    type("\r\r"); // a blank line, and the wait after "Using file:"
    tagline_path_screen();
    EXPECT_TRUE(some_frame_shows("File Not Found: X"));
    EXPECT_EQ(std::string(config.tagline_path), dos_cwd() + "\\TAGLINES.TXT");
    EXPECT_TRUE(t.exists("TAGPTRS.DAT"));
    EXPECT_EQ(t.read("zendle.cfg"), test_record().path(dos_cwd() + "\\TAGLINES.TXT"));
}

// The same after start-up's own case-blind look-up of the record's name
// (a ZENDLE.CFG read the directory): the search that follows reads it again.
TEST(EntryScreen, ASearchAfterStartUpSeesAFileMadeSince) {
    dos_dir t;
    make_tree(t, {"TAGPTRS.DAT"});
    t.write("ZENDLE.CFG", default_record());
    test_console_reset(true);
    memset(&config, 0, sizeof config);
    startup();
    t.write("taglines.msg", "tags");
    type("\r\r");
    tagline_path_screen();
    EXPECT_EQ(std::string(config.tagline_path), dos_cwd() + "\\TAGLINES.MSG");
    EXPECT_TRUE(t.exists("TAGPTRS.DAT"));
}

// The path accepted again, the one that was loaded, after another session
// saved another: it is this session's, and the file takes it.
TEST(EntryScreen, APathAcceptedAgainAfterAnotherSavedIsThisSessions) {
    dos_dir t;
    make_tree(t, {"TAGLINES.TXT"});
    at_the_menu(t, test_record().path("TAGLINES.TXT"));
    t.write("zendle.cfg", test_record().path("Y\\TAGLINES.TXT").debug(1)); // the other session
    type("TAGLINES.TXT\r\r");
    tagline_path_screen();
    EXPECT_EQ(t.read("zendle.cfg"), test_record().path("TAGLINES.TXT").debug(1));
}

// A search that found nothing stores DISABLED without saving; the next save
// writes it over the other session's path.
TEST(EntryScreen, AFailedSearchsDisabledGoesOverAnotherSessionsPath) {
    dos_dir t;
    at_the_menu(t);
    type("\r\r");
    tagline_path_screen();
    t.write("zendle.cfg", test_record().path("Y\\TAGLINES.TXT").debug(1)); // the other session
    save_config();
    EXPECT_EQ(t.read("zendle.cfg").substr(0, 13), test_record().path("DISABLED").substr(0, 13));
    EXPECT_EQ(record_switch(t.read("zendle.cfg"), offset_debug), 1);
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
    // Green runs past the 60 cells painted beforehand: the text typed beyond column 68 brings the
    // colour with it, to column 75 and then over 13 cells of the next row.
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
    // 67 characters fill row 7 of the window from column 5 to its edge at 71, so index 66 is the
    // last cell there and index 67 the first of row 8.
    std::string text(68, 'x');
    text[66] = 'L'; // the last on row 7
    text[67] = 'F'; // the first on row 8
    // The first Backspace removes the F and its cell. The second takes the L out of the entry, but
    // the cursor is at the window's left edge and does not go up a row to erase it. 66 x's remain
    // to be looked up.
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
    // The first Enter ends the new entry, which is the P alone, and the second its wait; the third
    // prompt then runs out of keys.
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
    // Counted inside the window, 75 - 5 + 1 = 71 columns by 20 - 5 + 1 = 16 rows. With another
    // window set, the move would land elsewhere or be ignored.
    con_goto(71, 16); // the last cell of (5,5)-(75,20)
    EXPECT_EQ(cursor_col(), 75);
    EXPECT_EQ(cursor_row(), 20);
}

} // namespace
