// The HTTPS client's exchanges on WinHTTP: the system's proxy settings, the
// system's trust store, redirects left to the portable client, a proxy's
// demand for authentication answered as the client's rule says, the body
// handed over as it comes.

#include "platform/http.hpp"
#include "platform/win32/win32.hpp"

#include <wincrypt.h>
#include <winhttp.h>

#include <algorithm>
#include <cwctype>
#include <vector>

namespace bramolet::platform::http {
namespace {

constexpr DWORD read_size = 64 * 1024;

struct InternetTraits {
    using type = HINTERNET;
    static HINTERNET empty() { return nullptr; }
    static void release(HINTERNET handle) { ::WinHttpCloseHandle(handle); }
};
using Internet = UniqueHandle<InternetTraits>;

// The text of a WinHTTP failure: its own messages live in winhttp.dll.
std::string texte_erreur(std::string_view quoi, DWORD erreur) {
    return win32::error_text(quoi, erreur, ::GetModuleHandleW(L"winhttp.dll"));
}

Error echec(std::string_view quoi) {
    return Error{texte_erreur(quoi, ::GetLastError())};
}

bool egal_sans_casse(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towlower(x) == std::towlower(y);
           });
}

// The PEM's first certificate, as the DER bytes a server sends.
std::vector<BYTE> der_du_pem(const std::string &pem) {
    DWORD taille = 0;
    if (pem.empty() || !::CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                                               nullptr, &taille, nullptr, nullptr))
        return {};
    std::vector<BYTE> der(taille);
    if (!::CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, der.data(),
                                &taille, nullptr, nullptr))
        return {};
    der.resize(taille);
    return der;
}

// Whether the certificate the server presented on this request is `attendu`, byte for byte.
bool certificat_attendu(HINTERNET requete, const std::vector<BYTE> &attendu) {
    PCCERT_CONTEXT contexte = nullptr;
    DWORD taille = sizeof contexte;
    if (!::WinHttpQueryOption(requete, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &contexte, &taille) || !contexte)
        return false;
    const bool egal = contexte->cbCertEncoded == attendu.size() &&
                      std::equal(attendu.begin(), attendu.end(), contexte->pbCertEncoded);
    ::CertFreeCertificateContext(contexte);
    return egal;
}

// What the status callback shares with the request that set it.
struct Epingle {
    const std::vector<BYTE> *certificat = nullptr;
    bool verifie = false;
    bool refuse = false;
};

// Once the TLS handshake is done and before the request's first byte leaves:
// the pinned certificate or nothing. Closing the handle there stops the send.
void CALLBACK sur_etat(HINTERNET requete, DWORD_PTR contexte, DWORD etat, LPVOID, DWORD) {
    if (etat != WINHTTP_CALLBACK_STATUS_SENDING_REQUEST || !contexte) return;
    auto &epingle = *reinterpret_cast<Epingle *>(contexte);
    epingle.verifie = true;
    if (!certificat_attendu(requete, *epingle.certificat)) {
        epingle.refuse = true;
        ::WinHttpCloseHandle(requete);
    }
}

struct Adresse {
    std::wstring hote;
    INTERNET_PORT port = 0;
    std::wstring chemin; // path and query
    bool https = false;
};

std::optional<Adresse> lire_adresse(const std::wstring &url) {
    URL_COMPONENTS parties{};
    parties.dwStructSize = sizeof parties;
    parties.dwHostNameLength = static_cast<DWORD>(-1);
    parties.dwUrlPathLength = static_cast<DWORD>(-1);
    parties.dwExtraInfoLength = static_cast<DWORD>(-1);
    parties.dwSchemeLength = static_cast<DWORD>(-1);
    if (!::WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parties)) return std::nullopt;
    Adresse a;
    a.https = parties.nScheme == INTERNET_SCHEME_HTTPS;
    a.hote.assign(parties.lpszHostName, parties.dwHostNameLength);
    a.port = parties.nPort;
    a.chemin.assign(parties.lpszUrlPath, parties.dwUrlPathLength);
    a.chemin.append(parties.lpszExtraInfo, parties.dwExtraInfoLength);
    if (a.chemin.empty()) a.chemin = L"/";
    return a;
}

std::optional<std::wstring> entete_texte(HINTERNET requete, DWORD quoi) {
    DWORD taille = 0;
    ::WinHttpQueryHeaders(requete, quoi, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &taille,
                          WINHTTP_NO_HEADER_INDEX);
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
    std::wstring valeur(taille / sizeof(wchar_t) + 1, L'\0');
    if (!::WinHttpQueryHeaders(requete, quoi, WINHTTP_HEADER_NAME_BY_INDEX, valeur.data(), &taille,
                               WINHTTP_NO_HEADER_INDEX))
        return std::nullopt;
    valeur.resize(taille / sizeof(wchar_t));
    return valeur;
}

// The logon schemes that a proxy's 407 offers. A demand that is not the
// proxy's, or unreadable, offers none.
ProxyChallenge schemas_du_mandataire(HINTERNET requete) {
    DWORD offerts = 0, premier = 0, cible = 0;
    if (!::WinHttpQueryAuthSchemes(requete, &offerts, &premier, &cible) || cible != WINHTTP_AUTH_TARGET_PROXY)
        return {};
    return {.negotiate = (offerts & WINHTTP_AUTH_SCHEME_NEGOTIATE) != 0,
            .ntlm = (offerts & WINHTTP_AUTH_SCHEME_NTLM) != 0};
}

// The user's logon for the proxy, for the request's next send: a null user
// and password are the logged-on user's own credentials, which the system
// holds and this program never sees. The logon policy is lowered for this
// request alone, once the proxy has asked: the default policy gives the
// logon only to hosts that the system counts as the intranet's.
Result<void> donner_la_session(HINTERNET requete, LogonScheme schema) {
    DWORD politique = WINHTTP_AUTOLOGON_SECURITY_LEVEL_LOW;
    if (!::WinHttpSetOption(requete, WINHTTP_OPTION_AUTOLOGON_POLICY, &politique, sizeof politique))
        return std::unexpected(echec("WinHttpSetOption"));
    const DWORD code = schema == LogonScheme::Negotiate ? WINHTTP_AUTH_SCHEME_NEGOTIATE : WINHTTP_AUTH_SCHEME_NTLM;
    if (!::WinHttpSetCredentials(requete, WINHTTP_AUTH_TARGET_PROXY, code, nullptr, nullptr, nullptr))
        return std::unexpected(echec("WinHttpSetCredentials"));
    return {};
}

using Outcome = std::expected<Answer, ExchangeError>;

std::unexpected<ExchangeError> failed(ExchangeError::Kind kind, std::string text) {
    return std::unexpected(ExchangeError{kind, std::move(text)});
}

class WinHttpTransport final : public Transport {
public:
    explicit WinHttpTransport(std::string certificat_pem) : certificat_(der_du_pem(certificat_pem)) {}

    Outcome exchange(const Url &url, const Request &request, const Handlers &handlers) override {
        using enum ExchangeError::Kind;
        const std::wstring agent = win32::wide_of_utf8(request.user_agent);
        // The system's proxy settings, as the user set them; before Windows
        // 8.1, which lacks the automatic type, the machine's default proxy.
        // (Wine 8 takes the automatic type and then goes direct, whatever
        // proxy its registry or environment names.)
        Internet session(::WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                       WINHTTP_NO_PROXY_BYPASS, 0));
        if (!session)
            session.reset(::WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                        WINHTTP_NO_PROXY_BYPASS, 0));
        if (!session) return failed(Other, echec("WinHttpOpen").text);
        // Silence longer than the limit, at any step, ends the transfer.
        const int silence =
            static_cast<int>(std::min<long long>(std::chrono::milliseconds(request.silence_limit).count(), 0x7FFFFFFF));
        ::WinHttpSetTimeouts(session.get(), 0, silence, silence, silence);

        const auto adresse = lire_adresse(win32::wide_of_utf8(url.href));
        if (!adresse || !adresse->https) return failed(Other, "not an address: " + url.href);
        Internet connexion(::WinHttpConnect(session.get(), adresse->hote.c_str(), adresse->port, 0));
        if (!connexion) return failed(Other, echec("WinHttpConnect").text);
        HINTERNET brute = ::WinHttpOpenRequest(connexion.get(), L"GET", adresse->chemin.c_str(), nullptr,
                                               WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE);
        if (!brute) return failed(Other, echec("WinHttpOpenRequest").text);
        Internet handle(brute);

        // Each hop is decided by the client, with the trust of its own host.
        DWORD sans_redirection = WINHTTP_DISABLE_REDIRECTS;
        ::WinHttpSetOption(brute, WINHTTP_OPTION_DISABLE_FEATURE, &sans_redirection, sizeof sans_redirection);
        // The wait for the answer's headers has a limit of its own.
        DWORD attente = static_cast<DWORD>(silence);
        ::WinHttpSetOption(brute, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &attente, sizeof attente);
        ::WinHttpSetOption(brute, WINHTTP_OPTION_RECEIVE_TIMEOUT, &attente, sizeof attente);
        // A test build's localhost: its one certificate, not signed by any
        // authority, and nothing else. Every other host: the system's store.
        Epingle epingle{&certificat_};
        const bool epinglee = !certificat_.empty() && egal_sans_casse(adresse->hote, L"localhost");
        if (epinglee) {
            DWORD drapeaux = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
            if (!::WinHttpSetOption(brute, WINHTTP_OPTION_SECURITY_FLAGS, &drapeaux, sizeof drapeaux))
                return failed(Other, echec("WinHttpSetOption").text);
            // A connection made with that error ignored is never kept for
            // later requests, which would then skip their own check (wine
            // shares its connections between sessions).
            DWORD sans_reutilisation = WINHTTP_DISABLE_KEEP_ALIVE;
            ::WinHttpSetOption(brute, WINHTTP_OPTION_DISABLE_FEATURE, &sans_reutilisation, sizeof sans_reutilisation);
            if (::WinHttpSetStatusCallback(brute, sur_etat, WINHTTP_CALLBACK_FLAG_SEND_REQUEST, 0) ==
                WINHTTP_INVALID_STATUS_CALLBACK)
                return failed(Other, echec("WinHttpSetStatusCallback").text);
        }
        const std::wstring accept = L"Accept: " + win32::wide_of_utf8(request.accept);
        ::WinHttpAddRequestHeaders(brute, accept.c_str(), static_cast<DWORD>(accept.size()),
                                   WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE);

        DWORD statut = 0;
        // Sent again each time the client's rule answers a proxy's demand
        // for authentication; that rule alone decides when it ends.
        for (;;) {
            epingle.verifie = false;
            const BOOL envoyee = ::WinHttpSendRequest(brute, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA,
                                                      0, 0, reinterpret_cast<DWORD_PTR>(epinglee ? &epingle : nullptr));
            const DWORD erreur_envoi = ::GetLastError();
            if (epingle.refuse) {
                handle.release(); // closed by the callback
                return failed(Other, texte_epingle);
            }
            if (!envoyee) return transfer_failed("WinHttpSendRequest", erreur_envoi, Other);
            // Checked again, whether the callback came or not.
            if (epinglee && (!epingle.verifie || !certificat_attendu(brute, certificat_)))
                return failed(Other, texte_epingle);
            if (!::WinHttpReceiveResponse(brute, nullptr))
                return transfer_failed("WinHttpReceiveResponse", ::GetLastError(), Other);

            DWORD taille = sizeof statut;
            if (!::WinHttpQueryHeaders(brute, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                       WINHTTP_HEADER_NAME_BY_INDEX, &statut, &taille, WINHTTP_NO_HEADER_INDEX))
                return failed(Other, echec("WinHttpQueryHeaders").text);
            if (statut != HTTP_STATUS_PROXY_AUTH_REQ || !handlers.on_proxy_challenge) break;
            auto schema = handlers.on_proxy_challenge(schemas_du_mandataire(brute));
            if (!schema) return failed(Other, schema.error().text);
            if (auto donnee = donner_la_session(brute, *schema); !donnee) return failed(Other, donnee.error().text);
        }
        if (statut >= 300 && statut < 400) {
            if (auto location = entete_texte(brute, WINHTTP_QUERY_LOCATION))
                return Redirect{win32::utf8_of_wide(*location)};
        }
        Response response;
        response.status = static_cast<long>(statut);
        response.reason = win32::utf8_of_wide(entete_texte(brute, WINHTTP_QUERY_STATUS_TEXT).value_or(L""));
        if (auto longueur = entete_texte(brute, WINHTTP_QUERY_CONTENT_LENGTH))
            response.content_length = win32::utf8_of_wide(*longueur);
        if (handlers.on_response)
            if (auto suite = handlers.on_response(response); !suite) return failed(Other, suite.error().text);

        std::vector<char> tampon(read_size);
        for (;;) {
            DWORD lus = 0;
            if (!::WinHttpReadData(brute, tampon.data(), read_size, &lus))
                return transfer_failed("WinHttpReadData", ::GetLastError(), Body);
            if (lus == 0) break;
            if (handlers.on_chunk)
                if (auto suite = handlers.on_chunk(std::string_view(tampon.data(), lus)); !suite)
                    return failed(Other, suite.error().text);
        }
        return response;
    }

private:
    static constexpr const char *texte_epingle =
        "the server's certificate is not the one this build trusts for localhost";

    static std::unexpected<ExchangeError> transfer_failed(std::string_view quoi, DWORD erreur,
                                                          ExchangeError::Kind otherwise) {
        // Wine reports the socket's own time-out.
        if (erreur == ERROR_WINHTTP_TIMEOUT || erreur == WSAETIMEDOUT)
            return failed(ExchangeError::Kind::Stalled, texte_erreur(quoi, erreur));
        // A refused handshake says so: the system's texts for these name no
        // certificate (and wine has none at all).
        if (erreur_tls(erreur))
            return failed(ExchangeError::Kind::Other,
                          "Unacceptable TLS certificate or handshake: " + texte_erreur(quoi, erreur));
        return failed(otherwise, texte_erreur(quoi, erreur));
    }

    static bool erreur_tls(DWORD erreur) {
        switch (erreur) {
        case ERROR_WINHTTP_SECURE_FAILURE:
        case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
        case ERROR_WINHTTP_SECURE_INVALID_CERT:
        case ERROR_WINHTTP_SECURE_INVALID_CA:
        case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
        case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
        case ERROR_WINHTTP_SECURE_CERT_REVOKED:
        case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
            return true;
        default:
            return false;
        }
    }

    std::vector<BYTE> certificat_;
};

} // namespace

std::shared_ptr<Client> system_client(std::string certificate_pem) {
    return client_over(std::make_shared<WinHttpTransport>(std::move(certificate_pem)));
}

} // namespace bramolet::platform::http
