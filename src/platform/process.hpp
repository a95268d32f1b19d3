#pragma once
// The running program itself.

#include "platform/result.hpp"

namespace bramolet::platform {

// Starts a fresh copy of this program from its own executable, with the
// same arguments, without waiting for it (the restart after an update).
[[nodiscard]] Result<void> start_copy_of_this_program();

} // namespace bramolet::platform
