#pragma once
// The running program itself.

#include "platform/environment.hpp"
#include "platform/result.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bramolet::platform {

// The program file this process runs, read once at start-up (Paths::executable):
// an update may later rename a new file over it, and a restart must start that
// one. Empty when it cannot be known.
[[nodiscard]] std::filesystem::path this_program_file();

// Starts a fresh copy of this program from `executable` (this process's own
// image when empty), with `arguments` after its path and the user's values
// of the variables in `user`, without waiting for it (the restart after an
// update). The Windows program changes no variable of its own: `user` is
// empty there.
[[nodiscard]] Result<void> start_copy_of_this_program(const std::filesystem::path &executable,
                                                      const std::vector<std::string> &arguments,
                                                      const UserEnvironment &user);

// This process goes on as the program `executable` (with `arguments` after
// its path, and the user's values of the variables in `user`), before any
// window exists: on Linux the same process runs the new program, which takes
// the single-instance guard again (what this one held is let go at the
// exec, every descriptor of it being closed there); on Windows a new process
// starts it and this one ends, status 0. Returns only when that fails.
[[nodiscard]] Result<void> continue_as_program(const std::filesystem::path &executable,
                                               const std::vector<std::string> &arguments, const UserEnvironment &user);

// Names the calling thread (15 bytes at most on Linux), so that the tools
// that list a process's threads can tell its long-lived tasks apart.
void name_this_thread(const char *name);

// A variable of the process's environment, taken out of it, so that no
// program the process starts inherits it; nothing when it was not set.
// At start-up only, while the process has a single thread.
[[nodiscard]] std::optional<std::string> take_environment_variable(const char *name);

// A program of the system itself, by its full path in the system's own
// folder (System32), never a file of that name that the program's folder or
// the working folder may hold; the name alone where the system searches no
// such folder first.
[[nodiscard]] std::filesystem::path system_program(std::string_view file_name);

// Hands `program` to the system's shell to start, as a user's double click
// would (verb "open", window shown normally), with `parameters` as the rest
// of its command line, and does not wait for it. The system's error text on
// failure. Only Windows hands its updates to an installer.
[[nodiscard]] Result<void> start_installer(const std::filesystem::path &program, const std::string &parameters);

} // namespace bramolet::platform
