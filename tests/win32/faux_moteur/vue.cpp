// The views: ICoreWebView2 (up to _14) with its settings, and its controller.
// The order of events and every answer that the SDK's documentation does not
// pin down is a guess about the real engine, written where it is made.

#include "moteur.hpp"

#include <algorithm>
#include <cwctype>

namespace faux_moteur {

namespace {

HRESULT rendre_booleen(BOOL *sortie, bool valeur) {
    if (!sortie) return E_POINTER;
    *sortie = valeur ? TRUE : FALSE;
    return S_OK;
}

// Guess: like Navigate's own check, an address needs a scheme ("scheme:").
bool absolue(std::wstring_view uri) {
    const auto deux_points = uri.find(L':');
    if (deux_points == 0 || deux_points == std::wstring_view::npos || !std::iswalpha(uri[0])) return false;
    return std::all_of(uri.begin(), uri.begin() + static_cast<std::ptrdiff_t>(deux_points),
                       [](wchar_t c) { return std::iswalnum(c) || c == L'+' || c == L'-' || c == L'.'; });
}

// Guess: a resource filter's only wildcard is `*`, any run of characters;
// addresses compare as written (the engine hands them over in canonical form).
bool correspond(std::wstring_view motif, std::wstring_view uri) {
    std::size_t m = 0, u = 0, etoile = std::wstring_view::npos, reprise = 0;
    while (u < uri.size()) {
        if (m < motif.size() && motif[m] == L'*') {
            etoile = m++;
            reprise = u;
        } else if (m < motif.size() && motif[m] == uri[u]) {
            ++m;
            ++u;
        } else if (etoile != std::wstring_view::npos) {
            m = etoile + 1;
            u = ++reprise;
        } else {
            return false;
        }
    }
    while (m < motif.size() && motif[m] == L'*')
        ++m;
    return m == motif.size();
}

} // namespace

#define FAUX_MOTEUR_REGLAGE(propriete, champ)                                                                          \
    HRESULT ReglagesVue::get_##propriete(BOOL *valeur) {                                                               \
        return rendre_booleen(valeur, valeurs.champ);                                                                  \
    }                                                                                                                  \
    HRESULT ReglagesVue::put_##propriete(BOOL valeur) {                                                                \
        valeurs.champ = valeur != FALSE;                                                                               \
        return S_OK;                                                                                                   \
    }
FAUX_MOTEUR_REGLAGE(IsScriptEnabled, scripts)
FAUX_MOTEUR_REGLAGE(IsWebMessageEnabled, messages_web)
FAUX_MOTEUR_REGLAGE(AreDefaultScriptDialogsEnabled, dialogues_script)
FAUX_MOTEUR_REGLAGE(IsStatusBarEnabled, barre_etat)
FAUX_MOTEUR_REGLAGE(AreDevToolsEnabled, outils_developpement)
FAUX_MOTEUR_REGLAGE(AreDefaultContextMenusEnabled, menus_contextuels)
FAUX_MOTEUR_REGLAGE(AreHostObjectsAllowed, objets_hote)
FAUX_MOTEUR_REGLAGE(IsZoomControlEnabled, zoom)
FAUX_MOTEUR_REGLAGE(IsBuiltInErrorPageEnabled, page_erreur)
#undef FAUX_MOTEUR_REGLAGE

// Guess: a new controller fills its parent's client area until told otherwise.
VueWeb::VueWeb(Ref<Environnement> environnement, HWND parent) : environnement_(std::move(environnement)) {
    etat.parent = parent;
    ::GetClientRect(parent, &etat.bornes);
}

// As the SDK says: after Close, calls fail with ERROR_INVALID_STATE. Guess:
// the same once the browser process is gone.
HRESULT VueWeb::utilisable() const {
    if (const HRESULT etat_fil = sur_le_fil(); FAILED(etat_fil)) return etat_fil;
    if (etat.fermee || perdue_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    return S_OK;
}

// Guess: Close lets go of every handler at once, so that the code's
// handlers (which often hold the view) are freed.
void VueWeb::fermer() {
    etat.fermee = true;
    debuts_.vider();
    sources_.vider();
    contenus_.vider();
    fins_.vider();
    fenetres_.vider();
    ressources_.vider();
    messages_.vider();
    pertes_.vider();
    plein_ecran_.vider();
    permissions_.vider();
    titres_.vider();
    telechargements_.vider();
    certificats_.vider();
}

ICoreWebView2Controller *VueWeb::controleur() const {
    return controleur_;
}

HRESULT VueWeb::get_Settings(ICoreWebView2Settings **valeur) {
    if (const HRESULT etat_vue = utilisable(); FAILED(etat_vue)) return etat_vue;
    return reglages_.rendre(valeur);
}

// Guess: before any navigation the source is about:blank.
HRESULT VueWeb::get_Source(LPWSTR *valeur) {
    if (const HRESULT etat_vue = utilisable(); FAILED(etat_vue)) return etat_vue;
    return rendre_texte(valeur, source_);
}

// The engine starts the navigation from its loop, after Navigate has
// returned. Guess: an application's navigation is not user-initiated and
// carries no Referer.
HRESULT VueWeb::Navigate(LPCWSTR uri) {
    if (const HRESULT etat_vue = utilisable(); FAILED(etat_vue)) return etat_vue;
    if (!uri) return E_POINTER;
    if (!absolue(uri)) return E_INVALIDARG;
    ++navigations_;
    poster([vue = Ref<VueWeb>(this), navigation = Navigation{.uri = uri}] {
        if (SUCCEEDED(vue->utilisable())) vue->lancer(navigation, std::make_shared<ResultatNavigation>());
    });
    return S_OK;
}

// Guess: a reload is a navigation to the current source, like Navigate's.
HRESULT VueWeb::Reload() {
    if (const HRESULT etat_vue = utilisable(); FAILED(etat_vue)) return etat_vue;
    ++navigations_;
    poster([vue = Ref<VueWeb>(this)] {
        if (SUCCEEDED(vue->utilisable()))
            vue->lancer(Navigation{.uri = vue->source_}, std::make_shared<ResultatNavigation>());
    });
    return S_OK;
}

// The script counts from the next document on; the handler, when there is
// one, gets the script's identifier at a later turn of the loop.
HRESULT VueWeb::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler *gestionnaire) {
    if (const HRESULT etat_vue = utilisable(); FAILED(etat_vue)) return etat_vue;
    if (!script) return E_POINTER;
    std::wstring identifiant = std::to_wstring(++dernier_script_);
    scripts_document_.emplace_back(identifiant, script);
    if (gestionnaire)
        poster([gestionnaire = Ref(gestionnaire), identifiant] { gestionnaire->Invoke(S_OK, identifiant.c_str()); });
    return S_OK;
}

// Guess: an unknown identifier is no error.
HRESULT VueWeb::RemoveScriptToExecuteOnDocumentCreated(LPCWSTR identifiant) {
    if (const HRESULT etat_vue = utilisable(); FAILED(etat_vue)) return etat_vue;
    if (!identifiant) return E_POINTER;
    std::erase_if(scripts_document_, [&](const auto &script) { return script.first == identifiant; });
    return S_OK;
}

std::vector<std::wstring> VueWeb::scripts_document() const {
    std::vector<std::wstring> scripts;
    for (const auto &script : scripts_document_)
        scripts.push_back(script.second);
    return scripts;
}

// No handler: fire and forget. With one, the fake runs no JavaScript, so
// the handler gets S_OK and the JSON "null" (what a script whose value is
// undefined gives) at a later turn of the loop.
HRESULT VueWeb::ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler *gestionnaire) {
    if (const HRESULT etat_vue = utilisable(); FAILED(etat_vue)) return etat_vue;
    if (!script) return E_POINTER;
    scripts_executes_.emplace_back(script);
    if (gestionnaire) poster([gestionnaire = Ref(gestionnaire)] { gestionnaire->Invoke(S_OK, L"null"); });
    return S_OK;
}

HRESULT VueWeb::PostWebMessageAsJson(LPCWSTR json) {
    if (const HRESULT etat_vue = utilisable(); FAILED(etat_vue)) return etat_vue;
    if (!json) return E_POINTER;
    messages_postes_.emplace_back(json);
    return S_OK;
}

// The page receives a string posted so as the same string sent as JSON.
HRESULT VueWeb::PostWebMessageAsString(LPCWSTR texte) {
    if (const HRESULT etat_vue = utilisable(); FAILED(etat_vue)) return etat_vue;
    if (!texte) return E_POINTER;
    messages_postes_.push_back(texte_json(texte));
    return S_OK;
}

HRESULT VueWeb::AddWebResourceRequestedFilter(const LPCWSTR uri, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT contexte) {
    if (const HRESULT etat_vue = utilisable(); FAILED(etat_vue)) return etat_vue;
    if (!uri) return E_POINTER;
    filtres_.push_back({uri, contexte});
    return S_OK;
}

// Guess: removing a filter never added is E_INVALIDARG; only the same
// address and context remove one.
HRESULT VueWeb::RemoveWebResourceRequestedFilter(const LPCWSTR uri, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT contexte) {
    if (const HRESULT etat_vue = utilisable(); FAILED(etat_vue)) return etat_vue;
    if (!uri) return E_POINTER;
    const auto filtre = std::ranges::find(filtres_, Filtre{uri, contexte});
    if (filtre == filtres_.end()) return E_INVALIDARG;
    filtres_.erase(filtre);
    return S_OK;
}

HRESULT VueWeb::get_ContainsFullScreenElement(BOOL *valeur) {
    if (const HRESULT etat_vue = utilisable(); FAILED(etat_vue)) return etat_vue;
    return rendre_booleen(valeur, plein_ecran_actif_);
}

HRESULT VueWeb::get_DocumentTitle(LPWSTR *valeur) {
    if (const HRESULT etat_vue = utilisable(); FAILED(etat_vue)) return etat_vue;
    return rendre_texte(valeur, titre_);
}

bool VueWeb::filtree(const std::wstring &uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT contexte) const {
    return std::ranges::any_of(filtres_, [&](const Filtre &filtre) {
        return (filtre.contexte == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL || filtre.contexte == contexte) &&
               correspond(filtre.uri, uri);
    });
}

// A top-level navigation, as the engine runs it:
// - NavigationStarting for the address, then again for each redirect, with
//   IsRedirected and the same NavigationId (guess: one navigation, one
//   identifier, redirects included); headers set by a handler go on with
//   the request;
// - a cancelled step ends the navigation with NavigationCompleted, IsSuccess
//   false and OPERATION_CANCELED; nothing commits and the source stays;
// - otherwise the document is requested: an address matched by a resource
//   filter raises WebResourceRequested first, and the response a handler
//   sets is what the page gets;
// - then, as the SDK lists them: SourceChanged (when the source changes),
//   ContentLoading, NavigationCompleted.
// A frame's navigation raises none of these (FrameNavigationStarting is
// another event): it is only a request for a resource.
void VueWeb::lancer(const Navigation &navigation, std::shared_ptr<ResultatNavigation> resultat) {
    ++navigations_;
    const Ref<VueWeb> garde(this);
    const UINT64 identifiant = ++derniere_navigation_;
    resultat->identifiant = identifiant;
    std::vector<std::wstring> adresses{navigation.uri};
    adresses.insert(adresses.end(), navigation.redirections.begin(), navigation.redirections.end());
    EnTetes en_tetes = navigation.en_tetes;
    for (std::size_t etape = 0; etape < adresses.size(); ++etape) {
        auto arguments =
            creer<DebutNavigation>(adresses[etape], navigation.par_utilisateur, etape > 0, en_tetes, identifiant);
        debuts_.lever(moi(), arguments.get());
        if (FAILED(utilisable())) return;
        if (arguments->annuler) {
            resultat->annulee = true;
            resultat->adresse = adresses[etape];
            achever(resultat, false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
            return;
        }
        en_tetes = arguments->en_tetes->valeurs;
    }
    const std::wstring cible = adresses.back();
    resultat->adresse = cible;
    servir(Requete{cible, L"GET", en_tetes, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT},
           [garde, resultat, cible, identifiant](bool, std::optional<Reponse> reponse) {
               garde->charger(resultat, cible, identifiant, std::move(reponse));
           });
}

// The document's outcome:
// - a handler's response loads; guess: its status from 400 up makes the
//   navigation unsuccessful (the SDK counts a 4xx answer as a failure) with
//   the status UNKNOWN, though the page shows the response;
// - an address with no server fails with its status: the built-in error
//   page commits (SourceChanged, ContentLoading with IsErrorPage) unless it
//   is disabled, when nothing commits (guess);
// - anything else loads (guess: the status of a success is UNKNOWN, the
//   enumeration's zero).
void VueWeb::charger(const std::shared_ptr<ResultatNavigation> &resultat, const std::wstring &cible, UINT64 identifiant,
                     std::optional<Reponse> reponse) {
    if (FAILED(utilisable())) return;
    bool succes = true;
    COREWEBVIEW2_WEB_ERROR_STATUS statut = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    if (reponse) {
        succes = reponse->statut < 400;
    } else if (const auto sans_serveur = moteur().sans_serveur(cible)) {
        succes = false;
        statut = *sans_serveur;
    }
    const bool page_erreur = !succes && !reponse;
    if (!page_erreur || reglages_->valeurs.page_erreur) {
        const bool autre_source = source_ != cible;
        source_ = cible;
        document_ = page_erreur ? std::nullopt : std::move(reponse);
        if (autre_source) {
            sources_.lever(moi(), creer<ChangementSource>().get());
            if (FAILED(utilisable())) return;
        }
        contenus_.lever(moi(), creer<DebutContenu>(page_erreur, identifiant).get());
        if (FAILED(utilisable())) return;
    }
    achever(resultat, succes, statut);
}

void VueWeb::achever(const std::shared_ptr<ResultatNavigation> &resultat, bool succes,
                     COREWEBVIEW2_WEB_ERROR_STATUS statut) {
    resultat->terminee = true;
    resultat->succes = succes;
    resultat->statut = statut;
    fins_.lever(moi(), creer<FinNavigation>(succes, statut, resultat->identifiant).get());
}

void VueWeb::servir(const Requete &requete, std::function<void(bool, std::optional<Reponse>)> suite) {
    if (!filtree(requete.uri, requete.contexte)) {
        suite(false, std::nullopt);
        return;
    }
    auto arguments =
        creer<DemandeRessource>(creer<RequeteWeb>(requete.uri, requete.methode, requete.en_tetes), requete.contexte);
    auto attente = std::make_shared<Attente>([arguments, suite = std::move(suite)] {
        suite(true, arguments->reponse ? std::optional(lire_reponse(arguments->reponse.get())) : std::nullopt);
    });
    arguments->attente = attente;
    ressources_.lever(moi(), arguments.get());
    attente->gestionnaires_revenus();
}

std::shared_ptr<const ResultatNavigation> VueWeb::naviguer(const Navigation &navigation) {
    auto resultat = std::make_shared<ResultatNavigation>();
    if (SUCCEEDED(utilisable())) lancer(navigation, resultat);
    return resultat;
}

std::shared_ptr<const ResultatRequete> VueWeb::requete(const Requete &requete) {
    auto resultat = std::make_shared<ResultatRequete>();
    if (FAILED(utilisable())) return resultat;
    servir(requete, [resultat](bool filtree, std::optional<Reponse> reponse) {
        resultat->filtree = filtree;
        resultat->reponse = std::move(reponse);
        resultat->terminee = true;
    });
    return resultat;
}

// Once the handlers and their deferrals are done, a view given to
// put_NewWindow is navigated by the engine to the requested address, at a
// later turn of the loop. Guesses: that first navigation carries the
// opener's address as Referer unless the page asked for none, is
// user-initiated as the request was, and happens whatever Handled says.
// Neither Handled nor a new window: the engine would open a window of its
// own, which the fake only reports.
std::shared_ptr<const ResultatNouvelleFenetre> VueWeb::nouvelle_fenetre(const NouvelleFenetre &demande) {
    auto resultat = std::make_shared<ResultatNouvelleFenetre>();
    if (FAILED(utilisable())) return resultat;
    auto arguments = creer<DemandeFenetre>(demande, demande.cadre.value_or(source_));
    Navigation premiere{.uri = demande.uri, .par_utilisateur = demande.par_utilisateur};
    if (!demande.sans_referent) premiere.en_tetes.emplace_back(L"Referer", source_);
    auto attente = std::make_shared<Attente>([arguments, resultat, premiere] {
        resultat->traitee = arguments->traitee;
        VueWeb *nouvelle = arguments->nouvelle ? moteur().trouver(arguments->nouvelle.get()) : nullptr;
        resultat->nouvelle = nouvelle;
        resultat->terminee = true;
        if (nouvelle)
            poster([vue = Ref(nouvelle), premiere] {
                if (SUCCEEDED(vue->utilisable())) vue->lancer(premiere, std::make_shared<ResultatNavigation>());
            });
    });
    arguments->attente = attente;
    fenetres_.lever(moi(), arguments.get());
    attente->gestionnaires_revenus();
    return resultat;
}

// Guess: a download cancelled in DownloadStarting never starts: it stays
// interrupted (USER_CANCELED) and raises no StateChanged.
std::shared_ptr<const ResultatTelechargement> VueWeb::telechargement(const Telechargement &demande) {
    auto resultat = std::make_shared<ResultatTelechargement>();
    if (FAILED(utilisable())) return resultat;
    auto operation = creer<OperationTelechargement>(demande);
    resultat->numero = operations_.size();
    operations_.push_back(operation);
    auto arguments = creer<DebutTelechargement>(operation);
    auto attente = std::make_shared<Attente>([arguments, resultat] {
        resultat->annule = arguments->annuler;
        resultat->traite = arguments->traite;
        resultat->chemin = arguments->chemin;
        OperationTelechargement &operation = *arguments->operation;
        operation.chemin = arguments->chemin;
        if (arguments->annuler) {
            operation.etat = COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED;
            operation.raison = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED;
        } else {
            operation.commence = true;
        }
        resultat->terminee = true;
    });
    arguments->attente = attente;
    telechargements_.lever(moi(), arguments.get());
    attente->gestionnaires_revenus();
    return resultat;
}

bool VueWeb::finir_telechargement(std::size_t numero, COREWEBVIEW2_DOWNLOAD_STATE nouvel_etat,
                                  COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON raison) {
    if (FAILED(utilisable()) || numero >= operations_.size()) return false;
    OperationTelechargement &operation = *operations_[numero];
    if (!operation.commence || operation.etat != COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS ||
        nouvel_etat == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS)
        return false;
    operation.changer(nouvel_etat, raison);
    return true;
}

std::shared_ptr<const ResultatPermission> VueWeb::permission(const Permission &demande) {
    auto resultat = std::make_shared<ResultatPermission>();
    if (FAILED(utilisable())) return resultat;
    auto arguments = creer<DemandePermission>(demande);
    auto attente = std::make_shared<Attente>([arguments, resultat] {
        resultat->etat = arguments->etat;
        resultat->terminee = true;
    });
    arguments->attente = attente;
    permissions_.lever(moi(), arguments.get());
    attente->gestionnaires_revenus();
    return resultat;
}

// With no handler attached the default applies (the load fails), which the
// outcome reports as DEFAULT.
std::shared_ptr<const ResultatCertificat> VueWeb::erreur_certificat(const ErreurCertificat &erreur) {
    auto resultat = std::make_shared<ResultatCertificat>();
    if (FAILED(utilisable())) return resultat;
    auto arguments = creer<ErreurCertificatServeur>(erreur);
    auto attente = std::make_shared<Attente>([arguments, resultat] {
        resultat->action = arguments->action;
        resultat->terminee = true;
    });
    arguments->attente = attente;
    certificats_.lever(moi(), arguments.get());
    attente->gestionnaires_revenus();
    return resultat;
}

// Guess: with web messages disabled the page has no postMessage, so nothing arrives.
bool VueWeb::message(const std::wstring &source, std::wstring json, std::optional<std::wstring> texte) {
    if (FAILED(utilisable()) || !reglages_->valeurs.messages_web) return false;
    messages_.lever(moi(), creer<MessageRecu>(source, std::move(json), std::move(texte)).get());
    return true;
}

bool VueWeb::message_web(const std::wstring &source, const std::wstring &texte) {
    return message(source, texte_json(texte), texte);
}

bool VueWeb::message_web_json(const std::wstring &source, const std::wstring &json) {
    return message(source, json, std::nullopt);
}

// Guesses: the browser process serves every view of its environment, so
// each of them raises ProcessFailed (BROWSER_PROCESS_EXITED), and from then
// on none of them answers, nor does the environment make controllers. Any
// other kind (a renderer's end) concerns this view only, which stays usable:
// a navigation or a reload brings a new renderer.
void VueWeb::processus_perdu(COREWEBVIEW2_PROCESS_FAILED_KIND genre) {
    if (FAILED(utilisable())) return;
    if (genre != COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
        pertes_.lever(moi(), creer<PerteProcessus>(genre).get());
        return;
    }
    environnement_->perdu = true;
    const auto vues = moteur().vues_de(environnement_.get());
    for (VueWeb *vue : vues)
        vue->perdre();
    for (VueWeb *vue : vues)
        if (!vue->etat.fermee) vue->pertes_.lever(vue->moi(), creer<PerteProcessus>(genre).get());
}

// Guess: raised on a change only, with null arguments (the handler's type takes IUnknown).
void VueWeb::plein_ecran(bool actif) {
    if (FAILED(utilisable()) || actif == plein_ecran_actif_) return;
    plein_ecran_actif_ = actif;
    plein_ecran_.lever(moi(), static_cast<IUnknown *>(nullptr));
}

// Guess: as for full screen, on a change only, with null arguments.
void VueWeb::titre(const std::wstring &titre) {
    if (FAILED(utilisable()) || titre == titre_) return;
    titre_ = titre;
    titres_.lever(moi(), static_cast<IUnknown *>(nullptr));
}

Controleur::Controleur(Ref<VueWeb> vue) : vue(std::move(vue)) {
    this->vue->controleur_ = this;
}

Controleur::~Controleur() {
    if (vue->controleur_ == this) vue->controleur_ = nullptr;
}

HRESULT Controleur::get_IsVisible(BOOL *valeur) {
    if (const HRESULT etat = vue->utilisable(); FAILED(etat)) return etat;
    return rendre_booleen(valeur, vue->etat.visible);
}

HRESULT Controleur::put_IsVisible(BOOL valeur) {
    if (const HRESULT etat = vue->utilisable(); FAILED(etat)) return etat;
    vue->etat.visible = valeur != FALSE;
    return S_OK;
}

HRESULT Controleur::get_Bounds(RECT *valeur) {
    if (const HRESULT etat = vue->utilisable(); FAILED(etat)) return etat;
    if (!valeur) return E_POINTER;
    *valeur = vue->etat.bornes;
    return S_OK;
}

HRESULT Controleur::put_Bounds(RECT valeur) {
    if (const HRESULT etat = vue->utilisable(); FAILED(etat)) return etat;
    vue->etat.bornes = valeur;
    return S_OK;
}

HRESULT Controleur::MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) {
    return vue->utilisable();
}

HRESULT Controleur::get_ParentWindow(HWND *valeur) {
    if (const HRESULT etat = vue->utilisable(); FAILED(etat)) return etat;
    if (!valeur) return E_POINTER;
    *valeur = vue->etat.parent;
    return S_OK;
}

HRESULT Controleur::put_ParentWindow(HWND valeur) {
    if (const HRESULT etat = vue->utilisable(); FAILED(etat)) return etat;
    if (!::IsWindow(valeur)) return E_INVALIDARG;
    vue->etat.parent = valeur;
    return S_OK;
}

HRESULT Controleur::NotifyParentWindowPositionChanged() {
    return vue->utilisable();
}

// Guess: a second Close is no error.
HRESULT Controleur::Close() {
    if (const HRESULT etat = sur_le_fil(); FAILED(etat)) return etat;
    vue->fermer();
    return S_OK;
}

HRESULT Controleur::get_CoreWebView2(ICoreWebView2 **valeur) {
    if (const HRESULT etat = vue->utilisable(); FAILED(etat)) return etat;
    return vue.rendre(valeur);
}

HRESULT Controleur::get_DefaultBackgroundColor(COREWEBVIEW2_COLOR *valeur) {
    if (const HRESULT etat = vue->utilisable(); FAILED(etat)) return etat;
    if (!valeur) return E_POINTER;
    *valeur = vue->etat.fond;
    return S_OK;
}

// As the SDK says: only an opaque or a fully transparent colour; anything
// in between is E_INVALIDARG.
HRESULT Controleur::put_DefaultBackgroundColor(COREWEBVIEW2_COLOR valeur) {
    if (const HRESULT etat = vue->utilisable(); FAILED(etat)) return etat;
    if (valeur.A != 0 && valeur.A != 255) return E_INVALIDARG;
    vue->etat.fond = valeur;
    return S_OK;
}

// Guess: external drops are allowed until the code says otherwise.
HRESULT Controleur::get_AllowExternalDrop(BOOL *valeur) {
    if (const HRESULT etat = vue->utilisable(); FAILED(etat)) return etat;
    return rendre_booleen(valeur, vue->etat.depot_externe);
}

HRESULT Controleur::put_AllowExternalDrop(BOOL valeur) {
    if (const HRESULT etat = vue->utilisable(); FAILED(etat)) return etat;
    vue->etat.depot_externe = valeur != FALSE;
    return S_OK;
}

} // namespace faux_moteur
