#pragma once
// A place of its own for a test's single-instance guard, so that tests run
// side by side never meet: a private runtime folder on POSIX systems
// (guard_place-posix.cpp), nothing more than the test's own identifier on
// Windows, where the guard's names carry it (guard_place-win32.cpp).

#include <filesystem>
#include <memory>
#include <string>

class GuardPlace {
public:
    GuardPlace();
    ~GuardPlace();
    GuardPlace(const GuardPlace &) = delete;
    GuardPlace &operator=(const GuardPlace &) = delete;

    // An identifier no other test uses, in this process or another.
    const std::string &identifier() const { return identifier_; }
    // Where the guard's files are; empty where it has none.
    std::filesystem::path folder() const;

private:
    struct Native;
    std::string identifier_;
    std::unique_ptr<Native> native_;
};
