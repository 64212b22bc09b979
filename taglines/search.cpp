// The tagline file search: the current directory and four fixed
// subdirectories, a directory with a pointer file first.
#include "taglines/taglines.h"

#include "config/config.h"
#include "host/host.h"
#include "dos/dosname.h"

#include <cstring>
#include <string>

static const char *const search_dirs[] = {"\\", "\\GFILES\\", "\\AFILES\\", "\\MFILES\\",
                                          "\\DFILES\\"};
static const char pointer_file[] = "TAGPTRS.DAT";
static const char *const tagline_files[] = {"TAGLINES.TXT", "TAGLINES.MSG"};

// Current directory, table entry and file name joined as they stand: no
// separator is added or removed, so at the root two backslashes meet. Built
// at full length; nothing is ever tested or stored cut short.
static std::string candidate(const std::string &cwd, const char *dir, const char *name) {
    return cwd + dir + name;
}

// The same file named from the current directory itself, so that the search
// works in a directory below one the user may not search.
static std::string from_here(const char *dir, const char *name) {
    return std::string(dir + 1) + name;
}

// A find counts only when its path fits tagline_path whole and the DOS editor
// can open it: every name on the way one that DOS can hold (a folder called
// my-bbs-system cannot be; the emulator's made-up short name for it changes
// as folders come and go).
static bool store_if_fits(const std::string &path) {
    if (path.size() >= sizeof config.tagline_path || !dos_path_names_fit(path)) return false;
    memcpy(config.tagline_path, path.c_str(), path.size() + 1);
    config_mark_set(field_tagline_path);
    return true;
}

static int search(const std::string &cwd) {
    for (const char *dir : search_dirs) {
        if (!dos_exists(from_here(dir, pointer_file))) continue;
        bool found_any = false;
        for (const char *name : tagline_files) {
            if (!dos_exists(from_here(dir, name))) continue;
            if (store_if_fits(candidate(cwd, dir, name))) return 1;
            found_any = true; // there, but not one to store: no reason to delete
        }
        if (!found_any) dos_delete(from_here(dir, pointer_file)); // a refusal is not looked at
    }

    for (const char *dir : search_dirs)
        for (const char *name : tagline_files)
            if (dos_exists(from_here(dir, name)) && store_if_fits(candidate(cwd, dir, name)))
                return 1;
    return -1;
}

// Every directory the search looks in is read once at most, whatever the
// number of names looked up in it: one read serves them all.
int tagline_auto_search() {
    std::string cwd;
    if (!dos_getcwd(cwd)) return -1;
    dos_listing_scope one_read_each;
    return search(cwd);
}
