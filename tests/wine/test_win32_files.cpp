// The file services on Windows, each test in a directory of its own as the
// current directory: device names and shares never opened, the current
// directory with its drive letter in CP437, binary reads, and the save (a
// new record, a replaced one that keeps its attributes, a second hard link
// written in place, a link's target replaced, a read-only or locked record
// refused untouched, no temporary file left behind).
#include "host/host.h"
#include "windows/walk.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

namespace {

// Wine's ntdll exports wine_get_version and Windows' own does not, so finding that export tells
// the two apart.
bool running_under_wine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// Widens byte by byte with no code page, which is right for ASCII names only; the tests with other
// characters pass wide literals to the system directly.
std::wstring widen(const std::string &s) { return std::wstring(s.begin(), s.end()); }

// Goes straight to the system, so that a test's starting state does not rest on dos_save.
// CREATE_ALWAYS empties a file that exists already. A failed ASSERT leaves only this helper, and
// the calling test runs on.
void put_file(const std::string &name, const std::string &bytes) {
    HANDLE h = CreateFileW(widen(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << name;
    DWORD done;
    ASSERT_TRUE(WriteFile(h, bytes.data(), (DWORD)bytes.size(), &done, nullptr));
    CloseHandle(h);
}

std::string file_bytes(const std::string &name) {
    HANDLE h = CreateFileW(widen(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<none>";
    std::string out;
    char buf[512];
    DWORD n;
    // At the end of the file ReadFile succeeds with n at 0, which ends the loop; a read error ends
    // it too, with the bytes read so far.
    while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0)
        out.append(buf, n);
    CloseHandle(h);
    return out;
}

// The names in the current directory, "." and ".." left out.
std::vector<std::string> entries() {
    std::vector<std::string> names;
    WIN32_FIND_DATAA fd;
    HANDLE f = FindFirstFileA("*", &fd);
    if (f == INVALID_HANDLE_VALUE) return names;
    do {
        std::string n = fd.cFileName;
        // Only the two directory entries are dropped. A temporary file left by a save, whose name
        // also begins with a dot as in .zendle.cfg.XXXXXX, stays in the list and fails the tests
        // that compare it.
        if (n != "." && n != "..") names.push_back(n);
    } while (FindNextFileA(f, &fd));
    FindClose(f);
    return names;
}

// The new contents are all 'n' and the old ones in the save tests all 'o', so a record that was
// only partly written matches neither.
const std::string record(86, 'n');

// Gives each test a fresh directory as the current one, since the names under test are mostly
// relative. The current directory belongs to the whole process, so two of these tests cannot run
// at once in one process.
class WinFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        wchar_t tmp[MAX_PATH];
        GetTempPathW(MAX_PATH, tmp);
        GetCurrentDirectoryW(MAX_PATH, saved_cwd);
        // The path from GetTempPathW ends in a backslash already. The process number keeps runs
        // side by side apart, and the tick count the tests of one run; a name still in use makes
        // CreateDirectoryW fail and the test with it.
        dir = std::wstring(tmp) + L"plovix-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
              std::to_wstring(GetTickCount64());
        ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr));
        ASSERT_TRUE(SetCurrentDirectoryW(dir.c_str()));
    }
    void TearDown() override {
        // Must come before the removal: Windows does not remove a directory that is a process's
        // current one, and some tests end inside a subdirectory.
        SetCurrentDirectoryW(saved_cwd);
        clear(dir);
    }
    static void clear(const std::wstring &d) {
        WIN32_FIND_DATAW fd;
        HANDLE f = FindFirstFileW((d + L"\\*").c_str(), &fd);
        if (f != INVALID_HANDLE_VALUE) {
            do {
                std::wstring n = fd.cFileName, p = d + L"\\" + n;
                // Without this, "." would send the recursion round the same directory and ".."
                // would lead it out into the parent.
                if (n == L"." || n == L"..") continue;
                // DeleteFileW refuses a read-only file, and one test leaves such a record behind.
                SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_NORMAL);
                // A link to a directory is not entered, so what it leads to is not emptied. The
                // link itself is removed below, by RemoveDirectoryW where DeleteFileW will not
                // take it.
                if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                    !(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                    clear(p);
                else if (!DeleteFileW(p.c_str()))
                    RemoveDirectoryW(p.c_str());
            } while (FindNextFileW(f, &fd));
            FindClose(f);
        }
        RemoveDirectoryW(d.c_str());
    }
    std::wstring dir;
    wchar_t saved_cwd[MAX_PATH];
};

TEST_F(WinFiles, DeviceNamesAreNeverFilesAndOtherNamesLikeThemAre) {
    // clang-format off
    static const char *const devices[] = {
        "NUL", "nul", "CON", "con.cfg", "PRN", "AUX.TXT", "COM1", "com9.cfg", "LPT1", "lpt9.txt",
        "NUL .txt", "CONOUT$", "CONIN$", "sub\\NUL", "C:nul", "zendle\\..\\CON.CFG",
    };
    // Each comes close to a reserved name and misses: COM10 has a digit too many, LPT0 is outside
    // 1 to 9, and the others have a letter or a digit too many or too few.
    static const char *const files[] = {"COM10", "LPT0.TXT", "NULL", "CONX.CFG", "COM", "AUXI"};
    // clang-format on
    ASSERT_TRUE(CreateDirectoryW(L"sub", nullptr));
    // The directory sub exists by now, so the refusal of sub\NUL cannot be put down to a missing
    // directory.
    for (const char *name : devices) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(dos_exists(name));
        char buf[4];
        EXPECT_FALSE(dos_load(name, buf, sizeof buf));
        EXPECT_FALSE(dos_delete(name));
        EXPECT_FALSE(dos_save(name, record.data(), record.size()));
    }
    for (const char *name : files) {
        SCOPED_TRACE(name);
        put_file(name, "x");
        EXPECT_TRUE(dos_exists(name));
        char buf[4];
        dos_result r = dos_load(name, buf, sizeof buf);
        EXPECT_TRUE(r);
        EXPECT_EQ(r.bytes, 1u);
    }
}

TEST_F(WinFiles, SharesAndDevicePathsAreNotServed) {
    put_file("zendle.cfg", record);
    wchar_t full[MAX_PATH];
    GetFullPathNameW(L"zendle.cfg", MAX_PATH, full, nullptr);
    std::string device_path = "\\\\?\\";
    for (const wchar_t *p = full; *p; p++)
        device_path += (char)*p;
    ASSERT_NE(GetFileAttributesA(device_path.c_str()), INVALID_FILE_ATTRIBUTES); // it is there
    // The second form is the same path with forward slashes in its prefix; substr(4) drops the
    // four characters of the first prefix.
    for (std::string path : {device_path, "//?/" + device_path.substr(4)}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(dos_exists(path));
        char buf[4];
        EXPECT_FALSE(dos_load(path, buf, sizeof buf));
        EXPECT_FALSE(dos_save(path, "x", 1));
        EXPECT_FALSE(dos_delete(path));
    }
    // Shows that the refused save and delete did not reach the file by another way.
    EXPECT_EQ(file_bytes("zendle.cfg"), record);
}

TEST_F(WinFiles, TheCurrentDirectoryHasItsDriveLetterAndIsInCp437) {
    ASSERT_TRUE(CreateDirectoryW(L"caf\u00e9", nullptr));
    ASSERT_TRUE(SetCurrentDirectoryW(L"caf\u00e9"));
    std::string cwd;
    ASSERT_TRUE(dos_getcwd(cwd));
    ASSERT_GE(cwd.size(), 3u);
    EXPECT_TRUE(cwd[0] >= 'A' && cwd[0] <= 'Z') << cwd;
    EXPECT_EQ(cwd.substr(1, 2), ":\\");
    // The last five bytes are the backslash, c, a, f and 0x82, which is the accented e in CP437.
    EXPECT_EQ(cwd.substr(cwd.size() - 5), "\\caf\x82");
    // Back up first, so that the euro sign is the only thing in the next path that differs from
    // the fixture's own directory.
    ASSERT_TRUE(SetCurrentDirectoryW(dir.c_str()));
    ASSERT_TRUE(CreateDirectoryW(L"\u20ac", nullptr)); // the euro sign: not in CP437
    ASSERT_TRUE(SetCurrentDirectoryW(L"\u20ac"));
    // A directory that cannot be written in CP437 fails the call as a whole.
    EXPECT_FALSE(dos_getcwd(cwd));
}

TEST_F(WinFiles, ExistsForFilesAndDirectoriesAndNamesAreCaseBlind) {
    put_file("TagLines.Txt", "x");
    ASSERT_TRUE(CreateDirectoryW(L"GFILES", nullptr));
    EXPECT_TRUE(dos_exists("taglines.txt"));
    EXPECT_TRUE(dos_exists("gfiles"));
    EXPECT_TRUE(dos_exists("GFILES\\..\\TAGLINES.TXT"));
    EXPECT_FALSE(dos_exists("taglines.msg"));
}

TEST_F(WinFiles, ReadsAreBinary) {
    // Holds what a text-mode read would change: CR LF pairs and 0x1A, the old end-of-file mark.
    // The literal is split so that the c is not read as a hex digit of \x1a, and the length of 9
    // is given because of the zero byte inside.
    const std::string bytes("a\r\nb\n\x1a"
                            "c\0d",
                            9);
    put_file("zendle.cfg", bytes);
    char buf[32];
    dos_result r = dos_load("zendle.cfg", buf, sizeof buf);
    ASSERT_TRUE(r);
    EXPECT_EQ(std::string(buf, r.bytes), bytes);
    r = dos_load("zendle.cfg", buf, 4); // no more than asked for
    EXPECT_EQ(r.bytes, 4u);
    ASSERT_TRUE(CreateDirectoryW(L"adir", nullptr));
    EXPECT_FALSE(dos_load("adir", buf, sizeof buf)); // a directory is not a file to read
    EXPECT_EQ(dos_load("missing.cfg", buf, sizeof buf).error, ENOENT);
}

TEST_F(WinFiles, DeleteRemovesFilesOnly) {
    put_file("TAGPTRS.DAT", "x");
    ASSERT_TRUE(CreateDirectoryW(L"adir", nullptr));
    EXPECT_TRUE(dos_delete("tagptrs.dat"));
    EXPECT_EQ(file_bytes("TAGPTRS.DAT"), "<none>");
    EXPECT_FALSE(dos_delete("adir"));
    EXPECT_NE(GetFileAttributesW(L"adir"), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(dos_delete("missing.dat"));
}

TEST_F(WinFiles, ANewRecordIsCreatedWholeWithNothingBeside) {
    const std::string bytes("\x01\x00\x0d\x0a\x1a", 5);
    ASSERT_TRUE(dos_save("zendle.cfg", bytes.data(), bytes.size()));
    EXPECT_EQ(file_bytes("zendle.cfg"), bytes);
    // The exact list also shows that the temporary file beside the record was renamed, not copied.
    EXPECT_EQ(entries(), std::vector<std::string>{"zendle.cfg"});
    // The look-up reports a missing path here, not a missing file, and the save makes a new record
    // only for the latter.
    EXPECT_FALSE(dos_save("nodir\\zendle.cfg", "x", 1)); // a directory that is not there
}

TEST_F(WinFiles, AReplacedRecordKeepsItsNameAndLeavesNoTemporaryFile) {
    put_file("ZENDLE.CFG", std::string(86, 'o'));
    ASSERT_TRUE(dos_save("zendle.cfg", record.data(), record.size()));
    EXPECT_EQ(file_bytes("ZENDLE.CFG"), record);
    // The save was asked for in lower case; it looks up the name as the directory stores it before
    // replacing the file.
    EXPECT_EQ(entries(), std::vector<std::string>{"ZENDLE.CFG"}); // its name as it was
    // A shorter record leaves no old bytes behind it.
    ASSERT_TRUE(dos_save("zendle.cfg", "abc", 3));
    EXPECT_EQ(file_bytes("ZENDLE.CFG"), "abc");
    EXPECT_EQ(entries(), std::vector<std::string>{"ZENDLE.CFG"});
}

TEST_F(WinFiles, AReplacedRecordKeepsItsAttributes) {
    if (running_under_wine())
        GTEST_SKIP() << "Wine's ReplaceFileW gives the record the new file's attributes";
    put_file("zendle.cfg", std::string(86, 'o'));
    // Hidden and system do not stop a save as read-only does, so the replacement goes ahead and
    // has attributes to carry over.
    ASSERT_TRUE(SetFileAttributesW(L"zendle.cfg", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    ASSERT_TRUE(dos_save("zendle.cfg", record.data(), record.size()));
    EXPECT_EQ(file_bytes("zendle.cfg"), record);
    DWORD a = GetFileAttributesW(L"zendle.cfg");
    EXPECT_TRUE(a & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_TRUE(a & FILE_ATTRIBUTE_SYSTEM);
}

TEST_F(WinFiles, ARecordWithASecondHardLinkIsWrittenInPlace) {
    // Longer than the 86-byte record on purpose: writing in place must also cut the file, or 14
    // old bytes would remain at its end.
    put_file("zendle.cfg", std::string(100, 'o'));
    if (!CreateHardLinkW(L"other.cfg", L"zendle.cfg", nullptr))
        GTEST_SKIP() << "this file system makes no hard links";
    ASSERT_TRUE(dos_save("zendle.cfg", record.data(), record.size()));
    EXPECT_EQ(file_bytes("zendle.cfg"), record);
    // Replacing the file would have given zendle.cfg a new one and left the old 100 bytes under
    // other.cfg.
    EXPECT_EQ(file_bytes("other.cfg"), record); // still one file
    EXPECT_EQ(entries().size(), 2u);
}

TEST_F(WinFiles, ALinkStaysALinkAndItsTargetIsReplaced) {
    ASSERT_TRUE(CreateDirectoryW(L"real", nullptr));
    put_file("real\\zendle.cfg", std::string(86, 'o'));
    if (!CreateSymbolicLinkW(L"zendle.cfg", L"real\\zendle.cfg", 0))
        GTEST_SKIP() << "symbolic links need a privilege this user lacks";
    if (GetFileAttributesW(L"zendle.cfg") == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "Wine's CreateSymbolicLinkW reports success and makes no link";
    ASSERT_TRUE(dos_exists("zendle.cfg"));
    ASSERT_TRUE(dos_save("zendle.cfg", record.data(), record.size()));
    EXPECT_EQ(file_bytes("real\\zendle.cfg"), record);
    EXPECT_TRUE(GetFileAttributesW(L"zendle.cfg") & FILE_ATTRIBUTE_REPARSE_POINT);
    std::vector<std::string> in_real;
    // entries() lists the current directory only, so the test moves into the target's; TearDown
    // moves back out from wherever a test ends.
    SetCurrentDirectoryW(L"real");
    in_real = entries();
    EXPECT_EQ(in_real, std::vector<std::string>{"zendle.cfg"});
}

TEST_F(WinFiles, AReadOnlyRecordIsNotSavedAndStaysAsItWas) {
    const std::string old(86, 'o');
    put_file("zendle.cfg", old);
    ASSERT_TRUE(SetFileAttributesW(L"zendle.cfg", FILE_ATTRIBUTE_READONLY));
    // The save turns a read-only record away with access denied, which becomes EACCES, before it
    // makes a temporary file.
    EXPECT_EQ(dos_save("zendle.cfg", record.data(), record.size()).error, EACCES);
    EXPECT_EQ(file_bytes("zendle.cfg"), old);
    EXPECT_EQ(entries(), std::vector<std::string>{"zendle.cfg"});
    EXPECT_TRUE(GetFileAttributesW(L"zendle.cfg") & FILE_ATTRIBUTE_READONLY);
}

TEST_F(WinFiles, ARecordHeldWithoutSharingIsNotSavedAndStaysAsItWas) {
    const std::string old(86, 'o');
    put_file("zendle.cfg", old);
    // A share mode of 0 shuts out every other open, so the save's own open for writing fails
    // before anything is created.
    HANDLE held = CreateFileW(L"zendle.cfg", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(dos_save("zendle.cfg", record.data(), record.size()));
    CloseHandle(held);
    EXPECT_EQ(file_bytes("zendle.cfg"), old);
    EXPECT_EQ(entries(), std::vector<std::string>{"zendle.cfg"});
}

// "." and ".." are the DOS path's, resolved before the look-up as on every
// host and never above the drive's root; the names then go to the system as
// they stand, so a trailing dot or space, a wildcard or a stream names
// nothing, as on a POSIX host.
TEST_F(WinFiles, DotsAreResolvedOnTheDosPathAndNamesTakenAsTheyStand) {
    ASSERT_TRUE(CreateDirectoryW(L"bbsa", nullptr));
    ASSERT_TRUE(CreateDirectoryW(L"gfiles", nullptr));
    put_file("gfiles\\taglines.txt", "tags");
    std::string here;
    ASSERT_TRUE(dos_getcwd(here));
    // Drops the drive, colon and backslash, so C:\a\b gives a\b. The climb of 30 steps is meant to
    // be more than the directory's depth; the surplus steps stop at the root, from where the rest
    // leads back down.
    std::string below = here.substr(3), climb;
    for (int i = 0; i < 30; i++)
        climb += "..\\";
    // clang-format off
    const struct { std::string path; bool found; } cases[] = {
        {"NOTHERE\\..\\GFILES\\TAGLINES.TXT",                        true},
        {"BBSA\\..\\GFILES\\.\\TAGLINES.TXT",                        true},
        {"GFILES\\TAGLINES.TXT\\..\\TAGLINES.TXT",                   true},
        {here.substr(0, 2) + "\\..\\" + below + "\\GFILES\\TAGLINES.TXT", true},
        {climb + below + "\\GFILES\\TAGLINES.TXT",                   true},
        {"BBSA\\..\\..\\" + here.substr(here.rfind('\\') + 1) + "\\GFILES\\TAGLINES.TXT", true},
        {"GFILES\\TAGLINES.TXT.",                                     false},
        {"GFILES\\TAGLINES.TXT ",                                     false},
        {"GFILES.\\TAGLINES.TXT",                                     false},
        {"GFILES\\TAGLINES.*",                                        false},
        {"GFILES\\TAGLINES.TXT::$DATA",                               false},
        {"GFILES\\NUL\\..\\TAGLINES.TXT",                             true},  // resolved before any look-up
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(dos_exists(c.path), c.found);
        char buf[8];
        dos_result r = dos_load(c.path, buf, sizeof buf);
        EXPECT_EQ((bool)r, c.found);
        if (c.found) {
            // Comparing the contents shows that the resolved path reached the right file, not just
            // some file.
            EXPECT_EQ(std::string(buf, r.bytes), "tags");
        }
    }
    // A failure names the path looked up, resolved, as the system writes it.
    char buf[8];
    dos_result r = dos_load("BBSA\\..\\.\\MISSING.TXT", buf, sizeof buf);
    EXPECT_FALSE(r);
    EXPECT_EQ(r.host_path.substr(r.host_path.size() - std::string("\\MISSING.TXT").size()),
              "\\MISSING.TXT");
    EXPECT_EQ(r.host_path.find(".."), std::string::npos) << r.host_path;
    // The system's long-path prefix must not show in the name given to the user.
    EXPECT_EQ(r.host_path.find("\\\\?\\"), std::string::npos) << r.host_path;
    EXPECT_EQ(r.host_path.find("BBSA"), std::string::npos) << r.host_path;
}

TEST_F(WinFiles, ADirectoryIsNeverReplaced) {
    ASSERT_TRUE(CreateDirectoryW(L"zendle.cfg", nullptr));
    // Fails on the directory attribute, before a temporary file is made, so the listing below
    // holds the directory alone.
    EXPECT_FALSE(dos_save("zendle.cfg", record.data(), record.size()));
    EXPECT_TRUE(GetFileAttributesW(L"zendle.cfg") & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(entries(), std::vector<std::string>{"zendle.cfg"});
}

} // namespace
