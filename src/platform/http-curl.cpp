// The HTTPS client on libcurl.

#include "platform/http.hpp"

#include <curl/curl.h>

#include <cctype>
#include <mutex>

namespace bramolet::platform::http {
namespace {

// Runs curl's process-wide setup once, however many clients are built and on whichever threads;
// later callers wait until the first has finished.
void initialiser_curl() {
    static std::once_flag fait;
    std::call_once(fait, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What the curl callbacks of one `get` share. They can only tell curl to stop, so the reason is
// left in `erreur` or `silence` for `get` to report. `rappels` is a reference and must outlive the
// transfer.
struct Transfert {
    const Rappels &rappels;
    std::chrono::seconds silence_maximal;
    // Counting starts when the transfer is set up, so a slow connection uses up the same silence
    // limit as a stalled body.
    std::chrono::steady_clock::time_point dernier_octet = std::chrono::steady_clock::now();
    std::optional<Entete> entete = {};
    std::optional<Error> erreur = {};
    std::string ligne_statut = {};
    std::optional<std::string> content_length = {};
    bool silence = false;
};

// Also strips the line ending that curl leaves on each header line.
std::string sans_espaces(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return std::string(s);
}

// Header names ignore case, and HTTP/2 sends them in lower case. The casts matter because
// `std::tolower` is undefined for negative values.
bool commence_par_sans_casse(std::string_view s, std::string_view prefixe) {
    if (s.size() < prefixe.size()) return false;
    for (std::size_t i = 0; i < prefixe.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefixe[i])))
            return false;
    return true;
}

// Called once for each header line, which is not null-terminated. Returning a count other than the
// one received would abort the transfer.
std::size_t sur_ligne_entete(char *octets, std::size_t taille, std::size_t n, void *donnee) {
    auto &t = *static_cast<Transfert *>(donnee);
    t.dernier_octet = std::chrono::steady_clock::now();
    const std::string_view ligne(octets, taille * n);
    if (ligne.starts_with("HTTP/")) { // a new response (after a redirect too)
        t.ligne_statut = sans_espaces(ligne);
        // The length announced by a redirect must not be taken for that of the response it leads
        // to.
        t.content_length.reset();
    } else if (commence_par_sans_casse(ligne, "content-length:")) {
        // 15 is the length of "content-length:". The value stays text: "Content-Length: 42" keeps
        // "42".
        t.content_length = sans_espaces(ligne.substr(15));
    }
    return taille * n;
}

std::string raison(std::string_view ligne_statut) {
    // "HTTP/1.1 404 Not Found" -> "Not Found"
    const auto espace = ligne_statut.find(' ');
    // A status line without a reason, such as "HTTP/2 200", has no second space and gives an empty
    // string.
    if (espace == std::string_view::npos) return {};
    const auto second = ligne_statut.find(' ', espace + 1);
    return second == std::string_view::npos ? std::string{} : std::string(ligne_statut.substr(second + 1));
}

// Builds the `Entete` and hands it to `sur_entete` at most once. `sur_corps` calls this for each
// chunk and `get` calls it after the transfer, so the handler hears of the header before the first
// chunk, or at the end if no body came. False means that `erreur` is set.
bool annoncer_entete(Transfert &t, CURL *curl) {
    if (t.entete) return true;
    Entete e;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &e.statut);
    e.raison = raison(t.ligne_statut);
    e.content_length = t.content_length;
    t.entete = e;
    if (t.rappels.sur_entete) {
        if (auto fait = t.rappels.sur_entete(e); !fait) {
            t.erreur = fait.error();
            return false;
        }
    }
    return true;
}

// The body callback also needs the curl handle, to ask for the status code when the first bytes
// arrive.
struct Contexte {
    Transfert *transfert;
    CURL *curl;
};

std::size_t sur_corps(char *octets, std::size_t taille, std::size_t n, void *donnee) {
    auto &c = *static_cast<Contexte *>(donnee);
    auto &t = *c.transfert;
    t.dernier_octet = std::chrono::steady_clock::now();
    // Returning 0 for bytes received makes curl end the transfer with a write error; `get` reports
    // `erreur` in its place.
    if (!annoncer_entete(t, c.curl)) return 0;
    if (t.rappels.sur_morceau) {
        if (auto fait = t.rappels.sur_morceau(std::string_view(octets, taille * n)); !fait) {
            t.erreur = fait.error();
            return 0;
        }
    }
    return taille * n;
}

// Called about once a second, whether bytes come or not.
int sur_progression(void *donnee, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto &t = *static_cast<Transfert *>(donnee);
    // The limit is on the time since the last header or body bytes, not on the whole transfer, so
    // a slow but steady download may take as long as it needs.
    if (std::chrono::steady_clock::now() - t.dernier_octet > t.silence_maximal) {
        t.silence = true;
        return 1;
    }
    return 0;
}

bool hote_local(const std::string &url) {
    CURLU *u = curl_url();
    bool local = false;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char *hote = nullptr;
        if (curl_url_get(u, CURLUPART_HOST, &hote, 0) == CURLUE_OK) {
            local = std::string_view(hote) == "localhost";
            curl_free(hote);
        }
    }
    curl_url_cleanup(u);
    return local;
}

class ClientCurl final : public Client {
public:
    explicit ClientCurl(std::string certificat) : certificat_(std::move(certificat)) { initialiser_curl(); }

    // Blocks until the transfer ends, with the handlers running on the calling thread. Each call
    // has its own curl handle, so no connection or option carries over to the next. An HTTP error
    // status is not a failure here: a 404 comes back as an `Entete`.
    Result<Entete> get(const Requete &requete, const Rappels &rappels) override {
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
        if (!curl) return fail("the network client could not start");
        Transfert t{rappels, requete.silence_maximal};
        Contexte contexte{&t, curl.get()};
        char tampon_erreur[CURL_ERROR_SIZE] = {};
        const std::string accept = "Accept: " + requete.accept;
        curl_slist *entetes = curl_slist_append(nullptr, accept.c_str());
        std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> garde(entetes, curl_slist_free_all);

        CURL *c = curl.get();
        curl_easy_setopt(c, CURLOPT_URL, requete.url.c_str());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
        // Redirects have a protocol list of their own; this one keeps a redirect from leading to
        // plain http.
        curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
        // curl keeps the pointer without copying the list, so `garde` must hold it until the
        // transfer is over.
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, entetes);
        curl_easy_setopt(c, CURLOPT_USERAGENT, requete.user_agent.c_str());
        // Keeps curl from using signals for timeouts, which is unsafe in a program with several
        // threads.
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, tampon_erreur);
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, sur_ligne_entete);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, sur_corps);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &contexte);
        // Progress reporting is off by default, and `sur_progression` would then not be called,
        // leaving stalls unnoticed.
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, sur_progression);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
        curl_blob blob{certificat_.data(), certificat_.size(), CURL_BLOB_COPY};
        // With no certificate, or another host in the request, curl's default trust stays in
        // place.
        if (!certificat_.empty() && hote_local(requete.url)) curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob);

        const CURLcode code = curl_easy_perform(c);
        // Our own reasons come before curl's code: a refusal by a handler or a stall also makes
        // `curl_easy_perform` fail, but only with a generic write or abort error.
        if (t.erreur) return std::unexpected(*t.erreur);
        if (t.silence)
            return fail("the download stalled: no data arrived for " + std::to_string(requete.silence_maximal.count()) +
                        " seconds");
        // curl does not fill the buffer for every error; it starts zeroed, so an empty one means
        // falling back to the code's general text.
        if (code != CURLE_OK) return fail(tampon_erreur[0] ? tampon_erreur : curl_easy_strerror(code));
        if (!annoncer_entete(t, c)) return std::unexpected(*t.erreur); // a response without a body
        return *t.entete;
    }

private:
    std::string certificat_;
};

} // namespace

std::shared_ptr<Client> client_systeme(std::string certificat_pem) {
    return std::make_shared<ClientCurl>(std::move(certificat_pem));
}

} // namespace bramolet::platform::http
