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
    save_config();
    std::string saved = t.read("zendle.cfg");
    EXPECT_EQ(saved.substr(offset_tagline_path, 13), std::string("DISABLED\0txt\0", 13));
}

TEST(Config, SavingUnchangedValuesRewritesTheFile) {
    temp_dir t;
    test_console_reset();
    clear_record();
    std::string old = test_record().autosave(0).path("");
    t.write("zendle.cfg", old);
    load_config();
    t.write("zendle.cfg", "changed behind our back");
    save_config();
    EXPECT_EQ(t.read("zendle.cfg"), old);
}

TEST(ConfigDeathTest, UnreadableFileEndsWithStatusOne) {
    temp_dir t;
    t.mkdir("zendle.cfg");
    test_console_reset();
    EXPECT_EXIT(load_config(), ::testing::ExitedWithCode(1), "");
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
    EXPECT_EXIT(save_past_the_size_limit(), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(t.read("zendle.cfg"), old);
}

} // namespace
