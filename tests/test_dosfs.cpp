// DOS paths on the host: resolution, existence, opening, deleting, saving,
// and the DOS split of a path.
#include "host/host.h"
#include "dos/dosname.h"
#include "posix/walk.h"
#include "dos/drives.h"

#include "tests/support.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// The DOS form of a host path under the test directory.
std::string dos_form(const std::string &host) {
    std::string d = "C:" + host;
    for (char &c : d)
        if (c == '/') c = '\\';
    return d;
}

struct locate_case {
    const char *name;
    std::string path; // "@" stands for the test directory's DOS form, "^" for its host form
    std::string host; // where it leads ("@" for the test directory), or "" for nowhere
};

class Locate : public ::testing::TestWithParam<locate_case> {};

// A look-up ends on a directory and a name in it: the entry the host has
// there, or the directory and the name as written where nothing matches.
TEST_P(Locate, LeadsWhereTheHostWould) {
    temp_dir t;
    t.mkdir("bbs");
    t.mkdir("bbs/gfiles");
    t.write("bbs/gfiles/taglines.txt", "x");
    t.write("SAME", ""), t.write("Same", ""), t.write("same", "");
    t.write("caf\xc3\xa9", "");
    t.mkdir("far/away");
    t.write("far/X", "");
    ASSERT_EQ(symlink("far/away", (t.path + "/lnk").c_str()), 0);
    const locate_case &c = GetParam();
    std::string path = c.path, want = c.host;
    if (path.rfind("@", 0) == 0) path = dos_form(t.path) + path.substr(1);
    if (path.find('^') != std::string::npos) path.replace(path.find('^'), 1, t.path.substr(1));
    if (want.rfind("@", 0) == 0) want = t.path + want.substr(1);
    dos_place at;
    ASSERT_EQ(dos_locate(path.c_str(), at), !want.empty()) << path;
    if (want.empty()) return;
    struct stat got, expected;
    if (lstat(want.c_str(), &expected) == 0) {
        ASSERT_EQ(fstatat(at.dir, at.name.c_str(), &got, AT_SYMLINK_NOFOLLOW), 0) << at.name;
    } else {
        // Not there: the name as written, in the directory it would be in.
        EXPECT_EQ(at.name, want.substr(want.rfind('/') + 1));
        ASSERT_EQ(stat(want.substr(0, want.rfind('/')).c_str(), &expected), 0);
        ASSERT_EQ(fstatat(at.dir, "", &got, AT_EMPTY_PATH), 0);
    }
    EXPECT_EQ(got.st_dev, expected.st_dev);
    EXPECT_EQ(got.st_ino, expected.st_ino);
}

// clang-format off
const locate_case locate_cases[] = {
    {"upper case finds lower case",                "@\\BBS\\GFILES\\TAGLINES.TXT",              "@/bbs/gfiles/taglines.txt"},
    {"forward slashes and a small drive letter",   "c:/^/bbs/GFiles/TagLines.Txt",              "@/bbs/gfiles/taglines.txt"},
    {"relative to the current directory",          "BBS\\GFILES\\TAGLINES.TXT",                 "@/bbs/gfiles/taglines.txt"},
    {"drive then relative",                        "C:bbs\\gfiles",                             "@/bbs/gfiles"},
    {"dot and dot-dot",                            "BBS\\.\\GFILES\\..\\GFILES\\TAGLINES.TXT",   "@/bbs/gfiles/taglines.txt"},
    {"repeated separators count as one",           "BBS\\\\GFILES//\\TAGLINES.TXT",              "@/bbs/gfiles/taglines.txt"},
    {"an exact match wins",                        "Same",                                      "@/Same"},
    {"else the first in byte order",               "sAME",                                      "@/SAME"},
    {"cp437 becomes utf-8",                        "CAF\x82",                                   "@/caf\xc3\xa9"},
    {"a missing name is kept as written",          "BBS\\New.Txt",                               "@/bbs/New.Txt"},
    {"the root",                                   "C:\\",                                      "/"},
    {"no way above the root",                      "C:\\..\\..",                                "/"},
    {"another drive does not exist",               "D:\\BBS",                                    ""},
    {"dot-dot drops a link's name, not its target", "LNK\\..\\X",                               "@/X"},
    {"dot-dot drops a missing name",               "NOTHERE\\..\\SAME",                         "@/SAME"},
    {"dot-dot drops a file's name",                "SAME\\..\\SAME",                            "@/SAME"},
    {"dot-dot at a drive's root stays there",      "C:\\..\\^\\BBS\\GFILES\\TAGLINES.TXT",       "@/bbs/gfiles/taglines.txt"},
    {"a relative path climbs to the root, no more", "..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\^\\SAME",  "@/SAME"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, Locate, ::testing::ValuesIn(locate_cases), case_name<locate_case>);

// Every name of one look-up that needs the case-blind match is found from
// one read of its directory, however often the path comes back to it.
TEST(DosFiles, ALookUpReadsEachDirectoryOnce) {
    temp_dir t;
    t.mkdir("sub");
    t.write("sub/file", "x");
    unsigned long before = dos_directory_reads();
    EXPECT_TRUE(dos_exists("SUB\\..\\SUB\\..\\SUB\\FILE"));
    EXPECT_EQ(dos_directory_reads() - before, 2u); // the test directory and sub
    before = dos_directory_reads();
    EXPECT_TRUE(dos_exists("sub\\file")); // exact names need no read at all
    EXPECT_EQ(dos_directory_reads() - before, 0u);
    before = dos_directory_reads();
    EXPECT_TRUE(dos_exists("SUB\\FILE")); // nothing is kept from one look-up to the next
    EXPECT_EQ(dos_directory_reads() - before, 2u);
}

// With a drive said, "." and ".." stay inside its folder, as the editor's
// emulator keeps them: no typed path climbs out of the drive on the host,
// and one that climbs past the drive's root is looked up from that root.
TEST(DosFiles, DotDotNeverLeavesADrive) {
    temp_dir t;
    t.mkdir("dos/bbsa"), t.mkdir("dos/bbsb/gfiles");
    t.write("secret", "outside the drive");
    t.write("dos/bbsb/gfiles/taglines.txt", "inside");
    dos_set_drives({{'C', t.path + "/dos"}});
    ASSERT_EQ(chdir((t.path + "/dos/bbsa").c_str()), 0);
    // clang-format off
    const struct { const char *path; bool found; } cases[] = {
        {"C:\\BBSA\\..\\..\\SECRET",                  false},
        {"..\\..\\SECRET",                               false},
        {"..\\..\\..\\..\\..\\..\\..\\..\\SECRET",           false},
        {"C:..\\..\\SECRET",                             false},
        {"C:\\..\\BBSB\\GFILES\\TAGLINES.TXT",           true},
        {"..\\..\\BBSB\\GFILES\\TAGLINES.TXT",           true},
        {"..\\BBSB\\.\\GFILES\\TAGLINES.TXT",            true},
        {"C:\\BBSA\\..\\..\\BBSB\\GFILES\\TAGLINES.TXT", true},
        {"NOTHERE\\..\\..\\BBSB\\GFILES\\TAGLINES.TXT",  true},
    };
    // clang-format on
    for (const auto &c : cases) {
        EXPECT_EQ(dos_exists(c.path), c.found) << c.path;
        char buf[32];
        dos_result r = dos_load(c.path, buf, sizeof buf);
        EXPECT_EQ(r.error, c.found ? 0 : ENOENT) << c.path;
        if (c.found) {
            EXPECT_EQ(std::string(buf, r.bytes), "inside") << c.path;
        }
    }
    dos_set_drives({});
}

// What an existence test read serves only a load or a save of the same path
// just after it: a second test, or a load after another look-up, sees the
// directory as it is now.
TEST(DosFiles, WhatATestReadServesOnlyTheLoadOrSaveJustAfter) {
    temp_dir t;
    t.write("other", "");
    EXPECT_FALSE(dos_exists("NEW.CFG"));
    t.write("new.cfg", "made elsewhere");
    EXPECT_TRUE(dos_exists("NEW.CFG"));
    char buf[16];
    EXPECT_FALSE(dos_exists("LATE.CFG"));
    t.write("late.cfg", "late");
    EXPECT_FALSE(dos_exists("OTHER.CFG")); // another look-up between
    dos_result got = dos_load("LATE.CFG", buf, sizeof buf);
    ASSERT_TRUE(got);
    EXPECT_EQ(std::string(buf, got.bytes), "late");
}

TEST(DosFiles, CurrentDirectoryIsADosPathInCp437) {
    temp_dir t;
    std::string cwd;
    ASSERT_TRUE(dos_getcwd(cwd));
    EXPECT_EQ(cwd, dos_form(t.path));
    t.mkdir("caf\xc3\xa9");
    ASSERT_EQ(chdir("caf\xc3\xa9"), 0);
    ASSERT_TRUE(dos_getcwd(cwd));
    EXPECT_EQ(cwd, dos_form(t.path) + "\\caf\x82");
    ASSERT_EQ(chdir(".."), 0);
    t.mkdir("euro\xe2\x82\xac"); // no CP437 form
    ASSERT_EQ(chdir("euro\xe2\x82\xac"), 0);
    EXPECT_FALSE(dos_getcwd(cwd));
    ASSERT_EQ(chdir("/"), 0);
    ASSERT_TRUE(dos_getcwd(cwd));
    EXPECT_EQ(cwd, "C:\\");
    ASSERT_EQ(chdir(t.path.c_str()), 0);
}

TEST(DosFiles, ExistenceDeleteAndOpen) {
    temp_dir t;
    t.write("file.txt", "x");
    t.mkdir("dir");
    ASSERT_EQ(symlink("nowhere", (t.path + "/dangling").c_str()), 0);
    ASSERT_EQ(symlink("file.txt", (t.path + "/link").c_str()), 0);
    ASSERT_EQ(mkfifo((t.path + "/fifo").c_str(), 0644), 0);

    EXPECT_TRUE(dos_exists("FILE.TXT"));
    EXPECT_TRUE(dos_exists("DIR"));
    EXPECT_TRUE(dos_exists("LINK"));
    EXPECT_FALSE(dos_exists("DANGLING"));
    EXPECT_FALSE(dos_exists("missing"));
    EXPECT_FALSE(dos_exists("E:FILE.TXT"));

    char byte[2];
    dos_result got = dos_load("File.Txt", byte, sizeof byte);
    EXPECT_TRUE(got);
    EXPECT_EQ(got.bytes, 1u);
    EXPECT_EQ(byte[0], 'x');
    EXPECT_FALSE(dos_load("DIR", byte, sizeof byte));
    EXPECT_FALSE(dos_load("FIFO", byte, sizeof byte)); // and it did not block
    EXPECT_EQ(dos_load("missing", byte, sizeof byte).error, ENOENT);

    EXPECT_FALSE(dos_delete("DIR"));
    EXPECT_TRUE(t.exists("dir"));
    EXPECT_TRUE(dos_delete("FILE.TXT"));
    EXPECT_FALSE(t.exists("file.txt"));
    EXPECT_FALSE(dos_delete("FILE.TXT"));
}

bool no_temporary_left(const temp_dir &t) {
    for (const std::string &name : t.list())
        if (name.find(".zendle") != std::string::npos) return false;
    return true;
}

TEST(DosSave, ReplacesTheFileKeepingItsModeAndLinks) {
    temp_dir t;
    t.write("zendle.cfg", "old contents");
    chmod((t.path + "/zendle.cfg").c_str(), 0640);
    ASSERT_TRUE(dos_save("ZENDLE.CFG", "new", 3));
    EXPECT_EQ(t.read("zendle.cfg"), "new");
    struct stat st;
    stat((t.path + "/zendle.cfg").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_FALSE(t.exists("ZENDLE.CFG"));

    t.mkdir("real");
    t.write("real/target.cfg", "old");
    ASSERT_EQ(symlink("real/target.cfg", (t.path + "/link.cfg").c_str()), 0);
    ASSERT_TRUE(dos_save("link.cfg", "via link", 8));
    struct stat lst;
    lstat((t.path + "/link.cfg").c_str(), &lst);
    EXPECT_TRUE(S_ISLNK(lst.st_mode));
    EXPECT_EQ(t.read("real/target.cfg"), "via link");
    EXPECT_TRUE(no_temporary_left(t));
}

// Saves through links as a user makes them: each of these lands on its
// target, which holds the new bytes, and every link stays a link.
struct through_case {
    const char *name;
    std::vector<std::pair<std::string, std::string>> links; // name, target; "@" is the test dir
    std::string target; // the file that must hold the new bytes ("@" as above)
    bool needs_root = false;
};

std::string chain_of(int n) { return "l" + std::to_string(n); }

std::vector<std::pair<std::string, std::string>> long_chain() {
    std::vector<std::pair<std::string, std::string>> links = {{"zendle.cfg", chain_of(1)}};
    for (int i = 1; i < 30; i++)
        links.push_back({chain_of(i), chain_of(i + 1)});
    links.push_back({chain_of(30), "real/target.cfg"});
    return links;
}

const std::string root_file = "/plovix-dosfs-test-" + std::to_string(getpid()) + ".cfg";

// clang-format off
const through_case through_cases[] = {
    {"a directory link with an absolute target", {{"dir", "@/real"}, {"zendle.cfg", "dir/target.cfg"}}, "@/real/target.cfg"},
    {"an absolute link through a directory link", {{"dir", "real"}, {"zendle.cfg", "@/dir/target.cfg"}}, "@/real/target.cfg"},
    {"a link to a file in the root",              {{"zendle.cfg", root_file}},                          root_file, true},
    {"a chain of thirty links",                   long_chain(),                                         "@/real/target.cfg"},
};
// clang-format on

class DosSaveThrough : public ::testing::TestWithParam<through_case> {};

TEST_P(DosSaveThrough, LandsOnTheTarget) {
    const through_case &c = GetParam();
    if (c.needs_root && geteuid() != 0) GTEST_SKIP() << "needs root, to write in /";
    temp_dir t;
    auto at = [&t](std::string p) { return p[0] == '@' ? t.path + p.substr(1) : p; };
    t.mkdir("real");
    std::string target = at(c.target);
    {
        FILE *f = fopen(target.c_str(), "w");
        ASSERT_TRUE(f);
        fputs("old", f);
        fclose(f);
    }
    for (const auto &l : c.links)
        ASSERT_EQ(symlink(at(l.second).c_str(), (t.path + "/" + l.first).c_str()), 0);
    dos_result r = dos_save("ZENDLE.CFG", "new bytes", 9);
    FILE *f = fopen(target.c_str(), "r");
    char buf[32] = {};
    size_t n = f ? fread(buf, 1, sizeof buf, f) : 0;
    if (f) fclose(f);
    if (c.needs_root) unlink(target.c_str());
    EXPECT_TRUE(r) << strerror(r.error);
    EXPECT_EQ(std::string(buf, n), "new bytes");
    for (const auto &l : c.links) {
        struct stat st;
        ASSERT_EQ(lstat((t.path + "/" + l.first).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << l.first;
    }
    EXPECT_TRUE(no_temporary_left(t));
    if (!c.needs_root) {
        EXPECT_EQ(t.list("real"), std::vector<std::string>{"target.cfg"});
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DosSaveThrough, ::testing::ValuesIn(through_cases),
                         case_name<through_case>);

// A file without an ACL in a directory whose default ACL every new file
// inherits: the temporary file's inherited ACL is taken off, and the save
// goes by rename.
TEST(DosSave, ADefaultAclOnTheDirectoryDoesNotRuleOutTheRename) {
    if (system("command -v setfacl >/dev/null 2>&1") != 0) GTEST_SKIP() << "setfacl is missing";
    temp_dir t;
    t.write("zendle.cfg", "old");
    chmod((t.path + "/zendle.cfg").c_str(), 0640);
    ASSERT_EQ(system(("setfacl -d -m u:47003:rw '" + t.path + "'").c_str()), 0);
    struct stat before, after;
    ASSERT_EQ(stat((t.path + "/zendle.cfg").c_str(), &before), 0);
    ASSERT_TRUE(dos_save("zendle.cfg", "new", 3));
    ASSERT_EQ(stat((t.path + "/zendle.cfg").c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_LT(getxattr((t.path + "/zendle.cfg").c_str(), "system.posix_acl_access", nullptr, 0), 0);
    EXPECT_EQ(t.read("zendle.cfg"), "new");
}

// What a load or a save says about its failure: the name looked up by its
// full host path (the link's own), and the system's reason.
TEST(DosFiles, AFailureNamesThePathLookedUpAndWhy) {
    temp_dir t;
    t.mkdir("sub");
    ASSERT_EQ(symlink("loop", (t.path + "/sub/loop").c_str()), 0);
    char buf[4];
    dos_result r = dos_load("SUB\\LOOP", buf, sizeof buf);
    EXPECT_EQ(r.error, ELOOP);
    EXPECT_EQ(r.host_path, t.path + "/sub/loop");
    EXPECT_EQ(dos_reason(r), strerror(ELOOP));
    EXPECT_TRUE(dos_exists("SUB\\LOOP")); // the link itself is there
    r = dos_save("C:" + dos_form(t.path).substr(2) + "\\SUB\\LOOP", "x", 1);
    EXPECT_EQ(r.error, ELOOP);
    EXPECT_EQ(r.host_path, t.path + "/sub/loop");
    r.error = dos_error_untrusted_link;
    EXPECT_EQ(dos_reason(r), "symbolic link not trusted");
}

TEST(DosSave, NewFilesTakeTheNameAsWritten) {
    temp_dir t;
    ASSERT_TRUE(dos_save("zendle.cfg", "abc", 3));
    EXPECT_EQ(t.read("zendle.cfg"), "abc");
}

TEST(DosSave, AFailedSaveLeavesTheOldFileWhole) {
    temp_dir t;
    t.write("zendle.cfg", std::string(86, 'o'));
    // Past the file-size limit every write fails; the child reports the save.
    pid_t pid = fork();
    if (pid == 0) {
        struct rlimit rl = {10, 10};
        setrlimit(RLIMIT_FSIZE, &rl);
        signal(SIGXFSZ, SIG_IGN);
        _exit(dos_save("zendle.cfg", std::string(86, 'n').data(), 86) ? 0 : 3);
    }
    int status;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(t.read("zendle.cfg"), std::string(86, 'o'));
    EXPECT_TRUE(no_temporary_left(t));
    // Something that is not a file is never replaced.
    t.mkdir("dir.cfg");
    EXPECT_FALSE(dos_save("dir.cfg", "x", 1));
    EXPECT_TRUE(no_temporary_left(t));
}

struct split_case {
    const char *path, *drive, *dir, *name, *ext;
};

// A first run's creation: written whole where the name is free; where
// anything of that name is there, EEXIST and that entry left as it was, with
// no temporary file behind.
struct create_case {
    const char *name;
    std::vector<std::string> tree; // "name" a file holding "old", "name/" a directory, "a>b" a link
    std::string path;
    int error;
    std::string created; // the host name that holds the new bytes, if any
};

// clang-format off
const create_case create_cases[] = {
    {"a free name is created",                {},                          "NEW.CFG",  0,      "NEW.CFG"},
    {"a file there is left alone",            {"new.cfg"},                 "NEW.CFG",  EEXIST, ""},
    {"a directory there is left alone",       {"new.cfg/"},                "NEW.CFG",  EEXIST, ""},
    {"a dangling link creates its target",    {"new.cfg>target.cfg"},      "NEW.CFG",  0,      "target.cfg"},
    {"a link to a file there is left alone",  {"target.cfg", "new.cfg>target.cfg"}, "NEW.CFG", EEXIST, ""},
};
// clang-format on

class DosCreate : public ::testing::TestWithParam<create_case> {};

TEST_P(DosCreate, WritesOnlyWhereNothingIs) {
    const create_case &c = GetParam();
    temp_dir t;
    for (const std::string &e : c.tree) {
        size_t arrow = e.find('>');
        if (arrow != std::string::npos)
            ASSERT_EQ(symlink(e.substr(arrow + 1).c_str(), e.substr(0, arrow).c_str()), 0);
        else if (e.back() == '/')
            t.mkdir(e.substr(0, e.size() - 1));
        else
            t.write(e, "old");
    }
    std::vector<std::string> before = t.list();
    dos_result r = dos_create(c.path, "new bytes", 9);
    EXPECT_EQ(r.error, c.error);
    if (c.created.empty()) {
        EXPECT_EQ(t.list(), before);
        for (const std::string &e : c.tree)
            if (e.back() != '/' && e.find('>') == std::string::npos) {
                EXPECT_EQ(t.read(e), "old");
            }
    } else {
        EXPECT_EQ(t.read(c.created), "new bytes");
        before.push_back(c.created);
        std::sort(before.begin(), before.end());
        EXPECT_EQ(t.list(), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DosCreate, ::testing::ValuesIn(create_cases),
                         case_name<create_case>);

// A save's turn is a lock on the record itself that another open of the
// file cannot have while the turn lasts; no file is made for it, and with no
// record there is no turn.
TEST(DosTurn, IsALockOnTheRecordAndNothingElse) {
    temp_dir t;
    t.write("zendle.cfg", "record");
    int other = open("zendle.cfg", O_RDONLY);
    ASSERT_GE(other, 0);
    ASSERT_TRUE(dos_turn_begin("ZENDLE.CFG"));
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(t.list(), std::vector<std::string>({"zendle.cfg"}));
    dos_turn_end();
    EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    // Another holds it: the turn is not had, after its wait.
    EXPECT_FALSE(dos_turn_begin("zendle.cfg"));
    close(other);
    EXPECT_TRUE(dos_turn_begin("zendle.cfg"));
    dos_turn_end();
    ASSERT_EQ(unlink("zendle.cfg"), 0);
    EXPECT_FALSE(dos_turn_begin("zendle.cfg"));
}

TEST(DosSplit, CutsAsDosDoes) {
    // clang-format off
    const split_case cases[] = {
        {"C:\\BBS\\TAGLINES.TXT",     "C:", "\\BBS\\",     "TAGLINES", ".TXT"},
        {"   C:\\BBS\\TAGS.TXT",      "C:", "\\BBS\\",     "TAGS",     ".TXT"},
        {"C:TAGLINES.TXT",             "C:", "",            "TAGLINES", ".TXT"},
        {"TAGLINES.TXT",               "",   "",            "TAGLINES", ".TXT"},
        {"C:\\TAGLINES2.TXT",          "C:", "\\",          "TAGLINES", ".TXT"},
        {"C:\\BBS\\TAGLINES.TXTX",    "C:", "\\BBS\\",     "TAGLINES", ".TXT"},
        {"C:\\BBS\\TAGLINES.OLD.TXT", "C:", "\\BBS\\",     "TAGLINES", ".TXT"}, // the last dot
        {"C:\\BBS\\TAGS.TXT.OLD",     "C:", "\\BBS\\",     "TAGS.TXT", ".OLD"},
        {"C:\\BBS",                    "C:", "\\",          "BBS",      ""},
        {"a/b\\c.d/e",                 "",   "a/b\\c.d/",   "e",        ""},
        {"x:y:z.t",                    "x:", "",            "y:z",      ".t"},
        {"C:\\A\\*?.TX",               "C:", "\\A\\",       "*?",       ".TX"},
        {"C:\\A\\name.",               "C:", "\\A\\",       "name",     "."},
        {"C:\\A\\.profile",            "C:", "\\A\\",       "",         ".pro"},
        {"",                           "",   "",            "",         ""},
    };
    // clang-format on
    for (const auto &c : cases) {
        dos_path_parts p = dos_split(c.path);
        EXPECT_EQ(p.drive, c.drive) << c.path;
        EXPECT_EQ(p.dir, c.dir) << c.path;
        EXPECT_EQ(p.name, c.name) << c.path;
        EXPECT_EQ(p.ext, c.ext) << c.path;
    }
}

} // namespace
