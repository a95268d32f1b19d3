#pragma once
// An open file descriptor of a POSIX system, closed when dropped.

#include "platform/handle.hpp"

#include <unistd.h>

namespace bramolet::platform {

struct FdTraits {
    using type = int;
    static constexpr int empty() { return -1; }
    static void release(int fd) { ::close(fd); }
};
using Fd = UniqueHandle<FdTraits>;

} // namespace bramolet::platform
