// The settings tree's health: its root, or the nearest folder above a root
// not made yet, must be a folder the process may write.
#include "platform/settings_health.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/settings.h"

namespace zvk {

bool settings_usable(std::string* problem) {
    const std::string root = settings_root();
    std::string path = root;
    // The first part of the path that exists decides.
    for (;;) {
        struct stat st;
        if (stat(path.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                if (problem) *problem = path + " is not a folder";
                return false;
            }
            if (access(path.c_str(), W_OK | X_OK) != 0) {
                if (problem) *problem = path + " cannot be written: " + std::strerror(errno);
                return false;
            }
            return true;
        }
        if (errno != ENOENT) {
            if (problem) *problem = path + " cannot be reached: " + std::strerror(errno);
            return false;
        }
        const std::size_t slash = path.find_last_of('/');
        if (slash == std::string::npos || slash == 0) return true;
        path.resize(slash);
    }
}

}  // namespace zvk
