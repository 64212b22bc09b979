// The DOS file services on a POSIX host: the existence test, deleting, the
// load and the save. Each works on the place walk.cpp's walk finds (a
// directory descriptor and a name in it), never on a path string rebuilt
// from the current directory's name.
//
// On a shared host the save keeps the file what it was: a rename only where
// the new file can carry the old one's owner, group, mode, access control
// list and extended attributes and there is no second link to it; otherwise
// the bytes are written in place, as DOS did. Links are followed only where
// they cannot have been planted by another user.
//
// Not on every POSIX host: the extended attributes go through Linux's calls
// (<sys/xattr.h>: flistxattr, fgetxattr, fsetxattr, fremovexattr; macOS's
// take more arguments, the BSDs have extattr_* instead), an access control
// list and a file capability are known by the attribute names Linux gives
// them (system.posix_acl_access, security.capability), and the temporary
// file's name is drawn with getrandom (<sys/random.h>: Linux, FreeBSD). A
// first run's file is put under its name with renameat2's RENAME_NOREPLACE
// (Linux; macOS has renamex_np), falling back to linkat and a checked rename.
// A save's turn is an flock (4.4BSD's, on every host that matters, but not
// in POSIX itself).
#include "host/host.h"

#include "posix/cleanup.h"
#include "posix/walk.h"
#include "base/clock.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <time.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

// ---- State: what the save under way learned after its rename ---------------------------
// The directory's flush comes after the rename has taken effect: a failure
// there does not undo the save, and is only reported (dos_result::unflushed).
static struct {
    int unflushed = 0; // the flush's errno, or 0
} after_rename;

// ---- State: the session's turn ------------------------------------------------------------
// The turn is an flock on fd (see "Sessions taking turns" below). While it is
// held, the save's re-read remembers the file it read, kept open so that its
// inode number cannot go to another file meanwhile: just before the save puts
// its record in place, the name must still hold that file, unchanged, or
// another session saved without its turn since the re-read and the merge is
// stale.
static struct {
    int fd = -1;            // the record as locked, while this session has its turn
    bool check = false;     // whether this turn's save checks what the re-read read
    int read_fd = -1;       // the file the re-read read, or -1
    struct stat read_stat;  // what it was then
    std::string read_bytes; // and what it held
} turn;

// ---- Existence and deleting -----------------------------------------------------------
// What the test read is handed to a load or a save of the same path just after.
// A chain of links that loops is there (the link itself is), though it can
// be opened nowhere. So is a link that leads nowhere but is not trusted:
// another user may have planted it, and it counts as a file that cannot be
// opened, never as a missing one that a first run would make through it.
bool dos_exists(const std::string &dos_path) {
    dos_place at;
    struct stat st;
    bool located = dos_locate(dos_path, at);
    bool found =
        located &&
        (fstatat(at.dir, at.name.c_str(), &st, 0) == 0 ||
         (errno == ELOOP && fstatat(at.dir, at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0));
    if (!found && located && fstatat(at.dir, at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode)) {
        dos_place trusted;
        found = dos_locate_trusted(dos_path, trusted, true) == dos_error_untrusted_link;
    }
    dos_hand_listings_to(dos_path);
    return found;
}

bool dos_delete(const std::string &dos_path) {
    dos_place at;
    struct stat st;
    if (dos_locate_trusted(dos_path, at, false) != 0 ||
        fstatat(at.dir, at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode) ||
        dos_place_may_end_at(at, st) != 0)
        return false;
    if (unlinkat(at.dir, at.name.c_str(), 0) != 0) return false;
    dos_listing_changed(at.dir, at.name, false);
    return true;
}

std::string dos_reason(const dos_result &r) {
    if (r.error == dos_error_untrusted_link) return "symbolic link not trusted";
    if (r.error == dos_error_not_regular) return "not a regular file";
    return strerror(r.error);
}

// Why an open with O_NOFOLLOW of a name the look-up followed to its end
// failed: a link there now was swapped in since the look-up (which follows
// every link it trusts), and counts as the untrusted link it is.
static int open_error(int err) { return err == ELOOP ? dos_error_untrusted_link : err; }

// ---- Loading --------------------------------------------------------------------------
// An existing regular file opened for reading, never blocking on a FIFO or a
// device on the way; -1 with error set when there is none, or when the
// look-up may not end at it.
static int open_for_reading(const dos_place &at, int &error) {
    owned_fd fd(
        openat(at.dir, at.name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (fd.fd < 0 || fstat(fd.fd, &st) != 0) return error = open_error(errno), -1;
    if (!S_ISREG(st.st_mode))
        return error = S_ISDIR(st.st_mode) ? EISDIR : dos_error_not_regular, -1;
    if ((error = dos_place_may_end_at(at, st))) return -1;
    fcntl(fd.fd, F_SETFL, fcntl(fd.fd, F_GETFL) & ~O_NONBLOCK);
    return fd.release();
}

// The file a load within a checking turn read, as the save's re-read.
static void remember_read(owned_fd &fd, const void *buf, size_t len) {
    if (turn.fd < 0 || !turn.check) return;
    struct stat st;
    if (fstat(fd.fd, &st) != 0) return;
    if (turn.read_fd >= 0) close(turn.read_fd);
    turn.read_stat = st;
    turn.read_bytes.assign((const char *)buf, len);
    turn.read_fd = fd.release();
}

static bool same_time(const struct timespec &a, const struct timespec &b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether another save put a record in place since the re-read of this turn:
// the name holds another file now (a rename), or the same one changed (a
// write in place: its times, or its bytes where two writes fall within one
// tick of the file system's clock); fd, when there is one, is the file about
// to be written in place, which must be the one read. False when nothing was
// remembered (no turn, or no re-read in it): the save goes on as it would
// have.
static bool changed_since_read(const dos_place &at, int fd = -1) {
    if (turn.read_fd < 0) return false;
    const struct stat &was = turn.read_stat;
    struct stat now, held;
    if (fstatat(at.dir, at.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) return true;
    if (fd >= 0 &&
        (fstat(fd, &held) != 0 || held.st_dev != was.st_dev || held.st_ino != was.st_ino))
        return true;
    if (now.st_dev != was.st_dev || now.st_ino != was.st_ino || now.st_size != was.st_size ||
        !same_time(now.st_mtim, was.st_mtim) || !same_time(now.st_ctim, was.st_ctim))
        return true;
    std::string bytes(turn.read_bytes.size(), '\0');
    size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = pread(turn.read_fd, &bytes[got], bytes.size() - got, (off_t)got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += (size_t)n;
    }
    return got != bytes.size() || bytes != turn.read_bytes;
}

dos_result dos_load(const std::string &dos_path, void *buf, size_t len) {
    dos_result r;
    dos_place at;
    bool after_test = dos_listings_handed_to(dos_path);
    r.error = dos_locate_trusted(dos_path, at, true, true);
    r.host_path = dos_host_path(at);
    if (r.error) return r;
    owned_fd fd(open_for_reading(at, r.error));
    if (fd.fd < 0) {
        // A save of a file that is not there yet follows at once (a first
        // run): it may use what the test before this load read.
        if (r.error == ENOENT && after_test) dos_hand_listings_to(dos_path);
        return r;
    }
    while (r.bytes < len) {
        ssize_t n = read(fd.fd, (char *)buf + r.bytes, len - r.bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return r.error = errno, r;
        if (n == 0) break;
        r.bytes += (size_t)n;
    }
    remember_read(fd, buf, r.bytes);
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

// A file capability: the kernel removes it when the file is written or its
// owner set, so it is given last, after the mode.
static const char capability_attr[] = "security.capability";

// Gives to exactly the attributes from has, its capability apart: those that
// to was born with (an inherited default ACL, say) and from lacks are removed.
static bool copy_attributes(int from, int to) {
    std::vector<std::string> want, have;
    if (!attribute_names(from, want) || !attribute_names(to, have)) return false;
    for (const auto &name : have)
        if (!listed(want, name) && fremovexattr(to, name.c_str()) != 0) return false;
    std::string value;
    for (const auto &name : want) {
        if (name == capability_attr) continue;
        if (!attribute_value(from, name, value) ||
            fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0)
            return false;
    }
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

// The capability value of fd, or "" for none.
static std::string capability_of(int fd) {
    std::string value;
    return attribute_value(fd, capability_attr, value) ? value : std::string();
}

static bool set_capability(int fd, const std::string &value) {
    return value.empty() || fsetxattr(fd, capability_attr, value.data(), value.size(), 0) == 0;
}

// ---- The temporary file ----------------------------------------------------------------
// Made beside the file as ".name.XXXXXX", and known to the signal handlers
// from the moment it exists, so that a signal that ends the program mid-save
// removes it first. For a new file (shorten set) whose name leaves no room
// for that, ".plovix.XXXXXX": a new file has no old one to write in place.
static size_t longest_name(int dir) {
    owned_fd here(dir == AT_FDCWD ? open(".", O_PATH | O_DIRECTORY | O_CLOEXEC) : -1);
    long n = fpathconf(dir == AT_FDCWD ? here.fd : dir, _PC_NAME_MAX);
    return n > 0 ? (size_t)n : NAME_MAX;
}

static int make_temp(const dos_place &at, mode_t mode, std::string &temp, bool shorten = false) {
    bool fits = !shorten || at.name.size() + 8 <= longest_name(at.dir);
    const std::string stem = "." + (fits ? at.name : std::string("plovix")) + ".";
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int tries = 0; tries < 100; tries++) {
        unsigned char r[6];
        if (getrandom(r, sizeof r, GRND_NONBLOCK) != (ssize_t)sizeof r) {
            unsigned long v = (unsigned long)getpid() * 2654435761u + (unsigned long)tries * 40503u;
            for (unsigned char &c : r)
                c = (unsigned char)(v >>= 5);
        }
        temp = stem;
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
    int err = errno;
    sigset_t saved;
    hold_signals(&saved);
    unlinkat(at.dir, temp.c_str(), 0);
    cleanup_clear_temp();
    release_signals(&saved);
    errno = err;
}

// Renames the written temporary file to the place's name. The temporary file
// is gone afterwards, whatever happened.
static bool rename_temp(const dos_place &at, owned_fd &fd, const std::string &temp) {
    bool ok = fd.close_now();
    sigset_t saved;
    hold_signals(&saved);
    ok = ok && renameat(at.dir, temp.c_str(), at.dir, at.name.c_str()) == 0;
    int err = errno;
    if (!ok) unlinkat(at.dir, temp.c_str(), 0);
    cleanup_clear_temp();
    release_signals(&saved);
    if (!ok) return errno = err, false;
    // The rename itself must reach the disk. A file system that cannot
    // flush a directory (EINVAL) has nothing more to offer. Any other
    // failure comes after the rename took effect: the save stands, and the
    // flush's failure is reported beside it.
    owned_fd dir(openat(at.dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd >= 0 && fsync(dir.fd) != 0 && errno != EINVAL) after_rename.unflushed = errno;
    return true;
}

// ---- Saving ------------------------------------------------------------------------------
enum save_outcome { saved, failed, not_by_rename };

// Lack of room or a name too long for the directory: no temporary file can
// be had, but 86 bytes over old ones need no new block.
static bool no_room_for_temp(int err) {
    return err == ENOSPC || err == EDQUOT || err == ENAMETOOLONG;
}

static bool in_group(gid_t gid) {
    if (gid == getegid()) return true;
    int n = getgroups(0, nullptr);
    std::vector<gid_t> groups(n > 0 ? (size_t)n : 0);
    n = getgroups((int)groups.size(), groups.data());
    for (int i = 0; i < n; i++)
        if (groups[(size_t)i] == gid) return true;
    return false;
}

// Whether what the old file shows already rules a rename out, so that no
// temporary file is made at all: another owner (where this is not root), a
// group the user is not in, a second link, a capability only root may give.
static bool rename_ruled_out(int old_fd, const struct stat &old) {
    if (old.st_nlink != 1) return true;
    if (geteuid() == 0) return false;
    return old.st_uid != geteuid() || !in_group(old.st_gid) || !capability_of(old_fd).empty();
}

// Replaces the file by a renamed copy when the copy can be the old file in
// everything but its bytes; not_by_rename, with nothing changed, when it
// cannot. The kernel clears set-ID bits and capabilities when a file is
// written and when its owner is set, so the order is: the bytes written and
// flushed, owner and group, ACL and attributes, mode, capability, the check.
static save_outcome save_by_rename(const dos_place &at, int old_fd, const struct stat &old,
                                   const void *data, size_t len) {
    if (rename_ruled_out(old_fd, old)) return not_by_rename;
    std::string temp;
    owned_fd fd(make_temp(at, 0600, temp));
    if (fd.fd < 0)
        return errno == EACCES || errno == EPERM || no_room_for_temp(errno) ? not_by_rename
                                                                            : failed;
    if (!fd_write_all(fd.fd, data, len) || fsync(fd.fd) != 0) {
        bool room = no_room_for_temp(errno);
        fd.close_now();
        drop_temp(at, temp);
        return room ? not_by_rename : failed;
    }
    // Owner and group are given one at a time: a member of the file's group
    // can give the group even where only root could give the owner.
    struct stat st;
    std::string capability = capability_of(old_fd);
    bool same = fstat(fd.fd, &st) == 0 &&
                (st.st_uid == old.st_uid || fchown(fd.fd, old.st_uid, -1) == 0) &&
                (st.st_gid == old.st_gid || fchown(fd.fd, -1, old.st_gid) == 0) &&
                copy_attributes(old_fd, fd.fd) && fchmod(fd.fd, old.st_mode & 07777) == 0 &&
                set_capability(fd.fd, capability);
    // The kernel may quietly drop a set-group-ID bit, or rewrite an ACL:
    // what counts is what the new file has.
    same = same && fstat(fd.fd, &st) == 0 && st.st_uid == old.st_uid && st.st_gid == old.st_gid &&
           (st.st_mode & 07777) == (old.st_mode & 07777) && same_attributes(old_fd, fd.fd);
    if (!same) {
        fd.close_now();
        drop_temp(at, temp);
        return not_by_rename;
    }
    if (changed_since_read(at)) {
        fd.close_now();
        drop_temp(at, temp);
        return errno = EAGAIN, failed;
    }
    return rename_temp(at, fd, temp) ? saved : failed;
}

// The file keeps its identity: it is cut to the new length first (so that a
// kill part way leaves the old bytes, or their start, never the new ones
// followed by old ones), the bytes go to its start in one write, and it is
// flushed. Set-ID bits and a capability the write cleared are given back
// where this user may. A size limit that would cut the write short is found
// before anything is touched.
static bool save_in_place(const dos_place &at, int fd, const struct stat &old, const void *data,
                          size_t len) {
    struct rlimit rl;
    if (getrlimit(RLIMIT_FSIZE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur < len)
        return errno = EFBIG, false;
    std::string capability = capability_of(fd);
    if (changed_since_read(at, fd)) return errno = EAGAIN, false;
    sigset_t saved;
    hold_signals(&saved);
    bool ok = (old.st_size <= (off_t)len || ftruncate(fd, (off_t)len) == 0) &&
              fd_write_all(fd, data, len);
    release_signals(&saved);
    if (!ok || fsync(fd) != 0) return false;
    struct stat st;
    bool restored = false;
    if (fstat(fd, &st) == 0 && (st.st_mode & 07777) != (old.st_mode & 07777))
        restored = fchmod(fd, old.st_mode & 07777) == 0;
    if (!capability.empty() && capability_of(fd) != capability)
        restored = set_capability(fd, capability) || restored;
    return !restored || fsync(fd) == 0;
}

// A new file is written beside and put into place, so that it appears whole.
// It is made as any new file is: 0666 less the umask, or the directory's
// default ACL. With only_if_free it is put under the name only if no file
// has taken it meanwhile (a first run); otherwise it is renamed over.
static bool place_new(const dos_place &at, owned_fd &fd, const std::string &temp);

static bool write_new(const dos_place &at, const void *data, size_t len, bool only_if_free) {
    std::string temp;
    owned_fd fd(make_temp(at, 0666, temp, true));
    if (fd.fd < 0) return false;
    if (!fd_write_all(fd.fd, data, len) || fsync(fd.fd) != 0) {
        fd.close_now();
        drop_temp(at, temp);
        return false;
    }
    if (!(only_if_free ? place_new(at, fd, temp) : rename_temp(at, fd, temp))) return false;
    dos_listing_changed(at.dir, at.name, true);
    return true;
}

// Whether what stands at the place (not followed) is there and not a
// regular file: a FIFO without a reader or a device that refuses the open
// for writing is still the wrong kind of file, whatever the open said.
static bool not_regular_there(const dos_place &at) {
    struct stat st;
    return fstatat(at.dir, at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode) && !S_ISDIR(st.st_mode);
}

static bool save(const dos_place &at, const void *data, size_t len) {
    owned_fd fd(
        openat(at.dir, at.name.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.fd < 0 && errno == ENOENT) {
        // A file the look-up may not end at is not made there either: it
        // would be this user's, not the owner's the look-up is confined to.
        if (at.confined) return errno = dos_error_untrusted_link, false;
        return write_new(at, data, len, false);
    }
    if (fd.fd < 0) {
        int err = errno;
        return errno = not_regular_there(at) ? dos_error_not_regular : open_error(err), false;
    }
    struct stat old;
    if (fstat(fd.fd, &old) != 0) return false;
    if (!S_ISREG(old.st_mode)) // nothing else is ever replaced
        return errno = S_ISDIR(old.st_mode) ? EISDIR : dos_error_not_regular, false;
    if (int e = dos_place_may_end_at(at, old)) return errno = e, false;
    fcntl(fd.fd, F_SETFL, fcntl(fd.fd, F_GETFL) & ~O_NONBLOCK);
    save_outcome how = save_by_rename(at, fd.fd, old, data, len);
    bool ok = how == saved || (how == not_by_rename && save_in_place(at, fd.fd, old, data, len));
    int err = errno;
    bool closed = fd.close_now();
    if (!ok) errno = err;
    return ok && closed;
}

// The error is the one the failing call left; a failure the host did not
// name is EIO.
dos_result dos_save(const std::string &dos_path, const void *data, size_t len) {
    dos_result r;
    dos_place at;
    r.error = dos_locate_trusted(dos_path, at, true, true);
    r.host_path = dos_host_path(at);
    if (r.error) return r;
    errno = 0;
    after_rename.unflushed = 0;
    if (!save(at, data, len)) r.error = errno ? errno : EIO;
    r.unflushed = after_rename.unflushed;
    return r;
}

// ---- A first run's creation -------------------------------------------------------
// Puts the written temporary file under the place's name only where no entry
// of that name exists, EEXIST otherwise; the temporary is gone afterwards
// either way. The rename that cannot replace (Linux's renameat2) where the
// file system has one; else a second link to the temporary, which cannot
// replace either, and the temporary's own name removed; on a file system
// with neither, a rename just after the name was seen free (the one case
// where another first run at that very moment could be replaced). The file
// appears whole in every case.
static bool place_new(const dos_place &at, owned_fd &fd, const std::string &temp) {
    bool ok = fd.close_now();
    bool temp_gone = false;
    int err = errno;
    sigset_t saved;
    hold_signals(&saved);
    if (ok) {
        const char *from = temp.c_str(), *to = at.name.c_str();
        ok = renameat2(at.dir, from, at.dir, to, RENAME_NOREPLACE) == 0;
        temp_gone = ok;
        if (!ok && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP))
            ok = linkat(at.dir, from, at.dir, to, 0) == 0;
        if (!ok && (errno == EPERM || errno == ENOTSUP || errno == EMLINK)) {
            struct stat st;
            if (fstatat(at.dir, to, &st, AT_SYMLINK_NOFOLLOW) == 0)
                errno = EEXIST;
            else if (errno == ENOENT)
                temp_gone = ok = renameat(at.dir, from, at.dir, to) == 0;
        }
        err = errno;
    }
    if (!temp_gone) unlinkat(at.dir, temp.c_str(), 0);
    cleanup_clear_temp();
    release_signals(&saved);
    if (!ok) return errno = err, false;
    owned_fd dir(openat(at.dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd < 0) return true;
    return fsync(dir.fd) == 0 || errno == EINVAL;
}

dos_result dos_create(const std::string &dos_path, const void *data, size_t len) {
    dos_result r;
    dos_place at;
    r.error = dos_locate_trusted(dos_path, at, true, true);
    r.host_path = dos_host_path(at);
    if (r.error) return r;
    // A file the look-up may not end at is not made there: it would be this
    // user's, not the owner's the look-up is confined to.
    if (at.confined) return r.error = dos_error_untrusted_link, r;
    errno = 0;
    if (!write_new(at, data, len, true)) r.error = errno ? errno : EIO;
    return r;
}

// ---- Sessions taking turns ---------------------------------------------------------------
// A turn is an flock on the record, on a descriptor of its own: the lock
// belongs to that open file, so the save's own re-read and write, on
// descriptors of their own, do not drop it when they close (a classic fcntl
// lock would go with the first close), and the kernel drops it when the
// process dies. It is advisory: the editor's reads are never held up, and
// no lock file is made.
constexpr long turn_wait_ms = 2000; // then the save goes on without its turn
constexpr long turn_poll_ms = 3;    // the sleep between two tries

// The file the name leads to now, through trusted links, open for reading:
// the one the save will replace or write. -1 when there is none.
static int open_record(const std::string &dos_path) {
    dos_place at;
    int error = 0;
    if (dos_locate_trusted(dos_path, at, true) != 0) return -1;
    return open_for_reading(at, error);
}

// Whether the name still leads to the file fd has open: another session's
// rename may have put a new one there while this one waited for the old.
static bool still_named(const std::string &dos_path, int fd) {
    dos_place at;
    struct stat named, held;
    return dos_locate_trusted(dos_path, at, true) == 0 &&
           fstatat(at.dir, at.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           fstat(fd, &held) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

bool dos_turn_begin(const std::string &dos_path, bool check) {
    dos_turn_end();
    turn.check = check;
    long long deadline = monotonic_ms() + turn_wait_ms;
    for (;;) {
        owned_fd fd(open_record(dos_path));
        if (fd.fd < 0) return false; // nothing there yet, or nothing this user may read
        while (flock(fd.fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) return false; // no locks here
            if (monotonic_ms() >= deadline) return false;
            struct timespec pause = {0, turn_poll_ms * 1000000};
            nanosleep(&pause, nullptr);
        }
        if (still_named(dos_path, fd.fd)) {
            turn.fd = fd.release();
            return true;
        }
        if (monotonic_ms() >= deadline) return false;
    }
}

void dos_turn_end() {
    if (turn.fd >= 0) close(turn.fd);
    if (turn.read_fd >= 0) close(turn.read_fd);
    turn.fd = turn.read_fd = -1;
    turn.check = false;
}
