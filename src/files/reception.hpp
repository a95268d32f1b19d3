#pragma once
// Intake: the acceptable files of a launch's argument list, from the
// program's own start and from later launches handed over by the
// single-instance guard.

#include "files/chemins.hpp"
#include "platform/app.hpp"
#include "platform/file.hpp"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bramolet::fichiers {

inline constexpr std::array<std::string_view, 16> EXTENSIONS_ACCEPTEES{"docx", "doc",  "pdf",  "zip", "xlsx", "xlsm",
                                                                       "xls",  "csv",  "eml",  "msg", "jpg",  "jpeg",
                                                                       "png",  "heic", "webp", "txt"};

// true when the path's final name has one of the accepted extensions.
[[nodiscard]] bool extension_acceptee(std::string_view chemin, const ReglesChemin &regles = regles_natives());

// How intake sees the file system and the system's path rules.
struct Systeme {
    std::function<std::optional<platform::FileInfo>(const Chemin &)> informations = platform::file_info;
    const ReglesChemin &regles = regles_natives();
};

// The arguments after the first that are not options and name an existing
// file (links followed, directories dropped) with an accepted extension, in
// order, joined onto `repertoire` when one is given and they are relative.
// A given but empty working directory (one that could not travel) resolves
// nothing: relative arguments are then dropped.
[[nodiscard]] std::vector<Chemin> fichiers_des_arguments(const std::vector<std::string> &arguments,
                                                         std::optional<std::string_view> repertoire,
                                                         const Systeme &systeme = {});

} // namespace bramolet::fichiers

namespace bramolet::fichiers {

// Called on the UI thread with a later launch's arguments and working
// directory: its files are queued for delivery; a launch without any brings
// the running window forward.
void sur_seconde_instance(platform::App &app, std::vector<std::string> arguments, std::string repertoire);

// The files that the version before an update left to be opened, taken at
// start-up before any window: queued like the command line's own.
void sur_fichiers_laisses(platform::App &app, std::vector<std::string> arguments, std::string repertoire);

} // namespace bramolet::fichiers
