// The HTTPS client on libsoup 3: the web engine's own HTTP stack, so the
// update check uses the same TLS (GIO's, from glib-networking) and the same
// proxy resolver as the web view, and the program links no other network
// library. One GET per call, run synchronously on the calling thread, with a
// session and a main context of its own; redirects are followed here, so
// that every hop is checked with its own host's trust.

#include "platform/gtk/gobject.hpp"
#include "platform/http.hpp"

#include <libsoup/soup.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <memory>
#include <variant>
#include <vector>

namespace bramolet::platform::http {
namespace {

constexpr int redirections_maximales = 5;
constexpr gsize taille_lecture = 64 * 1024;
// libsoup's own reading of an http address (its macro is a plain int in C++).
constexpr auto drapeaux_uri = static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS);

struct LibererUri {
    void operator()(GUri *uri) const { g_uri_unref(uri); }
};
using Uri = std::unique_ptr<GUri, LibererUri>;

// Everything the call creates attaches its sources to this context, never to
// the default one that the UI thread runs; it goes with the call.
class ContexteDuFil {
public:
    ContexteDuFil() : contexte_(g_main_context_new()) { g_main_context_push_thread_default(contexte_); }
    ~ContexteDuFil() {
        g_main_context_pop_thread_default(contexte_);
        g_main_context_unref(contexte_);
    }
    ContexteDuFil(const ContexteDuFil &) = delete;
    ContexteDuFil &operator=(const ContexteDuFil &) = delete;

private:
    GMainContext *contexte_;
};

std::string texte_silence(const Requete &requete) {
    return "the download stalled: no data arrived for " + std::to_string(requete.silence_maximal.count()) + " seconds";
}

const char texte_epingle[] = "the server's certificate is not the one this build trusts for localhost";

// The trust of one hop: the system's store, or for a test build's localhost
// its one certificate and nothing else, whatever the system's store holds.
struct Confiance {
    GTlsCertificate *epingle = nullptr; // set for that localhost only
    GCancellable *annulation = nullptr;
    bool refuse = false;
};

struct LibererDate {
    void operator()(GDateTime *date) const { g_date_time_unref(date); }
};
using Date = std::unique_ptr<GDateTime, LibererDate>;

// Checked here: GIO checks the name of a certificate verified without a
// database, but not its dates (measured with glib-networking 2.74).
bool dans_ses_dates(GTlsCertificate *certificat) {
    const Date avant(g_tls_certificate_get_not_valid_before(certificat));
    const Date apres(g_tls_certificate_get_not_valid_after(certificat));
    const Date maintenant(g_date_time_new_now_utc());
    return avant && apres && maintenant && g_date_time_compare(avant.get(), maintenant.get()) <= 0 &&
           g_date_time_compare(maintenant.get(), apres.get()) <= 0;
}

bool acceptable(const Confiance &confiance, GTlsCertificate *presente, GTlsCertificateFlags erreurs) {
    if (!presente) return false;
    if (!confiance.epingle) return erreurs == 0;
    // Only the missing authority is forgiven, and only for the build's own
    // certificate: an expired one, or one for another name, stays refused.
    return erreurs == G_TLS_CERTIFICATE_UNKNOWN_CA && g_tls_certificate_is_same(presente, confiance.epingle) &&
           dans_ses_dates(presente);
}

// Before the handshake of a pinned connection: without a database, every
// certificate the server presents is of an unknown authority, and the
// decision falls to `sur_certificat` (names and dates are still checked).
// After every handshake: the decision again. A resumed TLS session skips
// the check above, and GIO resumes a session across sessions of this
// process by address, name and port alone, so a session that one trust
// accepted could otherwise serve a request under another. Cancelling
// there stops the request before any byte of it leaves.
void sur_evenement(SoupMessage *, GSocketClientEvent evenement, GIOStream *connexion, gpointer donnee) {
    auto &confiance = *static_cast<Confiance *>(donnee);
    if (!G_IS_TLS_CONNECTION(connexion)) return;
    auto *tls = G_TLS_CONNECTION(connexion);
    if (evenement == G_SOCKET_CLIENT_TLS_HANDSHAKING && confiance.epingle) {
        g_tls_connection_set_database(tls, nullptr);
    } else if (evenement == G_SOCKET_CLIENT_TLS_HANDSHAKED &&
               !acceptable(confiance, g_tls_connection_get_peer_certificate(tls),
                           g_tls_connection_get_peer_certificate_errors(tls))) {
        confiance.refuse = true;
        g_cancellable_cancel(confiance.annulation);
    }
}

gboolean sur_certificat(SoupMessage *, GTlsCertificate *presente, GTlsCertificateFlags erreurs, gpointer donnee) {
    auto &confiance = *static_cast<Confiance *>(donnee);
    const bool accepte = acceptable(confiance, presente, erreurs);
    confiance.refuse = !accepte;
    return accepte;
}

// Stops reading a body that is not wanted to its end. Closing the stream
// otherwise reads the rest of the body, to keep the connection; a cancelled
// close drops the connection instead, whatever is left to come.
void abandonner(GInputStream *flux, GCancellable *annulation) {
    g_cancellable_cancel(annulation);
    g_input_stream_close(flux, annulation, nullptr);
}

std::optional<std::uint64_t> longueur(const std::optional<std::string> &texte) {
    if (!texte) return std::nullopt;
    std::uint64_t n = 0;
    const auto [fin, erreur] = std::from_chars(texte->data(), texte->data() + texte->size(), n);
    if (erreur != std::errc{} || fin != texte->data() + texte->size()) return std::nullopt;
    return n;
}

class ClientSoup final : public Client {
public:
    explicit ClientSoup(std::string certificat_pem) : certificat_pem_(std::move(certificat_pem)) {}

    Result<Entete> get(const Requete &requete, const Rappels &rappels) override {
        const ContexteDuFil contexte; // first made, last gone
        // Read here, on the calling thread: the TLS backend loads on first use.
        gtk::GRef<GTlsCertificate> certificat;
        if (!certificat_pem_.empty()) {
            GError *erreur = nullptr;
            certificat.reset(g_tls_certificate_new_from_pem(certificat_pem_.data(),
                                                            static_cast<gssize>(certificat_pem_.size()), &erreur));
            if (!certificat) {
                const gtk::GErrorPtr garde(erreur);
                return fail(std::string("the build's certificate for localhost cannot be read: ") + erreur->message);
            }
        }
        gtk::GRef<SoupSession> session(soup_session_new());
        soup_session_set_user_agent(session.get(), requete.user_agent.c_str());
        // Bodies come as the server sends them: the announced length is
        // then the length received.
        soup_session_remove_feature_by_type(session.get(), SOUP_TYPE_CONTENT_DECODER);
        // Silence longer than the limit, at any step, ends the transfer.
        soup_session_set_timeout(session.get(),
                                 static_cast<guint>(std::clamp<long long>(requete.silence_maximal.count(), 1,
                                                                          std::numeric_limits<guint>::max())));

        std::string url = requete.url;
        for (int saut = 0;; ++saut) {
            auto reponse = une_requete(session.get(), certificat.get(), url, requete, rappels);
            if (!reponse) return std::unexpected(reponse.error());
            if (std::holds_alternative<Entete>(*reponse)) return std::get<Entete>(*reponse);
            if (saut == redirections_maximales) return fail("too many redirects");
            url = std::get<std::string>(*reponse);
        }
    }

private:
    // One exchange: the final answer, or the address it redirects to.
    static Result<std::variant<Entete, std::string>> une_requete(SoupSession *session, GTlsCertificate *certificat,
                                                                 const std::string &url, const Requete &requete,
                                                                 const Rappels &rappels) {
        GError *erreur = nullptr;
        const Uri uri(g_uri_parse(url.c_str(), drapeaux_uri, &erreur));
        if (!uri) {
            const gtk::GErrorPtr garde(erreur);
            return fail("not an address: " + url);
        }
        const char *schema = g_uri_get_scheme(uri.get());
        const char *hote = g_uri_get_host(uri.get());
        if (!schema || g_ascii_strcasecmp(schema, "https") != 0 || !hote || !*hote)
            return fail("only https addresses are fetched: " + url);

        gtk::GRef<SoupMessage> message(soup_message_new_from_uri(SOUP_METHOD_GET, uri.get()));
        if (!message) return fail("not an address: " + url);
        soup_message_add_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
        if (!requete.accept.empty())
            soup_message_headers_replace(soup_message_get_request_headers(message.get()), "Accept",
                                         requete.accept.c_str());
        const gtk::GRef<GCancellable> annulation(g_cancellable_new());
        Confiance confiance{nullptr, annulation.get()};
        if (certificat && g_ascii_strcasecmp(hote, "localhost") == 0) confiance.epingle = certificat;
        g_signal_connect(message.get(), "network-event", G_CALLBACK(sur_evenement), &confiance);
        g_signal_connect(message.get(), "accept-certificate", G_CALLBACK(sur_certificat), &confiance);

        gtk::GRef<GInputStream> flux(soup_session_send(session, message.get(), annulation.get(), &erreur));
        if (!flux) {
            const gtk::GErrorPtr garde(erreur);
            if (confiance.refuse) return fail(confiance.epingle ? texte_epingle : "Unacceptable TLS certificate");
            if (g_error_matches(erreur, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) return fail(texte_silence(requete));
            return fail(erreur->message);
        }

        const guint statut = soup_message_get_status(message.get());
        SoupMessageHeaders *entetes = soup_message_get_response_headers(message.get());
        if (statut >= 300 && statut < 400) {
            if (const char *location = soup_message_headers_get_one(entetes, "Location")) {
                abandonner(flux.get(), annulation.get());
                const gtk::GString_ suivante(g_uri_resolve_relative(url.c_str(), location, drapeaux_uri, &erreur));
                if (!suivante) {
                    const gtk::GErrorPtr garde(erreur);
                    return fail(std::string("not an address: ") + location);
                }
                return std::variant<Entete, std::string>(std::string(suivante.get()));
            }
        }
        Entete entete;
        entete.statut = static_cast<long>(statut);
        if (const char *raison = soup_message_get_reason_phrase(message.get())) entete.raison = raison;
        if (const char *valeur = soup_message_headers_get_one(entetes, "Content-Length"))
            entete.content_length = valeur;
        if (rappels.sur_entete)
            if (auto suite = rappels.sur_entete(entete); !suite) {
                abandonner(flux.get(), annulation.get());
                return std::unexpected(suite.error());
            }

        const auto annonce = longueur(entete.content_length);
        const auto coupure = [&](std::uint64_t recus) {
            return fail("the connection closed after " + std::to_string(recus) + " of " + *entete.content_length +
                        " bytes");
        };
        std::vector<char> tampon(taille_lecture);
        std::uint64_t recus = 0;
        for (;;) {
            const gssize lus = g_input_stream_read(flux.get(), tampon.data(), tampon.size(), annulation.get(), &erreur);
            if (lus < 0) {
                const gtk::GErrorPtr garde(erreur);
                abandonner(flux.get(), annulation.get());
                if (g_error_matches(erreur, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) return fail(texte_silence(requete));
                if (annonce && recus < *annonce) return coupure(recus);
                return fail(erreur->message);
            }
            if (lus == 0) break;
            recus += static_cast<std::uint64_t>(lus);
            if (rappels.sur_morceau)
                if (auto suite = rappels.sur_morceau(std::string_view(tampon.data(), static_cast<std::size_t>(lus)));
                    !suite) {
                    abandonner(flux.get(), annulation.get());
                    return std::unexpected(suite.error());
                }
        }
        // A connection closed before the announced length is a failed transfer.
        if (annonce && recus < *annonce) {
            abandonner(flux.get(), annulation.get());
            return coupure(recus);
        }
        g_input_stream_close(flux.get(), nullptr, nullptr);
        return std::variant<Entete, std::string>(std::move(entete));
    }

    std::string certificat_pem_;
};

} // namespace

std::shared_ptr<Client> client_systeme(std::string certificat_pem) {
    return std::make_shared<ClientSoup>(std::move(certificat_pem));
}

} // namespace bramolet::platform::http
