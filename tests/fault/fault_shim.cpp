// A test-only shim, preloaded into the real plovix, that makes one kind of
// call fail for paths that contain a given text. It reads its own setting,
// PLOVIX_TEST_FAULT="kind:text", where kind is one of
//   open_write   opening for writing is refused (EACCES)
//   enospc       every write fails with ENOSPC
//   short_write  the first write is cut to half, later ones fail with ENOSPC
//   fsync_eio    fsync fails with EIO
//   dir_fsync_eio  fsync of a directory fails with EIO (a file's succeeds)
//   fsync_delay  fsync first sleeps PLOVIX_TEST_DELAY_MS milliseconds (200 when
//                unset), whatever signals arrive meanwhile, then succeeds; with
//                PLOVIX_TEST_DELAY_TIMES=n only the first n such calls sleep
//   rename       rename is refused (EACCES)
//   read_eio     every read fails with EIO (an open that works, a disk that does not)
//   write_delay  every write is made, then sleeps as fsync_delay does, so that
//                what the write left can be seen and killed
//   fsync_enospc fsync fails with ENOSPC
//   dir_fsync_einval  fsync of a directory fails with EINVAL, as some file
//                systems answer (a file's succeeds)
//   no_xattr     the file system has no extended attributes (ENOTSUP)
//   swap_link_read, swap_link_write  fails nothing itself: just before the
//                first openat of a matching name for reading (or for writing),
//                not O_PATH, the name is replaced by a symbolic link to
//                PLOVIX_TEST_SWAP_TO, as an attacker swapping between the
//                look-up and the open would
//   log_stuck    fails nothing: each wait for a descriptor to take output
//                (poll for POLLOUT) that ends with the time up appends a line
//                to the file named by the text
//   no_renameat2 the rename that cannot replace is not there (EINVAL), as on
//                a file system without it
//   no_link      neither that rename nor a second hard link (EPERM) is there
//
// Two more settings, each of its own, serve tests of sessions run at once:
//   PLOVIX_TEST_BARRIER="point:name:skip:count:dir" holds the process at one
//   call until count processes have reached theirs, or a file "go" appears in
//   dir: each process that arrives makes a file named by its pid in dir, so
//   that a test sees who waits there. The point is the skip+1st of
//     read_open  opening for reading (not O_PATH, not a directory) of name
//     rename     rename, renameat, renameat2 or linkat onto name
//     temp_fsync fsync of a temporary file made beside name (".name.XXXXXX"):
//                a save between its re-read and putting its record in place
//   where name is the last part of the path. It waits 20 seconds at most.
//   PLOVIX_TEST_RENAME_LOG="name:file" appends the pid, a line each, to file
//   after every rename (or link) onto name that took effect, in the order
//   they took effect, while the process has its turn.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <string>
#include <time.h>
#include <unistd.h>

namespace {

std::string kind, text;
bool ready;
bool cut_once;

void load_setting() {
    if (ready) return;
    ready = true;
    const char *s = getenv("PLOVIX_TEST_FAULT");
    if (!s) return;
    const char *colon = strchr(s, ':');
    if (!colon) return;
    kind.assign(s, (size_t)(colon - s));
    text = colon + 1;
}

bool path_matches(const char *path) {
    load_setting();
    return !text.empty() && path && strstr(path, text.c_str());
}

bool fd_matches(int fd) {
    char link[64], target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0) return false;
    target[n] = 0;
    return path_matches(target);
}

template <typename F> F next(const char *name) { return (F)dlsym(RTLD_NEXT, name); }

bool refuses_open(const char *path, int flags) {
    return (flags & (O_WRONLY | O_RDWR)) && path_matches(path) && kind == "open_write";
}

bool swapped;

void swap_before_open(int dirfd, const char *path, int flags) {
    if (swapped || (flags & O_PATH) || !path_matches(path)) return;
    bool writes = (flags & (O_WRONLY | O_RDWR)) != 0;
    if (!(kind == "swap_link_read" && !writes) && !(kind == "swap_link_write" && writes)) return;
    const char *to = getenv("PLOVIX_TEST_SWAP_TO");
    if (!to) return;
    swapped = true;
    std::string aside = std::string(path) + ".swapped-in";
    if (symlinkat(to, dirfd, aside.c_str()) == 0) renameat(dirfd, aside.c_str(), dirfd, path);
}

// Sleeps the whole delay: a signal that is handled and returns does not cut
// it short, so a save is reliably under way while signals are sent.
long delays_made;

void delay() {
    const char *times = getenv("PLOVIX_TEST_DELAY_TIMES");
    if (times && delays_made >= atol(times)) return;
    delays_made++;
    const char *s = getenv("PLOVIX_TEST_DELAY_MS");
    long ms = s ? atol(s) : 200;
    struct timespec left = {ms / 1000, (ms % 1000) * 1000000};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

// ---- Sessions at once ------------------------------------------------------------
struct barrier_setting {
    bool on = false, passed = false;
    std::string point, name, dir;
    long skip = 0, count = 0, seen = 0;
} barrier;
bool barrier_ready;

const char *last_part(const char *path) {
    const char *slash = path ? strrchr(path, '/') : nullptr;
    return slash ? slash + 1 : path ? path : "";
}

void load_barrier() {
    if (barrier_ready) return;
    barrier_ready = true;
    const char *s = getenv("PLOVIX_TEST_BARRIER");
    if (!s) return;
    std::string v = s, part[5];
    size_t from = 0;
    for (int i = 0; i < 4; i++) {
        size_t c = v.find(':', from);
        if (c == std::string::npos) return;
        part[i] = v.substr(from, c - from);
        from = c + 1;
    }
    part[4] = v.substr(from);
    barrier.point = part[0];
    barrier.name = part[1];
    barrier.skip = atol(part[2].c_str());
    barrier.count = atol(part[3].c_str());
    barrier.dir = part[4];
    barrier.on = true;
}

long arrivals(bool &go) {
    go = false;
    long n = 0;
    DIR *d = opendir(barrier.dir.c_str());
    if (!d) return 0;
    // The 64-bit entry: on a 32-bit machine the plain one cannot hold the
    // positions a 64-bit kernel gives, and readdir would fail.
    while (struct dirent64 *e = readdir64(d)) {
        if (e->d_name[0] == '.') continue;
        if (strcmp(e->d_name, "go") == 0)
            go = true;
        else
            n++;
    }
    closedir(d);
    return n;
}

// Whether a last part of a path is a temporary file beside the barrier's name.
bool temp_of_barrier_name(const char *part) {
    std::string stem = "." + barrier.name + ".";
    return strncmp(part, stem.c_str(), stem.size()) == 0 && strlen(part) > stem.size();
}

// Arrives at the barrier when this call is the point, and waits there.
void maybe_wait(const char *point, const char *path) {
    load_barrier();
    if (!barrier.on || barrier.passed || barrier.point != point) return;
    const char *part = last_part(path);
    if (strcmp(point, "temp_fsync") == 0 ? !temp_of_barrier_name(part) : barrier.name != part)
        return;
    if (barrier.seen++ < barrier.skip) return;
    barrier.passed = true;
    int saved = errno;
    std::string mine = barrier.dir + "/" + std::to_string(getpid());
    int fd = next<int (*)(const char *, int, ...)>("open")(mine.c_str(),
                                                           O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
    for (int waited = 0; waited < 20000; waited++) {
        bool go;
        if (arrivals(go) >= barrier.count || go) break;
        struct timespec ms = {0, 1000000};
        nanosleep(&ms, nullptr);
    }
    errno = saved;
}

void log_rename(const char *to) {
    const char *s = getenv("PLOVIX_TEST_RENAME_LOG");
    const char *colon = s ? strchr(s, ':') : nullptr;
    if (!colon || std::string(s, (size_t)(colon - s)) != last_part(to)) return;
    int saved = errno;
    int fd = next<int (*)(const char *, int, ...)>("open")(
        colon + 1, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0) {
        std::string line = std::to_string(getpid()) + "\n";
        (void)!next<ssize_t (*)(int, const void *, size_t)>("write")(fd, line.data(), line.size());
        close(fd);
    }
    errno = saved;
}

// A rename onto the record, held at the barrier and logged once it took effect.
template <typename F> int renaming(const char *to, F real) {
    maybe_wait("rename", to);
    int r = real();
    if (r == 0) log_rename(to);
    return r;
}

bool reading_open(int flags) {
    return (flags & O_ACCMODE) == O_RDONLY && !(flags & O_PATH) && !(flags & O_DIRECTORY);
}

} // namespace

extern "C" {

int open(const char *path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = (mode_t)va_arg(ap, int);
    va_end(ap);
    if (refuses_open(path, flags)) return errno = EACCES, -1;
    return next<int (*)(const char *, int, ...)>("open")(path, flags, mode);
}

int open64(const char *path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = (mode_t)va_arg(ap, int);
    va_end(ap);
    if (refuses_open(path, flags)) return errno = EACCES, -1;
    return next<int (*)(const char *, int, ...)>("open64")(path, flags, mode);
}

// openat64 is what a program built with 64-bit file offsets calls on a
// 32-bit machine: the same faults either way.
static int faulty_openat(const char *real, int dirfd, const char *path, int flags, mode_t mode) {
    if (refuses_open(path, flags)) return errno = EACCES, -1;
    if (reading_open(flags)) maybe_wait("read_open", path);
    swap_before_open(dirfd, path, flags);
    return next<int (*)(int, const char *, int, ...)>(real)(dirfd, path, flags, mode);
}

int openat(int dirfd, const char *path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = (mode_t)va_arg(ap, int);
    va_end(ap);
    return faulty_openat("openat", dirfd, path, flags, mode);
}

int openat64(int dirfd, const char *path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = (mode_t)va_arg(ap, int);
    va_end(ap);
    return faulty_openat("openat64", dirfd, path, flags, mode);
}

ssize_t read(int fd, void *buf, size_t n) {
    load_setting();
    if (fd > 2 && kind == "read_eio" && fd_matches(fd)) return errno = EIO, -1;
    return next<ssize_t (*)(int, void *, size_t)>("read")(fd, buf, n);
}

ssize_t write(int fd, const void *buf, size_t n) {
    auto real = next<ssize_t (*)(int, const void *, size_t)>("write");
    load_setting();
    if (fd > 2 && kind == "write_delay" && fd_matches(fd)) {
        ssize_t done = real(fd, buf, n);
        delay();
        return done;
    }
    if (fd > 2 && (kind == "enospc" || kind == "short_write") && fd_matches(fd)) {
        if (kind == "short_write" && !cut_once && n > 1) {
            cut_once = true;
            return real(fd, buf, n / 2);
        }
        return errno = ENOSPC, -1;
    }
    return real(fd, buf, n);
}

int fsync(int fd) {
    load_setting();
    if (kind == "fsync_eio" && fd_matches(fd)) return errno = EIO, -1;
    if (kind == "dir_fsync_eio" && fd_matches(fd)) {
        struct stat64 st; // a 32-bit machine's stat fails on a large inode number
        if (fstat64(fd, &st) == 0 && S_ISDIR(st.st_mode)) return errno = EIO, -1;
    }
    if (kind == "fsync_enospc" && fd_matches(fd)) return errno = ENOSPC, -1;
    if (kind == "dir_fsync_einval" && fd_matches(fd)) {
        struct stat64 st;
        if (fstat64(fd, &st) == 0 && S_ISDIR(st.st_mode)) return errno = EINVAL, -1;
    }
    if (kind == "fsync_delay" && fd_matches(fd)) delay();
    load_barrier();
    if (barrier.on && !barrier.passed && barrier.point == "temp_fsync") {
        char link[64], target[4096];
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        ssize_t n = readlink(link, target, sizeof target - 1);
        if (n > 0) {
            target[n] = 0;
            maybe_wait("temp_fsync", target);
        }
    }
    return next<int (*)(int)>("fsync")(fd);
}

int rename(const char *from, const char *to) {
    if (path_matches(to) && kind == "rename") return errno = EACCES, -1;
    return renaming(to,
                    [&] { return next<int (*)(const char *, const char *)>("rename")(from, to); });
}

int renameat(int from_dir, const char *from, int to_dir, const char *to) {
    if (path_matches(to) && kind == "rename") return errno = EACCES, -1;
    return renaming(to, [&] {
        return next<int (*)(int, const char *, int, const char *)>("renameat")(from_dir, from,
                                                                               to_dir, to);
    });
}

int renameat2(int from_dir, const char *from, int to_dir, const char *to, unsigned flags) {
    load_setting();
    return renaming(to, [&] {
        if (kind == "no_renameat2" || kind == "no_link") return errno = EINVAL, -1;
        return next<int (*)(int, const char *, int, const char *, unsigned)>("renameat2")(
            from_dir, from, to_dir, to, flags);
    });
}

int linkat(int from_dir, const char *from, int to_dir, const char *to, int flags) {
    load_setting();
    return renaming(to, [&] {
        if (kind == "no_link") return errno = EPERM, -1;
        return next<int (*)(int, const char *, int, const char *, int)>("linkat")(
            from_dir, from, to_dir, to, flags);
    });
}

// Every call the file services make on attributes, by descriptor.
ssize_t flistxattr(int fd, char *list, size_t size) {
    load_setting();
    if (kind == "no_xattr") return errno = ENOTSUP, -1;
    return next<ssize_t (*)(int, char *, size_t)>("flistxattr")(fd, list, size);
}

ssize_t fgetxattr(int fd, const char *name, void *value, size_t size) {
    load_setting();
    if (kind == "no_xattr") return errno = ENOTSUP, -1;
    return next<ssize_t (*)(int, const char *, void *, size_t)>("fgetxattr")(fd, name, value, size);
}

int fsetxattr(int fd, const char *name, const void *value, size_t size, int flags) {
    load_setting();
    if (kind == "no_xattr") return errno = ENOTSUP, -1;
    return next<int (*)(int, const char *, const void *, size_t, int)>("fsetxattr")(fd, name, value,
                                                                                    size, flags);
}

int fremovexattr(int fd, const char *name) {
    load_setting();
    if (kind == "no_xattr") return errno = ENOTSUP, -1;
    return next<int (*)(int, const char *)>("fremovexattr")(fd, name);
}

int poll(struct pollfd *fds, nfds_t n, int timeout) {
    int r = next<int (*)(struct pollfd *, nfds_t, int)>("poll")(fds, n, timeout);
    load_setting();
    if (r == 0 && kind == "log_stuck" && n >= 1 && (fds[0].events & POLLOUT)) {
        int saved = errno;
        int fd = next<int (*)(const char *, int, ...)>("open")(
            text.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (fd >= 0) {
            (void)!next<ssize_t (*)(int, const void *, size_t)>("write")(fd, "stuck\n", 6);
            close(fd);
        }
        errno = saved;
    }
    return r;
}

} // extern "C"
