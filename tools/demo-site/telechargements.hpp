#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace demo {

// A file offered for download, built in memory.
struct Telechargement {
    std::string type;
    std::string contenu;
};

// The file behind "/telechargements/<nom>": a real PDF, PNG and text file for
// the three known names, a short text for any other plain file name, nothing
// for a name that could not sit in a Content-Disposition header.
std::optional<Telechargement> telechargement(std::string_view nom);

} // namespace demo
