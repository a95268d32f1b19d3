/*
 * Gives a fake WebView2 engine the objects it passes to event handlers: event arguments, header
 * collections, requests, responses, downloads and deferrals. Getters copy fields out through
 * checked pointers, and setters store the handler's decision for the engine to read afterwards.
 * When a handler takes a deferral, the event's continuation waits in an Attente until the handlers
 * have returned and the open Reports are complete. Taking or completing a deferral and cancelling
 * a download first ask the engine whether the calling thread is right, and the effects of the last
 * two are posted to its loop. In the other direction, lire_reponse reads a response back into
 * plain values through its COM interfaces.
 */
#include "arguments.hpp"

#include "moteur.hpp"

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <fstream>

namespace faux_moteur {

namespace {

// BOOL is an integer type, so the flag is written as exactly TRUE or FALSE. A null pointer is
// refused before anything is written.
HRESULT rendre_booleen(BOOL *sortie, bool valeur) {
    if (!sortie) return E_POINTER;
    *sortie = valeur ? TRUE : FALSE;
    return S_OK;
}

// T is deduced from both parameters, so the field and the out pointer must have the very same
// type; that is why get_TotalBytesToReceive casts the size to INT64.
template <class T> HRESULT rendre_valeur(T *sortie, T valeur) {
    if (!sortie) return E_POINTER;
    *sortie = valeur;
    return S_OK;
}

} // namespace

// Callers test the result with FAILED and pass a failure on unchanged, before they touch any
// state.
HRESULT sur_le_fil() {
    return moteur().sur_le_fil();
}
// The work may outlive the call that posted it, so callers capture an owning pointer (a shared
// pointer or a Ref), never a bare this.
void poster(std::function<void()> travail) {
    moteur().poster(std::move(travail));
}

// The result includes the surrounding quotes and can go straight into a JSON text. For example,
// the three characters a, double quote, b become six: quote, a, backslash, quote, b, quote.
std::wstring texte_json(std::wstring_view texte) {
    std::wstring json = L"\"";
    for (const wchar_t c : texte) {
        switch (c) {
        case L'"':
            json += L"\\\"";
            break;
        case L'\\':
            json += L"\\\\";
            break;
        case L'\n':
            json += L"\\n";
            break;
        case L'\r':
            json += L"\\r";
            break;
        case L'\t':
            json += L"\\t";
            break;
        default:
            // JSON allows no raw control character in a string. Line feed, carriage return and tab
            // have had their short forms above; the others take the numeric form.
            if (c < 0x20) {
                // Seven units hold the backslash, the u, four digits and the final zero. Below
                // 0x20 the number never needs more than four digits: 0x1f is written as 001f.
                wchar_t echappe[7];
                swprintf(echappe, 7, L"\\u%04x", static_cast<unsigned>(c));
                json += echappe;
            } else {
                json += c;
            }
        }
    }
    return json + L"\"";
}

// Header names are compared without regard to case, one wchar_t at a time, so Content-Type equals
// content-type. Names of different lengths are unequal.
bool meme_nom(std::wstring_view a, std::wstring_view b) {
    return std::ranges::equal(a, b, [](wchar_t x, wchar_t y) { return std::towlower(x) == std::towlower(y); });
}

// Building a std::wstring from a null pointer is undefined, so null is turned into an empty string
// first.
std::wstring ou_vide(LPCWSTR texte) {
    return texte ? std::wstring(texte) : std::wstring();
}

// The Report shares ownership of this object, so an Attente must itself be held by a shared
// pointer for shared_from_this to work.
HRESULT Attente::report(ICoreWebView2Deferral **sortie) {
    if (!sortie) return E_POINTER;
    if (const HRESULT etat = sur_le_fil(); FAILED(etat)) return etat;
    // Guess: a deferral is taken while a handler runs, or while another
    // deferral holds the event; once the event has gone on, it is too late.
    if (!suite_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    // Each deferral handed out adds one here, and its single report_complete takes it away again.
    ++en_cours_;
    return creer<Report>(shared_from_this()).rendre(sortie);
}

// Until this is set, a count of zero does not end the wait: a deferral completed early cannot let
// the event go on while handlers are still running. With no deferral open, the suite runs inside
// this call.
void Attente::gestionnaires_revenus() {
    revenus_ = true;
    peut_etre_finir();
}

// With two deferrals open, the first completion brings the count from 2 to 1 and nothing happens;
// the second brings it to 0 and the event goes on.
void Attente::report_complete() {
    --en_cours_;
    peut_etre_finir();
}

void Attente::peut_etre_finir() {
    if (!revenus_ || en_cours_ > 0 || !suite_) return;
    // Once only, and what the suite holds (the arguments, which hold this) is let go.
    auto suite = std::move(suite_);
    // A moved-from function object is not guaranteed to be empty, and the tests of suite_ here and
    // in report rely on it being so.
    suite_ = nullptr;
    // The member is already empty, so a call that comes back here from inside the suite finds
    // nothing to run. Destroying the local copy can release the last hold on this object, so
    // callers must not touch a member afterwards.
    suite();
}

HRESULT Report::Complete() {
    if (const HRESULT etat = sur_le_fil(); FAILED(etat)) return etat;
    // Guess: a deferral completes once.
    if (complete_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    // The flag is set before the work is posted, so a second Complete in the same turn is refused
    // and cannot lower the count twice. The posted work holds the Attente, not this Report, which
    // the handler may release at once.
    complete_ = true;
    // The engine goes on at a later turn of the loop, not inside Complete.
    poster([attente = attente_] { attente->report_complete(); });
    return S_OK;
}

// Both strings are allocated for the caller, who frees them with CoTaskMemFree, as lire_reponse
// does.
HRESULT IterateurEnTetes::GetCurrentHeader(LPWSTR *nom, LPWSTR *valeur) {
    if (!nom || !valeur) return E_POINTER;
    // A position equal to the size means past the last header, which is also where an iterator
    // over no headers starts.
    if (position_ >= en_tetes_.size()) return HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS);
    if (const HRESULT etat = rendre_texte(nom, en_tetes_[position_].first); FAILED(etat)) return etat;
    // The caller gets both strings or neither: if the value cannot be copied, the name already
    // given is freed and its pointer cleared, since a caller that sees a failure would not free
    // it.
    if (const HRESULT etat = rendre_texte(valeur, en_tetes_[position_].second); FAILED(etat)) {
        ::CoTaskMemFree(*nom);
        *nom = nullptr;
        return etat;
    }
    return S_OK;
}

HRESULT IterateurEnTetes::get_HasCurrentHeader(BOOL *il_y_en_a) {
    return rendre_booleen(il_y_en_a, position_ < en_tetes_.size());
}

// The position stops at the size. With two headers, the first call moves to 1 and answers TRUE,
// the second moves to 2 and answers FALSE, and later calls stay there. Reaching the end is still
// S_OK.
HRESULT IterateurEnTetes::MoveNext(BOOL *il_y_en_a) {
    if (!il_y_en_a) return E_POINTER;
    if (position_ < en_tetes_.size()) ++position_;
    return rendre_booleen(il_y_en_a, position_ < en_tetes_.size());
}

// Guess: a header that is not there is HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
// a name given twice answers with its first value.
HRESULT TableEnTetes::lire(LPCWSTR nom, LPWSTR *valeur) const {
    if (!nom || !valeur) return E_POINTER;
    *valeur = nullptr;
    for (const auto &[cle, texte] : valeurs)
        if (meme_nom(cle, nom)) return rendre_texte(valeur, texte);
    return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
}

// An absent name is a success with FALSE here, whereas lire answers it with an error.
HRESULT TableEnTetes::contient(LPCWSTR nom, BOOL *oui) const {
    if (!nom || !oui) return E_POINTER;
    return rendre_booleen(oui,
                          std::ranges::any_of(valeurs, [&](const auto &paire) { return meme_nom(paire.first, nom); }));
}

// Matching pairs keep their order and their own spelling of the name. No match gives an iterator
// that is already at its end, not an error.
HRESULT TableEnTetes::tous(LPCWSTR nom, ICoreWebView2HttpHeadersCollectionIterator **iterateur) const {
    if (!nom || !iterateur) return E_POINTER;
    EnTetes choisis;
    for (const auto &paire : valeurs)
        if (meme_nom(paire.first, nom)) choisis.push_back(paire);
    return creer<IterateurEnTetes>(std::move(choisis)).rendre(iterateur);
}

HRESULT TableEnTetes::parcourir(ICoreWebView2HttpHeadersCollectionIterator **iterateur) const {
    if (!iterateur) return E_POINTER;
    return creer<IterateurEnTetes>(valeurs).rendre(iterateur);
}

// Every entry of that name goes, whatever its case, and the new one is added at the end. From A:
// 1, B: 2, setting a to 3 leaves B: 2, a: 3.
HRESULT EnTetesRequete::SetHeader(LPCWSTR nom, LPCWSTR valeur) {
    if (!nom || !valeur) return E_POINTER;
    RemoveHeader(nom);
    valeurs.emplace_back(nom, valeur);
    return S_OK;
}

// Removing a name that is not there is a success too, which SetHeader relies on for a new header.
HRESULT EnTetesRequete::RemoveHeader(LPCWSTR nom) {
    if (!nom) return E_POINTER;
    std::erase_if(valeurs, [&](const auto &paire) { return meme_nom(paire.first, nom); });
    return S_OK;
}

// Nothing is replaced, so a header that may be repeated, such as Set-Cookie, keeps one entry for
// each call.
HRESULT EnTetesReponse::AppendHeader(LPCWSTR nom, LPCWSTR valeur) {
    if (!nom || !valeur) return E_POINTER;
    valeurs.emplace_back(nom, valeur);
    return S_OK;
}

// A null address is refused and the earlier one stays; put_ReasonPhrase, by contrast, takes null
// as empty.
HRESULT RequeteWeb::put_Uri(LPCWSTR valeur) {
    if (!valeur) return E_POINTER;
    uri = valeur;
    return S_OK;
}

HRESULT RequeteWeb::put_Method(LPCWSTR valeur) {
    if (!valeur) return E_POINTER;
    methode = valeur;
    return S_OK;
}

HRESULT RequeteWeb::put_Content(IStream *valeur) {
    contenu = Ref<IStream>(valeur);
    return S_OK;
}

// The stream is kept without being read or rewound, so its position when lire_reponse reads it
// decides where the body begins.
HRESULT ReponseWeb::put_Content(IStream *valeur) {
    contenu = Ref<IStream>(valeur);
    return S_OK;
}

HRESULT ReponseWeb::get_StatusCode(int *valeur) {
    return rendre_valeur(valeur, statut);
}

HRESULT ReponseWeb::put_StatusCode(int valeur) {
    statut = valeur;
    return S_OK;
}

HRESULT ReponseWeb::put_ReasonPhrase(LPCWSTR valeur) {
    raison = ou_vide(valeur);
    return S_OK;
}

// Turns a block of header lines, ended by a line feed with or without a carriage return, into
// pairs in the same order. Repeated names are kept. The first colon divides a line, so "X-Heure:
// 10:30" gives the value "10:30".
EnTetes lire_lignes_en_tetes(std::wstring_view texte) {
    EnTetes en_tetes;
    while (!texte.empty()) {
        const auto fin = texte.find(L'\n');
        std::wstring_view ligne = texte.substr(0, fin);
        // A last line without a line feed must empty the text explicitly: npos + 1 wraps round to
        // 0, and the loop would read the same line for ever.
        texte = fin == std::wstring_view::npos ? std::wstring_view() : texte.substr(fin + 1);
        if (!ligne.empty() && ligne.back() == L'\r') ligne.remove_suffix(1);
        const auto deux_points = ligne.find(L':');
        // Blank lines and others without a colon are skipped rather than treated as errors.
        if (deux_points == std::wstring_view::npos) continue;
        std::wstring_view valeur = ligne.substr(deux_points + 1);
        // Spaces before the value alone are dropped; tabs and trailing spaces remain part of it.
        while (!valeur.empty() && valeur.front() == L' ')
            valeur.remove_prefix(1);
        en_tetes.emplace_back(std::wstring(ligne.substr(0, deux_points)), std::wstring(valeur));
    }
    return en_tetes;
}

// Only interface calls are used, so the response need not be a ReponseWeb. A part whose getter
// fails is left as Reponse starts it, and the other parts are still read.
Reponse lire_reponse(ICoreWebView2WebResourceResponse *reponse) {
    Reponse lue;
    reponse->get_StatusCode(&lue.statut);
    LPWSTR raison = nullptr;
    if (SUCCEEDED(reponse->get_ReasonPhrase(&raison)) && raison) lue.raison = raison;
    ::CoTaskMemFree(raison);

    Ref<ICoreWebView2HttpResponseHeaders> en_tetes;
    Ref<ICoreWebView2HttpHeadersCollectionIterator> iterateur;
    // The order matters: the iterator is asked for only once the header collection is known to be
    // there.
    if (SUCCEEDED(reponse->get_Headers(en_tetes.sortie())) && en_tetes &&
        SUCCEEDED(en_tetes->GetIterator(iterateur.sortie())) && iterateur) {
        BOOL il_y_en_a = FALSE;
        while (SUCCEEDED(iterateur->get_HasCurrentHeader(&il_y_en_a)) && il_y_en_a) {
            // Both pointers start as null on each round, so freeing them is harmless even when
            // GetCurrentHeader gave nothing.
            LPWSTR nom = nullptr, valeur = nullptr;
            if (SUCCEEDED(iterateur->GetCurrentHeader(&nom, &valeur)))
                lue.en_tetes.emplace_back(ou_vide(nom), ou_vide(valeur));
            ::CoTaskMemFree(nom);
            ::CoTaskMemFree(valeur);
            // After a failed MoveNext the iterator may still stand on the same header, which would
            // then be added without end.
            if (FAILED(iterateur->MoveNext(&il_y_en_a))) break;
        }
    }

    // Guess: the engine reads the stream from where it stands, as it was
    // handed over; a stream left at its end gives an empty body.
    Ref<IStream> flux;
    if (SUCCEEDED(reponse->get_Content(flux.sortie())) && flux) {
        char morceau[4096];
        ULONG lus = 0;
        // The end of a stream can come with a success code, so the loop also stops when no byte
        // was read. A body of 5000 bytes may take a read of 4096 and one of 904, then an empty
        // one.
        while (SUCCEEDED(flux->Read(morceau, sizeof morceau, &lus)) && lus > 0)
            lue.corps.append(morceau, lus);
    }
    return lue;
}

HRESULT DebutNavigation::get_IsUserInitiated(BOOL *valeur) {
    return rendre_booleen(valeur, par_utilisateur);
}
HRESULT DebutNavigation::get_IsRedirected(BOOL *valeur) {
    return rendre_booleen(valeur, redirigee);
}
HRESULT DebutNavigation::get_Cancel(BOOL *valeur) {
    return rendre_booleen(valeur, annuler);
}
// Any value other than zero counts as true, so get_Cancel later answers exactly TRUE.
HRESULT DebutNavigation::put_Cancel(BOOL valeur) {
    annuler = valeur != FALSE;
    return S_OK;
}
HRESULT DebutNavigation::get_NavigationId(UINT64 *valeur) {
    return rendre_valeur(valeur, identifiant);
}

// The fake has no same-document navigations: every source change is a new document.
HRESULT ChangementSource::get_IsNewDocument(BOOL *valeur) {
    return rendre_booleen(valeur, true);
}

HRESULT DebutContenu::get_IsErrorPage(BOOL *valeur) {
    return rendre_booleen(valeur, page_erreur);
}
HRESULT DebutContenu::get_NavigationId(UINT64 *valeur) {
    return rendre_valeur(valeur, identifiant);
}

// Success and error status are separate fields and neither is derived from the other, so whoever
// raises the event must set both to agree.
HRESULT FinNavigation::get_IsSuccess(BOOL *valeur) {
    return rendre_booleen(valeur, succes);
}
HRESULT FinNavigation::get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS *valeur) {
    return rendre_valeur(valeur, statut);
}
HRESULT FinNavigation::get_NavigationId(UINT64 *valeur) {
    return rendre_valeur(valeur, identifiant);
}

// The last response put is the one that stays.
HRESULT DemandeRessource::put_Response(ICoreWebView2WebResourceResponse *valeur) {
    reponse = Ref<ICoreWebView2WebResourceResponse>(valeur);
    return S_OK;
}
HRESULT DemandeRessource::get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT *valeur) {
    return rendre_valeur(valeur, contexte);
}

HRESULT CaracteristiquesFenetre::get_HasPosition(BOOL *valeur) {
    return rendre_booleen(valeur, valeurs.a_position);
}
HRESULT CaracteristiquesFenetre::get_HasSize(BOOL *valeur) {
    return rendre_booleen(valeur, valeurs.a_taille);
}
// The four measures are given as stored, whether or not HasPosition or HasSize is true; a handler
// has to ask those first.
HRESULT CaracteristiquesFenetre::get_Left(UINT32 *valeur) {
    return rendre_valeur(valeur, valeurs.gauche);
}
HRESULT CaracteristiquesFenetre::get_Top(UINT32 *valeur) {
    return rendre_valeur(valeur, valeurs.haut);
}
HRESULT CaracteristiquesFenetre::get_Height(UINT32 *valeur) {
    return rendre_valeur(valeur, valeurs.hauteur);
}
HRESULT CaracteristiquesFenetre::get_Width(UINT32 *valeur) {
    return rendre_valeur(valeur, valeurs.largeur);
}
HRESULT CaracteristiquesFenetre::get_ShouldDisplayMenuBar(BOOL *valeur) {
    return rendre_booleen(valeur, valeurs.barre_menus);
}
HRESULT CaracteristiquesFenetre::get_ShouldDisplayStatus(BOOL *valeur) {
    return rendre_booleen(valeur, valeurs.barre_etat);
}
HRESULT CaracteristiquesFenetre::get_ShouldDisplayToolbar(BOOL *valeur) {
    return rendre_booleen(valeur, valeurs.barre_outils);
}
HRESULT CaracteristiquesFenetre::get_ShouldDisplayScrollBars(BOOL *valeur) {
    return rendre_booleen(valeur, valeurs.barres_defilement);
}

// Guess: the new window must be a view of this engine that has never
// navigated, since the engine navigates it itself to the requested address.
HRESULT DemandeFenetre::put_NewWindow(ICoreWebView2 *valeur) {
    // A null view skips both checks and is stored as no choice. A refused view returns before the
    // assignment, so an earlier choice stays in place.
    if (valeur) {
        const VueWeb *vue = moteur().trouver(valeur);
        if (!vue) return E_INVALIDARG;
        if (vue->a_navigue()) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    }
    nouvelle = Ref<ICoreWebView2>(valeur);
    return S_OK;
}
HRESULT DemandeFenetre::put_Handled(BOOL valeur) {
    traitee = valeur != FALSE;
    return S_OK;
}
HRESULT DemandeFenetre::get_Handled(BOOL *valeur) {
    return rendre_booleen(valeur, traitee);
}
HRESULT DemandeFenetre::get_IsUserInitiated(BOOL *valeur) {
    return rendre_booleen(valeur, par_utilisateur);
}

// As the SDK says: a message that is not a string is E_INVALIDARG.
HRESULT MessageRecu::TryGetWebMessageAsString(LPWSTR *valeur) {
    if (!valeur) return E_POINTER;
    *valeur = nullptr;
    // An absent text differs from an empty one: a message that is the empty string is a success.
    if (!texte) return E_INVALIDARG;
    return rendre_texte(valeur, *texte);
}

HRESULT PerteProcessus::get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND *valeur) {
    return rendre_valeur(valeur, genre);
}

HRESULT DemandePermission::get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND *valeur) {
    return rendre_valeur(valeur, demande.genre);
}
HRESULT DemandePermission::get_IsUserInitiated(BOOL *valeur) {
    return rendre_booleen(valeur, demande.par_utilisateur);
}
// The kind and the user flag come from the request and have no setter here; the state is a field
// of its own, which put_State changes.
HRESULT DemandePermission::get_State(COREWEBVIEW2_PERMISSION_STATE *valeur) {
    return rendre_valeur(valeur, etat);
}
HRESULT DemandePermission::put_State(COREWEBVIEW2_PERMISSION_STATE valeur) {
    etat = valeur;
    return S_OK;
}

// The total is the size of the prepared content, so it is known before anything has been received.
HRESULT OperationTelechargement::get_TotalBytesToReceive(INT64 *valeur) {
    return rendre_valeur(valeur, static_cast<INT64>(demande.contenu.size()));
}
HRESULT OperationTelechargement::get_BytesReceived(INT64 *valeur) {
    return rendre_valeur(valeur, recus);
}
HRESULT OperationTelechargement::get_State(COREWEBVIEW2_DOWNLOAD_STATE *valeur) {
    return rendre_valeur(valeur, etat);
}
HRESULT OperationTelechargement::get_InterruptReason(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON *valeur) {
    return rendre_valeur(valeur, raison);
}
HRESULT OperationTelechargement::get_CanResume(BOOL *valeur) {
    return rendre_booleen(valeur, false);
}

// Guess: Cancel of a download in progress interrupts it (USER_CANCELED) and
// StateChanged follows at a later turn of the loop; of one already over,
// it does nothing.
HRESULT OperationTelechargement::Cancel() {
    if (const HRESULT etat_fil = sur_le_fil(); FAILED(etat_fil)) return etat_fil;
    // A download that has not begun or is already over gives S_OK with no change and no event.
    if (!commence || etat != COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS) return S_OK;
    etat = COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED;
    raison = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED;
    // The state has already changed when the handlers hear of it, and a second Cancel before that
    // turn raises nothing more. The Ref keeps the operation alive until the posted work has run.
    poster([moi = Ref<OperationTelechargement>(this)] { moi->changements.lever(moi.get(), nullptr); });
    return S_OK;
}

// Guess: the file appears at the result path only when the download
// completes (until then the engine writes under a name of its own), and it
// replaces whatever was there; StateChanged's arguments are null.
void OperationTelechargement::changer(COREWEBVIEW2_DOWNLOAD_STATE nouvel_etat,
                                      COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON nouvelle_raison) {
    if (nouvel_etat == COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED) {
        std::ofstream fichier(std::filesystem::path(chemin), std::ios::binary | std::ios::trunc);
        fichier.write(demande.contenu.data(), static_cast<std::streamsize>(demande.contenu.size()));
        fichier.close();
        // The test comes after close because buffered bytes may reach the disk only then. It also
        // covers a file that could not be opened: a requested completion becomes an interruption
        // with FILE_FAILED, and the received count stays as it was.
        if (!fichier) {
            nouvel_etat = COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED;
            nouvelle_raison = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_FAILED;
        } else {
            recus = static_cast<INT64>(demande.contenu.size());
        }
    }
    // State and reason are set before the event is raised, since handlers get no arguments and
    // must read them from the operation.
    etat = nouvel_etat;
    raison = nouvelle_raison;
    changements.lever(static_cast<ICoreWebView2DownloadOperation *>(this), static_cast<IUnknown *>(nullptr));
}

HRESULT DebutTelechargement::get_Cancel(BOOL *valeur) {
    return rendre_booleen(valeur, annuler);
}
HRESULT DebutTelechargement::put_Cancel(BOOL valeur) {
    annuler = valeur != FALSE;
    return S_OK;
}
// Null is refused and leaves the earlier path in place. The path itself is not checked here.
HRESULT DebutTelechargement::put_ResultFilePath(LPCWSTR valeur) {
    if (!valeur) return E_POINTER;
    chemin = valeur;
    return S_OK;
}
HRESULT DebutTelechargement::get_Handled(BOOL *valeur) {
    return rendre_booleen(valeur, traite);
}
HRESULT DebutTelechargement::put_Handled(BOOL valeur) {
    traite = valeur != FALSE;
    return S_OK;
}

HRESULT ErreurCertificatServeur::get_ErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS *valeur) {
    return rendre_valeur(valeur, statut);
}
HRESULT ErreurCertificatServeur::get_Action(COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION *valeur) {
    return rendre_valeur(valeur, action);
}
// The choice is only recorded; nothing is done with the certificate in this call.
HRESULT ErreurCertificatServeur::put_Action(COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION valeur) {
    action = valeur;
    return S_OK;
}

} // namespace faux_moteur
