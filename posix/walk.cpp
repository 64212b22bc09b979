// The walk of a DOS path on a POSIX host, under the naming rules of
// dos/dosname.cpp: CP437 names as UTF-8 on the host, names matched without regard
// to the case of A-Z, each drive's root over its folder. A path is walked name
// by name with openat from the directory it starts in, so the host's own rules
// apply on the way: search permission is needed only where the walk goes,
// links are followed. "." and ".." are resolved on the DOS path first, as DOS
// does; only a relative path's leading ".." reaches the host, as the parent of
// the current directory. What is done with a file once it is found is in
// files.cpp.
//
// Not on every POSIX host: the directories on the way are held open with
// O_PATH, and a held descriptor is looked at with fstatat(fd, "",
// AT_EMPTY_PATH), both Linux's own (FreeBSD has had them since 14; macOS has
// neither: O_RDONLY | O_DIRECTORY and fstat would do, where search
// permission without read permission is not needed).
#include "posix/walk.h"

#include "base/cp437.h"
#include "host/host.h"
#include "dos/dosname.h"
#include "dos/drives.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// ---- State: what directory reads found ------------------------------------------
// One read of a directory: its names, each closed by a NUL, one after the
// other. A name this program removed since is blanked to an empty name.
struct listing {
    dev_t dev;
    ino_t ino;
    std::string names;
    std::vector<size_t> starts;
};
// What an existence test read, handed to the load or save of the same path
// that comes next: that look-up takes it, any other drops it unused.
struct handed_listings {
    std::string path;
    std::vector<listing> listings;
};
static struct {
    std::vector<listing> listings;     // of the look-up under way, or of the open scope
    int scopes = 0;                    // dos_listing_scope objects alive
    handed_listings handed;            // from the last test outside a scope, for its load or save
    unsigned long directory_reads = 0; // since the program started
} cache;

// ---- The current directory ----------------------------------------------------------
// The drives with their folders as the host resolves them, links and ".."
// included, as getcwd gives the current directory: C=/home/bbs/dos holds the
// current directory even where /home is a link. A folder that is not there
// (yet) keeps its name as said.
static std::vector<dos_drive> resolved_drives() {
    std::vector<dos_drive> drives = dos_drives();
    for (dos_drive &d : drives)
        if (char *real = realpath(d.folder.c_str(), nullptr)) {
            d.folder = real;
            free(real);
        }
    return drives;
}

// The drive that holds the current directory, and its host path below the
// drive's folder; 0 when no drive holds it or it cannot be fetched. With one
// drive at the host's root, every directory is on it.
static char current_drive(std::string *below = nullptr) {
    const std::vector<dos_drive> &said = dos_drives();
    bool root_only = said.size() == 1 && said[0].folder == "/";
    if (root_only && !below) return said[0].letter;
    char *host = getcwd(nullptr, 0);
    if (!host) return root_only ? said[0].letter : 0;
    std::string cwd = host, rest;
    free(host);
    if (cwd[0] != '/') return 0;
    std::vector<dos_drive> drives = resolved_drives();
    const dos_drive *d = dos_drive_holding(drives, cwd, rest);
    if (!d) return 0;
    if (below) *below = rest;
    return d->letter;
}

bool dos_getcwd(std::string &out) {
    std::string cwd;
    char letter = current_drive(&cwd);
    if (!letter) return false;
    out = std::string(1, letter) + ":";
    if (cwd.empty()) out += '\\';
    const unsigned char *p = (const unsigned char *)cwd.c_str();
    size_t n = cwd.size();
    for (size_t i = 0; i < n;) {
        uint32_t cp;
        int used = utf8_decode(p + i, n - i, &cp);
        if (used <= 0) return false;
        i += (size_t)used;
        if (cp == '/') {
            out += '\\';
        } else if (cp < 0x80) {
            out += (char)cp;
        } else {
            int b = cp437_from_unicode(cp);
            if (b < 0) return false;
            out += (char)b;
        }
    }
    return true;
}

// How many names below its drive's root the current directory is, for the
// ".." of a relative path; unbounded when no drive holds it or it cannot
// be fetched, where ".." is the host's parent and the host's root its end.
static size_t current_depth() {
    char *host = getcwd(nullptr, 0);
    if (!host) return SIZE_MAX; // current_drive's one drive at the root holds it even so
    free(host);
    std::string below;
    if (!current_drive(&below)) return SIZE_MAX;
    size_t depth = 0;
    for (size_t i = 0; i < below.size(); i++)
        if (below[i] == '/' && i + 1 < below.size() && below[i + 1] != '/') depth++;
    return depth;
}

// ---- Directory listings -----------------------------------------------------------------
static bool identify(int dir, struct stat &st) { return fstatat(dir, "", &st, AT_EMPTY_PATH) == 0; }

static listing *held_listing(const struct stat &st) {
    for (auto &l : cache.listings)
        if (l.dev == st.st_dev && l.ino == st.st_ino) return &l;
    return nullptr;
}

// The listing of dir, reading it only when no listing of it is kept. A
// directory that cannot be read lists nothing.
static const listing &listing_of(int dir) {
    static const listing none = {};
    struct stat st;
    if (!identify(dir, st)) return none;
    if (listing *l = held_listing(st)) return *l;
    cache.listings.push_back({st.st_dev, st.st_ino, {}, {}});
    listing &l = cache.listings.back();
    owned_fd fd(openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR *d = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!d) return l;
    fd.release(); // the stream's now
    cache.directory_reads++;
    while (struct dirent *e = readdir(d)) {
        const char *n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        l.starts.push_back(l.names.size());
        l.names.append(n, strlen(n) + 1);
    }
    closedir(d);
    return l;
}

static unsigned char fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

static bool same_ignoring_case(const char *a, const char *b, size_t n) {
    for (size_t i = 0; i < n; i++)
        if (fold((unsigned char)a[i]) != fold((unsigned char)b[i])) return false;
    return true;
}

// The entry name stands for in dir: the name itself when it exists, else the
// first, in byte order, of those that differ from it only in case, else the
// name as written.
static std::string match_entry(int dir, const std::string &name) {
    struct stat st;
    if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) return name;
    const listing &l = listing_of(dir);
    const char *best = nullptr;
    for (size_t i = 0; i < l.starts.size(); i++) {
        size_t end = i + 1 < l.starts.size() ? l.starts[i + 1] : l.names.size();
        const char *entry = l.names.data() + l.starts[i];
        if (end - l.starts[i] - 1 != name.size() ||
            !same_ignoring_case(entry, name.c_str(), name.size()))
            continue;
        if (!best || strcmp(entry, best) < 0) best = entry;
    }
    return best ? best : name;
}

// A scope starts from nothing read before it: a listing left by a look-up
// outside it, or handed on by a test, may be stale by now.
dos_listing_scope::dos_listing_scope() {
    if (cache.scopes++ == 0) {
        cache.listings.clear();
        cache.handed = {};
    }
}

dos_listing_scope::~dos_listing_scope() {
    if (--cache.scopes == 0) cache.listings.clear();
}

void dos_hand_listings_to(const std::string &dos_path) {
    if (cache.scopes > 0) return; // the scope's listings serve every look-up in it anyway
    cache.handed.path = dos_path;
    cache.handed.listings = std::move(cache.listings);
    cache.listings.clear();
}

void dos_listing_changed(int dir, const std::string &name, bool exists) {
    struct stat st;
    listing *l = identify(dir, st) ? held_listing(st) : nullptr;
    if (!l) return;
    for (size_t start : l->starts)
        if (strcmp(l->names.c_str() + start, name.c_str()) == 0) {
            if (!exists) l->names[start] = 0;
            return;
        }
    if (exists) {
        l->starts.push_back(l->names.size());
        l->names.append(name.c_str(), name.size() + 1);
    }
}

unsigned long dos_directory_reads() { return cache.directory_reads; }

// ---- Links ------------------------------------------------------------------------------
// Whether a link may be followed on the way to a load, a save or a delete:
// it belongs to this user or to root, who may lead anywhere, or to the owner
// of the directory it stands in, who could have put anything there anyway
// but may lead only to what is theirs, so that a node directory's owner
// cannot point a sysop's save at the sysop's or root's files. Once such a
// link is followed the look-up is confined to its owner: each link after it
// must be that owner's or root's. 0, or dos_error_untrusted_link.
static int trust_link(dos_place &at, const struct stat &link) {
    if (at.confined)
        return link.st_uid == at.confined_to || link.st_uid == 0 ? 0 : dos_error_untrusted_link;
    if (link.st_uid == geteuid() || link.st_uid == 0) return 0;
    struct stat d;
    if (fstatat(at.dir, "", &d, AT_EMPTY_PATH) != 0 || link.st_uid != d.st_uid)
        return dos_error_untrusted_link;
    at.confined = true;
    at.confined_to = link.st_uid;
    return 0;
}

// A directory a confined look-up enters is root's, which anyone may pass
// through, or the confining owner's.
static int trust_directory(const dos_place &at, const struct stat &dir) {
    return !at.confined || dir.st_uid == 0 || dir.st_uid == at.confined_to
               ? 0
               : dos_error_untrusted_link;
}

int dos_place_may_end_at(const dos_place &place, const struct stat &st) {
    return !place.confined || st.st_uid == place.confined_to ? 0 : dos_error_untrusted_link;
}

constexpr int max_link_hops = 40; // as the kernel allows, against a loop

// Reads the link open as fd (checked through that descriptor, so it cannot
// be swapped between the check and the read). 0, or why it is not followed.
static int read_trusted_link(dos_place &at, int fd, const struct stat &st, int &hops,
                             std::string &target) {
    if (++hops > max_link_hops) return ELOOP;
    if (int e = trust_link(at, st)) return e;
    char buf[PATH_MAX];
    ssize_t n = readlinkat(fd, "", buf, sizeof buf);
    if (n <= 0 || (size_t)n >= sizeof buf) return n < 0 ? errno : ENAMETOOLONG;
    target.assign(buf, (size_t)n);
    return 0;
}

static int enter_root(dos_place &at) {
    owned_fd root(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (root < 0) return errno;
    struct stat st;
    if (fstat(root, &st) != 0) return errno;
    if (int e = trust_directory(at, st)) return e;
    at.dir.reset(root.release());
    return 0;
}

// Moves the place into the directory that path names (host names, "/"
// separated, from the root when it starts with "/"), a name at a time,
// following only trusted links: a directory link another user planted must
// not lead a save or a delete elsewhere any more than a link to the file.
// 0, or why not.
static int enter_trusted(dos_place &at, const std::string &path, int &hops) {
    std::vector<std::string> todo; // the names still to enter, the next one last
    auto push_names = [&todo](const std::string &p) {
        std::vector<std::string> names;
        for (size_t i = 0, j; i <= p.size(); i = j + 1) {
            j = p.find('/', i);
            if (j == std::string::npos) j = p.size();
            if (j > i) names.push_back(p.substr(i, j - i));
        }
        todo.insert(todo.end(), names.rbegin(), names.rend());
    };
    if (!path.empty() && path[0] == '/')
        if (int e = enter_root(at)) return e;
    push_names(path);
    while (!todo.empty()) {
        std::string name = todo.back();
        todo.pop_back();
        if (name == ".") continue;
        owned_fd fd(openat(at.dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (fd < 0) return errno;
        struct stat st;
        if (fstat(fd, &st) != 0 || !(S_ISLNK(st.st_mode) || S_ISDIR(st.st_mode))) return ENOTDIR;
        if (S_ISDIR(st.st_mode)) {
            if (int e = trust_directory(at, st)) return e;
            at.dir.reset(fd.release());
            continue;
        }
        std::string to;
        if (int e = read_trusted_link(at, fd, st, hops, to)) return e;
        if (to[0] == '/')
            if (int e2 = enter_root(at)) return e2;
        push_names(to);
    }
    return 0;
}

// Moves the place along trusted links to the entry they finally name, which
// need not exist. 0, or why not: a link not trusted (the file's own, or one on
// the way to its target), a loop, a target whose directory cannot be reached.
static int follow_trusted(dos_place &at, int &hops) {
    for (;;) {
        owned_fd fd(openat(at.dir, at.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (fd < 0) return 0; // nothing there, or nothing this user can see
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
        std::string to;
        if (int e = read_trusted_link(at, fd, st, hops, to)) return e;
        size_t slash = to.rfind('/');
        if (slash != std::string::npos) {
            if (int e2 = enter_trusted(at, slash == 0 ? "/" : to.substr(0, slash), hops)) return e2;
            to = to.substr(slash + 1);
        }
        at.name = to.empty() ? "." : to;
    }
}

// ---- The walk -------------------------------------------------------------------------------
// A name as the host has it: CP437 as UTF-8.
static std::string host_name(const std::string &dos_name) {
    std::string name;
    for (unsigned char c : dos_name) {
        char buf[4];
        name.append(buf, utf8_encode(c < 0x80 ? c : cp437_to_unicode(c), buf));
    }
    return name;
}

// The one walk of every look-up. With trusted set, each directory on the way
// is entered through trusted links only. 0, or why the path leads nowhere.
static int walk(const std::string &dos_path, dos_place &place, bool trusted, int &hops) {
    dos_path_names path;
    if (!dos_path_to_names(dos_path, path)) return ENOENT;
    place.from_root = false;
    place.walked.clear();
    place.confined = false;
    // A relative path on the current directory's drive starts from the
    // current directory itself; on another drive, from that drive's root,
    // its current directory as DOS starts it. A drive's root is its folder.
    char drive = path.drive;
    if (path.from_root || drive) {
        char current = current_drive();
        if (!drive) drive = current;
        const dos_drive *d = dos_drive_named(drive);
        if (!d) return ENOENT;
        if (path.from_root || drive != current) {
            int root = open(d->folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (root < 0) return errno;
            place.dir.reset(root);
            place.from_root = true;
            if (d->folder != "/") place.walked = d->folder.substr(1) + "/";
        }
    }
    // "." and ".." are the DOS path's, resolved before anything is looked
    // up and never above the drive's root: what is looked up is what the
    // editor's emulator opens, and a typed path cannot climb out of the
    // drive's folder on the host. Only a relative path from the current
    // directory may keep leading "..", as far up as its drive's root.
    bool climbs = false;
    for (const std::string &n : path.names)
        climbs = climbs || n == "..";
    if (climbs) dos_resolve_dots(path, place.from_root ? 0 : current_depth());
    std::vector<std::string> names;
    for (const std::string &n : path.names)
        names.push_back(host_name(n));
    if (names.empty()) {
        place.name = ".";
        return 0;
    }
    for (size_t i = 0; i + 1 < names.size(); i++) {
        const std::string &n = names[i];
        if (n == ".") continue;
        std::string entry = n == ".." ? n : match_entry(place.dir, n);
        place.walked += entry + "/";
        if (trusted) {
            if (int e = enter_trusted(place, entry, hops)) return e;
            continue;
        }
        int next = openat(place.dir, entry.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (next < 0) return errno;
        place.dir.reset(next);
    }
    const std::string &last = names.back();
    place.name = last == "." || last == ".." ? last : match_entry(place.dir, last);
    place.walked += place.name;
    return 0;
}

// Outside a scope a look-up starts from no listings: nothing read before it
// is trusted, but what a test of the same path handed to this load or save.
// Whatever was handed goes with this look-up, taken or not.
static void start_look_up(const std::string &dos_path, dos_place &place, bool after_test) {
    handed_listings handed = std::move(cache.handed);
    cache.handed = {};
    if (cache.scopes == 0) {
        cache.listings.clear();
        if (after_test && handed.path == dos_path) cache.listings = std::move(handed.listings);
    }
    place.dir.reset(AT_FDCWD);
}

bool dos_locate(const std::string &dos_path, dos_place &place, bool after_test) {
    start_look_up(dos_path, place, after_test);
    int hops = 0;
    return walk(dos_path, place, false, hops) == 0;
}

int dos_locate_trusted(const std::string &dos_path, dos_place &place, bool follow_last,
                       bool after_test) {
    start_look_up(dos_path, place, after_test);
    int hops = 0;
    int e = walk(dos_path, place, true, hops);
    if (e == 0 && follow_last) e = follow_trusted(place, hops);
    return e;
}

bool dos_listings_handed_to(const std::string &dos_path) {
    return cache.scopes == 0 && cache.handed.path == dos_path;
}

std::string dos_host_path(const dos_place &place) {
    std::string start = "/";
    if (!place.from_root) {
        char *cwd = getcwd(nullptr, 0);
        start = cwd ? std::string(cwd) : std::string(".");
        free(cwd);
        if (start.back() != '/') start += '/';
    }
    return start + place.walked;
}
