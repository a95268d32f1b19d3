/*
 * Provides just a unique identifier, built from the process id and an atomic counter whose first
 * value is 1, and reports an empty folder.
 */
#include "guard_place.hpp"

#include <atomic>

#include <windows.h>

namespace {

std::string next_identifier() {
    static std::atomic<int> count{0};
    return "fr.bramolet.essai-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++count);
}

} // namespace

struct GuardPlace::Native {};

GuardPlace::GuardPlace() : identifier_(next_identifier()), native_(std::make_unique<Native>()) {}

GuardPlace::~GuardPlace() = default;

std::filesystem::path GuardPlace::folder() const {
    return {};
}
