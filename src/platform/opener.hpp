#pragma once
// The URL opener: hands an address or a file path to the desktop's default
// handler, without waiting for the program that opens it. Errors are dropped.

#include "platform/app.hpp"

#include <string>

namespace bramolet::platform {

class Opener : public Component {
public:
    virtual void open(const std::string &address_or_path) = 0;
};

// The platform's own opener (the desktop's default-application lookup).
[[nodiscard]] std::shared_ptr<Opener> make_system_opener();

} // namespace bramolet::platform
