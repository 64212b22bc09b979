// Any bytes loaded as zendle.cfg and saved again: always 86 bytes, the
// file's first 86 bytes kept as they were and the rest of the record zero.
//
// The record is zendle.cfg in the current directory, so each input is loaded
// and saved in a scratch directory of its own (under TMPDIR, else /tmp),
// entered for the input and left again before libFuzzer goes on: the corpus
// and the seeds, relative ones included, are read and written from the
// directory the fuzzer was started in, and so are the artifacts of a crash
// (their prefix made absolute at start). The scratch directory is removed
// at exit; a crash inside a load or a save leaves it, holding that input.
#include "config/config.h"
#include "console/console.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

// The directory the fuzzer was started in, and the scratch directory.
static int home_fd = -1;
static std::string scratch;

static void remove_scratch() {
    if (scratch.empty()) return;
    if (DIR *d = opendir(scratch.c_str())) {
        while (struct dirent *e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                unlink((scratch + "/" + e->d_name).c_str());
        closedir(d);
    }
    rmdir(scratch.c_str());
}

static void enter_scratch() {
    if (scratch.empty()) {
        home_fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const char *tmp = getenv("TMPDIR");
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/plovix-fuzz-XXXXXX";
        if (home_fd < 0 || !mkdtemp(&tmpl[0])) abort();
        scratch = tmpl;
        atexit(remove_scratch);
    }
    if (chdir(scratch.c_str()) != 0) abort();
}

static void leave_scratch() {
    if (fchdir(home_fd) != 0) abort();
}

// A failed check is reported from the starting directory, so that the
// crash's input is written where the corpus is.
[[noreturn]] static void fail() {
    leave_scratch();
    abort();
}

// A prefix relative to the starting directory, made absolute: a crash
// inside a load or a save is written while the scratch directory is current.
static std::string absolute(const std::string &path, const std::string &home) {
    return !path.empty() && path[0] == '/' ? path : home + "/" + path;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    char here[PATH_MAX];
    if (!getcwd(here, sizeof here)) return 0;
    static std::vector<std::string> args;
    static std::vector<char *> pointers;
    bool prefixed = false;
    for (int i = 0; i < *argc; i++) {
        std::string a = (*argv)[i];
        for (const char *flag : {"-artifact_prefix=", "-exact_artifact_path="}) {
            size_t n = strlen(flag);
            if (a.compare(0, n, flag) == 0) {
                a = flag + absolute(a.substr(n), here);
                prefixed = true;
            }
        }
        args.push_back(a);
    }
    if (!prefixed) args.insert(args.begin() + 1, std::string("-artifact_prefix=") + here + "/");
    for (std::string &a : args)
        pointers.push_back(&a[0]);
    pointers.push_back(nullptr);
    *argc = (int)args.size();
    *argv = pointers.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    enter_scratch();
    FILE *f = fopen("zendle.cfg", "wb");
    if (!f) fail();
    fwrite(data, 1, size, f);
    fclose(f);
    memset(&config, 0, sizeof config);
    load_config();
    save_config();
    unsigned char saved[200];
    f = fopen("zendle.cfg", "rb");
    if (!f) fail();
    size_t n = fread(saved, 1, sizeof saved, f);
    fclose(f);
    if (n != 86) fail();
    size_t keep = size < 86 ? size : 86;
    if (memcmp(saved, data, keep) != 0) fail();
    for (size_t i = keep; i < 86; i++)
        if (saved[i] != 0) fail();
    leave_scratch();
    return 0;
}
