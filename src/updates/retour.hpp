#pragma once
// A new version that does not start gives its place back. After a
// self-replacement the version replaced stays beside the program, and a
// small record says which versions these are and how many starts of the new
// one have not yet shown that it works (its window shown, the start page
// loaded). Two such starts, and the next one puts the previous version back,
// runs it, and the user is told once.
//
// Every file is replaced atomically, in an order such that a crash at any
// moment leaves a working program: whenever the program file holds the new,
// unproven version, the previous one lies beside it.

#include "platform/file.hpp"
#include "platform/result.hpp"
#include "platform/url.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace bramolet::mises_a_jour {

// Starts of a new version that may fail to prove it before the previous
// version comes back.
inline constexpr std::uint64_t DEMARRAGES_SANS_PREUVE = 2;

// What lies beside the program file ("bramolet", "bramolet.exe").
struct Emplacements {
    std::filesystem::path programme;
    // The version replaced: "bramolet.precedente" ("bramolet.precedente.exe"),
    // readable by its owner alone, never run from there.
    std::filesystem::path precedente;
    // The record: "bramolet.mise-a-jour.json".
    std::filesystem::path essai;
};
[[nodiscard]] Emplacements emplacements(const std::filesystem::path &programme);

// The record. "a-prouver": the new version is in place, with `demarrages`
// starts begun that have not proved it. "revenue": the previous version is
// being put back, or is back and the user has not been told yet.
enum class EtatEssai { AProuver, Revenue };
struct Essai {
    EtatEssai etat = EtatEssai::AProuver;
    std::string nouvelle;
    std::string precedente;
    std::uint64_t demarrages = 0;
    bool operator==(const Essai &) const = default;
};

// {"demarrages":1,"etat":"a-prouver","nouvelle":"1.4.0","precedente":"1.3.1"}
[[nodiscard]] std::string texte_essai(const Essai &essai);
// nullopt unless the text is such an object, every member there and of its type.
[[nodiscard]] std::optional<Essai> lire_essai(std::string_view texte);

// What the user is told, in one place.
[[nodiscard]] std::string message_retour(std::string_view nouvelle, std::string_view precedente);
// Shows it in the page, at the bottom, over nothing the user needs; a click
// takes it away. Run a second time, it changes nothing.
[[nodiscard]] std::string script_avis_retour(std::string_view message);

// What a start makes of the record, before its window.
enum class Action {
    // The new version on trial starts once more: counted.
    Compter,
    // Its starts have failed too often, or a return was cut short: the
    // previous version is put back and runs in this process's stead.
    Revenir,
    // The previous version is back: the user is to be told.
    Annoncer,
    // Nothing is on trial (no record, or one that no longer matches the
    // program in place, which was replaced otherwise, or never was): what
    // an update left beside the program goes.
    Oublier,
};
struct Decision {
    Action action = Action::Oublier;
    Essai essai = {}; // what is written (Compter, Revenir) or told (Annoncer)
    bool operator==(const Decision &) const = default;
};
// `contenu`: the record's text, nullopt without one; `version`: this program's.
[[nodiscard]] Decision decider_au_demarrage(const std::optional<std::string> &contenu, std::string_view version);

// After the new program passed its verification, before it takes the
// program's place: the program in place copied beside it, then the record.
// An error leaves the program as it was and the update fails.
[[nodiscard]] platform::Result<void> garder_precedente(platform::Files &fichiers, const Emplacements &lieux,
                                                       std::string_view nouvelle, std::string_view precedente);
// The replacement failed after garder_precedente: both go.
void abandonner(platform::Files &fichiers, const Emplacements &lieux);

// A start, before its window: the decision carried out.
struct Demarrage {
    // The previous version is back in place: it is to run instead of this one.
    bool relancer = false;
    // This start is on trial: it proves the new version once its start page has loaded.
    bool a_prouver = false;
    // What the user is to be told, once, and the version that could not start.
    std::optional<std::string> avis = {};
    std::string ecartee = {};
};
[[nodiscard]] Demarrage au_demarrage(platform::Files &fichiers, const Emplacements &lieux, std::string_view version);

// The start page of a start on trial has loaded: the new version works, the
// previous one and the record go.
void prouver(platform::Files &fichiers, const Emplacements &lieux, std::string_view version);
// The notice went to the page: the record goes.
void avis_donne(platform::Files &fichiers, const Emplacements &lieux);

// The start page itself (the shell's index.html), whose load is the proof.
[[nodiscard]] bool page_d_accueil(const platform::Url &adresse, std::string_view schema_local,
                                  std::string_view hote_local);

} // namespace bramolet::mises_a_jour
