// Built only for the tests, loaded into divanel-cli with LD_PRELOAD: holds the save at one
// system call, so that a test can act (rename a file over the name, let another save go first)
// at a moment it knows the save has reached, instead of guessing at one. Where
//
//   DIVANEL_PAUSE_DIR    a folder the test watches
//   DIVANEL_PAUSE_CALL   renameat2, flock or ftruncate
//   DIVANEL_PAUSE_MATCH  for renameat2 the last part of the new name, for the others the inode
//                        number of the file the descriptor is open on
//
// are set, the first such call that matches creates DIR/paused.<pid>, waits until DIR/go.<pid>
// exists (two minutes at most, so that a test that fails cannot hang), then goes on as the call
// would. Where
//
//   DIVANEL_FAIL_CALL    flock or ftruncate
//   DIVANEL_FAIL_MATCH   the inode number of the file the descriptor is open on
//
// are set, every such call that matches fails with EIO, as on a failing disk. Every other call
// goes straight on.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

bool pausedOnce = false;

bool wanted(const char* call) {
    const char* const pausing = std::getenv("DIVANEL_PAUSE_CALL");
    return !pausedOnce && pausing != nullptr && std::strcmp(pausing, call) == 0 &&
           std::getenv("DIVANEL_PAUSE_DIR") != nullptr &&
           std::getenv("DIVANEL_PAUSE_MATCH") != nullptr;
}

bool matchesName(const char* path) {
    const char* const slash = std::strrchr(path, '/');
    return std::strcmp(slash != nullptr ? slash + 1 : path, std::getenv("DIVANEL_PAUSE_MATCH")) ==
           0;
}

bool matchesFile(int fd) {
    struct stat info {};
    return fstat(fd, &info) == 0 &&
           std::to_string(info.st_ino) == std::getenv("DIVANEL_PAUSE_MATCH");
}

void holdHere() {
    pausedOnce = true;
    const int saved = errno;
    const std::string dir = std::getenv("DIVANEL_PAUSE_DIR");
    const std::string pid = std::to_string(getpid());
    const int marker = open((dir + "/paused." + pid).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (marker >= 0) {
        close(marker);
    }
    const std::string go = dir + "/go." + pid;
    for (int waited = 0; access(go.c_str(), F_OK) != 0 && waited < 12'000; ++waited) {
        const timespec tenth{0, 10'000'000};
        nanosleep(&tenth, nullptr);
    }
    errno = saved;
}

// Whether this call on fd is one to fail.
bool failing(const char* call, int fd) {
    const char* const failed = std::getenv("DIVANEL_FAIL_CALL");
    const char* const match = std::getenv("DIVANEL_FAIL_MATCH");
    struct stat info {};
    if (failed == nullptr || match == nullptr || std::strcmp(failed, call) != 0 ||
        fstat(fd, &info) != 0 || std::to_string(info.st_ino) != match) {
        return false;
    }
    errno = EIO;
    return true;
}

template <typename Function> Function real(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

int renameat2(int oldFolder, const char* oldPath, int newFolder, const char* newPath,
              unsigned int flags) {
    static const auto call =
        real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    if (wanted("renameat2") && matchesName(newPath)) {
        holdHere();
    }
    return call(oldFolder, oldPath, newFolder, newPath, flags);
}

int flock(int fd, int operation) {
    static const auto call = real<int (*)(int, int)>("flock");
    if (wanted("flock") && matchesFile(fd)) {
        holdHere();
    }
    return failing("flock", fd) ? -1 : call(fd, operation);
}

int ftruncate(int fd, off_t length) {
    static const auto call = real<int (*)(int, off_t)>("ftruncate");
    if (wanted("ftruncate") && matchesFile(fd)) {
        holdHere();
    }
    return failing("ftruncate", fd) ? -1 : call(fd, length);
}

} // extern "C"
