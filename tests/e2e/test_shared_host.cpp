// The built program on a shared host, run as ordinary users: a test run as
// root forks, and the child takes unused numeric ids (no accounts needed)
// before it starts plovix. What a save keeps of the file (owner, group, mode,
// ACL, attributes, links), the links it will not follow, look-ups from a
// current directory that cannot be reached by name, and every signal that
// ends the program, mid-save and on a terminal that does not read included.
#include "tests/e2e/pty_session.h"
#include "tests/support.h"

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Ids no account on a test machine has.
const uid_t editor = 47001, sysop = 47002, member = 47003;
const gid_t bbs = 47101, strangers = 47102;

#define NEEDS_ROOT()                                                                               \
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the program as other users"

std::string old_record() { return test_record().quoting(0).path("C:\\OLD\\TAGLINES.TXT").debug(1); }
std::string new_record() { return test_record().path("C:\\OLD\\TAGLINES.TXT").debug(1); } // "q \r"

bool have_acl_tools() { return system("command -v setfacl >/dev/null 2>&1") == 0; }

std::string command_output(const std::string &cmd) {
    std::string out;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

// What a save must keep of a file.
struct file_facts {
    uid_t uid;
    gid_t gid;
    mode_t mode;
    nlink_t links;
    ino_t inode;
    std::string acl, attribute;
};

// attribute names the extended attribute to read, whichever the case set.
file_facts facts_of(const std::string &path, const char *attribute = "user.plovix") {
    struct stat st = {};
    lstat(path.c_str(), &st);
    file_facts f = {st.st_uid, st.st_gid, st.st_mode & 07777, st.st_nlink, st.st_ino, "", ""};
    if (have_acl_tools()) f.acl = command_output("getfacl -c -n '" + path + "' 2>/dev/null");
    char value[256];
    ssize_t n = lgetxattr(path.c_str(), attribute ? attribute : "user.plovix", value, sizeof value);
    if (n >= 0) f.attribute.assign(value, (size_t)n);
    return f;
}

// The names in a directory, sorted.
std::vector<std::string> names_in(const std::string &dir) {
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

run_as the_editor() { return user_ids(editor, bbs, {bbs}); }

// Where the test may (as root), the program runs as the editor's user in a
// test directory handed over to it, so that what is checked is what an
// ordinary user gets, not root; where it may not, as the test's own user.
run_as editor_owning(const temp_dir &t) {
    if (geteuid() != 0) return run_as();
    chmod(t.path.c_str(), 0755);
    for (const std::string &name : t.list())
        lchown((t.path + "/" + name).c_str(), editor, bbs);
    chown(t.path.c_str(), editor, bbs);
    return the_editor();
}

// Removes a tree too deep for any path to it to be written, from the top.
void remove_deep(int dir, const char *name) {
    int fd = openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd >= 0) {
        std::vector<std::string> names;
        if (DIR *d = fdopendir(dup(fd))) {
            while (struct dirent *e = readdir(d))
                if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
            closedir(d);
        }
        for (const std::string &n : names)
            if (unlinkat(fd, n.c_str(), 0) != 0) remove_deep(fd, n.c_str());
        close(fd);
    }
    unlinkat(dir, name, AT_REMOVEDIR);
}

// Runs the program headless in dir (opened here, as root, so that the child
// starts in it whatever it may search).
run_result run_in(const std::string &dir, const std::string &keys, const run_as &user,
                  const std::vector<std::string> &env = {}) {
    headless_options o;
    o.dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    o.user = user;
    o.env = env;
    run_result r = run_headless(keys, o);
    close(o.dir_fd);
    return r;
}

// ---- Saves that keep the file what it was -----------------------------------------

struct save_case {
    const char *name;
    uid_t dir_uid;
    gid_t dir_gid;
    mode_t dir_mode;
    uid_t file_uid;
    gid_t file_gid;
    mode_t file_mode;
    const char *acl;       // for setfacl -m, or null
    const char *attribute; // an extended attribute the file has, or null
    bool second_link;
    bool in_place;               // how the save must be made: written in place, or renamed
    bool as_root = false;        // Plovix runs as root, not as the editor's user
    bool attribute_lost = false; // the one loss a user cannot prevent: a capability, not as root
};

const char user_attr[] = "user.plovix";
// Only a process with CAP_SETFCAP may give a file capabilities, so the
// editor's user can read this one but cannot copy it, and its write in place
// clears it; root gives it back.
const char capability[] = "security.capability";

// clang-format off
const save_case save_cases[] = {
    {"own file renamed",                          editor, bbs,    0755,  editor, bbs,       0640,  nullptr,               nullptr,   false, false},
    {"set-group-id bit kept by a rename",         editor, bbs,    0755,  editor, bbs,       02750, nullptr,               nullptr,   false, false},
    {"set-user-id bit kept by a rename",          editor, bbs,    0755,  editor, bbs,       04640, nullptr,               nullptr,   false, false},
    {"mode 4644 renamed",                         editor, bbs,    0755,  editor, bbs,       04644, nullptr,               nullptr,   false, false},
    {"mode 2755 renamed",                         editor, bbs,    0755,  editor, bbs,       02755, nullptr,               nullptr,   false, false},
    {"mode 6755 renamed",                         editor, bbs,    0755,  editor, bbs,       06755, nullptr,               nullptr,   false, false},
    {"mode 1644 renamed",                         editor, bbs,    0755,  editor, bbs,       01644, nullptr,               nullptr,   false, false},
    {"mode 4644 in place",                        0,      0,      0755,  editor, bbs,       04644, nullptr,               nullptr,   false, true},
    {"mode 2750 in place",                        0,      0,      0755,  editor, bbs,       02750, nullptr,               nullptr,   false, true},
    {"mode 2755 in place",                        0,      0,      0755,  editor, bbs,       02755, nullptr,               nullptr,   false, true},
    {"mode 6755 in place",                        0,      0,      0755,  editor, bbs,       06755, nullptr,               nullptr,   false, true},
    {"mode 1644 in place",                        0,      0,      0755,  editor, bbs,       01644, nullptr,               nullptr,   false, true},
    {"a capability kept by root's rename",        editor, bbs,    0755,  editor, bbs,       0755,  nullptr,               capability, false, false, true},
    {"a capability kept by root in place",        editor, bbs,    0755,  editor, bbs,       0755,  nullptr,               capability, true,  true,  true},
    {"an acl copied by a rename",                 editor, bbs,    0755,  editor, bbs,       0640,  "u:47003:r,m::rw",     nullptr,   false, false},
    {"an attribute copied by a rename",           editor, bbs,    0755,  editor, bbs,       0640,  nullptr,               user_attr, false, false},
    {"own file in a sticky directory renamed",    0,      0,      01777, editor, bbs,       0640,  nullptr,               nullptr,   false, false},
    {"another user's file in place",              sysop,  bbs,    02775, sysop,  bbs,       0660,  nullptr,               nullptr,   false, true},
    {"root's file in place",                      sysop,  bbs,    02775, 0,      bbs,       0664,  nullptr,               nullptr,   false, true},
    {"a group the user is not in in place",       editor, bbs,    0755,  editor, strangers, 0640,  nullptr,               nullptr,   false, true},
    {"a capability it cannot copy is lost in place", editor, bbs, 0755, editor, bbs,       0640,  nullptr,               capability, false, true,  false, true},
    {"a second hard link in place",               editor, bbs,    0755,  editor, bbs,       0640,  nullptr,               nullptr,   true,  true},
    {"a directory it may not write in place",     0,      0,      0755,  editor, bbs,       0640,  nullptr,               nullptr,   false, true},
    {"another's file in a sticky directory",      0,      0,      01777, sysop,  bbs,       0666,  nullptr,               nullptr,   false, true},
    {"a sticky directory it may not write",       0,      0,      01755, editor, bbs,       0640,  nullptr,               nullptr,   false, true},
};
// clang-format on

class SharedSave : public ::testing::TestWithParam<save_case> {};

TEST_P(SharedSave, KeepsOwnerGroupModeAclAttributesAndLinks) {
    NEEDS_ROOT();
    const save_case &c = GetParam();
    if (c.acl && !have_acl_tools()) GTEST_SKIP() << "setfacl is not installed";
    temp_dir t;
    chmod(t.path.c_str(), 0755);
    std::string dir = t.path + "/bbs", file = dir + "/zendle.cfg";
    t.mkdir("bbs");
    // One save, on leaving, visible as the cut of the file's extra bytes.
    t.write("bbs/zendle.cfg", old_record() + "extra");
    ASSERT_EQ(chown(file.c_str(), c.file_uid, c.file_gid), 0);
    ASSERT_EQ(chmod(file.c_str(), c.file_mode), 0);
    if (c.acl) {
        ASSERT_EQ(system(("setfacl -m " + std::string(c.acl) + " '" + file + "'").c_str()), 0);
    }
    if (c.attribute == user_attr) {
        ASSERT_EQ(setxattr(file.c_str(), user_attr, "kept", 4, 0), 0);
    } else if (c.attribute == capability) {
        if (system("command -v setcap >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "setcap is not installed (libcap2-bin)";
        ASSERT_EQ(system(("setcap cap_net_raw+ep '" + file + "'").c_str()), 0);
    }
    if (c.second_link) {
        ASSERT_EQ(link(file.c_str(), (dir + "/zendle.bak").c_str()), 0);
    }
    ASSERT_EQ(chown(dir.c_str(), c.dir_uid, c.dir_gid), 0);
    ASSERT_EQ(chmod(dir.c_str(), c.dir_mode), 0);
    file_facts before = facts_of(file, c.attribute);
    if (c.attribute) {
        ASSERT_NE(before.attribute, "");
    }
    // Held open, the old inode cannot be freed and given to a later file.
    int old_fd = open(file.c_str(), O_RDONLY);

    // Where the file must be written in place, no temporary file is made
    // first, not even as a probe: one that is written fails its flush here.
    std::vector<std::string> env;
    if (c.in_place)
        env = {std::string("LD_PRELOAD=") + for_anyone(FAULT_SHIM),
               "PLOVIX_TEST_FAULT=fsync_eio:/.zendle.cfg.",
               "ASAN_OPTIONS=verify_asan_link_order=0"};
    run_result r = run_in(dir, "x", c.as_root ? run_as() : the_editor(), env);
    close(old_fd);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(file_bytes(file), old_record());
    file_facts after = facts_of(file, c.attribute);
    EXPECT_EQ(after.uid, before.uid);
    EXPECT_EQ(after.gid, before.gid);
    EXPECT_EQ(after.mode, before.mode);
    EXPECT_EQ(after.acl, before.acl);
    EXPECT_EQ(after.attribute, c.attribute_lost ? "" : before.attribute);
    EXPECT_EQ(after.links, before.links);
    EXPECT_EQ(after.inode == before.inode, c.in_place)
        << "inode " << before.inode << " -> " << after.inode;
    if (c.second_link) {
        EXPECT_EQ(file_bytes(dir + "/zendle.bak"), old_record());
    }
    std::vector<std::string> want = {"zendle.cfg"};
    if (c.second_link) want = {"zendle.bak", "zendle.cfg"};
    EXPECT_EQ(names_in(dir), want); // no temporary file left
}

INSTANTIATE_TEST_SUITE_P(Cases, SharedSave, ::testing::ValuesIn(save_cases), case_name<save_case>);

// A file the user may not write, or may not even read, is refused before
// anything is touched, as it always was: the message of the step that failed,
// and why.
struct refused_case {
    const char *name;
    mode_t mode;       // of the sysop's file; the user is in its group
    const char *out;   // the message on standard output
    bool nothing_else; // the directory holds nothing but the record afterwards
};

const refused_case refused_cases[] = {
    {"AFileTheUserMayNotWriteEndsWithTheWritingMessage", 0640,
     "Fatal: Error opening zendle.cfg for writing...\n", true},
    {"AFileTheUserMayNotReadEndsWithTheReadingMessage", 0600,
     "Fatal Error opening zendle.cfg for reading...\n", false},
};

class SharedSaveRefused : public ::testing::TestWithParam<refused_case> {};

TEST_P(SharedSaveRefused, EndsWithTheMessageAndTheFileUntouched) {
    NEEDS_ROOT();
    const refused_case &c = GetParam();
    temp_dir t;
    chmod(t.path.c_str(), 0755);
    std::string dir = t.path + "/bbs", file = dir + "/zendle.cfg";
    t.mkdir("bbs");
    t.write("bbs/zendle.cfg", old_record());
    chown(file.c_str(), sysop, bbs);
    chmod(file.c_str(), c.mode);
    chown(dir.c_str(), sysop, bbs);
    chmod(dir.c_str(), 02775);
    run_result r = run_in(dir, "q \rx", the_editor());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "plovix: " + file + ": Permission denied\n");
    EXPECT_EQ(file_bytes(file), old_record());
    if (c.nothing_else) {
        EXPECT_EQ(names_in(dir), std::vector<std::string>{"zendle.cfg"});
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SharedSaveRefused, ::testing::ValuesIn(refused_cases),
                         case_name<refused_case>);

// ---- Links --------------------------------------------------------------------------

struct link_case {
    const char *name;
    uid_t link_owner;
    const char *target; // from the shared directory
    run_as runner;
    int status;
    const char *out;
    bool followed;             // the target holds the new record afterwards
    const char *via = nullptr; // a directory link "via" in the shared directory, to this
    uid_t via_owner = 0;
};

const char not_trusted[] = "symbolic link not trusted";

const char reading_message[] = "Fatal Error opening zendle.cfg for reading...\n";
const char created_then_refused[] = "File: zendle.cfg does not exist...\n"
                                    "Creating zendle.cfg with default values.\n"
                                    "Fatal: Error opening zendle.cfg for writing...\n";

// clang-format off
const link_case link_cases[] = {
    {"a link another member planted is not followed",  member, "../private/secret",   user_ids(sysop, bbs, {bbs}),  1, reading_message,      false},
    {"a planted dangling link is not created through", member, "../private/new.cfg",  user_ids(sysop, bbs, {bbs}),  1, reading_message,      false},
    {"a planted dangling link into a group directory", member, "../real/new.cfg",     user_ids(editor, bbs, {bbs}), 1, reading_message,      false},
    {"the directory owner's link serves the editor",   sysop,  "../real/zendle.cfg",  user_ids(editor, bbs, {bbs}), 0, "",                   true},
    {"one's own link is followed",                     editor, "../real/zendle.cfg",  user_ids(editor, bbs, {bbs}), 0, "",                   true},
    {"root's link is followed",                        0,      "../real/zendle.cfg",  user_ids(editor, bbs, {bbs}), 0, "",                   true},
    {"a planted directory link on the way is not followed", sysop, "via/secret",       user_ids(sysop, bbs, {bbs}),  1, reading_message,      false, "../private", member},
    {"a trusted directory link on the way is followed", sysop,  "via/zendle.cfg",      user_ids(editor, bbs, {bbs}), 0, "",                   true,  "../real",    sysop},
    // The shared directory's group is every member's: a member's link there
    // has that group too, and is still the member's, leading only where the
    // member chose.
    {"a member's link to the member's own file is not followed", member, "../mine/zendle.cfg", user_ids(sysop, bbs, {bbs}), 1, reading_message, false},
};
// clang-format on

class SharedLink : public ::testing::TestWithParam<link_case> {};

TEST_P(SharedLink, IsFollowedOnlyWhenNoOtherUserCanHavePlantedIt) {
    NEEDS_ROOT();
    const link_case &c = GetParam();
    temp_dir t;
    chmod(t.path.c_str(), 0755);
    t.mkdir("shared"), t.mkdir("private"), t.mkdir("real");
    std::string shared = t.path + "/shared", secret = t.path + "/private/secret";
    std::string real = t.path + "/real/zendle.cfg";
    t.write("private/secret", "the sysop's own private bytes");
    t.write("real/zendle.cfg", old_record());
    chown(secret.c_str(), sysop, sysop);
    chmod(secret.c_str(), 0600);
    chown((t.path + "/private").c_str(), sysop, sysop);
    chmod((t.path + "/private").c_str(), 0700);
    chown(real.c_str(), sysop, bbs);
    chmod(real.c_str(), 0660);
    chown((t.path + "/real").c_str(), sysop, bbs);
    chmod((t.path + "/real").c_str(), 02775);
    t.mkdir("mine");
    std::string mine = t.path + "/mine/zendle.cfg";
    t.write("mine/zendle.cfg", old_record());
    chown(mine.c_str(), member, bbs);
    chmod(mine.c_str(), 0666);
    chown((t.path + "/mine").c_str(), member, bbs);
    chmod((t.path + "/mine").c_str(), 0777);
    std::string link_path = shared + "/zendle.cfg";
    ASSERT_EQ(symlink(c.target, link_path.c_str()), 0);
    ASSERT_EQ(lchown(link_path.c_str(), c.link_owner, bbs), 0);
    std::vector<std::string> names = {"zendle.cfg"};
    if (c.via) {
        ASSERT_EQ(symlink(c.via, (shared + "/via").c_str()), 0);
        ASSERT_EQ(lchown((shared + "/via").c_str(), c.via_owner, bbs), 0);
        names.insert(names.begin(), "via");
    }
    chown(shared.c_str(), sysop, bbs);
    chmod(shared.c_str(), 02775);

    run_result r = run_in(shared, "q \rx", c.runner);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    // A refused link is named by its own path, and so is the reason.
    EXPECT_EQ(r.err, c.followed ? "" : "plovix: " + link_path + ": " + not_trusted + "\n");
    EXPECT_EQ(file_bytes(secret), "the sysop's own private bytes");
    EXPECT_FALSE(t.exists("private/new.cfg"));
    EXPECT_FALSE(t.exists("real/new.cfg"));
    EXPECT_EQ(file_bytes(real), c.followed ? new_record() : old_record());
    EXPECT_EQ(file_bytes(mine), old_record());
    struct stat st;
    ASSERT_EQ(lstat(link_path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)); // a link stays a link
    EXPECT_EQ(names_in(shared), names);
}

INSTANTIATE_TEST_SUITE_P(Cases, SharedLink, ::testing::ValuesIn(link_cases), case_name<link_case>);

// A link of the node directory's owner leads only to what that owner owns:
// through root's directories and links, to the owner's own directories and
// files, and no further. The files it could be pointed at: root's private
// file in root's directory, a group member's private file, the owner's own
// record, a file of the member's in a directory of the owner's and one of
// the owner's in a directory of the member's. The user's
// own links and root's lead anywhere.
struct confined_case;
void PrintTo(const confined_case &c, std::ostream *os);
struct confined_case {
    const char *name;
    uid_t link_owner;
    const char *target; // "@" stands for the test directory
    run_as runner;      // a runner without ids set is the test's own user, root
    const char *out;    // what standard output says, "" when the link is followed
    const char *lands;  // the file, under the test directory, that takes the save; null for none
    const char *via = nullptr; // a link "via" in the node directory, to this
    uid_t via_owner = 0;
};

// clang-format off
const confined_case confined_cases[] = {
    {"the owner's link to root's private file",          sysop,  "@/rootonly",               run_as(),                     reading_message,      nullptr},
    {"the owner's link to a member's private file",      sysop,  "../edpriv/secret",         the_editor(),                 reading_message,      nullptr},
    {"the owner's link to a member's file in its dir",   sysop,  "../sysmixed/zendle.cfg",   the_editor(),                 reading_message,      nullptr},
    {"the owner's links on to a member's directory",     sysop,  "via/secret",               the_editor(),                 reading_message,      nullptr, "../edpriv", sysop},
    {"the owner's file in a member's directory",         sysop,  "../edpub/sysfile",         the_editor(),                 reading_message,      nullptr},
    {"the owner's dangling link makes nothing",          sysop,  "../sysreal/new.cfg",       the_editor(),                 created_then_refused, nullptr},
    {"the owner's link to its own file through root's",  sysop,  "@/sysreal/zendle.cfg",     the_editor(),                 "",                   "sysreal/zendle.cfg"},
    {"root follows the owner's link to the owner's file", sysop, "../sysreal/zendle.cfg",    run_as(),                     "",                   "sysreal/zendle.cfg"},
    {"the owner's link through root's link",             sysop,  "@/rootlink",               the_editor(),                 "",                   "sysreal/zendle.cfg"},
    {"one's own link leads to one's private file",       editor, "../edpriv/secret",         the_editor(),                 "",                   "edpriv/secret"},
    {"root's link leads to a member's private file",     0,      "../edpriv/secret",         the_editor(),                 "",                   "edpriv/secret"},
    {"root's own link leads to root's private file",     0,      "@/rootonly",               run_as(),                     "",                   "rootonly"},
};
// clang-format on

void PrintTo(const confined_case &c, std::ostream *os) { *os << c.name; }

class SharedLinkConfined : public ::testing::TestWithParam<confined_case> {};

TEST_P(SharedLinkConfined, LeadsOnlyWhereItsOwnerMay) {
    NEEDS_ROOT();
    const confined_case &c = GetParam();
    temp_dir t;
    chmod(t.path.c_str(), 0755);
    auto own = [&t](const std::string &name, uid_t uid, gid_t gid, mode_t mode) {
        std::string path = t.path + "/" + name;
        ASSERT_EQ(lchown(path.c_str(), uid, gid), 0) << name;
        if (mode) {
            ASSERT_EQ(chmod(path.c_str(), mode), 0) << name;
        }
    };
    t.mkdir("node"), t.mkdir("edpriv"), t.mkdir("edpub"), t.mkdir("sysreal"), t.mkdir("sysmixed");
    const char *files[] = {"rootonly", "edpriv/secret", "edpub/sysfile", "sysreal/zendle.cfg",
                           "sysmixed/zendle.cfg"};
    for (const char *f : files)
        t.write(f, old_record());
    own("rootonly", 0, 0, 0600);
    own("edpriv", editor, editor, 0700), own("edpriv/secret", editor, editor, 0600);
    own("edpub", editor, editor, 0755), own("edpub/sysfile", sysop, bbs, 0666);
    own("sysreal", sysop, bbs, 02775), own("sysreal/zendle.cfg", sysop, bbs, 0660);
    own("sysmixed", sysop, bbs, 02775), own("sysmixed/zendle.cfg", editor, bbs, 0660);
    ASSERT_EQ(symlink("sysreal/zendle.cfg", (t.path + "/rootlink").c_str()), 0);
    std::string target = c.target;
    if (target[0] == '@') target = t.path + target.substr(1);
    std::string node = t.path + "/node", link_path = node + "/zendle.cfg";
    ASSERT_EQ(symlink(target.c_str(), link_path.c_str()), 0);
    own("node/zendle.cfg", c.link_owner, bbs, 0);
    if (c.via) {
        ASSERT_EQ(symlink(c.via, (node + "/via").c_str()), 0);
        own("node/via", c.via_owner, bbs, 0);
    }
    own("node", sysop, bbs, 02775);

    run_result r = run_in(node, "q \rx", c.runner);
    bool followed = c.lands != nullptr;
    EXPECT_EQ(r.status, followed ? 0 : 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, followed ? "" : "plovix: " + link_path + ": " + not_trusted + "\n");
    for (const char *f : files)
        EXPECT_EQ(t.read(f), c.lands && !strcmp(f, c.lands) ? new_record() : old_record()) << f;
    EXPECT_FALSE(t.exists("sysreal/new.cfg"));
    struct stat st;
    ASSERT_EQ(lstat(link_path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)); // a link stays a link
}

INSTANTIATE_TEST_SUITE_P(Cases, SharedLinkConfined, ::testing::ValuesIn(confined_cases),
                         case_name<confined_case>);

// ---- Current directories that cannot be reached by name ---------------------------

// The sysop's directory lies below one the editor's user may not search: the
// file, the saves and the tagline search all work from the directory itself.
TEST(SharedLookUp, BelowADirectoryTheUserMayNotSearch) {
    NEEDS_ROOT();
    temp_dir t("/tmp/plXXXXXX"); // names DOS can hold all the way, for the search to store
    chmod(t.path.c_str(), 0755);
    t.mkdir("locked/bbs/gfiles");
    std::string dir = t.path + "/locked/bbs";
    t.write("locked/bbs/zendle.cfg", old_record());
    t.write("locked/bbs/gfiles/taglines.txt", "tags");
    for (const char *p : {"locked/bbs/zendle.cfg", "locked/bbs/gfiles/taglines.txt",
                          "locked/bbs/gfiles", "locked/bbs"})
        ASSERT_EQ(chown((t.path + "/" + p).c_str(), editor, bbs), 0);
    chmod((t.path + "/locked").c_str(), 0700); // root's, and no one else may search it

    run_result r = run_in(dir, "q \rt\r\rx", the_editor());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, ""); // no "does not exist", no writing message
    std::string dos_dir = "C:" + dir;
    for (char &ch : dos_dir)
        if (ch == '/') ch = '\\';
    EXPECT_EQ(file_bytes(dir + "/zendle.cfg"),
              test_record().path(dos_dir + "\\GFILES\\TAGLINES.TXT").debug(1));
}

// Deeper than PATH_MAX no path to the directory can be written, and none is
// needed: the file is created, loaded and saved from the directory itself.
TEST(SharedLookUp, ACurrentDirectoryDeeperThanPathMax) {
    temp_dir t;
    headless_options o;
    o.user = editor_owning(t);
    std::string level(200, 'd');
    int dir = open(t.path.c_str(), O_RDONLY | O_DIRECTORY);
    size_t depth = 0;
    while (depth <= PATH_MAX) {
        ASSERT_EQ(mkdirat(dir, level.c_str(), 0755), 0);
        int next = openat(dir, level.c_str(), O_RDONLY | O_DIRECTORY);
        close(dir);
        dir = next;
        if (o.user.set) {
            ASSERT_EQ(fchown(dir, editor, bbs), 0);
        }
        depth += level.size() + 1;
    }
    o.dir_fd = dir;
    run_result first = run_headless("\rx", o);
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.out,
              "File: zendle.cfg does not exist...\nCreating zendle.cfg with default values.\n");
    run_result second = run_headless("q \rx", o);
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.out, "");
    int fd = openat(dir, "zendle.cfg", O_RDONLY);
    char bytes[100];
    ssize_t n = fd >= 0 ? read(fd, bytes, sizeof bytes) : -1;
    close(fd);
    close(dir);
    EXPECT_EQ(std::string(bytes, n > 0 ? (size_t)n : 0), test_record().quoting(0));
    int top = open(t.path.c_str(), O_RDONLY | O_DIRECTORY);
    remove_deep(top, level.c_str());
    close(top);
}

// ---- Signals ------------------------------------------------------------------------

void expect_modes_as_found(const pty_session &s, const std::string &what) {
    struct termios a = s.modes_at_start(), b = s.modes();
    EXPECT_EQ(a.c_iflag, b.c_iflag) << what;
    EXPECT_EQ(a.c_oflag, b.c_oflag) << what;
    EXPECT_EQ(a.c_lflag, b.c_lflag) << what;
    EXPECT_EQ(a.c_cflag, b.c_cflag) << what;
    EXPECT_EQ(memcmp(a.c_cc, b.c_cc, sizeof a.c_cc), 0) << what;
}

struct signal_case {
    int sig;
    int status; // exit status, or -1 for an end by the signal itself
};

// clang-format off
const signal_case signal_cases[] = {
    {SIGTERM, 128 + SIGTERM}, {SIGINT, 128 + SIGINT}, {SIGQUIT, 128 + SIGQUIT}, {SIGHUP, 0},
    {SIGUSR1, -1}, {SIGUSR2, -1}, {SIGALRM, -1}, {SIGXCPU, -1}, {SIGVTALRM, -1}, {SIGPROF, -1},
    {SIGSYS, -1}, {SIGTRAP, -1}, {SIGPWR, -1}, {SIGSTKFLT, -1}, {SIGIO, -1},
    {SIGSEGV, -1}, {SIGBUS, -1}, {SIGFPE, -1}, {SIGILL, -1}, {SIGABRT, -1},
    {SIGRTMIN, -1}, {SIGRTMIN + 1, -1}, {SIGRTMAX, -1},
};
// clang-format on

bool ended_as(int status, const signal_case &c) {
    if (c.status >= 0) return WIFEXITED(status) && WEXITSTATUS(status) == c.status;
    return WIFSIGNALED(status) && WTERMSIG(status) == c.sig;
}

static void expect_signal_ends_the_run(const signal_case &c) {
    std::string what = strsignal(c.sig);
    temp_dir t;
    t.write("zendle.cfg", default_record());
    pty_session::options o;
    o.user = editor_owning(t);
    pty_session s(t.path, o);
    ASSERT_TRUE(s.wait_for("Enter Your Choice:")) << what;
    s.send("q ");
    ASSERT_TRUE(s.wait_for("Quoting Default: REGULAR")) << what;
    s.signal(c.sig);
    int st = s.wait_exit();
    EXPECT_TRUE(ended_as(st, c)) << what << ": status " << st;
    expect_modes_as_found(s, what);
    EXPECT_FALSE(s.screen().alt_screen()) << what;
    EXPECT_TRUE(s.screen().cursor_visible()) << what;
    // Only the hang-up leaves as X does, saving what was flipped.
    EXPECT_EQ(t.read("zendle.cfg"), c.sig == SIGHUP ? test_record().quoting(0) : default_record())
        << what;
    unlink((t.path + "/core").c_str());
}

// The real-time signals that qemu-user keeps for itself (the host's C library
// takes them for its threads) cannot be passed to the program it runs: a kill
// with one of them ends the emulator at once, the program's handler never
// run. Under the emulator they are skipped.
static bool emulator_keeps(int sig) {
    return program_emulated() && (sig == SIGRTMIN || sig == SIGRTMIN + 1);
}

TEST(SharedSignals, EveryTerminatingSignalRestoresTheTerminalAndEnds) {
    bool kept = false;
    for (const signal_case &c : signal_cases) {
        if (emulator_keeps(c.sig)) {
            kept = true;
            continue;
        }
        expect_signal_ends_the_run(c);
    }
    if (kept)
        GTEST_SKIP() << "every other signal checked; qemu-user keeps SIGRTMIN and SIGRTMIN+1 "
                        "for itself, and they cannot be sent to the program it runs";
}

// Nothing reads what the program writes, so its frames fill the terminal and
// its writes stop; a signal still ends it at once, its modes put back.
TEST(SharedSignals, ATerminalThatDoesNotReadCannotKeepTheProgramAlive) {
    for (const signal_case &c :
         {signal_case{SIGTERM, 128 + SIGTERM}, signal_case{SIGHUP, 0}, signal_case{SIGUSR1, -1}}) {
        std::string what = strsignal(c.sig);
        temp_dir t;
        t.write("zendle.cfg", default_record());
        pty_session::options o;
        o.user = editor_owning(t);
        pty_session s(t.path, o);
        ASSERT_TRUE(s.wait_for("Enter Your Choice:")) << what;
        // Every resume redraws the whole screen: far more than the terminal
        // holds, until the terminal's buffer is full and the writes stop.
        for (int i = 0; i < 200; i++) {
            s.signal(SIGCONT);
            usleep(2000);
        }
        usleep(100000);
        EXPECT_GE(s.unread_output(), 4000u) << what << ": the program's writes never stopped";
        long long sent = s.now_us();
        s.signal(c.sig);
        // Within a generous bound: a program kept alive by its terminal
        // would never end at all.
        int st = s.wait_exit(8000, false);
        EXPECT_TRUE(st != -1 && ended_as(st, c)) << what << ": status " << st;
        RecordProperty(std::string("ms_to_end_after_") + sigabbrev_np(c.sig),
                       (int)((s.now_us() - sent) / 1000));
        expect_modes_as_found(s, what);
        if (c.sig == SIGHUP) {
            EXPECT_EQ(t.read("zendle.cfg"), default_record()) << what;
        }
    }
}

// ---- Signals during a save ----------------------------------------------------------

headless_options slow_fsync(int delay_ms) {
    headless_options o;
    o.env = {std::string("LD_PRELOAD=") + for_anyone(FAULT_SHIM),
             "PLOVIX_TEST_FAULT=fsync_delay:zendle.cfg",
             "PLOVIX_TEST_DELAY_MS=" + std::to_string(delay_ms),
             "ASAN_OPTIONS=verify_asan_link_order=0"};
    return o;
}

bool temporary_file_in(const temp_dir &t, const std::string &dir = "") {
    for (const std::string &name : t.list(dir))
        if (name.rfind(".zendle.cfg.", 0) == 0) return true;
    return false;
}

// Waits until a save has made its temporary file; false if none came.
bool wait_for_temporary(const temp_dir &t, const std::string &dir = "") {
    for (int i = 0; i < 3000; i++) {
        if (temporary_file_in(t, dir)) return true;
        usleep(500);
    }
    return false;
}

// On the terminal, each of the three, while the temporary file is being
// flushed: the terminal is back, the directory holds zendle.cfg alone. The
// same through a link into another directory, where the temporary file is.
TEST(SharedSignals, MidSaveTheTemporaryFileGoesFirst) {
    for (bool via_link : {false, true})
        for (const signal_case &c : {signal_case{SIGTERM, 128 + SIGTERM},
                                     signal_case{SIGINT, 128 + SIGINT}, signal_case{SIGHUP, 0}}) {
            std::string what = std::string(strsignal(c.sig)) + (via_link ? ", via a link" : "");
            temp_dir t;
            std::string file = via_link ? "real/zendle.cfg" : "zendle.cfg";
            if (via_link) {
                t.mkdir("real");
                ASSERT_EQ(symlink("real/zendle.cfg", (t.path + "/zendle.cfg").c_str()), 0);
            }
            t.write(file, old_record());
            pty_session::options o;
            headless_options slow = slow_fsync(300);
            o.binary = slow.binary;
            o.env = slow.env;
            o.user = editor_owning(t);
            if (via_link && o.user.set) {
                ASSERT_EQ(chown((t.path + "/real/zendle.cfg").c_str(), editor, bbs), 0);
            }
            pty_session s(t.path, o);
            ASSERT_TRUE(s.wait_for("Enter Your Choice:")) << what;
            s.send("q \r");
            ASSERT_TRUE(wait_for_temporary(t, via_link ? "real" : "")) << what;
            s.signal(c.sig);
            int st = s.wait_exit(8000);
            EXPECT_TRUE(ended_as(st, c)) << what << ": status " << st;
            expect_modes_as_found(s, what);
            EXPECT_FALSE(s.screen().alt_screen()) << what;
            std::vector<std::string> top = {"zendle.cfg"};
            if (via_link) top.insert(top.begin(), "real");
            EXPECT_EQ(t.list(), top) << what;
            if (via_link) {
                EXPECT_EQ(t.list("real"), std::vector<std::string>{"zendle.cfg"}) << what;
            }
            // A hang-up lets the save finish, and leaves as X does.
            EXPECT_EQ(t.read(file), c.sig == SIGHUP ? new_record() : old_record()) << what;
        }
}

// Many runs, the signal at a random moment of the save: never a temporary
// file left, the file always the old record or the new one.
TEST(SharedSignals, NoTemporaryFileIsLeftInManyRuns) {
    const int runs = 150, delay_ms = 20;
    unsigned seed = 13;
    for (int sig : {SIGTERM, SIGINT}) {
        int left = 0, odd = 0, other_status = 0;
        for (int run = 0; run < runs; run++) {
            temp_dir t;
            t.write("zendle.cfg", old_record());
            headless_options slow = slow_fsync(delay_ms);
            slow.user = editor_owning(t);
            headless_run program = start_headless("q \r", slow);
            seed = seed * 1103515245u + 12345u;
            if (run % 2 == 0) wait_for_temporary(t); // else: at any moment from the start
            usleep((useconds_t)((seed >> 8) % (delay_ms * 1000)));
            kill(program.pid, sig);
            run_result r = finish_headless(program);
            if (r.status != 128 + sig) {
                other_status++;
                ADD_FAILURE() << strsignal(sig) << ", run " << run << ": status " << r.status
                              << ", standard error: " << r.err;
            }
            if (temporary_file_in(t)) left++;
            std::string now = t.read("zendle.cfg");
            if (now != old_record() && now != new_record()) odd++;
        }
        EXPECT_EQ(left, 0) << strsignal(sig);
        EXPECT_EQ(odd, 0) << strsignal(sig);
        EXPECT_EQ(other_status, 0) << strsignal(sig);
        RecordProperty(std::string("temporary_files_left_by_") + strsignal(sig), left);
    }
}

// ---- The search's deletes ----------------------------------------------------------

// A lone pointer file is deleted only through trusted links: GFILES, a link
// another member planted in the editor's shared directory, leads to a
// directory of the editor's holding a lone TAGPTRS.DAT; the editor's own
// link there is followed.
TEST(SharedSearch, APlantedDirectoryLinkLeadsNoDelete) {
    NEEDS_ROOT();
    for (uid_t planter : {member, editor}) {
        temp_dir t;
        chmod(t.path.c_str(), 0755);
        t.mkdir("shared"), t.mkdir("elsewhere");
        std::string shared = t.path + "/shared", pointer = t.path + "/elsewhere/TAGPTRS.DAT";
        t.write("shared/zendle.cfg", old_record());
        t.write("elsewhere/TAGPTRS.DAT", "the editor's pointer");
        ASSERT_EQ(symlink("../elsewhere", (shared + "/GFILES").c_str()), 0);
        ASSERT_EQ(lchown((shared + "/GFILES").c_str(), planter, bbs), 0);
        for (const std::string &p : {shared + "/zendle.cfg", pointer, t.path + "/elsewhere"})
            ASSERT_EQ(chown(p.c_str(), editor, bbs), 0);
        ASSERT_EQ(chown(shared.c_str(), editor, bbs), 0);
        ASSERT_EQ(chmod(shared.c_str(), 02775), 0);
        run_result r = run_in(shared, "t\r\rx", the_editor());
        EXPECT_EQ(r.status, 0) << planter;
        EXPECT_EQ(t.exists("elsewhere/TAGPTRS.DAT"), planter == member) << planter;
    }
}

// ---- Two sessions at once -------------------------------------------------------------

// Waits until the file holds want; false if it never does.
bool wait_for_bytes(const std::string &path, const std::string &want) {
    for (int i = 0; i < 5000; i++) {
        if (file_bytes(path) == want) return true;
        usleep(1000);
    }
    return false;
}

// One sysop at the menu on a terminal, a script on another node saving
// between: each save writes that session's changes over what the file holds.
TEST(SharedSessions, EachSaveKeepsTheOtherSessionsFields) {
    temp_dir t;
    std::string file = t.path + "/zendle.cfg";
    t.write("zendle.cfg", test_record().quoting(5)); // a value a toggle does not give back
    pty_session a(t.path);
    ASSERT_TRUE(a.wait_for("Enter Your Choice:"));
    auto script = [](const std::string &keys) { return run_headless(keys).status; };

    // Different fields: both changes stand.
    ASSERT_EQ(script("d \rx"), 0);
    EXPECT_EQ(file_bytes(file), test_record().quoting(5).debug(1));
    a.send("a \r");
    EXPECT_TRUE(wait_for_bytes(file, test_record().quoting(5).autosave(0).debug(1)))
        << "different fields";

    // The same field: the later save wins.
    ASSERT_EQ(script("q \rx"), 0);
    EXPECT_EQ(file_bytes(file), test_record().quoting(0).autosave(0).debug(1));
    a.send("q  \r"); // 5, then 0, then 1
    EXPECT_TRUE(wait_for_bytes(file, test_record().quoting(1).autosave(0).debug(1)))
        << "the same field";

    // A field this session saved and has not changed since is the other's.
    ASSERT_EQ(script("q \rx"), 0);
    a.send("d \r");
    EXPECT_TRUE(wait_for_bytes(file, test_record().quoting(0).autosave(0)))
        << "saved and not changed since";
    a.send("x");
    int st = a.wait_exit();
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    EXPECT_EQ(file_bytes(file), test_record().quoting(0).autosave(0));
}

} // namespace
