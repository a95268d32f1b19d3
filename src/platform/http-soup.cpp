// The HTTPS client on libsoup 3: the web engine's own HTTP stack, so the
// update check uses the same TLS (GIO's, from glib-networking) and the same
// proxy resolver as the web view, and the program links no other network
// library. One GET per call, run synchronously on the calling thread, with a
// session and a main context of its own; each hop of a redirect is an
// exchange of its own, checked with its own host's trust.

#include "platform/gtk/gobject.hpp"
#include "platform/http.hpp"

#include <libsoup/soup.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

namespace bramolet::platform::http {
namespace {

constexpr gsize read_size = 64 * 1024;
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

using Outcome = std::expected<Answer, ExchangeError>;

std::unexpected<ExchangeError> failed(ExchangeError::Kind kind, std::string text) {
    return std::unexpected(ExchangeError{kind, std::move(text)});
}

ExchangeError::Kind kind_of(const GError *erreur, ExchangeError::Kind otherwise) {
    return g_error_matches(erreur, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ? ExchangeError::Kind::Stalled : otherwise;
}

class SoupTransport final : public Transport {
public:
    explicit SoupTransport(std::string certificat_pem) : certificat_pem_(std::move(certificat_pem)) {}

    Outcome exchange(const Url &url, const Request &request, const Handlers &handlers) override {
        using enum ExchangeError::Kind;
        const ContexteDuFil contexte; // first made, last gone
        // Read here, on the calling thread: the TLS backend loads on first use.
        gtk::GRef<GTlsCertificate> certificat;
        if (!certificat_pem_.empty()) {
            GError *erreur = nullptr;
            certificat.reset(g_tls_certificate_new_from_pem(certificat_pem_.data(),
                                                            static_cast<gssize>(certificat_pem_.size()), &erreur));
            if (!certificat) {
                const gtk::GErrorPtr garde(erreur);
                return failed(Other,
                              std::string("the build's certificate for localhost cannot be read: ") + erreur->message);
            }
        }
        gtk::GRef<SoupSession> session(soup_session_new());
        soup_session_set_user_agent(session.get(), request.user_agent.c_str());
        // Bodies come as the server sends them: the announced length is
        // then the length received.
        soup_session_remove_feature_by_type(session.get(), SOUP_TYPE_CONTENT_DECODER);
        // Silence longer than the limit, at any step, ends the transfer.
        soup_session_set_timeout(session.get(),
                                 static_cast<guint>(std::clamp<long long>(request.silence_limit.count(), 1,
                                                                          std::numeric_limits<guint>::max())));

        GError *erreur = nullptr;
        const Uri uri(g_uri_parse(url.href.c_str(), drapeaux_uri, &erreur));
        if (!uri) {
            const gtk::GErrorPtr garde(erreur);
            return failed(Other, "not an address: " + url.href);
        }
        gtk::GRef<SoupMessage> message(soup_message_new_from_uri(SOUP_METHOD_GET, uri.get()));
        if (!message) return failed(Other, "not an address: " + url.href);
        soup_message_add_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
        if (!request.accept.empty())
            soup_message_headers_replace(soup_message_get_request_headers(message.get()), "Accept",
                                         request.accept.c_str());
        const gtk::GRef<GCancellable> annulation(g_cancellable_new());
        Confiance confiance{nullptr, annulation.get()};
        if (certificat && g_ascii_strcasecmp(url.host->c_str(), "localhost") == 0) confiance.epingle = certificat.get();
        g_signal_connect(message.get(), "network-event", G_CALLBACK(sur_evenement), &confiance);
        g_signal_connect(message.get(), "accept-certificate", G_CALLBACK(sur_certificat), &confiance);

        gtk::GRef<GInputStream> flux(soup_session_send(session.get(), message.get(), annulation.get(), &erreur));
        if (!flux) {
            const gtk::GErrorPtr garde(erreur);
            if (confiance.refuse)
                return failed(Other, confiance.epingle ? texte_epingle : "Unacceptable TLS certificate");
            return failed(kind_of(erreur, Other), erreur->message);
        }

        const guint statut = soup_message_get_status(message.get());
        SoupMessageHeaders *entetes = soup_message_get_response_headers(message.get());
        if (statut >= 300 && statut < 400) {
            if (const char *location = soup_message_headers_get_one(entetes, "Location")) {
                abandonner(flux.get(), annulation.get());
                return Redirect{location};
            }
        }
        Response response;
        response.status = static_cast<long>(statut);
        if (const char *raison = soup_message_get_reason_phrase(message.get())) response.reason = raison;
        if (const char *valeur = soup_message_headers_get_one(entetes, "Content-Length"))
            response.content_length = valeur;
        if (handlers.on_response)
            if (auto suite = handlers.on_response(response); !suite) {
                abandonner(flux.get(), annulation.get());
                return failed(Other, suite.error().text);
            }

        std::vector<char> tampon(read_size);
        for (;;) {
            const gssize lus = g_input_stream_read(flux.get(), tampon.data(), tampon.size(), annulation.get(), &erreur);
            if (lus < 0) {
                const gtk::GErrorPtr garde(erreur);
                abandonner(flux.get(), annulation.get());
                return failed(kind_of(erreur, Body), erreur->message);
            }
            if (lus == 0) break;
            if (handlers.on_chunk)
                if (auto suite = handlers.on_chunk(std::string_view(tampon.data(), static_cast<std::size_t>(lus)));
                    !suite) {
                    abandonner(flux.get(), annulation.get());
                    return failed(Other, suite.error().text);
                }
        }
        g_input_stream_close(flux.get(), nullptr, nullptr);
        return response;
    }

private:
    std::string certificat_pem_;
};

} // namespace

std::shared_ptr<Client> system_client(std::string certificate_pem) {
    return client_over(std::make_shared<SoupTransport>(std::move(certificate_pem)));
}

} // namespace bramolet::platform::http
