// Folders of the user's own: the places where processes of one user meet
// (named objects, object sockets) and which nobody else may put anything in.
#pragma once
#include <string>

namespace zvk {

// Makes the folder `path` with mode 0700 when it is missing, and checks the
// one that is there: it must be a real folder (not a symbolic link) that
// belongs to this user (the effective user id) and that nobody else may
// enter or write in.  One of ours that lacks some of the owner's own
// permissions (a narrow umask made it) is set to 0700; one open to others
// is refused, since others may have put things in it meanwhile.  Returns 0,
// or the errno (EACCES for a folder refused, else what the host said); on
// failure *why (may be null) gets a text that names the folder and says
// what is wrong with it and what to do.  The text adds no colon of its
// own, so it can stand as the last field of an M error.
int host_private_dir(const std::string& path, std::string* why);

// Makes a listening stream socket (non-blocking, closed on exec) at `path`
// in such a folder, with mode 0600.  The socket is bound and listening
// under a name of its own before it takes `path`, so a process that tries
// `path` meanwhile never meets a socket that refuses it (which it would
// take for one whose process has gone, and remove).  `path` must not be
// there: the caller removes what a process that has gone left.  Returns
// the descriptor, or -1 with errno set (EEXIST when another process took
// `path` meanwhile, ENAMETOOLONG for a path too long for a socket).
int host_listen_socket(const std::string& path);

}  // namespace zvk
