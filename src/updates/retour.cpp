/*
 * Puts a new version on trial and brings the previous program back when the new one does not prove
 * itself. garder_precedente must run while the old program is still in place: it copies that
 * program, then writes the trial record. At each start au_demarrage reads the record, has
 * decider_au_demarrage choose, and carries the choice out on the disk; prouver ends a trial that
 * succeeded. The record is what one start tells the next, so writes and removals are ordered to
 * let a later start finish what an earlier one left half done.
 */
#include "updates/retour.hpp"

#include "navigation/page.hpp"

#include <nlohmann/json.hpp>

namespace bramolet::mises_a_jour {
namespace {

// The record is a few dozen bytes; a program file, like a package, is held
// whole in memory and refused beyond this.
constexpr std::uintmax_t taille_maximale_essai = 1 << 16;
constexpr std::uintmax_t taille_maximale_programme = std::uintmax_t{1} << 30;

// These two words are what the record on the disk holds: if one changes, lire_essai refuses the
// records already written with it.
constexpr std::string_view a_prouver = "a-prouver";
constexpr std::string_view revenue = "revenue";

// Builds a sibling name in the program's own folder: "bramolet.exe" gives
// "bramolet.precedente.exe", and with an empty extension "bramolet.mise-a-jour.json". The parts
// are appended because replace_extension would take ".precedente" for the extension and drop it.
std::filesystem::path a_cote(const std::filesystem::path &programme, std::string_view suffixe,
                             const std::filesystem::path &extension) {
    auto nom = programme.stem();
    nom += std::string(suffixe);
    nom += extension;
    return programme.parent_path() / nom;
}

std::optional<Essai> lire(platform::Files &fichiers, const Emplacements &lieux) {
    const auto lu = fichiers.read_small(lieux.essai, taille_maximale_essai);
    if (!lu) return std::nullopt;
    return lire_essai(*lu);
}

} // namespace

Emplacements emplacements(const std::filesystem::path &programme) {
    return {programme, a_cote(programme, ".precedente", programme.extension()),
            a_cote(programme, ".mise-a-jour.json", {})};
}

std::string texte_essai(const Essai &essai) {
    nlohmann::json objet = nlohmann::json::object(); // members come out in key order
    objet["demarrages"] = essai.demarrages;
    objet["etat"] = std::string(essai.etat == EtatEssai::AProuver ? a_prouver : revenue);
    objet["nouvelle"] = essai.nouvelle;
    objet["precedente"] = essai.precedente;
    return objet.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<Essai> lire_essai(std::string_view texte) {
    const auto objet = nlohmann::json::parse(texte, nullptr, false);
    if (objet.is_discarded() || !objet.is_object()) return std::nullopt;
    const auto demarrages = objet.find("demarrages");
    const auto etat = objet.find("etat");
    const auto nouvelle = objet.find("nouvelle");
    const auto precedente = objet.find("precedente");
    // One missing or mistyped member refuses the whole record, so no trial is decided on half of
    // one. It also means the typed reads below cannot throw.
    if (demarrages == objet.end() || !demarrages->is_number_unsigned() || etat == objet.end() || !etat->is_string() ||
        nouvelle == objet.end() || !nouvelle->is_string() || precedente == objet.end() || !precedente->is_string())
        return std::nullopt;
    Essai essai;
    const auto &nom_etat = etat->get_ref<const std::string &>();
    if (nom_etat == a_prouver)
        essai.etat = EtatEssai::AProuver;
    else if (nom_etat == revenue)
        essai.etat = EtatEssai::Revenue;
    else
        return std::nullopt;
    essai.demarrages = demarrages->get<std::uint64_t>();
    essai.nouvelle = nouvelle->get<std::string>();
    essai.precedente = precedente->get<std::string>();
    return essai;
}

std::string message_retour(std::string_view nouvelle, std::string_view precedente) {
    return "La mise à jour vers la version " + std::string(nouvelle) +
           " n’a pas pu démarrer : Bramolet est revenu à la version " + std::string(precedente) + ".";
}

// The message goes in as a JSON string with its own quotes, so a quote or backslash in it cannot
// end the script's literal early. Unlike the installation notice, this one leaves the page usable
// and goes away at a click.
std::string script_avis_retour(std::string_view message) {
    const std::string id = std::string(navigation::page::avis_retour_version);
    // In ASCII: the page's own encoding does not matter.
    const std::string texte = nlohmann::json(std::string(message)).dump(-1, ' ', true);
    return "(function(){ if (document.getElementById('" + id +
           "')) return;var d = document.createElement('div'); d.id = '" + id +
           "'; d.setAttribute('role', 'status');d.style.cssText = "
           "'position:fixed;left:50%;bottom:16px;transform:translateX(-50%);z-index:2147483647;box-sizing:border-box;"
           "max-width:calc(100% - 32px);padding:12px 16px;border-radius:6px;background:#1d1d1f;color:#f5f5f7;"
           "font:14px -apple-system,\"Segoe UI\",sans-serif;box-shadow:0 2px 8px rgba(0,0,0,.3);cursor:pointer';"
           "d.textContent = " +
           texte +
           ";d.addEventListener('click', function(){ d.remove(); });document.documentElement.appendChild(d); })();";
}

// Decides without touching the disk; `suite` is the record as it should stand afterwards. A
// missing or unreadable record gives the empty decision, as does one about versions other than the
// running one.
Decision decider_au_demarrage(const std::optional<std::string> &contenu, std::string_view version) {
    const auto essai = contenu ? lire_essai(*contenu) : std::nullopt;
    if (!essai) return {};
    Essai suite = *essai;
    switch (essai->etat) {
    case EtatEssai::AProuver:
        if (version != essai->nouvelle) return {};
        // The count is compared before it is raised. Starting from 0, exactly
        // DEMARRAGES_SANS_PREUVE starts are let through without proof, and the one after them goes
        // back.
        if (essai->demarrages >= DEMARRAGES_SANS_PREUVE) {
            suite.etat = EtatEssai::Revenue;
            return {Action::Revenir, suite};
        }
        ++suite.demarrages;
        return {Action::Compter, suite};
    case EtatEssai::Revenue:
        // The record says the return was decided, yet the new version is running: the return was
        // cut short before the program file was replaced, so it is done again. Once the previous
        // version runs, only the announcement is left.
        if (version == essai->nouvelle) return {Action::Revenir, suite};
        if (version == essai->precedente) return {Action::Annoncer, suite};
        return {};
    }
    return {};
}

// The copy is made before the record, so that a trial is never recorded without a program to go
// back to. When the record cannot be written, the copy is removed again and the caller gets the
// error.
platform::Result<void> garder_precedente(platform::Files &fichiers, const Emplacements &lieux,
                                         std::string_view nouvelle, std::string_view precedente) {
    const auto programme = fichiers.read_small(lieux.programme, taille_maximale_programme);
    if (!programme) return platform::fail("the program in place cannot be kept: " + programme.error().text);
    if (auto garde = fichiers.replace_atomically(lieux.precedente, *programme); !garde)
        return platform::fail("the program in place cannot be kept: " + garde.error().text);
    const Essai essai{EtatEssai::AProuver, std::string(nouvelle), std::string(precedente), 0};
    if (auto ecrit = fichiers.replace_atomically(lieux.essai, texte_essai(essai)); !ecrit) {
        (void)fichiers.remove(lieux.precedente);
        return platform::fail("the update's record cannot be written: " + ecrit.error().text);
    }
    return {};
}

// If the record cannot be removed, the copy stays too, since a later start may still need it to go
// back.
void abandonner(platform::Files &fichiers, const Emplacements &lieux) {
    // The record first: without it, the copy left beside is nobody's and
    // the next start takes it away.
    if (fichiers.remove(lieux.essai)) (void)fichiers.remove(lieux.precedente);
}

// Reports to its caller what is left to do: `a_prouver` for a start on trial, `relancer` once the
// program file has been replaced, `avis` and `ecartee` after a return. Disk errors do not stop the
// start; they only leave these fields unset or the work to a later start.
Demarrage au_demarrage(platform::Files &fichiers, const Emplacements &lieux, std::string_view version) {
    const auto lu = fichiers.read_small(lieux.essai, taille_maximale_essai);
    const auto decision = decider_au_demarrage(lu ? std::optional<std::string>(*lu) : std::nullopt, version);
    const Essai &essai = decision.essai;
    Demarrage demarrage;
    switch (decision.action) {
    case Action::Compter:
        // Before anything else of this start: a crash from here on counts.
        (void)fichiers.replace_atomically(lieux.essai, texte_essai(essai));
        demarrage.a_prouver = true;
        return demarrage;
    case Action::Revenir: {
        // Written first: a return cut short is finished by the next start.
        if (auto ecrit = fichiers.replace_atomically(lieux.essai, texte_essai(essai)); !ecrit) return demarrage;
        // Read only after the record says the return is under way. If the replacement below fails,
        // that record and the copy both remain, and the next start of the new version tries again.
        const auto ancien = fichiers.read_small(lieux.precedente, taille_maximale_programme);
        if (!ancien) {
            // Nothing to go back to: the new version stays, and nothing is on trial.
            (void)fichiers.remove(lieux.essai);
            return demarrage;
        }
        // The program file always holds a whole program: the new one until
        // the rename, the previous one after it.
        if (!fichiers.replace_program(lieux.programme, *ancien)) return demarrage;
        (void)fichiers.remove(lieux.precedente);
        // Set only after the rename: this process still runs the new version's code, and the
        // previous one takes over with a restart.
        demarrage.relancer = true;
        return demarrage;
    }
    case Action::Annoncer:
        // What a return cut short just after the rename left.
        (void)fichiers.remove(lieux.precedente);
        // The record is left in place here. avis_donne removes it after the notice has been handed
        // to a page, so until then each start announces the return again.
        demarrage.avis = message_retour(essai.nouvelle, essai.precedente);
        demarrage.ecartee = essai.nouvelle;
        return demarrage;
    case Action::Oublier:
        // A record that was read goes together with its copy. Without one, only a copy that an
        // interrupted step left behind can remain.
        if (lu)
            abandonner(fichiers, lieux);
        else
            (void)fichiers.remove(lieux.precedente);
        return demarrage;
    }
    return demarrage;
}

void prouver(platform::Files &fichiers, const Emplacements &lieux, std::string_view version) {
    const auto essai = lire(fichiers, lieux);
    // The record is read again instead of relying on what the start saw. Proof for another
    // version, or once a return has been decided, changes nothing, so the copy needed for going
    // back is kept.
    if (!essai || essai->etat != EtatEssai::AProuver || essai->nouvelle != version) return;
    abandonner(fichiers, lieux);
}

void avis_donne(platform::Files &fichiers, const Emplacements &lieux) {
    const auto essai = lire(fichiers, lieux);
    // The state is checked so that a record of a new trial, written in the meantime, is not
    // removed with the old notice.
    if (essai && essai->etat == EtatEssai::Revenue) (void)fichiers.remove(lieux.essai);
}

bool page_d_accueil(const platform::Url &adresse, std::string_view schema_local, std::string_view hote_local) {
    // The path must match exactly: another page of the local assets does not prove that the
    // version started.
    return adresse.scheme == schema_local && adresse.host == hote_local && adresse.path == "/index.html";
}

} // namespace bramolet::mises_a_jour
