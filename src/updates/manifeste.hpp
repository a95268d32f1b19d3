#pragma once
// The update manifest that the endpoint serves, and when it offers an update.

#include "platform/result.hpp"
#include "updates/semver.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bramolet::mises_a_jour {

// What the running build looks for under "platforms", most precise first:
// "<os>-<arch>-<kind>" then "<os>-<arch>".
struct Cible {
    std::string systeme;      // "windows", "linux"
    std::string architecture; // "x86_64"
    std::string genre;        // "nsis" on Windows; "elf" for the bare Linux program
};
[[nodiscard]] std::vector<std::string> cles_plateforme(const Cible &cible);

struct Manifeste {
    VersionSemantique version;
    nlohmann::json donnees; // the whole document
};

// The available update: what the task and the installation need.
struct MiseAJourDisponible {
    std::string version; // normalised, without a leading "v"
    std::string url;
    std::string signature;
    nlohmann::json manifeste;
};

// RFC 3339 date-time: "2026-12-14T01:02:03Z", "...T01:02:03.5+01:00".
[[nodiscard]] bool date_rfc3339(std::string_view texte);

// Parses and checks the document (types, version, date); the entry is chosen later.
[[nodiscard]] platform::Result<Manifeste> lire_manifeste(std::string_view corps);

// nullopt: no newer version. An error: no usable entry for this build.
[[nodiscard]] platform::Result<std::optional<MiseAJourDisponible>>
evaluer_manifeste(const Manifeste &manifeste, const VersionSemantique &courante, std::span<const std::string> cles);

} // namespace bramolet::mises_a_jour
