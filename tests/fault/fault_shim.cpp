// A test-only shim, preloaded into the real plovix, that makes one kind of
// call fail for paths that contain a given text. It reads its own setting,
// PLOVIX_TEST_FAULT="kind:text", where kind is one of
//   open_write   opening for writing is refused (EACCES)
//   enospc       every write fails with ENOSPC
//   short_write  the first write is cut to half, later ones fail with ENOSPC
//   fsync_eio    fsync fails with EIO
//   dir_fsync_eio  fsync of a directory fails with EIO (a file's succeeds)
//   fsync_delay  fsync first sleeps PLOVIX_TEST_DELAY_MS milliseconds (200 when
//                unset), whatever signals arrive meanwhile, then succeeds
//   rename       rename is refused (EACCES)
//   read_eio     every read fails with EIO (an open that works, a disk that does not)
//   write_delay  every write is made, then sleeps as fsync_delay does, so that
//                what the write left can be seen and killed
//   fsync_enospc fsync fails with ENOSPC
//   dir_fsync_einval  fsync of a directory fails with EINVAL, as some file
//                systems answer (a file's succeeds)
//   no_xattr     the file system has no extended attributes (ENOTSUP)
//   log_stuck    fails nothing: each wait for a descriptor to take output
//                (poll for POLLOUT) that ends with the time up appends a line
//                to the file named by the text
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Sleeps the whole delay: a signal that is handled and returns does not cut
// it short, so a save is reliably under way while signals are sent.
void delay() {
    const char *s = getenv("PLOVIX_TEST_DELAY_MS");
    long ms = s ? atol(s) : 200;
    struct timespec left = {ms / 1000, (ms % 1000) * 1000000};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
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

int openat(int dirfd, const char *path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = (mode_t)va_arg(ap, int);
    va_end(ap);
    if (refuses_open(path, flags)) return errno = EACCES, -1;
    return next<int (*)(int, const char *, int, ...)>("openat")(dirfd, path, flags, mode);
}

// What a program built with 64-bit file offsets calls on a 32-bit machine.
int openat64(int dirfd, const char *path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = (mode_t)va_arg(ap, int);
    va_end(ap);
    if (refuses_open(path, flags)) return errno = EACCES, -1;
    return next<int (*)(int, const char *, int, ...)>("openat64")(dirfd, path, flags, mode);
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
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) return errno = EIO, -1;
    }
    if (kind == "fsync_enospc" && fd_matches(fd)) return errno = ENOSPC, -1;
    if (kind == "dir_fsync_einval" && fd_matches(fd)) {
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) return errno = EINVAL, -1;
    }
    if (kind == "fsync_delay" && fd_matches(fd)) delay();
    return next<int (*)(int)>("fsync")(fd);
}

int rename(const char *from, const char *to) {
    if (path_matches(to) && kind == "rename") return errno = EACCES, -1;
    return next<int (*)(const char *, const char *)>("rename")(from, to);
}

int renameat(int from_dir, const char *from, int to_dir, const char *to) {
    if (path_matches(to) && kind == "rename") return errno = EACCES, -1;
    return next<int (*)(int, const char *, int, const char *)>("renameat")(from_dir, from, to_dir,
                                                                           to);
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
