// The configuration record and its file.
#include "config/config.h"

#include "tests/support.h"

#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

void clear_record() { memset(&config, 0, sizeof config); }

TEST(Config, DefaultsAreWrittenAsExactly86Bytes) {
    temp_dir t;
    test_console_reset();
    clear_record();
    create_default_config();
    EXPECT_EQ(t.read("zendle.cfg"), default_record());
}

// The file's layout, pinned byte by byte: what the editor reads.
TEST(Config, LayoutIsLittleEndianWithThePathAtFour) {
    ConfigRecord r = {};
    r.quoting = 0x0102;
    r.autosave = -2;
    strcpy(r.tagline_path, "C:\\T");
    r.debug = 0x7FFF;
    unsigned char b[config_record_size];
    config_to_bytes(r, b);
    EXPECT_EQ(std::string((char *)b, 8), std::string("\x02\x01\xfe\xff"
                                                     "C:\\T",
                                                     8));
    EXPECT_EQ(b[84], 0xFF);
    EXPECT_EQ(b[85], 0x7F);
    ConfigRecord back;
    config_from_bytes(b, back);
    EXPECT_EQ(memcmp(&back, &r, sizeof r), 0);
}

struct load_case {
    const char *name;
    std::string file;
    int quoting, autosave, debug;
    std::string path; // the path field's first bytes
};

class Load : public ::testing::TestWithParam<load_case> {};

TEST_P(Load, FillsTheRecordFromTheStart) {
    const load_case &c = GetParam();
    temp_dir t;
    test_console_reset();
    clear_record();
    t.write("zendle.cfg", c.file);
    load_config();
    EXPECT_EQ(config.quoting, c.quoting);
    EXPECT_EQ(config.autosave, c.autosave);
    EXPECT_EQ(config.debug, c.debug);
    EXPECT_EQ(std::string(config.tagline_path, c.path.size()), c.path);
    // The next save leaves exactly 86 bytes, whatever the file held.
    save_config();
    std::string saved = t.read("zendle.cfg");
    EXPECT_EQ(saved.size(), 86u);
    std::string common = c.file.substr(0, 86);
    EXPECT_EQ(saved.substr(0, common.size()), common);
    EXPECT_EQ(saved.substr(common.size()), std::string(86 - common.size(), '\0'));
}

// clang-format off
const load_case load_cases[] = {
    {"empty file loads as all zero",           "",                                                     0, 0, 0, std::string(80, '\0')},
    {"short file fills from the start",        std::string("\x01\x00\x05", 3),                        1, 5, 0, std::string(80, '\0')},
    {"a full record",                          test_record().quoting(0).path("C:\\BBS\\TAGLINES.TXT").debug(1),         0, 1, 1, "C:\\BBS\\TAGLINES.TXT"},
    {"a longer file gives its first 86 bytes", test_record().autosave(0).path(std::string(80, 'p')).debug(7) + "trailing junk", 1, 0, 7, std::string(80, 'p')},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, Load, ::testing::ValuesIn(load_cases), case_name<load_case>);

TEST(Config, BytesBehindTheTerminatorAreKept) {
    temp_dir t;
    test_console_reset();
    clear_record();
    create_default_config();
    strcpy(config.tagline_path, "DISABLED");
    config_mark_set(field_tagline_path);
    save_config();
    std::string saved = t.read("zendle.cfg");
    EXPECT_EQ(saved.substr(offset_tagline_path, 13), std::string("DISABLED\0txt\0", 13));
}

struct merge_case {
    const char *name;
    std::vector<config_field> set; // what this session set
    std::string mine, theirs, want;
};

// clang-format off
const merge_case merge_cases[] = {
    {"nothing set here: the file's record",       {},                      test_record(),            test_record().debug(1),   test_record().debug(1)},
    {"a field set here over another field there", {field_autosave},        test_record().autosave(0), test_record().debug(1),  test_record().autosave(0).debug(1)},
    {"the same field: this session's value",      {field_quoting},         test_record().quoting(0), test_record().quoting(5), test_record().quoting(0)},
    {"set to the value it had, still this session's", {field_quoting},     test_record(),            test_record().quoting(0), test_record()},
    {"a value that differs but was not set is theirs", {},                 test_record().quoting(0), test_record().quoting(5), test_record().quoting(5)},
    {"one byte of the path is the whole path",    {field_tagline_path},    test_record().path("C:\\B.TXT"), test_record().path("D:\\LONGER\\X.TXT"), test_record().path("C:\\B.TXT")},
    {"the path left alone keeps theirs whole",    {field_quoting},         test_record().quoting(0), test_record().path("C:\\THEIRS.TXT"), test_record().quoting(0).path("C:\\THEIRS.TXT")},
    {"the high byte of a switch goes with it",    {field_debug},           test_record().debug(256), test_record().debug(1),   test_record().debug(256)},
    {"every field set: all mine",                 {field_quoting, field_autosave, field_tagline_path, field_debug}, test_record().quoting(0).autosave(0).path("X").debug(1), test_record().quoting(7).autosave(7).path("Y").debug(7), test_record().quoting(0).autosave(0).path("X").debug(1)},
};
// clang-format on

class Merge : public ::testing::TestWithParam<merge_case> {};

TEST_P(Merge, TakesThisSessionsFieldsOverTheFile) {
    const merge_case &c = GetParam();
    bool set[config_field_count] = {};
    for (config_field f : c.set)
        set[f] = true;
    unsigned char out[config_record_size];
    config_merge(set, (const unsigned char *)c.mine.data(), (const unsigned char *)c.theirs.data(),
                 out);
    EXPECT_EQ(std::string((char *)out, sizeof out), c.want);
}

INSTANTIATE_TEST_SUITE_P(Cases, Merge, ::testing::ValuesIn(merge_cases), case_name<merge_case>);

// Another session saves between this one's load and its saves: each save
// keeps the other's fields, and what it wrote is the record in memory, so a
// field changed here before the last save is not a change any more.
TEST(Config, ASaveKeepsWhatAnotherSessionSaved) {
    temp_dir t;
    test_console_reset();
    clear_record();
    t.write("zendle.cfg", test_record());
    load_config();
    t.write("zendle.cfg", test_record().debug(1)); // the other session
    config.autosave = 0;
    config_mark_set(field_autosave);
    save_config();
    EXPECT_EQ(t.read("zendle.cfg"), test_record().autosave(0).debug(1));
    EXPECT_EQ(config.debug, 1);
    t.write("zendle.cfg", test_record().autosave(1).debug(1)); // the other puts autosave back
    save_config();                                             // nothing changed here since
    EXPECT_EQ(t.read("zendle.cfg"), test_record().debug(1));
    EXPECT_EQ(config.autosave, 1);
    // A short file is read as a load reads it: the fields past its end are
    // zero, not what this session held there.
    t.write("zendle.cfg", std::string("\x00\x00", 2));
    save_config();
    EXPECT_EQ(t.read("zendle.cfg"), std::string(86, '\0'));
    // A field set here still goes over the short file's zeros.
    t.write("zendle.cfg", std::string("\x01\x00\x01", 3));
    config.debug = 1;
    config_mark_set(field_debug);
    save_config();
    EXPECT_EQ(t.read("zendle.cfg"),
              std::string("\x01\x00\x01", 3) + std::string(81, '\0') + std::string("\x01\x00", 2));
}

// A file gone since the load is saved from this session's record alone.
TEST(Config, AFileThatCannotBeReadAgainIsSavedFromTheRecord) {
    temp_dir t;
    test_console_reset();
    clear_record();
    t.write("zendle.cfg", test_record().path("C:\\T.TXT"));
    load_config();
    ASSERT_EQ(unlink((t.path + "/zendle.cfg").c_str()), 0);
    save_config();
    EXPECT_EQ(t.read("zendle.cfg"), test_record().path("C:\\T.TXT"));
}

TEST(ConfigDeathTest, UnreadableFileEndsWithStatusOne) {
    temp_dir t;
    t.mkdir("zendle.cfg");
    test_console_reset();
    // The reason goes to standard error: the host path and the system's words.
    EXPECT_EXIT(load_config(), ::testing::ExitedWithCode(1),
                "^plovix: /.*/zendle.cfg: Is a directory\n$");
}

void save_past_the_size_limit() {
    struct rlimit rl = {20, 20};
    setrlimit(RLIMIT_FSIZE, &rl);
    signal(SIGXFSZ, SIG_IGN);
    save_config();
}

TEST(ConfigDeathTest, FailedSaveEndsWithStatusOneAndKeepsTheOldFile) {
    temp_dir t;
    std::string old = test_record().path(std::string(80, 'x')).debug(1);
    t.write("zendle.cfg", old);
    test_console_reset();
    // Its standard error is a file too, past the same limit: only the status is seen.
    EXPECT_EXIT(save_past_the_size_limit(), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(t.read("zendle.cfg"), old);
}

} // namespace
