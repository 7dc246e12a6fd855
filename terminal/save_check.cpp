#include "terminal/save_check.hpp"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace divanel::terminal {

namespace {

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// What a chain of symbolic links ends at, so that a link to a file yet to be made is judged by
// the folder it points into; the path itself when it is no link.
std::string linkTarget(std::string path) {
    for (int hops = 0; hops < 40; ++hops) { // the kernel's own limit for a path
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return path;
        }
        char target[PATH_MAX];
        const ssize_t length = readlink(path.c_str(), target, sizeof target);
        if (length <= 0 || static_cast<std::size_t>(length) == sizeof target) {
            return path;
        }
        std::string next(target, static_cast<std::size_t>(length));
        path = next.front() == '/' ? next : folderOf(path) + "/" + next;
    }
    return path;
}

bool mayWrite(const std::string& path, int what) {
    return faccessat(AT_FDCWD, path.c_str(), what, AT_EACCESS) == 0;
}

} // namespace

bool maySaveAt(const std::string& path) {
    const std::string target = linkTarget(path);
    struct stat info {};
    if (stat(target.c_str(), &info) == 0) {
        return !S_ISDIR(info.st_mode) && mayWrite(target, W_OK);
    }
    if (errno != ENOENT || target.back() == '/') {
        return false; // a folder on the way that cannot be searched, a name of a folder, a loop...
    }
    const std::string folder = folderOf(target);
    struct stat folderInfo {};
    return stat(folder.c_str(), &folderInfo) == 0 && S_ISDIR(folderInfo.st_mode) &&
           mayWrite(folder, W_OK | X_OK);
}

} // namespace divanel::terminal
