/*
 * Loops over write(2) until every byte is out, retrying short writes and EINTR, and handing a full
 * non-blocking descriptor to the caller's callback.
 */
#include "platform/text/write_all.hpp"

#include <cerrno>
#include <unistd.h>

namespace divanel::platform {

int writeAll(int fd, std::string_view bytes, const std::function<bool()>& wouldBlock) {
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(put));
            continue;
        }
        if (put == 0) {
            return EIO;
        }
        const int error = errno;
        if (error == EINTR) {
            continue;
        }
        if ((error == EAGAIN || error == EWOULDBLOCK) && wouldBlock && wouldBlock()) {
            continue;
        }
        // EWOULDBLOCK is returned as EAGAIN, so callers test one code even where the two values
        // differ.
        return error == EWOULDBLOCK ? EAGAIN : error;
    }
    return 0;
}

} // namespace divanel::platform
