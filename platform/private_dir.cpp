// Folders of the user's own (POSIX: mkdir, then the folder checked and
// fixed through a descriptor of its own, so that no link swapped in between
// is followed).
#include "platform/private_dir.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace zvk {

namespace {

// Prepares a folder that belongs to one user alone, and puts listening Unix sockets at paths. The
// folder is judged by its path first and then again through an open descriptor, and a failure
// comes back as an error number with a text built here. The socket maker reports through errno
// instead and does not check the folder itself, so the folder has to be prepared before it is
// called.
int refuse(std::string* why, int err, const std::string& text) {
    if (why) *why = text;
    return err;
}

// The mask drops the file type and keeps the permission, set-id and sticky bits, so a folder's
// 040755 prints as 0755 and the text fits the buffer.
std::string octal(unsigned mode) {
    char b[8];
    std::snprintf(b, sizeof b, "%04o", mode & 07777);
    return b;
}

}  // namespace

int host_private_dir(const std::string& path, std::string* why) {
    const std::string named = "the folder " + path;
    // A umask can take bits from 0700 but add none, so a new folder is closed to others from the
    // start; owner bits it lost are restored by fchmod below.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        int e = errno;
        return refuse(why, e, named + " cannot be made (" + std::strerror(e) + ")");
    }
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
        int e = errno;
        return refuse(why, e, named + " cannot be examined (" + std::strerror(e) + ")");
    }
    const std::string remove = ", remove it and try again";
    if (S_ISLNK(st.st_mode))
        return refuse(why, EACCES, named + " is a symbolic link, not a folder of this user's own" + remove);
    if (!S_ISDIR(st.st_mode)) return refuse(why, EACCES, named + " is not a folder" + remove);
    if (st.st_uid != ::geteuid())
        return refuse(why, EACCES,
                      named + " belongs to user " + std::to_string(st.st_uid) + ", not to this user (" +
                          std::to_string(::geteuid()) + ")" + remove);
    // Any group or other bit refuses the folder: 0750 & 077 leaves 050. A mode of 0500 leaves 0,
    // passes, and is raised to 0700 below.
    if (st.st_mode & 077)
        return refuse(why, EACCES,
                      named + " has mode " + octal(st.st_mode) +
                          " and so is open to other users (it must be 0700)" + remove);
    // Ours and closed to others: opened without following a link, checked
    // to be the same folder, and given the owner's full permissions.
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        int e = errno;
        return refuse(why, e, named + " cannot be opened (" + std::strerror(e) + ")");
    }
    struct stat now;
    int e = 0;
    if (::fstat(fd, &now) != 0) {
        e = errno;
    } else if (now.st_dev != st.st_dev || now.st_ino != st.st_ino || now.st_uid != ::geteuid() ||
               (now.st_mode & 077)) {
        e = EACCES;
    } else if ((now.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
        e = errno;
    }
    ::close(fd);
    if (e == EACCES) return refuse(why, e, named + " changed while it was checked" + remove);
    if (e != 0) return refuse(why, e, named + " cannot be set to mode 0700 (" + std::strerror(e) + ")");
    return 0;
}

int host_listen_socket(const std::string& path) {
    // The temporary name must share the folder of path, because link cannot cross file systems:
    // "/a/b/sock" in process 42 gives "/a/b/.new-42". Without a slash, rfind's npos plus 1 wraps
    // to 0 and the prefix is empty.
    const std::string made = path.substr(0, path.rfind('/') + 1) + ".new-" + std::to_string(::getpid());
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (path.size() >= sizeof a.sun_path || made.size() >= sizeof a.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(a.sun_path, made.c_str(), made.size() + 1);
    ::unlink(made.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    int e = 0;
    // The order matters: bind creates the file, the mode is narrowed before listen lets anyone
    // connect, and link comes last. Unlike rename, link fails with EEXIST instead of replacing a
    // path already taken.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::chmod(made.c_str(), 0600) != 0 ||
        ::listen(fd, 16) != 0 || ::link(made.c_str(), path.c_str()) != 0)
        e = errno;
    ::unlink(made.c_str());
    if (e != 0) {
        ::close(fd);
        // close may overwrite errno, so the saved cause is put back for the caller.
        errno = e;
        return -1;
    }
    return fd;
}

}  // namespace zvk
