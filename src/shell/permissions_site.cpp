/*
 * Answers a page's permission requests from the answers kept for the site, and asks the user when
 * there are none. The hook puts each request in a queue; the queue is run one request at a time,
 * and `decider` compares the request with the file's content, read afresh. A settled request is
 * answered on the spot. An open one goes to a dialog, whose callback stores the answer, replies to
 * the page and then resumes the queue. The notification hook reads the same file through the same
 * parser, so both see the same answers.
 */
#include "shell/permissions_site.hpp"

#include "configuration_generee.hpp"
#include "navigation/origine.hpp"
#include "platform/file.hpp"
#include "shell/configuration.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace bramolet::shell {
namespace {

// The file's keys, one per permission: they must never change, or what the
// user answered would be forgotten.
constexpr std::array<std::pair<Droit, std::string_view>, 5> cles{{
    {Droit::Notifications, "notifications"},
    {Droit::Camera, "camera"},
    {Droit::Micro, "micro"},
    {Droit::Position, "position"},
    {Droit::PressePapiers, "presse-papiers"},
}};

// A new `Droit` needs its row in `cles`: without one it would be written under an empty key, which
// `droit_de` does not recognise, and the answer would be lost at the next read.
std::string_view cle_de(Droit droit) {
    for (const auto &[d, cle] : cles)
        if (d == droit) return cle;
    return {};
}

// An unknown key gives no value, which lets `lire_souvenirs` skip that entry and keep its
// neighbours.
std::optional<Droit> droit_de(std::string_view cle) {
    for (const auto &[d, c] : cles)
        if (c == cle) return d;
    return std::nullopt;
}

// A file far larger than any answers could make is nobody's answers.
constexpr std::uintmax_t taille_maximale = 256 * 1024;

} // namespace

// The combined kind splits into two permissions, so it shares its answers with the separate camera
// and microphone requests. A kind outside the switch gives an empty list, which `decider` refuses.
std::vector<Droit> droits_demandes(platform::PermissionKind genre) {
    using K = platform::PermissionKind;
    switch (genre) {
    case K::Notifications:
        return {Droit::Notifications};
    case K::Camera:
        return {Droit::Camera};
    case K::Microphone:
        return {Droit::Micro};
    case K::CameraAndMicrophone:
        return {Droit::Camera, Droit::Micro};
    case K::Geolocation:
        return {Droit::Position};
    case K::ClipboardRead:
        return {Droit::PressePapiers};
    }
    return {};
}

Souvenirs lire_souvenirs(std::string_view texte) {
    // Without exceptions, a syntax error yields a discarded value, tested below, instead of ending
    // the read with a throw.
    const auto racine = nlohmann::json::parse(texte, nullptr, /*allow_exceptions=*/false);
    Souvenirs souvenirs;
    if (racine.is_discarded() || !racine.is_object()) return souvenirs;
    for (const auto &[origine, reponses] : racine.items()) {
        if (!reponses.is_object()) continue;
        for (const auto &[cle, accorde] : reponses.items()) {
            const auto droit = droit_de(cle);
            // The site's entry is created here, with its first valid answer. From {"camera": true,
            // "micro": "oui"} the camera answer is kept and the text is ignored.
            if (droit && accorde.is_boolean()) souvenirs[origine][*droit] = accorde.get<bool>();
        }
    }
    std::erase_if(souvenirs, [](const auto &site) { return site.second.empty(); });
    return souvenirs;
}

// Both maps iterate in sorted order and the ordered JSON keeps that order, so the same answers
// produce the same text.
std::string ecrire_souvenirs(const Souvenirs &souvenirs) {
    nlohmann::ordered_json racine = nlohmann::ordered_json::object();
    for (const auto &[origine, reponses] : souvenirs) {
        nlohmann::ordered_json site = nlohmann::ordered_json::object();
        for (const auto &[droit, accorde] : reponses)
            site[std::string(cle_de(droit))] = accorde;
        racine[origine] = std::move(site);
    }
    // The `replace` handler substitutes invalid UTF-8 in an origin, where the default handler
    // would throw.
    return racine.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

Decision decider(const platform::PermissionRequest &demande, const platform::Url &site, const Souvenirs &souvenirs) {
    const std::string origine = platform::origin_of(site);
    // Opaque origins are all written "null", so two unrelated ones would compare equal; that value
    // is excluded first. The two optional facts count against the request only when present: an
    // absent `from_top_document` or `requester` leaves the decision to the top document's origin.
    const bool du_site = origine != "null" && platform::origin_of(demande.top_document) == origine &&
                         demande.from_top_document.value_or(true) &&
                         (!demande.requester || platform::origin_of(*demande.requester) == origine);
    if (!du_site) return {Suite::Refuser, {}};
    const auto droits = droits_demandes(demande.kind);
    const auto connus = souvenirs.find(origine);
    // Three outcomes: true, false, or no value when the site or the permission has no answer yet.
    // No value equals neither true nor false in the comparisons below.
    const auto reponse = [&](Droit droit) -> std::optional<bool> {
        if (connus == souvenirs.end()) return std::nullopt;
        const auto trouve = connus->second.find(droit);
        if (trouve == connus->second.end()) return std::nullopt;
        return trouve->second;
    };
    // Refusals come first, and so does the empty list: `all_of` is true on an empty range, so a
    // kind without permissions would otherwise be granted.
    if (droits.empty() || std::ranges::any_of(droits, [&](Droit d) { return reponse(d) == false; }))
        return {Suite::Refuser, origine};
    if (std::ranges::all_of(droits, [&](Droit d) { return reponse(d) == true; })) return {Suite::Accorder, origine};
    // At least one permission is unanswered and none refused. With the camera allowed and the
    // microphone unknown, a request for both is asked.
    return {Suite::Demander, origine};
}

// `try_emplace` leaves earlier answers alone. If the camera was allowed and the user then refuses
// camera and microphone together, the camera stays true and the microphone becomes false: later
// the camera alone is granted and the pair refused.
void retenir(Souvenirs &souvenirs, const std::string &origine, platform::PermissionKind genre, bool accorde) {
    auto &reponses = souvenirs[origine];
    for (const Droit droit : droits_demandes(genre))
        reponses.try_emplace(droit, accorde);
}

// An unanswered site gives an empty list, while a refusal gives one entry with `allowed` false;
// the two must stay distinct.
std::vector<platform::RememberedPermission> notifications_retenues(const Souvenirs &souvenirs,
                                                                   const platform::Url &site) {
    const auto connus = souvenirs.find(platform::origin_of(site));
    if (connus == souvenirs.end()) return {};
    const auto reponse = connus->second.find(Droit::Notifications);
    if (reponse == connus->second.end()) return {};
    return {{.origin = site, .allowed = reponse->second}};
}

std::string nom_site(const platform::Url &site) {
    std::string nom = site.host.value_or("");
    if (site.port) nom += ":" + std::to_string(*site.port);
    return nom;
}

std::string texte_question(platform::PermissionKind genre, std::string_view site) {
    using K = platform::PermissionKind;
    std::string_view demande;
    switch (genre) {
    case K::Notifications:
        demande = "à vous envoyer des notifications";
        break;
    case K::Camera:
        demande = "à utiliser votre caméra";
        break;
    case K::Microphone:
        demande = "à utiliser votre micro";
        break;
    case K::CameraAndMicrophone:
        demande = "à utiliser votre caméra et votre micro";
        break;
    case K::Geolocation:
        demande = "à connaître votre position";
        break;
    case K::ClipboardRead:
        demande = "à lire le contenu de votre presse-papiers";
        break;
    }
    return "Le site " + std::string(site) + " demande " + std::string(demande) +
           ".\n\nVotre réponse sera retenue pour ce site.";
}

platform::MessageDialog question(platform::PermissionKind genre, std::string_view site, std::string_view proprietaire) {
    return {.message = texte_question(genre, site),
            .title = std::string(configuration::nom_produit),
            .kind = platform::MessageKind::Info,
            .ok_label = "Autoriser",
            .cancel_label = "Refuser",
            .owner = std::string(proprietaire)};
}

PermissionsSite::PermissionsSite(platform::Url site, Acces acces, std::string proprietaire)
    : site_(std::move(site)), acces_(std::move(acces)), proprietaire_(std::move(proprietaire)) {}

// The request is queued even when nothing is running, so order of arrival is kept. While `occupe_`
// is set, the running loop or the pending dialog's callback will reach it.
void PermissionsSite::sur_demande(platform::PermissionRequest demande, Reponse reponse) {
    file_.push_back({std::move(demande), std::move(reponse)});
    if (!occupe_) suivante();
}

void PermissionsSite::suivante() {
    occupe_ = true;
    while (!file_.empty()) {
        // Taken out of the queue before its callback runs: a callback that brings another request
        // then merely appends to the queue, and this loop picks it up.
        EnAttente suivant = std::move(file_.front());
        file_.pop_front();
        // Read again each time: a file deleted meanwhile has revoked everything.
        const Decision decision = decider(suivant.demande, site_, acces_.lire());
        // With no way to ask, an open question becomes a refusal for this request, and nothing is
        // stored.
        if (decision.suite != Suite::Demander || !acces_.demander) {
            suivant.reponse(decision.suite == Suite::Accorder);
            continue;
        }
        const auto genre = suivant.demande.kind;
        // `occupe_` stays true while the question is out, so new requests wait. The callback holds
        // a shared pointer to keep the object alive until the answer, which requires the object to
        // be owned by a `shared_ptr`.
        acces_.demander(question(genre, nom_site(site_), proprietaire_),
                        [soi = shared_from_this(), genre, origine = decision.origine,
                         reponse = std::move(suivant.reponse)](bool accorde) {
                            // Read again rather than reusing what was read before the question: if
                            // the file was deleted while the dialog was open, the old answers must
                            // not be written back.
                            Souvenirs souvenirs = soi->acces_.lire();
                            retenir(souvenirs, origine, genre, accorde);
                            soi->acces_.ecrire(souvenirs);
                            // The user's answer goes to the page whether or not it could be
                            // stored. The queue resumes last, after the write, so that a waiting
                            // request of the same kind can find the answer.
                            reponse(accorde);
                            soi->suivante();
                        });
        return; // the answer runs the rest of the queue
    }
    // Reached once the queue is empty; the next request then starts the loop itself.
    occupe_ = false;
}

namespace {

// The file of the data folder, read and written whole.
PermissionsSite::Acces acces_fichier(const platform::App &app) {
    // `demander` is left empty for the caller to fill. `lire` and `ecrire` must both be set, since
    // `suivante` calls them without a test.
    PermissionsSite::Acces acces;
    const auto dossier = app.paths().data_dir;
    if (dossier.empty()) {
        // Nowhere to keep answers: the question comes back at each request.
        acces.lire = [] { return Souvenirs{}; };
        acces.ecrire = [](const Souvenirs &) {};
        return acces;
    }
    const auto fichier = dossier / fichier_permissions;
    acces.lire = [fichier] {
        // A file that gives no text counts as no answers, and the next answer stored then replaces
        // it whole.
        const auto texte = platform::read_small_file(fichier, taille_maximale);
        return texte ? lire_souvenirs(*texte) : Souvenirs{};
    };
    // A failed write only loses the answer for the next run.
    acces.ecrire = [fichier](const Souvenirs &souvenirs) {
        (void)platform::write_file_atomically(fichier, ecrire_souvenirs(souvenirs));
    };
    return acces;
}

} // namespace

std::function<std::vector<platform::RememberedPermission>()> crochet_notifications_retenues(platform::App &app) {
    const auto site = platform::parse_url(navigation::origine_site);
    if (!site) return [] { return std::vector<platform::RememberedPermission>{}; };
    // The file is read at each call of the hook, so answers given during this run are included.
    return [lire = acces_fichier(app).lire, site = *site] { return notifications_retenues(lire(), site); };
}

std::function<void(platform::PermissionRequest, std::function<void(bool)>)> crochet_permissions(platform::App &app) {
    PermissionsSite::Acces acces = acces_fichier(app);
    // Without the dialogs component `demander` stays empty, and requests not already answered are
    // refused.
    if (auto dialogues = app.component<platform::Dialogs>()) {
        acces.demander = [app, dialogues](platform::MessageDialog dialogue, PermissionsSite::Reponse suite) {
            // The dialog waits on a thread of its own; the answer comes back
            // to the UI thread, or never if the program ends first.
            app.spawn([app, dialogues, dialogue = std::move(dialogue), suite = std::move(suite)]() mutable {
                const bool accorde = dialogues->blocking_show(app, std::move(dialogue));
                app.post([suite = std::move(suite), accorde] { suite(accorde); });
            });
        };
    }
    const auto site = platform::parse_url(navigation::origine_site);
    // Without a valid site origin there is nothing to compare with, but the page still gets its
    // reply.
    if (!site) return [](platform::PermissionRequest, std::function<void(bool)> reponse) { reponse(false); };
    // The returned hook shares ownership of the queue, which therefore lives as long as the hook
    // or a pending question.
    auto permissions = std::make_shared<PermissionsSite>(*site, std::move(acces), label_principale);
    return [permissions](platform::PermissionRequest demande, std::function<void(bool)> reponse) {
        permissions->sur_demande(std::move(demande), std::move(reponse));
    };
}

} // namespace bramolet::shell
