#pragma once

// The other user the save tests need: nobody (65534), with no supplementary groups.

#include <grp.h>
#include <sys/types.h>
#include <unistd.h>

namespace divanel::tests {

inline constexpr uid_t kNobody = 65534;
inline constexpr gid_t kNogroup = 65534;

// Makes this process (a child the test forked, run as root) user and group nobody, with no other
// groups; false when the system refused.
inline bool becomeNobody() {
    return setgroups(0, nullptr) == 0 && setresgid(kNogroup, kNogroup, kNogroup) == 0 &&
           setresuid(kNobody, kNobody, kNobody) == 0;
}

} // namespace divanel::tests
