// The DOS drives: the sysop's entries as PLOVIX_DRIVES and the drives file
// say them, which drive holds a folder, and the names DOS can hold.
#include "dos/dosname.h"
#include "dos/drives.h"
#include "posix/drives_start.h"

#include "tests/support.h"

#include <cstring>
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Drives written "C=/a D=/b" for comparing.
std::string listed(const std::vector<dos_drive> &drives) {
    // Stays empty for a list of no drives, which is what the rows expecting "" compare against.
    std::string s;
    // The order of the vector is kept, so a row checks the order in which the entries were said as
    // well as their content.
    for (const dos_drive &d : drives)
        s += (s.empty() ? "" : " ") + std::string(1, d.letter) + "=" + d.folder;
    return s;
}

// One row for either parser. An empty error marks the text as good, and then an empty drives means
// good text that names no drive, as in the comments-only file.
struct parse_case {
    const char *name;
    // A std::string and not a char pointer, so that a row can carry a NUL: "NUL in a folder" gives
    // its length, 9, because the text would otherwise end after "C=/a".
    std::string text;
    std::string drives; // as listed(), when the text is good
    // Compared whole, with the entry quoted as the parser prints it: control bytes become octal or
    // hex escapes. A long entry is cut after 256 bytes, so "C=" and 300 x's come back as "C=", 254
    // x's and "[...]".
    std::string error;  // what is wrong, when it is not
};

// clang-format off
const parse_case variable_cases[] = {
    {"one drive",                     "C=/home/bbs/dos",             "C=/home/bbs/dos",             ""},
    {"two drives",                    "C=/home/bbs/dos;D=/srv/files", "C=/home/bbs/dos D=/srv/files", ""},
    {"a small letter",                "d=/srv",                      "D=/srv",                      ""},
    {"the first letter small",        "a=/srv",                      "A=/srv",                      ""},
    {"the last letter small",         "z=/srv",                      "Z=/srv",                      ""},
    {"blanks and empty entries",      " C=/a ;; D=/b ;",             "C=/a D=/b",                   ""},
    {"separators made plain",         "C=//home/./bbs//",            "C=/home/bbs",                 ""},
    {"the root",                      "C=/",                         "C=/",                         ""},
    {"a space inside a folder",       "C=/home/my bbs",              "C=/home/my bbs",              ""},
    {"nothing",                       "",                            "",                            ""},
    {"a colon for the equals sign",   "C:/home/bbs",                 "", "\"C:/home/bbs\": a drive is a letter, \"=\" and an absolute folder"},
    {"no letter",                     "=/home",                      "", "\"=/home\": a drive is a letter, \"=\" and an absolute folder"},
    {"a digit",                       "1=/home",                     "", "\"1=/home\": a drive is a letter, \"=\" and an absolute folder"},
    {"two letters",                   "CD=/home",                    "", "\"CD=/home\": a drive is a letter, \"=\" and an absolute folder"},
    {"a folder alone",                "/home/bbs",                   "", "\"/home/bbs\": a drive is a letter, \"=\" and an absolute folder"},
    {"a relative folder",             "C=home/bbs",                  "", "\"C=home/bbs\": the folder of drive C: is not an absolute folder"},
    {"no folder",                     "C=",                          "", "\"C=\": the folder of drive C: is not an absolute folder"},
    {"a letter said twice",           "C=/a;D=/b;c=/c",              "", "\"c=/c\": drive C: is said twice"},
    {"a colon-separated list",        "C=/a:D=/b",                   "C=/a:D=/b",                   ""},
    {"an escape in an entry",         "\033]2:OWNED\007\033[2J=/a",   "", "\"\\033]2:OWNED\\007\\033[2J=/a\": a drive is a letter, \"=\" and an absolute folder"},
    {"a C1 byte in an entry",         "C=a\x9b" "2J",                  "", "\"C=a\\x9b2J\": the folder of drive C: is not an absolute folder"},
    {"NUL in a folder",               std::string("C=/a\0\033[2J", 9), "", "\"C=/a\\000\\033[2J\": the folder of drive C: is not an absolute folder"},
    {"a long entry is cut",           "C=" + std::string(300, 'x'),    "", "\"C=" + std::string(254, 'x') + "[...]\": the folder of drive C: is not an absolute folder"},
};

const parse_case file_cases[] = {
    {"comments only, as shipped",     "# The DOS drives\n#\n#   C=/home/bbs/dos\n", "",              ""},
    {"a line a drive",                "C=/home/bbs/dos\nD=/srv/files\n", "C=/home/bbs/dos D=/srv/files", ""},
    {"comments, blanks and CR LF",    "# drives\r\n\r\n  C=/a   # the board\r\n\tD=/b\n", "C=/a D=/b", ""},
    {"no newline at the end",         "C=/a",                        "C=/a",                        ""},
    {"a semicolon is no separator",   "C=/a;D=/b\n",                 "C=/a;D=/b",                   ""},
    {"the line of the mistake",       "# drives\n\nC=/a\nD=files\n", "", "4: \"D=files\": the folder of drive D: is not an absolute folder"},
    {"a letter said twice",           "C=/a\nC=/b\n",                "", "2: \"C=/b\": drive C: is said twice"},
    {"a stray word",                  "C=/a\nmount c /a\n",          "", "2: \"mount c /a\": a drive is a letter, \"=\" and an absolute folder"},
    {"a byte-order mark first",       "\xEF\xBB\xBF" "C=/a\nD=/b\n",   "C=/a D=/b",                   ""},
    {"a byte-order mark, a comment",  "\xEF\xBB\xBF# drives\nC=/a\n",  "C=/a",                        ""},
    {"a mark past the start counts", "C=/a\n\xEF\xBB\xBF" "D=/b\n",   "", "2: \"\xEF\xBB\xBF" "D=/b\": a drive is a letter, \"=\" and an absolute folder"},
    {"a line that retitles",          "C=/a\n\033]0;OWNED\007\n",      "", "2: \"\\033]0;OWNED\\007\": a drive is a letter, \"=\" and an absolute folder"},
    {"small letters at either end",   "a=/first\nz=/last\n",          "A=/first Z=/last",            ""},
};
// clang-format on

class DrivesVariable : public ::testing::TestWithParam<parse_case> {};
// A fixture of its own, although it holds nothing, because GoogleTest ties a table to every TEST_P
// of a fixture: with one shared class each table would run through both parsers.
class DrivesFile : public ::testing::TestWithParam<parse_case> {};

// Judges the outcome of either parser against its row. Only the side that applies is compared, so
// what a parser leaves in the list after a mistake is not checked here.
void expect_parse(const parse_case &c, bool ok, const std::vector<dos_drive> &got,
                  const std::string &error) {
    // The parser's message is streamed so that a good text refused by mistake shows the reason in
    // the failure.
    EXPECT_EQ(ok, c.error.empty()) << error;
    if (ok) {
        EXPECT_EQ(listed(got), c.drives);
    } else {
        EXPECT_EQ(error, c.error);
    }
}

TEST_P(DrivesVariable, ReadsTheEntriesOrSaysWhatIsWrong) {
    std::vector<dos_drive> got;
    std::string error;
    // Both outputs start empty, so whatever is compared afterwards was put there by this call.
    bool ok = dos_drives_parse_variable(GetParam().text, got, error);
    expect_parse(GetParam(), ok, got, error);
}

TEST_P(DrivesFile, ReadsTheLinesOrSaysWhichIsWrong) {
    std::vector<dos_drive> got;
    std::string error;
    // The same row type as for the variable, but a line break ends an entry here and a semicolon
    // does not: "C=/a;D=/b" is one drive whose folder is "/a;D=/b".
    bool ok = dos_drives_parse_file(GetParam().text, got, error);
    expect_parse(GetParam(), ok, got, error);
}

// The last argument makes the test names. GoogleTest wants them unique within a suite, so two rows
// of one table must not share a name; rows of different tables may.
INSTANTIATE_TEST_SUITE_P(Cases, DrivesVariable, ::testing::ValuesIn(variable_cases),
                         case_name<parse_case>);
INSTANTIATE_TEST_SUITE_P(Cases, DrivesFile, ::testing::ValuesIn(file_cases), case_name<parse_case>);

// What start-up puts in use: the variable when it is set, even empty, else
// the file when it is there; nothing said is C: at the root.
struct load_case {
    const char *name;
    // Null and "" are different cases: null lets the file decide, while "" counts as set and gives
    // C: at the root even when a file names other drives.
    const char *variable; // null for unset
    // Null leaves the file uncreated, which is not the same input as a file holding only comments,
    // though both end with C: at the root.
    const char *file;     // the file's text, null for no file
    std::string drives;   // in use afterwards, when it loads
    std::string error;    // else the line after "plovix: " ("%" for the file's path)
};

// clang-format off
const load_case load_cases[] = {
    {"nothing said",                nullptr,       nullptr,                    "C=/",                 ""},
    {"the file as shipped",         nullptr,       "# C=/home/bbs/dos\n",      "C=/",                 ""},
    {"the file",                    nullptr,       "C=/home/bbs/dos\n",        "C=/home/bbs/dos",     ""},
    {"the variable over the file",  "D=/srv",      "C=/home/bbs/dos\n",        "D=/srv",              ""},
    {"an empty variable",           "",            "C=/home/bbs/dos\n",        "C=/",                 ""},
    {"a malformed variable",        "C:/x",        "C=/home/bbs/dos\n",        "", "PLOVIX_DRIVES: \"C:/x\": a drive is a letter, \"=\" and an absolute folder"},
    {"a malformed file",            nullptr,       "#\nC=/a\nC=/b\n",          "", "%:3: \"C=/b\": drive C: is said twice"},
    {"a good variable, a bad file", "C=/a",        "nonsense\n",               "C=/a",                ""},
};
// clang-format on

class DrivesLoad : public ::testing::TestWithParam<load_case> {};

// Each row puts a marker drive in use, loads, and then looks at the drives in use, since
// dos_drives_load hands back only success and a message.
TEST_P(DrivesLoad, TakesTheVariableElseTheFile) {
    const load_case &c = GetParam();
    temp_dir t;
    std::string file = t.path + "/drives";
    // The path is passed to the load either way; without this write nothing exists there.
    if (c.file) t.write("drives", c.file);
    // A drive that no row names. After a good load it must be gone, and after a bad one it must
    // still be there, which shows that a failed load changes nothing.
    dos_set_drives({{'Z', "/before"}});
    std::string error;
    // The variable's value goes in as an argument, so the test neither reads nor alters the
    // environment it runs in.
    bool ok = dos_drives_load(c.variable, file, error);
    EXPECT_EQ(ok, c.error.empty()) << error;
    if (ok) {
        EXPECT_EQ(listed(dos_drives()), c.drives);
    } else {
        std::string want = c.error;
        // The temporary folder is known only at run time, so the table cannot spell it: "%:3: ..."
        // becomes the file's path followed by ":3: ...". Errors about the variable start with its
        // name and are left as they are.
        if (want[0] == '%') want.replace(0, 1, file);
        EXPECT_EQ(error, want);
        EXPECT_EQ(listed(dos_drives()), "Z=/before"); // nothing taken from a bad start
    }
    // The drives in use are shared by the whole process. An empty list brings back the default, C:
    // at the root, so that the next test does not start with this one's drives.
    dos_set_drives({});
}

INSTANTIATE_TEST_SUITE_P(Cases, DrivesLoad, ::testing::ValuesIn(load_cases), case_name<load_case>);

// Only a missing file means that nothing was said. Something at the path that cannot be read as a
// file must stop the load, or the sysop's drives would silently give way to the default.
TEST(DrivesLoadFile, AFileThatCannotBeReadIsAMistake) {
    temp_dir t;
    t.mkdir("drives");
    std::string error;
    EXPECT_FALSE(dos_drives_load(nullptr, t.path + "/drives", error));
    // No line number follows the path, because the fault is in the file as a whole; the words are
    // the system's own for the error.
    EXPECT_EQ(error, t.path + "/drives: Is a directory");
    // Opening a FIFO for reading normally blocks until a writer opens it, and none ever does here,
    // so a load that opened it plainly would hang the test.
    ASSERT_EQ(mkfifo((t.path + "/fifo").c_str(), 0644), 0);
    EXPECT_FALSE(dos_drives_load(nullptr, t.path + "/fifo", error)); // and it did not wait
    EXPECT_EQ(error, t.path + "/fifo: not a regular file");
    dos_set_drives({});
}

// A link that loops is there all the same: a mistake, not a file that is missing.
TEST(DrivesLoadFile, ALinkLoopIsAMistake) {
    temp_dir t;
    // The target is relative to the link's own folder, so the link names itself and following it
    // ends in ELOOP, not in the ENOENT of a missing file.
    ASSERT_EQ(symlink("drives", (t.path + "/drives").c_str()), 0);
    // The marker shows below that the refused load left the drives in use alone.
    dos_set_drives({{'Z', "/before"}});
    std::string error;
    EXPECT_FALSE(dos_drives_load(nullptr, t.path + "/drives", error));
    EXPECT_EQ(error, t.path + "/drives: Too many levels of symbolic links");
    EXPECT_EQ(listed(dos_drives()), "Z=/before");
    dos_set_drives({});
}

// A file the sysop may not read (mode 000, another's) is a mistake too.
// Root reads every file, so the load runs in a child that takes unused ids
// (no account needed) and sends back what it found.
TEST(DrivesLoadFile, AFileThatMayNotBeReadIsAMistake) {
    // Dropping the groups and taking other ids both need privilege, so without root there is no
    // way to run the child.
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to load as another user";
    temp_dir t;
    // Lets the child pass through the folder. Otherwise the folder could cause the same
    // "Permission denied", and the file's own mode would not be what is tested.
    chmod(t.path.c_str(), 0755);
    t.write("drives", "C=/home/bbs/dos\n");
    ASSERT_EQ(chmod((t.path + "/drives").c_str(), 0), 0);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The ids are changed in a child because a process that has given up root this way cannot take
    // it back, and the tests after this one still run in the parent.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        const unsigned unused_id = 47201; // no account has it
        // The order matters: once setuid has given up root, the calls that change the groups and
        // the group id would be refused.
        if (setgroups(0, nullptr) != 0 || setgid(unused_id) != 0 || setuid(unused_id) != 0)
            _exit(125);
        std::string error;
        bool ok = dos_drives_load(nullptr, t.path + "/drives", error);
        // The first word tells the two outcomes apart, so a load that wrongly succeeds fails the
        // comparison below and shows the drives it took.
        std::string said = (ok ? "loaded " + listed(dos_drives()) : "error " + error);
        // _exit and not exit or return: the child must not run the parent's exit handlers, flush
        // its copied output a second time or go on with the remaining tests. A short write exits
        // with 126, so that a truncated message is not compared.
        _exit(write(fds[1], said.data(), said.size()) == (ssize_t)said.size() ? 0 : 126);
    }
    // Must come before the reading: while the parent itself holds a write end open, read never
    // reports the end and the loop would wait for ever.
    close(fds[1]);
    std::string said;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        said.append(buf, (size_t)n);
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The exit code means something only after a normal exit, so that is asked first. Code 125
    // (ids not changed) and 126 (message not sent) both stop the test here.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could not run";
    EXPECT_EQ(said, "error " + t.path + "/drives: Permission denied");
}

TEST(DrivesFilePath, ThisBuildReadsItWhereItIsInstalled) {
    std::string file = dos_drives_file;
    // Only the ending is fixed, as the folder before it depends on where the build is installed.
    // The path must have at least the 14 characters of the ending, or the subtraction wraps and
    // substr throws.
    EXPECT_EQ(file.substr(file.size() - strlen("/plovix/drives")), "/plovix/drives");
    // An absolute path, so the file found does not depend on the folder the program is started
    // from.
    EXPECT_EQ(file[0], '/');
}

struct holding_case {
    const char *name;
    // The drives are written as in the variable, and path is the absolute path looked up among
    // them.
    std::string drives, path;
    char letter; // 0 for none
    // What is left of the path after the folder, starting with its slash, or empty for the folder
    // itself. Not compared when no drive holds the path.
    std::string below;
};

// clang-format off
const holding_case holding_cases[] = {
    {"the root holds everything",      "C=/",                     "/home/bbs",         'C', "/home/bbs"},
    {"the root itself",                "C=/",                     "/",                 'C', ""},
    {"below a folder",                 "C=/home/bbs/dos",         "/home/bbs/dos/BBS", 'C', "/BBS"},
    {"the folder itself",              "C=/home/bbs/dos",         "/home/bbs/dos",     'C', ""},
    {"a name that only starts alike",  "C=/home/bbs/dos",         "/home/bbs/dosbox",  0,   ""},
    {"above the folder",               "C=/home/bbs/dos",         "/home/bbs",         0,   ""},
    {"the more specific drive",        "C=/home;D=/home/bbs",     "/home/bbs/x",       'D', "/x"},
    {"said in either order",           "D=/home/bbs;C=/home",     "/home/bbs/x",       'D', "/x"},
    {"the root and a folder",          "C=/;D=/srv",              "/srv/files",        'D', "/files"},
    {"the first said among equals",    "E=/srv;D=/srv",           "/srv/a",            'E', "/a"},
};
// clang-format on

TEST(DrivesHolding, TheMostSpecificDriveWhoseFolderHoldsIt) {
    for (const holding_case &c : holding_cases) {
        std::vector<dos_drive> drives;
        // A value that no row expects: had it started empty, the rows for the folder itself would
        // pass even if below were never written.
        std::string error, below = "unchanged";
        ASSERT_TRUE(dos_drives_parse_variable(c.drives, drives, error)) << error;
        // A folder matches only up to a whole name, so "/home/bbs/dos" does not hold
        // "/home/bbs/dosbox". Of several that match, the longest wins wherever it stands in the
        // list: for "/home/bbs/x", D=/home/bbs beats C=/home and leaves "/x". Equal folders go to
        // the one said first.
        const dos_drive *d = dos_drive_holding(drives, c.path, below);
        EXPECT_EQ(d ? d->letter : 0, c.letter) << c.name;
        if (d) {
            EXPECT_EQ(below, c.below) << c.name;
        }
    }
}

TEST(DrivesNamed, ALetterWithNoFolderIsNoDrive) {
    std::vector<dos_drive> drives;
    std::string error;
    ASSERT_TRUE(dos_drives_parse_variable("D=/srv;C=/home", drives, error));
    dos_set_drives(drives);
    // The lookup goes by letter in either case and not by position: C: was said second and is
    // asked for in small.
    EXPECT_EQ(dos_drive_named('c')->folder, "/home");
    EXPECT_EQ(dos_drive_named('D')->folder, "/srv");
    EXPECT_EQ(dos_drive_named('E'), nullptr);
    dos_set_drives({});
    // With no drives set, C: still answers with the root, while D: from the earlier list is gone.
    EXPECT_EQ(dos_drive_named('C')->folder, "/");
    EXPECT_EQ(dos_drive_named('D'), nullptr);
}

// "." and ".." on the DOS path, as DOS resolves them: from the root, or from
// a start depth names below it, never above the drive's root.
TEST(DosResolveDots, DropsTheNameBeforeAndStaysOnTheDrive) {
    // clang-format off
    const struct { const char *path; size_t depth; const char *names; } cases[] = {
        {"C:\\BBSA\\..\\..\\SECRET\\TAGLINES.TXT", 0, "SECRET TAGLINES.TXT"},
        {"C:\\..\\BBSB\\GFILES\\TAGLINES.TXT",       0, "BBSB GFILES TAGLINES.TXT"},
        {"C:\\..",                                     0, ""},
        {"\\.\\A\\.\\B\\.",                          5, "A B"},
        {"A\\..\\B",                                  0, "B"},
        {"NOTHERE\\..\\X",                            0, "X"},
        {"..\\..\\..\\X",                             2, ".. .. X"},
        {"..\\X\\..\\..\\Y",                          1, ".. Y"},
        {"A\\..\\..\\B",                              1, ".. B"},
        {"C:..\\..\\X",                               0, "X"},
        {"\\..\\X",                                   9, "X"}, // from the root, whatever the start
        {"...\\X",                                     0, "... X"},
    };
    // clang-format on
    for (const auto &c : cases) {
        dos_path_names p;
        // The drive prefix does not become a name, which is why "C:\\.." can end as no names at
        // all.
        ASSERT_TRUE(dos_path_to_names(c.path, p)) << c.path;
        // A ".." drops the name before it; with none left it is kept while the start depth allows,
        // and then discarded. From depth 1, "..\\X\\..\\..\\Y" keeps the first "..", lets the
        // second drop X, discards the third and ends as ".. Y". A path that starts at the root
        // ignores the depth.
        dos_resolve_dots(p, c.depth);
        std::string got;
        for (const std::string &n : p.names)
            got += (got.empty() ? "" : " ") + n;
        EXPECT_EQ(got, c.names) << c.path << " from " << c.depth;
    }
}

// At most eight characters, then optionally one dot and one to three more: "12345678.123" fits,
// "123456789" and "TAGLINES.TXTX" do not. Small letters and bytes above 0x7F pass, control bytes
// and blanks do not, and "." and ".." pass although other names may not start or end with a dot.
TEST(DosNameFits, EightDotThreeOfTheCharactersDosAllows) {
    // clang-format off
    const struct { const char *name; bool fits; } cases[] = {
        {"BBS", true}, {"bbs", true}, {"GFILES", true}, {"TAGLINES.TXT", true},
        {"12345678.123", true}, {"A.B", true}, {"~$!%&'()", true}, {"-@^_`{}#.!", true},
        {"BBS~1", true}, {"CAF\x82", true}, {".", true}, {"..", true}, {"#1", true}, {"$$$", true},
        {"123456789", false}, {"TAGLINES.TXTX", false}, {"my-bbs-system", false},
        {"A.B.C", false}, {"NAME.", false}, {".profile", false}, {"", false}, {"MY BBS", false},
        {"A+B", false}, {"A,B", false}, {"A;B", false}, {"A=B", false}, {"A[1]", false},
        {"A\"B", false}, {"A*", false}, {"A?", false}, {"A<B", false}, {"A>B", false},
        {"A|B", false}, {"A:B", false}, {"A\x01", false}, {"A\x1f", false},
    };
    // clang-format on
    for (const auto &c : cases)
        EXPECT_EQ(dos_name_fits(c.name), c.fits) << c.name;
    EXPECT_TRUE(dos_path_names_fit("C:\\BBS\\GFILES\\TAGLINES.TXT"));
    // A doubled separator is passed over, although an empty name does not fit when asked about
    // alone.
    EXPECT_TRUE(dos_path_names_fit("C:\\\\TAGLINES.TXT"));
    // One name that does not fit is enough to refuse the path, wherever it stands.
    EXPECT_FALSE(dos_path_names_fit("C:\\home\\my-bbs-system\\TAGLINES.TXT"));
    // BBS would fit; it is the digit in place of a drive letter that is refused.
    EXPECT_FALSE(dos_path_names_fit("1:\\BBS"));
}

} // namespace
