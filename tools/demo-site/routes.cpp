/*
 * Registers the demo site's handlers on its https server and its plain http server. A request
 * first passes the pre-routing hook, which notes it in the shared Journal, then goes to the first
 * registered route that matches, so the order of registration decides who answers. The control
 * endpoints under "/__demo/" store the health mode, its delay and the root's target in the
 * Journal, and the health and root handlers read them back at each request. Handlers hold
 * references to the Contexte and its Journal, so both must outlive the servers.
 */
#include "routes.hpp"

#include "fichiers.hpp"
#include "mises_a_jour.hpp"
#include "telechargements.hpp"

#include <chrono>
#include <fstream>
#include <sstream>
#include <string_view>

namespace demo {
namespace {

using httplib::Request;
using httplib::Response;
using namespace std::chrono_literals;

// The longest time a "muet" probe is held; a server stop ends the wait sooner.
constexpr auto delai_muet = 30s;
constexpr std::string_view type_html = "text/html; charset=utf-8";
constexpr std::string_view type_json = "application/json";

// Keeps a header that is absent apart from one that is sent empty: get_header_value alone returns
// an empty string for both.
std::optional<std::string> entete(const Request &requete, const char *nom) {
    if (!requete.has_header(nom)) {
        return std::nullopt;
    }
    return requete.get_header_value(nom);
}

// Cuts the query out of the request target as it was sent: "/a?x=1" gives "x=1", while "/a" and
// "/a?" both give an empty string.
std::string query_de(const Request &requete) {
    const auto point = requete.target.find('?');
    return point == std::string::npos ? std::string{} : requete.target.substr(point + 1);
}

// The tests count the program's requests: the control endpoints stay out of
// the record, except the reports, which the pages send themselves.
bool a_noter(const Request &requete) {
    // Only the POST of a report counts: the OPTIONS preflight that a browser may send ahead of it
    // stays out of the record.
    return !requete.path.starts_with("/__demo/") || (requete.path == "/__demo/rapport" && requete.method == "POST");
}

// The hook runs before any route is tried, so a request that ends in a 404 or that is held for a
// while is already in the record. The port is the one configured for this server, which tells the
// two listeners apart in the shared Journal.
void installer_journal(httplib::Server &serveur, const Contexte &contexte, int port) {
    serveur.set_pre_routing_handler([&journal = contexte.journal, port](const Request &requete, Response &) {
        if (a_noter(requete)) {
            journal.noter({.methode = requete.method,
                           .chemin = requete.path,
                           .query = query_de(requete),
                           .origin = entete(requete, "Origin"),
                           .sec_fetch_mode = entete(requete, "Sec-Fetch-Mode"),
                           .sec_fetch_dest = entete(requete, "Sec-Fetch-Dest"),
                           .user_agent = entete(requete, "User-Agent"),
                           .port = port});
        }
        // Unhandled lets the request go on to its route; Handled would end it here.
        return httplib::Server::HandlerResponse::Unhandled;
    });
}

// The search resumes after the inserted value, so a value that itself contains the pattern is not
// expanded again and the loop ends. The pattern must not be empty, as an empty one matches
// everywhere.
void remplacer_tout(std::string &texte, std::string_view motif, std::string_view valeur) {
    for (auto position = texte.find(motif); position != std::string::npos;
         position = texte.find(motif, position + valeur.size())) {
        texte.replace(position, motif.size(), valeur);
    }
}

// Reads the input one character at a time and writes to a separate string, so the ampersands it
// adds are not escaped in turn. Both kinds of quotes are covered, which makes the result fit for a
// quoted attribute as well as for text.
std::string echapper_html(std::string_view texte) {
    std::string sortie;
    for (const char c : texte) {
        switch (c) {
        case '&':
            sortie += "&amp;";
            break;
        case '<':
            sortie += "&lt;";
            break;
        case '>':
            sortie += "&gt;";
            break;
        case '"':
            sortie += "&quot;";
            break;
        case '\'':
            sortie += "&#39;";
            break;
        default:
            sortie += c;
        }
    }
    return sortie;
}

// Pages are read at each request so that a page can be edited while the
// server runs. "{{PORT}}", "{{PORT_HTTP}}" and "{{CHEMIN}}" are filled in.
void servir_page(const Contexte &contexte, std::string_view fichier, const Request &requete, Response &reponse) {
    // The name is joined to the folder as it stands, so it must be one of the fixed names given by
    // the routes and not something taken from the request.
    std::ifstream flux(contexte.options.pages + "/" + std::string(fichier), std::ios::binary);
    if (!flux) {
        // The body names the file, so that a wrong --pages folder shows at the first page load.
        reponse.status = 500;
        reponse.set_content("page absente : " + std::string(fichier) + "\n", "text/plain; charset=utf-8");
        return;
    }
    std::ostringstream contenu;
    contenu << flux.rdbuf();
    std::string page = contenu.str();
    remplacer_tout(page, "{{PORT_HTTP}}", std::to_string(contexte.options.port_http));
    remplacer_tout(page, "{{PORT}}", std::to_string(contexte.options.port));
    // Filled in last because the path comes from the client: a request for "/{{PORT}}" shows that
    // text unchanged instead of the port number.
    remplacer_tout(page, "{{CHEMIN}}", echapper_html(requete.path));
    reponse.set_content(page, std::string(type_html));
}

// Builds the handler of a route that serves one file. The name is captured as a view, not copied,
// so callers must pass text that lives as long as the server, such as a string literal.
httplib::Server::Handler page(const Contexte &contexte, std::string_view fichier) {
    return [&contexte, fichier](const Request &requete, Response &reponse) {
        servir_page(contexte, fichier, requete, reponse);
    };
}

// Lets scripts from any other origin read the answer; without this header the browser hides it
// from them.
void autoriser_toute_origine(Response &reponse) {
    reponse.set_header("Access-Control-Allow-Origin", "*");
}

// Sets only the header and the body, so a status chosen by the caller beforehand is kept.
void repondre_json(Response &reponse, const nlohmann::json &valeur) {
    autoriser_toute_origine(reponse);
    // With the replace handler, bytes that are not valid UTF-8 become U+FFFD. The default handler
    // would throw instead, and a recorded header or a posted parameter may hold such bytes.
    reponse.set_content(valeur.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n",
                        std::string(type_json));
}

// The mode is read once on entry, so a change made while a probe is held affects only the probes
// that come after it.
void repondre_sante(const Contexte &contexte, Response &reponse) {
    const nlohmann::json corps = {{"etat", "ok"}, {"service", "bramolet-demo"}};
    switch (contexte.journal.mode()) {
    case ModeSante::up:
        autoriser_toute_origine(reponse);
        reponse.set_content(corps.dump() + "\n", std::string(type_json));
        return;
    case ModeSante::maintenance:
        autoriser_toute_origine(reponse);
        reponse.status = 503;
        reponse.set_content(nlohmann::json{{"etat", "maintenance"}}.dump() + "\n", std::string(type_json));
        return;
    // A successful answer without the Access-Control-Allow-Origin header: a cross-origin fetch
    // that needs to read it fails, although the server did reply.
    case ModeSante::sans_entete:
        reponse.set_content("<!doctype html><title>Proxy</title><p>Service arrêté.</p>\n", std::string(type_html));
        return;
    // When the server stops during the delay, attendre returns true and the handler leaves without
    // setting a body, so the stop need not wait for the delay to run out.
    case ModeSante::lent:
        // The headers leave only after the delay: the body is never the point.
        if (contexte.arret.attendre(contexte.journal.delai_lent())) return;
        autoriser_toute_origine(reponse);
        reponse.set_content(corps.dump() + "\n", std::string(type_json));
        return;
    // The result of attendre is not needed here: whether the time ran out or the server is
    // stopping, the probe ends with an empty 504.
    case ModeSante::muet:
        // Holds this worker thread only; the pool is large enough for the rest.
        contexte.arret.attendre(delai_muet);
        reponse.status = 504;
        reponse.set_content("", "text/plain");
        return;
    }
}

// Control posts may come without a body (curl -X POST): the body is read, when
// there is one, by the handler itself, so that a bodiless post is not refused.
std::string lire_corps(const Request &requete, const httplib::ContentReader &lecteur) {
    std::string corps;
    // A request announces its body by one of these two headers. With neither, the reader is not
    // called and the result is empty.
    if (requete.has_header("Content-Length") || requete.has_header("Transfer-Encoding")) {
        // The reader may deliver the body in several pieces, which are joined here; returning true
        // asks for the next one.
        lecteur([&corps](const char *octets, std::size_t taille) {
            corps.append(octets, taille);
            return true;
        });
    }
    return corps;
}

// The posts take their settings from the query string, not from the body; only the report uses
// what the body holds.
void installer_controle(httplib::Server &serveur, const Contexte &contexte) {
    auto &journal = contexte.journal;
    // A browser sends this preflight before a cross-origin post whose Content-Type is, for
    // example, application/json, and drops the post if the answer does not allow it.
    serveur.Options(R"(/__demo/.*)", [](const Request &, Response &reponse) {
        autoriser_toute_origine(reponse);
        reponse.set_header("Access-Control-Allow-Methods", "GET, POST");
        reponse.set_header("Access-Control-Allow-Headers", "Content-Type");
        reponse.status = 204;
    });
    serveur.Post("/__demo/sante",
                 [&journal](const Request &requete, Response &reponse, const httplib::ContentReader &lecteur) {
                     // The body is read though its text is not used: bytes left on a keep-alive
                     // connection could be taken for the start of the next request.
                     lire_corps(requete, lecteur);
                     const auto mode = lire_mode_sante(requete.get_param_value("mode"));
                     if (!mode) {
                         reponse.status = 400;
                         repondre_json(reponse, {{"erreur", "mode inconnu"}});
                         return;
                     }
                     // "lent" takes its delay in milliseconds: "?mode=lent&ms=7900".
                     if (*mode == ModeSante::lent) {
                         const std::string ms = requete.get_param_value("ms");
                         // Digits only and at most seven of them, so stoll can neither fail nor
                         // overflow. The largest delay is 9999999 ms, a little under 2 h 47 min;
                         // "-5", "1e3" and an empty value are refused.
                         if (ms.empty() || ms.find_first_not_of("0123456789") != std::string::npos || ms.size() > 7) {
                             reponse.status = 400;
                             repondre_json(reponse, {{"erreur", "délai en ms attendu"}});
                             return;
                         }
                         // Stored before the mode, so that a probe arriving between the two calls
                         // does not find "lent" switched on with the previous delay.
                         journal.changer_delai_lent(std::chrono::milliseconds(std::stoll(ms)));
                     }
                     journal.changer_mode(*mode);
                     repondre_json(reponse, {{"mode", nom_mode_sante(*mode)}});
                 });
    // The site's root may send the program straight to a test page.
    serveur.Post("/__demo/accueil",
                 [&journal](const Request &requete, Response &reponse, const httplib::ContentReader &lecteur) {
                     lire_corps(requete, lecteur);
                     const std::string chemin = requete.get_param_value("chemin");
                     // An empty value is accepted: it brings the home page back at the root.
                     if (!chemin.empty() && !chemin.starts_with("/")) {
                         reponse.status = 400;
                         repondre_json(reponse, {{"erreur", "chemin absolu attendu"}});
                         return;
                     }
                     journal.changer_accueil(chemin);
                     repondre_json(reponse, {{"accueil", chemin}});
                 });
    serveur.Get("/__demo/sante", [&journal](const Request &, Response &reponse) {
        repondre_json(reponse, {{"mode", nom_mode_sante(journal.mode())}});
    });
    serveur.Get("/__demo/requetes",
                [&journal](const Request &, Response &reponse) { repondre_json(reponse, journal.requetes()); });
    serveur.Post("/__demo/vider",
                 [&journal](const Request &requete, Response &reponse, const httplib::ContentReader &lecteur) {
                     lire_corps(requete, lecteur);
                     journal.vider();
                     repondre_json(reponse, {{"vide", true}});
                 });
    serveur.Post("/__demo/rapport",
                 [&journal](const Request &requete, Response &reponse, const httplib::ContentReader &lecteur) {
                     journal.ajouter_rapport(lire_corps(requete, lecteur));
                     repondre_json(reponse, {{"recu", true}});
                 });
    serveur.Get("/__demo/rapports",
                [&journal](const Request &, Response &reponse) { repondre_json(reponse, journal.rapports()); });
}

void installer_telechargements(httplib::Server &serveur) {
    // Matches a single path segment. An unknown name gets its 404 here, because once a route has
    // matched, the later ones, the catch-all page included, are not tried.
    serveur.Get(R"(/telechargements/([^/]+))", [](const Request &requete, Response &reponse) {
        const std::string nom = requete.matches[1];
        const auto fichier = telechargement(nom);
        if (!fichier) {
            reponse.status = 404;
            return;
        }
        reponse.set_header("Content-Disposition", "attachment; filename=\"" + nom + "\"");
        reponse.set_content(fichier->contenu, fichier->type);
    });
    // A download whose connection drops halfway: 64 KiB of the 1 MiB announced.
    serveur.Get(R"(/coupe/([^/]+))", [](const Request &requete, Response &reponse) {
        const std::string nom = requete.matches[1];
        reponse.set_header("Content-Disposition", "attachment; filename=\"" + nom + "\"");
        reponse.set_content_provider(1 << 20, "application/octet-stream",
                                     [](std::size_t debut, std::size_t, httplib::DataSink &puits) {
                                         // The library calls again with the offset reached so far.
                                         // The first call has debut 0 and sends 65536 bytes; the
                                         // second has debut 65536 and returns false, which ends
                                         // the transfer with 983040 announced bytes unsent.
                                         if (debut >= (1u << 16)) return false;
                                         const std::string bloc(1u << 16, 'x');
                                         puits.write(bloc.data(), bloc.size());
                                         return true;
                                     });
    });
    // Nothing deeper: in particular no update manifest, so a dev build finds none.
    serveur.Get(R"(/telechargements/.*)", [](const Request &, Response &reponse) { reponse.status = 404; });
}

void installer_redirection(httplib::Server &serveur) {
    serveur.Get("/test/redirection", [](const Request &requete, Response &reponse) {
        if (!requete.has_param("vers")) {
            reponse.status = 400;
            reponse.set_content("paramètre vers manquant\n", "text/plain; charset=utf-8");
            return;
        }
        // The parameter arrives already decoded, so a target with several parameters of its own
        // must have its "&" sent as "%26"; a bare one would start a new parameter of this request.
        reponse.set_redirect(requete.get_param_value("vers"), 302);
    });
}

void installer_erreurs(httplib::Server &serveur) {
    // An exception that leaves a handler becomes this fixed answer; its own message is not passed
    // on to the client.
    serveur.set_exception_handler([](const Request &, Response &reponse, std::exception_ptr) {
        reponse.status = 500;
        reponse.set_content("erreur interne\n", "text/plain; charset=utf-8");
    });
    // Without caching, a reload reaches the server again, so it is recorded and shows the current
    // mode and the page file as last edited.
    serveur.set_default_headers({{"Cache-Control", "no-store"}});
}

} // namespace

// Call it before the server starts to listen: the worker threads read the route table without a
// lock.
void installer_site(httplib::Server &serveur, const Contexte &contexte) {
    installer_erreurs(serveur);
    installer_journal(serveur, contexte, contexte.options.port);
    installer_controle(serveur, contexte);
    serveur.Get("/api/sante", [&contexte](const Request &, Response &reponse) { repondre_sante(contexte, reponse); });
    serveur.Get("/", [&contexte](const Request &requete, Response &reponse) {
        // One copy serves both the test and the redirect; asking the Journal twice could give two
        // different values if a control post came in between.
        if (const std::string vers = contexte.journal.accueil(); !vers.empty())
            reponse.set_redirect(vers, 302);
        else
            servir_page(contexte, "accueil.html", requete, reponse);
    });
    serveur.Get("/api/fenetre", page(contexte, "fenetre.html"));
    serveur.Get("/test/globals", page(contexte, "test-globals.html"));
    serveur.Get("/test/cadre-globals", page(contexte, "test-cadre-globals.html"));
    serveur.Get("/test/cadre-etranger", page(contexte, "test-cadre-etranger.html"));
    serveur.Get("/test/quitter", page(contexte, "test-quitter.html"));
    serveur.Get("/test/liens", page(contexte, "test-liens.html"));
    serveur.Get("/test/rebond", page(contexte, "test-rebond.html"));
    serveur.Get("/test/touches", page(contexte, "test-touches.html"));
    serveur.Get("/test/permissions", page(contexte, "test-permissions.html"));
    serveur.Get("/test/permissions-cadre", page(contexte, "test-permissions.html"));
    // The same page in the window and, under "/api/", in a pop-up.
    serveur.Get("/test/pont-tot", page(contexte, "test-pont-tot.html"));
    serveur.Get("/api/pont-tot", page(contexte, "test-pont-tot.html"));
    // Also here, for a foreign frame over https (https://127.0.0.1:<port>/cadre).
    serveur.Get("/cadre", page(contexte, "cadre.html"));
    serveur.Get("/attaque", page(contexte, "attaque.html"));
    installer_redirection(serveur);
    // Registered first, the release's folder answers before the update area.
    if (!contexte.options.publication.empty()) installer_publication(serveur, contexte.options.publication);
    // Must come before installer_telechargements, whose 404 for everything under
    // "/telechargements/" would otherwise hide the manifest and the packages, for example
    // "/telechargements/linux/latest.json".
    installer_mises_a_jour(serveur, contexte.arret);
    installer_telechargements(serveur);
    installer_fichiers(serveur);
    // Browsers ask for this icon on their own; without the route, the catch-all below would answer
    // with an HTML page.
    serveur.Get("/favicon.ico", [](const Request &, Response &reponse) { reponse.status = 404; });
    // Every other address is an ordinary page of the site, so that the
    // addresses the program must let through visibly load.
    serveur.Get(R"(/.*)", page(contexte, "ordinaire.html"));
}

// The plain listener has no control, health or download routes: a GET of "/api/sante" here
// receives the ordinary page. Its requests go into the same Journal, marked with the http port.
// The routes are set up even when that port is 0, in which case the server never listens.
void installer_site_http(httplib::Server &serveur, const Contexte &contexte) {
    installer_erreurs(serveur);
    installer_journal(serveur, contexte, contexte.options.port_http);
    serveur.Get("/cadre", page(contexte, "cadre.html"));
    serveur.Get("/favicon.ico", [](const Request &, Response &reponse) { reponse.status = 404; });
    serveur.Get(R"(/.*)", page(contexte, "ordinaire.html"));
}

} // namespace demo
