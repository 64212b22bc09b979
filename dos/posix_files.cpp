// The DOS file services on a POSIX host: the existence test, deleting, the
// load and the save. Each works on the place posix_walk.cpp's walk finds (a
// directory descriptor and a name in it), never on a path string rebuilt
// from the current directory's name.
//
// On a shared host the save keeps the file what it was: a rename only where
// the new file can carry the old one's owner, group, mode, access control
// list and extended attributes and there is no second link to it; otherwise
// the bytes are written in place, as DOS did. Links are followed only where
// they cannot have been planted by another user.
#include "dos/dosfs.h"

#include "base/cleanup.h"
#include "base/fdio.h"
#include "dos/dospath.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

// ---- Descriptors -------------------------------------------------------------------
// An open descriptor, closed when it goes out of scope unless handed on.
struct owned_fd {
    int fd;
    explicit owned_fd(int f) : fd(f) {}
    ~owned_fd() {
        if (fd >= 0) close(fd);
    }
    owned_fd(const owned_fd &) = delete;
    owned_fd &operator=(const owned_fd &) = delete;
    int release() {
        int f = fd;
        fd = -1;
        return f;
    }
    // Closes it now; false when the close reports an error (a write that
    // did not reach the file, say).
    bool close_now() {
        int f = release();
        return f < 0 || close(f) == 0;
    }
};

// ---- Existence and deleting -----------------------------------------------------------
// What the test read is kept for a load or a save of the same path just after.
bool dos_exists(const std::string &dos_path) {
    dos_place at;
    struct stat st;
    bool found = dos_locate(dos_path, at) && fstatat(at.dir, at.name.c_str(), &st, 0) == 0;
    dos_keep_listings_for(dos_path);
    return found;
}

bool dos_delete(const std::string &dos_path) {
    dos_place at;
    struct stat st;
    if (!dos_locate(dos_path, at) ||
        fstatat(at.dir, at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode))
        return false;
    if (unlinkat(at.dir, at.name.c_str(), 0) != 0) return false;
    dos_listing_changed(at.dir, at.name, false);
    return true;
}

// ---- Links -------------------------------------------------------------------------
// Whether a link may be followed: it belongs to this user, to root, or to the
// owner of the directory it stands in, who could have put anything there.
static bool trusted_link(int dir, const struct stat &link) {
    if (link.st_uid == geteuid() || link.st_uid == 0) return true;
    struct stat d;
    return fstatat(dir, "", &d, AT_EMPTY_PATH) == 0 && link.st_uid == d.st_uid;
}

// Moves the place into the directory that path names (from the place's
// directory, or from the root when it starts with "/"), a name at a time,
// following only trusted links on the way: a directory link another user
// planted must not lead a save elsewhere any more than a link to the file
// itself. hops counts the links followed, against a loop.
static bool enter_directory(dos_place &at, const std::string &path, int &hops) {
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
    auto from_root = [&at]() {
        int root = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (root < 0) return false;
        dos_place_replace_dir(at, root);
        return true;
    };
    if (!path.empty() && path[0] == '/' && !from_root()) return false;
    push_names(path);
    while (!todo.empty()) {
        std::string name = todo.back();
        todo.pop_back();
        if (name == ".") continue;
        owned_fd fd(openat(at.dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (fd.fd < 0) return false;
        struct stat st;
        if (fstat(fd.fd, &st) != 0 || (!S_ISLNK(st.st_mode) && !S_ISDIR(st.st_mode))) return false;
        if (S_ISDIR(st.st_mode)) {
            dos_place_replace_dir(at, fd.release());
            continue;
        }
        char target[PATH_MAX];
        ssize_t n = -1;
        if (++hops <= 40 && trusted_link(at.dir, st))
            n = readlinkat(fd.fd, "", target, sizeof target);
        fd.close_now();
        if (n <= 0 || (size_t)n >= sizeof target) return false;
        std::string to(target, (size_t)n);
        if (to[0] == '/' && !from_root()) return false;
        push_names(to);
    }
    return true;
}

// Moves the place along trusted symbolic links to the entry they finally
// name, which need not exist. False for a link that is not trusted (the
// file's own, or one on the way to its target), a loop, or a target whose
// directory cannot be reached.
static bool follow_links(dos_place &at) {
    for (int hops = 0; hops < 40; hops++) {
        owned_fd fd(openat(at.dir, at.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (fd.fd < 0) return true; // nothing there, or nothing this user can see
        struct stat st;
        // The link is read through the descriptor that was checked, so it
        // cannot be swapped between the check and the read.
        char target[PATH_MAX];
        ssize_t n = -1;
        bool ok = fstat(fd.fd, &st) == 0;
        if (ok && S_ISLNK(st.st_mode)) {
            ok = trusted_link(at.dir, st);
            if (ok) n = readlinkat(fd.fd, "", target, sizeof target);
        }
        fd.close_now();
        if (!ok) return false;
        if (!S_ISLNK(st.st_mode)) return true;
        if (n <= 0 || (size_t)n >= sizeof target) return false;
        std::string to(target, (size_t)n);
        size_t slash = to.rfind('/');
        if (slash != std::string::npos) {
            if (!enter_directory(at, slash == 0 ? "/" : to.substr(0, slash), hops)) return false;
            to = to.substr(slash + 1);
        }
        at.name = to.empty() ? "." : to;
    }
    return false;
}

// ---- Loading --------------------------------------------------------------------------
// An existing regular file opened for reading, never blocking on a FIFO or a
// device on the way; -1 with errno set when there is none.
static int open_for_reading(const std::string &dos_path) {
    dos_place at;
    errno = 0;
    if (!dos_locate(dos_path, at, true) || !follow_links(at))
        return errno = errno ? errno : ENOENT, -1;
    owned_fd fd(
        openat(at.dir, at.name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.fd < 0) return -1;
    struct stat st;
    if (fstat(fd.fd, &st) != 0) return -1;
    if (!S_ISREG(st.st_mode)) return errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL, -1;
    fcntl(fd.fd, F_SETFL, fcntl(fd.fd, F_GETFL) & ~O_NONBLOCK);
    return fd.release();
}

dos_result dos_load(const std::string &dos_path, void *buf, size_t len) {
    dos_result r;
    owned_fd fd(open_for_reading(dos_path));
    if (fd.fd < 0) {
        r.error = errno;
        return r;
    }
    while (r.bytes < len) {
        ssize_t n = read(fd.fd, (char *)buf + r.bytes, len - r.bytes);
        if (n <= 0) break;
        r.bytes += (size_t)n;
    }
    return r;
}

// ---- Extended attributes -----------------------------------------------------------
// An access control list is the attribute system.posix_acl_access, so it is
// copied with the rest. A file system without attributes has none to copy.
static bool attribute_names(int fd, std::vector<std::string> &names) {
    names.clear();
    std::vector<char> buf(256);
    ssize_t n;
    while ((n = flistxattr(fd, buf.data(), buf.size())) < 0 && errno == ERANGE)
        buf.resize(buf.size() * 4);
    if (n < 0) return errno == ENOTSUP;
    for (ssize_t i = 0; i < n; i += (ssize_t)strlen(buf.data() + i) + 1)
        names.push_back(buf.data() + i);
    return true;
}

static bool attribute_value(int fd, const std::string &name, std::string &value) {
    std::vector<char> buf(256);
    ssize_t n;
    while ((n = fgetxattr(fd, name.c_str(), buf.data(), buf.size())) < 0 && errno == ERANGE)
        buf.resize(buf.size() * 4);
    if (n < 0) return false;
    value.assign(buf.data(), (size_t)n);
    return true;
}

static bool listed(const std::vector<std::string> &names, const std::string &name) {
    for (const auto &n : names)
        if (n == name) return true;
    return false;
}

// Gives to exactly the attributes from has: those that to was born with (an
// inherited default ACL, say) and from lacks are removed.
static bool copy_attributes(int from, int to) {
    std::vector<std::string> want, have;
    if (!attribute_names(from, want) || !attribute_names(to, have)) return false;
    for (const auto &name : have)
        if (!listed(want, name) && fremovexattr(to, name.c_str()) != 0) return false;
    std::string value;
    for (const auto &name : want)
        if (!attribute_value(from, name, value) ||
            fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0)
            return false;
    return true;
}

static bool same_attributes(int a, int b) {
    std::vector<std::string> an, bn;
    if (!attribute_names(a, an) || !attribute_names(b, bn) || an.size() != bn.size()) return false;
    std::string av, bv;
    for (const auto &name : an)
        if (!attribute_value(a, name, av) || !attribute_value(b, name, bv) || av != bv)
            return false;
    return true;
}

// ---- The temporary file ----------------------------------------------------------------
// Made beside the file as ".name.XXXXXX", and known to the signal handlers
// from the moment it exists, so that a signal that ends the program mid-save
// removes it first.
static int make_temp(const dos_place &at, mode_t mode, std::string &temp) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int tries = 0; tries < 100; tries++) {
        unsigned char r[6];
        if (getrandom(r, sizeof r, GRND_NONBLOCK) != (ssize_t)sizeof r) {
            unsigned long v = (unsigned long)getpid() * 2654435761u + (unsigned long)tries * 40503u;
            for (unsigned char &c : r)
                c = (unsigned char)(v >>= 5);
        }
        temp = "." + at.name + ".";
        for (unsigned char c : r)
            temp += letters[c % (sizeof letters - 1)];
        sigset_t saved;
        hold_signals(&saved);
        int fd = openat(at.dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        mode);
        int err = errno;
        if (fd >= 0) cleanup_set_temp(at.dir, temp.c_str());
        release_signals(&saved);
        if (fd >= 0 || err != EEXIST) return errno = err, fd;
    }
    return -1;
}

static void drop_temp(const dos_place &at, const std::string &temp) {
    sigset_t saved;
    hold_signals(&saved);
    unlinkat(at.dir, temp.c_str(), 0);
    cleanup_clear_temp();
    release_signals(&saved);
}

// Writes the bytes to the temporary file and renames it to the place's name.
// The temporary file is gone afterwards, whatever happened.
static bool finish_temp(const dos_place &at, owned_fd &fd, const std::string &temp,
                        const void *data, size_t len) {
    bool ok = fd_write_all(fd.fd, data, len) && fsync(fd.fd) == 0;
    ok = fd.close_now() && ok;
    sigset_t saved;
    hold_signals(&saved);
    ok = ok && renameat(at.dir, temp.c_str(), at.dir, at.name.c_str()) == 0;
    if (!ok) unlinkat(at.dir, temp.c_str(), 0);
    cleanup_clear_temp();
    release_signals(&saved);
    if (!ok) return false;
    // The rename itself must reach the disk. A file system that cannot
    // flush a directory (EINVAL) has nothing more to offer; any other failure
    // leaves the save in doubt, and is reported as a failed save.
    owned_fd dir(openat(at.dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd < 0) return true;
    return fsync(dir.fd) == 0 || errno == EINVAL;
}

// ---- Saving ------------------------------------------------------------------------------
enum save_outcome { saved, failed, not_by_rename };

// Replaces the file by a renamed copy when the copy can be the old file in
// everything but its bytes; not_by_rename, with nothing changed, when it
// cannot.
static save_outcome save_by_rename(const dos_place &at, int old_fd, const struct stat &old,
                                   const void *data, size_t len) {
    if (old.st_nlink != 1) return not_by_rename;
    std::string temp;
    owned_fd fd(make_temp(at, 0600, temp));
    if (fd.fd < 0) return errno == EACCES || errno == EPERM ? not_by_rename : failed;
    // Owner and group are given one at a time: a member of the file's group
    // can give the group even where only root could give the owner.
    struct stat st;
    bool same = fstat(fd.fd, &st) == 0 &&
                (st.st_uid == old.st_uid || fchown(fd.fd, old.st_uid, -1) == 0) &&
                (st.st_gid == old.st_gid || fchown(fd.fd, -1, old.st_gid) == 0) &&
                copy_attributes(old_fd, fd.fd) && fchmod(fd.fd, old.st_mode & 07777) == 0;
    // The kernel may quietly drop a set-group-ID bit, or rewrite an ACL:
    // what counts is what the new file has.
    same = same && fstat(fd.fd, &st) == 0 && st.st_uid == old.st_uid && st.st_gid == old.st_gid &&
           (st.st_mode & 07777) == (old.st_mode & 07777) && same_attributes(old_fd, fd.fd);
    if (!same) {
        fd.close_now();
        drop_temp(at, temp);
        return not_by_rename;
    }
    return finish_temp(at, fd, temp, data, len) ? saved : failed;
}

// The file keeps its identity: the bytes go to its start in one write, it is
// cut to their length and flushed. A size limit that would cut the write
// short is found before anything is written.
static bool save_in_place(int fd, const void *data, size_t len) {
    struct rlimit rl;
    if (getrlimit(RLIMIT_FSIZE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur < len)
        return errno = EFBIG, false;
    sigset_t saved;
    hold_signals(&saved);
    bool ok = fd_write_all(fd, data, len) && ftruncate(fd, (off_t)len) == 0;
    release_signals(&saved);
    return ok && fsync(fd) == 0;
}

// A new file is written beside and renamed into place, so that it appears
// whole. It is made as any new file is: 0666 less the umask, or the
// directory's default ACL.
static bool save_new(const dos_place &at, const void *data, size_t len) {
    std::string temp;
    owned_fd fd(make_temp(at, 0666, temp));
    if (fd.fd < 0) return false;
    if (!finish_temp(at, fd, temp, data, len)) return false;
    dos_listing_changed(at.dir, at.name, true);
    return true;
}

static bool save(const std::string &dos_path, const void *data, size_t len) {
    dos_place at;
    if (!dos_locate(dos_path, at, true) || !follow_links(at)) return false;
    owned_fd fd(
        openat(at.dir, at.name.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.fd < 0) return errno == ENOENT && save_new(at, data, len);
    struct stat old;
    bool ok = fstat(fd.fd, &old) == 0 && S_ISREG(old.st_mode); // nothing else is ever replaced
    if (ok) {
        fcntl(fd.fd, F_SETFL, fcntl(fd.fd, F_GETFL) & ~O_NONBLOCK);
        save_outcome how = save_by_rename(at, fd.fd, old, data, len);
        ok = how == saved || (how == not_by_rename && save_in_place(fd.fd, data, len));
    }
    return fd.close_now() && ok;
}

// The error is the one the failing call left; a failure the host did not
// name (a path that leads nowhere, a file that is not regular) is EIO.
dos_result dos_save(const std::string &dos_path, const void *data, size_t len) {
    dos_result r;
    errno = 0;
    if (!save(dos_path, data, len)) r.error = errno ? errno : EIO;
    return r;
}
