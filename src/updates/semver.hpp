#pragma once
// Semantic versions (2.0.0): parsing, the normalised text and precedence.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bramolet::mises_a_jour {

struct VersionSemantique {
    std::uint64_t majeure = 0;
    std::uint64_t mineure = 0;
    std::uint64_t correctif = 0;
    std::vector<std::string> pre_publication; // identifiers after "-"
    std::vector<std::string> construction;    // identifiers after "+", ignored by precedence
};

// Strict parsing: no leading "v", no leading zeros in numbers, no empty identifier.
[[nodiscard]] std::optional<VersionSemantique> lire_version(std::string_view texte);

// The same after removing every leading "v" (manifests may write "v1.4.0").
[[nodiscard]] std::optional<VersionSemantique> lire_version_annoncee(std::string_view texte);

// "1.4.0", "2.1.0-beta.1", "1.0.0+build.5".
[[nodiscard]] std::string texte_version(const VersionSemantique &version);

// Precedence: build metadata plays no part.
[[nodiscard]] std::strong_ordering comparer(const VersionSemantique &a, const VersionSemantique &b);

} // namespace bramolet::mises_a_jour
