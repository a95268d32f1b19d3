#pragma once
// What a page may be allowed to use (notifications, camera, micro, position,
// reading the clipboard): only the site's own top document asks, the user
// answers a French question once per site and per permission, and the
// answers are kept in one file of the data folder, whose deletion revokes
// them all.

#include "platform/app.hpp"
#include "platform/dialogs.hpp"
#include "platform/url.hpp"
#include "platform/window.hpp"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bramolet::shell {

// In the per-user data folder, beside the window state.
inline constexpr std::string_view fichier_permissions = "permissions.json";

// What is remembered: a request for camera and micro asks for two of them.
enum class Droit { Notifications, Camera, Micro, Position, PressePapiers };

// Per site origin ("https://localhost:8443"), the answers given: true allowed.
using Souvenirs = std::map<std::string, std::map<Droit, bool>>;

[[nodiscard]] std::vector<Droit> droits_demandes(platform::PermissionKind genre);

// The file's content; a file that does not parse, or what it holds that is
// not an answer, counts as nothing remembered.
[[nodiscard]] Souvenirs lire_souvenirs(std::string_view texte);
[[nodiscard]] std::string ecrire_souvenirs(const Souvenirs &souvenirs);

enum class Suite { Demander, Accorder, Refuser };

struct Decision {
    Suite suite = Suite::Refuser;
    std::string origine; // the site's origin, when it is the one that asks
};

// Only the site's own top-level document is asked about (`site`: the site's
// origin); any other page, any frame, is refused without a question. A
// permission already answered for the site gets that answer again; a request
// for two of them is refused as soon as one was refused.
[[nodiscard]] Decision decider(const platform::PermissionRequest &demande, const platform::Url &site,
                               const Souvenirs &souvenirs);

// The user's answer, for the permissions of the request not answered before.
void retenir(Souvenirs &souvenirs, const std::string &origine, platform::PermissionKind genre, bool accorde);

// What the site's notifications were answered, for the engine to know from
// the start: the site's origin alone, whatever else the file holds.
[[nodiscard]] std::vector<platform::RememberedPermission> notifications_retenues(const Souvenirs &souvenirs,
                                                                                 const platform::Url &site);

// The site as the user knows it: its host, with its port when not the usual one.
[[nodiscard]] std::string nom_site(const platform::Url &site);
[[nodiscard]] std::string texte_question(platform::PermissionKind genre, std::string_view site);
[[nodiscard]] platform::MessageDialog question(platform::PermissionKind genre, std::string_view site,
                                               std::string_view proprietaire);

// The requests of the program's window, one question on screen at a time:
// those that arrive meanwhile wait, and are decided again once it is
// answered (a second request of the same kind is then answered at once).
// UI thread only.
class PermissionsSite : public std::enable_shared_from_this<PermissionsSite> {
public:
    using Reponse = std::function<void(bool)>;
    struct Acces {
        std::function<Souvenirs()> lire;
        std::function<void(const Souvenirs &)> ecrire;
        // Shows the question without holding the UI thread; the answer comes
        // back on it. Empty: nobody can be asked, and nothing is remembered.
        std::function<void(platform::MessageDialog, Reponse)> demander;
    };

    PermissionsSite(platform::Url site, Acces acces, std::string proprietaire);
    void sur_demande(platform::PermissionRequest demande, Reponse reponse);

private:
    struct EnAttente {
        platform::PermissionRequest demande;
        Reponse reponse;
    };
    void suivante();

    platform::Url site_;
    Acces acces_;
    std::string proprietaire_;
    std::deque<EnAttente> file_;
    bool occupe_ = false; // a question on screen, or the queue being run
};

// The program's hook for the window `principale`: the file in the data
// folder, the question through the shell's dialogs on a thread of its own.
[[nodiscard]] std::function<void(platform::PermissionRequest, std::function<void(bool)>)>
crochet_permissions(platform::App &app);
// The same file's answers for notifications.
[[nodiscard]] std::function<std::vector<platform::RememberedPermission>()>
crochet_notifications_retenues(platform::App &app);

} // namespace bramolet::shell
