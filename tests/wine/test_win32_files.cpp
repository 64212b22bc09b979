// The file services on Windows, each test in a directory of its own as the
// current directory: device names and shares never opened, the current
// directory with its drive letter in CP437, binary reads, and the save (a
// new record, a replaced one that keeps its attributes, a second hard link
// written in place, a link's target replaced, a read-only or locked record
// refused untouched, no temporary file left behind), the reasons a failure
// gives, the first run's creation, and sessions in other processes at once
// (plovix_files_helper.exe): taking turns, a turn given up by a session that
// died, creations racing, a record held or locked by another program.
#include "host/host.h"
#include "windows/walk.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

namespace {

bool running_under_wine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

std::wstring widen(const std::string &s) { return std::wstring(s.begin(), s.end()); }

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
        if (n != "." && n != "..") names.push_back(n);
    } while (FindNextFileA(f, &fd));
    FindClose(f);
    return names;
}

// The record's identity on its volume: a file replaced has a new one.
unsigned long long file_index(const std::string &name) {
    HANDLE h = CreateFileW(widen(name).c_str(), FILE_READ_ATTRIBUTES, 7, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    BY_HANDLE_FILE_INFORMATION info;
    bool ok = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    return ok ? (unsigned long long)info.nFileIndexHigh << 32 | info.nFileIndexLow : 0;
}

// ---- Other processes ----------------------------------------------------------------------
// An event of the test's own, by a name no other run uses.
struct named_event {
    std::wstring name;
    HANDLE h;
    named_event() {
        static int n;
        name = L"Local\\plovix-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(n++);
        h = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
    }
    ~named_event() { CloseHandle(h); }
    std::string narrow() const { return std::string(name.begin(), name.end()); }
    bool wait(DWORD ms) const { return WaitForSingleObject(h, ms) == WAIT_OBJECT_0; }
};

// plovix_files_helper.exe, beside this program, started with the arguments.
struct helper {
    PROCESS_INFORMATION pi = {};
    explicit helper(const std::string &args) {
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring exe = self;
        exe = exe.substr(0, exe.find_last_of(L"\\/") + 1) + L"plovix_files_helper.exe";
        std::wstring line = L"\"" + exe + L"\" " + widen(args);
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        if (!CreateProcessW(exe.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &si, &pi))
            pi.hProcess = nullptr;
    }
    ~helper() {
        if (!pi.hProcess) return;
        TerminateProcess(pi.hProcess, 9);
        WaitForSingleObject(pi.hProcess, INFINITE);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    bool started() const { return pi.hProcess != nullptr; }
    // Its status once it has ended, or -1 when it has not within a minute.
    int status() {
        if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        return (int)code;
    }
    void kill() {
        TerminateProcess(pi.hProcess, 9);
        WaitForSingleObject(pi.hProcess, INFINITE);
    }
};

const std::string record(86, 'n');

class WinFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        wchar_t tmp[MAX_PATH];
        GetTempPathW(MAX_PATH, tmp);
        GetCurrentDirectoryW(MAX_PATH, saved_cwd);
        dir = std::wstring(tmp) + L"plovix-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
              std::to_wstring(GetTickCount64());
        ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr));
        ASSERT_TRUE(SetCurrentDirectoryW(dir.c_str()));
    }
    void TearDown() override {
        SetCurrentDirectoryW(saved_cwd);
        clear(dir);
    }
    static void clear(const std::wstring &d) {
        WIN32_FIND_DATAW fd;
        HANDLE f = FindFirstFileW((d + L"\\*").c_str(), &fd);
        if (f != INVALID_HANDLE_VALUE) {
            do {
                std::wstring n = fd.cFileName, p = d + L"\\" + n;
                if (n == L"." || n == L"..") continue;
                SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_NORMAL);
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
    static const char *const files[] = {"COM10", "LPT0.TXT", "NULL", "CONX.CFG", "COM", "AUXI"};
    // clang-format on
    ASSERT_TRUE(CreateDirectoryW(L"sub", nullptr));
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
    for (std::string path : {device_path, "//?/" + device_path.substr(4)}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(dos_exists(path));
        char buf[4];
        EXPECT_FALSE(dos_load(path, buf, sizeof buf));
        EXPECT_FALSE(dos_save(path, "x", 1));
        EXPECT_FALSE(dos_delete(path));
    }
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
    EXPECT_EQ(cwd.substr(cwd.size() - 5), "\\caf\x82");
    ASSERT_TRUE(SetCurrentDirectoryW(dir.c_str()));
    ASSERT_TRUE(CreateDirectoryW(L"\u20ac", nullptr)); // the euro sign: not in CP437
    ASSERT_TRUE(SetCurrentDirectoryW(L"\u20ac"));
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
    EXPECT_EQ(entries(), std::vector<std::string>{"zendle.cfg"});
    EXPECT_FALSE(dos_save("nodir\\zendle.cfg", "x", 1)); // a directory that is not there
}

TEST_F(WinFiles, AReplacedRecordKeepsItsNameAndLeavesNoTemporaryFile) {
    put_file("ZENDLE.CFG", std::string(86, 'o'));
    ASSERT_TRUE(dos_save("zendle.cfg", record.data(), record.size()));
    EXPECT_EQ(file_bytes("ZENDLE.CFG"), record);
    EXPECT_EQ(entries(), std::vector<std::string>{"ZENDLE.CFG"}); // its name as it was
    // A shorter record leaves no old bytes behind it.
    ASSERT_TRUE(dos_save("zendle.cfg", "abc", 3));
    EXPECT_EQ(file_bytes("ZENDLE.CFG"), "abc");
    EXPECT_EQ(entries(), std::vector<std::string>{"ZENDLE.CFG"});
}

TEST_F(WinFiles, AReplacedRecordKeepsItsAttributes) {
    put_file("zendle.cfg", std::string(86, 'o'));
    ASSERT_TRUE(SetFileAttributesW(L"zendle.cfg", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    ASSERT_TRUE(dos_save("zendle.cfg", record.data(), record.size()));
    EXPECT_EQ(file_bytes("zendle.cfg"), record);
    DWORD a = GetFileAttributesW(L"zendle.cfg");
    EXPECT_TRUE(a & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_TRUE(a & FILE_ATTRIBUTE_SYSTEM);
}

TEST_F(WinFiles, ARecordWithASecondHardLinkIsWrittenInPlace) {
    put_file("zendle.cfg", std::string(100, 'o'));
    if (!CreateHardLinkW(L"other.cfg", L"zendle.cfg", nullptr))
        GTEST_SKIP() << "this file system makes no hard links";
    ASSERT_TRUE(dos_save("zendle.cfg", record.data(), record.size()));
    EXPECT_EQ(file_bytes("zendle.cfg"), record);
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
    SetCurrentDirectoryW(L"real");
    in_real = entries();
    EXPECT_EQ(in_real, std::vector<std::string>{"zendle.cfg"});
}

TEST_F(WinFiles, AReadOnlyRecordIsNotSavedAndStaysAsItWas) {
    const std::string old(86, 'o');
    put_file("zendle.cfg", old);
    ASSERT_TRUE(SetFileAttributesW(L"zendle.cfg", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(dos_save("zendle.cfg", record.data(), record.size()).error, EACCES);
    EXPECT_EQ(file_bytes("zendle.cfg"), old);
    EXPECT_EQ(entries(), std::vector<std::string>{"zendle.cfg"});
    EXPECT_TRUE(GetFileAttributesW(L"zendle.cfg") & FILE_ATTRIBUTE_READONLY);
}

TEST_F(WinFiles, ARecordHeldWithoutSharingIsNotSavedAndStaysAsItWas) {
    const std::string old(86, 'o');
    put_file("zendle.cfg", old);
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
    EXPECT_EQ(r.host_path.find("\\\\?\\"), std::string::npos) << r.host_path;
    EXPECT_EQ(r.host_path.find("BBSA"), std::string::npos) << r.host_path;
}

TEST_F(WinFiles, ADirectoryIsNeverReplaced) {
    ASSERT_TRUE(CreateDirectoryW(L"zendle.cfg", nullptr));
    EXPECT_FALSE(dos_save("zendle.cfg", record.data(), record.size()));
    EXPECT_TRUE(GetFileAttributesW(L"zendle.cfg") & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(entries(), std::vector<std::string>{"zendle.cfg"});
}

TEST_F(WinFiles, AnUnheldRecordIsReplacedWholeNeverWrittenOver) {
    put_file("zendle.cfg", std::string(86, 'o'));
    unsigned long long before = file_index("zendle.cfg");
    ASSERT_NE(before, 0u);
    ASSERT_TRUE(dos_save("zendle.cfg", record.data(), record.size()));
    EXPECT_EQ(file_bytes("zendle.cfg"), record);
    EXPECT_NE(file_index("zendle.cfg"), before); // a new file took the name
    EXPECT_EQ(entries(), std::vector<std::string>{"zendle.cfg"});
}

// A reader opening the record again and again while saves run finds it
// every time, whole, the old bytes or the new: the name is never without a
// file, however the reader's moments fall against the replacements.
TEST_F(WinFiles, TheRecordIsNeverMissingWhileItIsReplaced) {
    const std::string a(86, 'a'), b(86, 'b');
    put_file("zendle.cfg", a);
    volatile LONG done = 0;
    struct seen_t {
        int missing = 0, torn = 0, reads = 0;
    } seen;
    struct args_t {
        volatile LONG *done;
        seen_t *seen;
        const std::string *a, *b;
    } args = {&done, &seen, &a, &b};
    HANDLE reader = CreateThread(
        nullptr, 0,
        [](void *p) -> DWORD {
            args_t *x = (args_t *)p;
            while (!*x->done) {
                HANDLE h =
                    CreateFileW(L"zendle.cfg", GENERIC_READ, 7, nullptr, OPEN_EXISTING, 0, nullptr);
                if (h == INVALID_HANDLE_VALUE) {
                    if (GetLastError() == ERROR_FILE_NOT_FOUND) x->seen->missing++;
                    continue;
                }
                char buf[100];
                DWORD n = 0;
                ReadFile(h, buf, sizeof buf, &n, nullptr);
                CloseHandle(h);
                std::string got(buf, n);
                if (got != *x->a && got != *x->b) x->seen->torn++;
                x->seen->reads++;
                Sleep(1); // an open record is not replaced: the saves get their moments
            }
            return 0;
        },
        &args, 0, nullptr);
    ASSERT_NE(reader, nullptr);
    for (int i = 0; i < 100; i++) {
        const std::string &next = i % 2 ? a : b;
        ASSERT_TRUE(dos_save("zendle.cfg", next.data(), next.size())) << "save " << i;
    }
    InterlockedExchange(&done, 1);
    WaitForSingleObject(reader, INFINITE);
    CloseHandle(reader);
    EXPECT_EQ(seen.missing, 0);
    EXPECT_EQ(seen.torn, 0);
    EXPECT_GT(seen.reads, 0);
    EXPECT_EQ(file_bytes("zendle.cfg"), a);
    EXPECT_EQ(entries(), std::vector<std::string>{"zendle.cfg"});
}

TEST_F(WinFiles, AReplacedRecordKeepsItsSecurityDescriptor) {
    put_file("zendle.cfg", std::string(86, 'o'));
    // Everyone may do anything with it, which no new file is given (under
    // Wine the list stands for the file's Unix mode: 0777).
    PSECURITY_DESCRIPTOR sd = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        L"D:P(A;;FA;;;WD)", SDDL_REVISION_1, &sd, nullptr));
    ASSERT_TRUE(SetFileSecurityW(L"zendle.cfg", DACL_SECURITY_INFORMATION, sd));
    LocalFree(sd);
    auto dacl_of = [](const wchar_t *name) {
        std::wstring text;
        PSECURITY_DESCRIPTOR got = nullptr;
        PACL dacl = nullptr;
        if (GetNamedSecurityInfoW(name, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                  &dacl, nullptr, &got) != ERROR_SUCCESS)
            return text;
        wchar_t *sddl = nullptr;
        if (ConvertSecurityDescriptorToStringSecurityDescriptorW(
                got, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &sddl, nullptr)) {
            text = sddl;
            LocalFree(sddl);
        }
        LocalFree(got);
        return text;
    };
    std::wstring before = dacl_of(L"zendle.cfg");
    ASSERT_FALSE(before.empty());
    put_file("fresh.cfg", "x");
    if (dacl_of(L"fresh.cfg") == before)
        GTEST_SKIP() << "this file system keeps no access control list of its own per file";
    DeleteFileW(L"fresh.cfg");
    unsigned long long index = file_index("zendle.cfg");
    dos_result r = dos_save("zendle.cfg", record.data(), record.size());
    ASSERT_TRUE(r) << dos_reason(r);
    EXPECT_EQ(file_bytes("zendle.cfg"), record);
    EXPECT_EQ(dacl_of(L"zendle.cfg"), before);
    EXPECT_NE(file_index("zendle.cfg"), index) << "written in place, not replaced";
    EXPECT_EQ(entries(), std::vector<std::string>{"zendle.cfg"});
}

// A stream of the record's own would not go with a rename.
TEST_F(WinFiles, ARecordWithANamedStreamIsWrittenInPlace) {
    put_file("zendle.cfg", std::string(86, 'o'));
    HANDLE s =
        CreateFileW(L"zendle.cfg:note", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (s == INVALID_HANDLE_VALUE) GTEST_SKIP() << "this file system has no named streams";
    DWORD done;
    WriteFile(s, "kept", 4, &done, nullptr);
    CloseHandle(s);
    if (entries() != std::vector<std::string>{"zendle.cfg"})
        GTEST_SKIP() << "this file system has no named streams (Wine makes a file of that name)";
    unsigned long long index = file_index("zendle.cfg");
    ASSERT_TRUE(dos_save("zendle.cfg", record.data(), record.size()));
    EXPECT_EQ(file_bytes("zendle.cfg"), record);
    EXPECT_EQ(file_bytes("zendle.cfg:note"), "kept");
    EXPECT_EQ(file_index("zendle.cfg"), index);
}

// fopen opens with read and write sharing but not delete: the record can
// be written, not replaced.
TEST_F(WinFiles, ARecordThatFopenHoldsIsWrittenInPlace) {
    put_file("zendle.cfg", std::string(100, 'o'));
    unsigned long long index = file_index("zendle.cfg");
    FILE *f = _wfopen(L"zendle.cfg", L"rb");
    ASSERT_NE(f, nullptr);
    dos_result r = dos_save("zendle.cfg", record.data(), record.size());
    char buf[100];
    size_t n = fread(buf, 1, sizeof buf, f); // the holder reads the new record
    fclose(f);
    ASSERT_TRUE(r) << dos_reason(r);
    EXPECT_EQ(std::string(buf, n), record);
    EXPECT_EQ(file_bytes("zendle.cfg"), record);
    EXPECT_EQ(file_index("zendle.cfg"), index);
    EXPECT_EQ(entries(), std::vector<std::string>{"zendle.cfg"});
}

// A program that holds the record without sharing for a moment (a scanner)
// is waited for; one that goes on holding it fails the save, for the reason
// a POSIX host would give.
TEST_F(WinFiles, AMomentsHoldIsWaitedOutAndALongOneIsPermissionDenied) {
    put_file("zendle.cfg", std::string(86, 'o'));
    HANDLE held = CreateFileW(L"zendle.cfg", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    HANDLE let_go = CreateThread(
        nullptr, 0,
        [](void *h) -> DWORD {
            Sleep(300);
            CloseHandle((HANDLE)h);
            return 0;
        },
        held, 0, nullptr);
    ASSERT_NE(let_go, nullptr);
    dos_result r = dos_save("zendle.cfg", record.data(), record.size());
    WaitForSingleObject(let_go, INFINITE);
    CloseHandle(let_go);
    EXPECT_TRUE(r) << dos_reason(r);
    EXPECT_EQ(file_bytes("zendle.cfg"), record);

    held = CreateFileW(L"zendle.cfg", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    r = dos_save("zendle.cfg", "new", 3);
    CloseHandle(held);
    EXPECT_EQ(r.error, EACCES);
    EXPECT_EQ(dos_reason(r), "Permission denied");
    EXPECT_EQ(file_bytes("zendle.cfg"), record);
    EXPECT_EQ(entries(), std::vector<std::string>{"zendle.cfg"});
}

TEST_F(WinFiles, AFailureGivesTheSystemsReasonInPosixWords) {
    put_file("readonly.cfg", std::string(86, 'o'));
    ASSERT_TRUE(SetFileAttributesW(L"readonly.cfg", FILE_ATTRIBUTE_READONLY));
    put_file("held.cfg", std::string(86, 'o'));
    HANDLE held = CreateFileW(L"held.cfg", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    put_file("there.cfg", std::string(86, 'o'));
    struct {
        const char *what;
        dos_result r;
        const char *reason;
    } cases[] = {
        {"read-only", dos_save("readonly.cfg", record.data(), record.size()), "Permission denied"},
        {"held", dos_save("held.cfg", record.data(), record.size()), "Permission denied"},
        {"held, read", dos_load("held.cfg", nullptr, 0), "Permission denied"},
        {"no directory", dos_save("nodir\\zendle.cfg", "x", 1), "No such file or directory"},
        {"created over", dos_create("there.cfg", "x", 1), "File exists"},
    };
    CloseHandle(held);
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.r);
        EXPECT_EQ(dos_reason(c.r), c.reason);
        EXPECT_NE(c.r.host_path.find(".cfg"), std::string::npos) << c.r.host_path;
    }
}

TEST_F(WinFiles, CreateWritesOnlyWhereNoFileIs) {
    const std::string old(86, 'o');
    ASSERT_TRUE(dos_create("zendle.cfg", record.data(), record.size()));
    EXPECT_EQ(file_bytes("zendle.cfg"), record);
    EXPECT_EQ(entries(), std::vector<std::string>{"zendle.cfg"});
    put_file("OTHER.CFG", old);
    EXPECT_EQ(dos_create("other.cfg", record.data(), record.size()).error, EEXIST);
    EXPECT_EQ(file_bytes("OTHER.CFG"), old);
    ASSERT_TRUE(CreateDirectoryW(L"adir", nullptr));
    EXPECT_EQ(dos_create("adir", record.data(), record.size()).error, EEXIST);
    EXPECT_EQ(dos_create("nodir\\zendle.cfg", "x", 1).error, ENOENT);
    std::vector<std::string> want = {"OTHER.CFG", "adir", "zendle.cfg"}, got = entries();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
}

// First runs at once: one of them makes the record, whole; every other
// finds it there and leaves it as it is.
TEST_F(WinFiles, FirstRunsAtOnceLeaveOneRecordWhole) {
    named_event go;
    std::vector<std::unique_ptr<helper>> runs;
    for (int i = 1; i <= 6; i++) {
        runs.emplace_back(new helper("create zendle.cfg " + std::to_string(i) + " " + go.narrow()));
        ASSERT_TRUE(runs.back()->started());
    }
    SetEvent(go.h);
    int winners = 0, winner = 0;
    for (int i = 0; i < 6; i++) {
        int status = runs[i]->status();
        EXPECT_TRUE(status == 0 || status == 17) << "run " << i + 1 << ": status " << status;
        if (status == 0) winners++, winner = i + 1;
    }
    EXPECT_EQ(winners, 1);
    EXPECT_EQ(file_bytes("zendle.cfg"), std::string(86, (char)winner));
    EXPECT_EQ(entries(), std::vector<std::string>{"zendle.cfg"});
}

// Sessions that save at once, each its own byte of the record: every save
// reads the record again in its turn, so each byte ends as its session
// left it. Without turns, a save falling between another's re-read and its
// rename undoes it.
TEST_F(WinFiles, SessionsAtOnceTakeTurnsAndKeepEveryChange) {
    put_file("zendle.cfg", std::string(86, '\0'));
    const int sessions = 4, rounds = 8;
    named_event go;
    std::vector<std::unique_ptr<helper>> runs;
    for (int i = 0; i < sessions; i++) {
        runs.emplace_back(new helper("turns zendle.cfg " + std::to_string(i) + " " +
                                     std::to_string(rounds) + " " + go.narrow()));
        ASSERT_TRUE(runs.back()->started());
    }
    SetEvent(go.h);
    for (int i = 0; i < sessions; i++)
        EXPECT_EQ(runs[i]->status(), 0) << "session " << i;
    std::string want(86, '\0');
    for (int i = 0; i < sessions; i++)
        want[i] = (char)rounds;
    EXPECT_EQ(file_bytes("zendle.cfg"), want);
    EXPECT_EQ(entries(), std::vector<std::string>{"zendle.cfg"});
}

// A turn holds nothing of the record itself: the holder's save still
// replaces it (Windows replaces no file that is open), and other sessions
// read it while the turn is held.
TEST_F(WinFiles, ATurnLeavesTheRecordFreeToReadAndToReplace) {
    put_file("zendle.cfg", std::string(86, 'o'));
    unsigned long long index = file_index("zendle.cfg");
    ASSERT_TRUE(dos_turn_begin("zendle.cfg"));
    dos_result r = dos_save("zendle.cfg", record.data(), record.size());
    EXPECT_TRUE(r) << dos_reason(r);
    EXPECT_NE(file_index("zendle.cfg"), index) << "written in place, not replaced";
    named_event ready;
    helper other("hold zendle.cfg 7 " + ready.narrow()); // another session reading it
    EXPECT_TRUE(ready.wait(60000));
    dos_turn_end();
    EXPECT_EQ(file_bytes("zendle.cfg"), record);
    EXPECT_EQ(entries(), std::vector<std::string>{"zendle.cfg"});
}

// A save within a checking turn puts nothing in place where the record is no
// longer what the turn's re-read read (another session saved without its
// turn meanwhile): the other's bytes stand, no temporary file is left, and
// the error is EAGAIN. A second link makes the save one in place. Same size
// throughout, so that only the bytes or the file's identity tell.
TEST_F(WinFiles, ASaveWhoseRecordChangedSinceItsReReadPutsNothingInPlace) {
    enum meanwhile { nothing, replaced, written_in_place };
    struct stale_case {
        const char *name;
        bool second_link, check;
        meanwhile other;
        bool refused;
    };
    // clang-format off
    const stale_case cases[] = {
        {"unchanged",                 false, true,  nothing,          false},
        {"unchanged, in place",       true,  true,  nothing,          false},
        {"replaced",                  false, true,  replaced,         true},
        {"written in place",          false, true,  written_in_place, true},
        {"in place, replaced",        true,  true,  replaced,         true},
        {"in place, written in place", true, true,  written_in_place, true},
        {"a turn without the check",  false, false, replaced,         false},
    };
    // clang-format on
    int n = 0;
    for (const stale_case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = "c" + std::to_string(n++), name = dir + "\\zendle.cfg";
        ASSERT_TRUE(CreateDirectoryW(widen(dir).c_str(), nullptr));
        put_file(name, "loaded");
        if (c.second_link) {
            ASSERT_TRUE(
                CreateHardLinkW(widen(dir + "\\other").c_str(), widen(name).c_str(), nullptr));
        }
        ASSERT_TRUE(dos_turn_begin(name, c.check));
        char buf[86];
        ASSERT_TRUE(dos_load(name, buf, sizeof buf));
        if (c.other == replaced) {
            put_file(dir + "\\theirs.tmp", "theirs");
            ASSERT_TRUE(MoveFileExW(widen(dir + "\\theirs.tmp").c_str(), widen(name).c_str(),
                                    MOVEFILE_REPLACE_EXISTING));
        } else if (c.other == written_in_place) {
            HANDLE h = CreateFileW(widen(name).c_str(), GENERIC_WRITE, 7, nullptr, OPEN_EXISTING, 0,
                                   nullptr);
            ASSERT_NE(h, INVALID_HANDLE_VALUE);
            DWORD done;
            ASSERT_TRUE(WriteFile(h, "theirs", 6, &done, nullptr));
            CloseHandle(h);
        }
        dos_result r = dos_save(name, "mine!!", 6);
        dos_turn_end();
        EXPECT_EQ(r.error, c.refused ? EAGAIN : 0) << dos_reason(r);
        EXPECT_EQ(file_bytes(name), c.refused ? "theirs" : "mine!!");
        WIN32_FIND_DATAA fd;
        HANDLE f = FindFirstFileA((dir + "\\.zendle.cfg.*").c_str(), &fd);
        EXPECT_EQ(f, INVALID_HANDLE_VALUE) << "a temporary file was left";
        if (f != INVALID_HANDLE_VALUE) FindClose(f);
    }
}

// A session stopped in its turn holds the others up for the bound only:
// they then go on without it.
TEST_F(WinFiles, ATurnHeldByAStoppedSessionIsWaitedForTwoSecondsAtMost) {
    put_file("zendle.cfg", record);
    named_event ready;
    helper stopped("hold-turn zendle.cfg " + ready.narrow());
    ASSERT_TRUE(stopped.started());
    ASSERT_TRUE(ready.wait(60000));
    ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(dos_turn_begin("zendle.cfg"));
    ULONGLONG waited = GetTickCount64() - start;
    EXPECT_GE(waited, 1900u); // it did wait for the turn
    EXPECT_LT(waited, 10000u);
    dos_turn_end(); // none is held: nothing happens
    EXPECT_EQ(entries(), std::vector<std::string>{"zendle.cfg"});
}

// The system gives up a turn whose holder died, to the session waiting for
// it; another path to the same file meets the same turn.
TEST_F(WinFiles, ATurnIsGivenUpWhenItsHolderDies) {
    put_file("zendle.cfg", record);
    named_event ready;
    helper holder("hold-turn zendle.cfg " + ready.narrow());
    ASSERT_TRUE(holder.started());
    ASSERT_TRUE(ready.wait(60000));
    ASSERT_TRUE(CreateDirectoryW(L"sub", nullptr));
    helper other("try-turn sub\\..\\ZENDLE.CFG");
    EXPECT_EQ(other.status(), 1); // held
    helper waiting("try-turn zendle.cfg");
    ASSERT_TRUE(waiting.started());
    Sleep(300);
    holder.kill();
    EXPECT_EQ(waiting.status(), 0);
    EXPECT_TRUE(dos_turn_begin("zendle.cfg"));
    helper after("try-turn zendle.cfg");
    EXPECT_EQ(after.status(), 1); // this one holds it now
    dos_turn_end();
    helper last("try-turn zendle.cfg");
    EXPECT_EQ(last.status(), 0);
}

// A session waiting for the turn of the file it found may get it after
// another has put a new file under the name, whose turn a third session
// holds: the waiting one must then wait for that turn, not go on.
TEST_F(WinFiles, ATurnIsTheTurnOfTheFileUnderTheNameWhenItIsHad) {
    put_file("zendle.cfg", record);
    named_event ready;
    std::unique_ptr<helper> first(new helper("hold-turn zendle.cfg " + ready.narrow()));
    ASSERT_TRUE(first->started());
    ASSERT_TRUE(ready.wait(60000));
    helper waiting("try-turn zendle.cfg");
    ASSERT_TRUE(waiting.started());
    Sleep(500); // it waits for the first file's turn
    put_file("new.cfg", record);
    ASSERT_TRUE(MoveFileExW(L"new.cfg", L"zendle.cfg", MOVEFILE_REPLACE_EXISTING));
    ASSERT_TRUE(dos_turn_begin("zendle.cfg")); // the new file's: free
    first.reset();                             // the first file's turn given up
    EXPECT_EQ(waiting.status(), 1);
    dos_turn_end();
}

// Another program's byte-range lock on the record stops every read of
// those bytes on Windows: the load fails, it never passes for a short file.
TEST_F(WinFiles, ARecordLockedByAnotherProgramIsNotReadShort) {
    const std::string old(86, 'o');
    put_file("zendle.cfg", old);
    named_event ready;
    helper locker("lock zendle.cfg " + ready.narrow());
    ASSERT_TRUE(locker.started());
    ASSERT_TRUE(ready.wait(60000));
    char buf[86];
    HANDLE h = CreateFileW(L"zendle.cfg", GENERIC_READ, 7, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD n = 0;
    bool read = ReadFile(h, buf, sizeof buf, &n, nullptr);
    CloseHandle(h);
    if (read)
        GTEST_SKIP() << (running_under_wine() ? "Wine's byte-range locks do not stop reads"
                                              : "a byte-range lock did not stop a read");
    dos_result r = dos_load("zendle.cfg", buf, sizeof buf);
    EXPECT_FALSE(r) << r.bytes << " bytes read";
    EXPECT_EQ(dos_reason(r), "Permission denied");
    r = dos_save("zendle.cfg", record.data(), record.size());
    EXPECT_FALSE(r);
    locker.kill();
    EXPECT_EQ(file_bytes("zendle.cfg"), old);
    EXPECT_EQ(entries(), std::vector<std::string>{"zendle.cfg"});
}

} // namespace
