// The fake engine: its environment, its views (a controller and its
// ICoreWebView2 each, with their settings), and the driver's state.
#pragma once

#include "arguments.hpp"

#include <atomic>
#include <optional>
#include <string>
#include <vector>

namespace faux_moteur {

// Objects here answer two callers at once: the program under test comes in through the WebView2
// COM interfaces, the driver through FauxMoteur and FausseVue. Ownership runs one way: the engine
// holds controllers, a controller holds its view, and a view holds its environment. An environment
// has to exist first, because creating it makes the message window and fixes the UI thread that
// later calls are checked against. Its completion handler receives an Environnement, whose
// controller creation runs at another turn of the loop, registers the new controller with the
// engine, then calls the program back.
class Environnement;
class Controleur;

// The interface's getters and setters and the driver's reglages() meet in the one public struct
// below, so the driver reads settings without going through COM.
class ReglagesVue final : public Objet<Bouchon<ICoreWebView2Settings>, IID_ICoreWebView2Settings> {
public:
    HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL *valeur) override;
    HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL valeur) override;
    HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL *valeur) override;
    HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL valeur) override;
    HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL *valeur) override;
    HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL valeur) override;
    HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL *valeur) override;
    HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL valeur) override;
    HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL *valeur) override;
    HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL valeur) override;
    HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL *valeur) override;
    HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL valeur) override;
    HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL *valeur) override;
    HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL valeur) override;
    HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL *valeur) override;
    HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL valeur) override;
    HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL *valeur) override;
    HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL valeur) override;

    Reglages valeurs;
};

// The ICoreWebView2_N interfaces derive from one another in a single chain, which is why one base,
// ICoreWebView2_14, can stand for each IID listed. FausseVue is a second, unrelated base: a
// FausseVue pointer and an ICoreWebView2 pointer to the same view may differ in address, so
// convert with a cast the compiler checks and don't compare them raw.
class VueWeb final
    : public Objet<Bouchon<ICoreWebView2_14>, IID_ICoreWebView2, IID_ICoreWebView2_2, IID_ICoreWebView2_3,
                   IID_ICoreWebView2_4, IID_ICoreWebView2_5, IID_ICoreWebView2_6, IID_ICoreWebView2_7,
                   IID_ICoreWebView2_8, IID_ICoreWebView2_9, IID_ICoreWebView2_10, IID_ICoreWebView2_11,
                   IID_ICoreWebView2_12, IID_ICoreWebView2_13, IID_ICoreWebView2_14>,
      public FausseVue {
public:
    // CreateCoreWebView2Controller calls this from posted work, after checking again that parent
    // is still a window. The environment comes as a counted reference, so it lives at least as
    // long as the view.
    VueWeb(Ref<Environnement> environnement, HWND parent);

    // ICoreWebView2 and its later versions.
    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings **valeur) override;
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR *valeur) override;
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
    HRESULT STDMETHODCALLTYPE Reload() override;
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler *gestionnaire) override;
    HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR identifiant) override;
    HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                            ICoreWebView2ExecuteScriptCompletedHandler *gestionnaire) override;
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override;
    HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR texte) override;
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(const LPCWSTR uri,
                                                            const COREWEBVIEW2_WEB_RESOURCE_CONTEXT contexte) override;
    HRESULT STDMETHODCALLTYPE
    RemoveWebResourceRequestedFilter(const LPCWSTR uri, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT contexte) override;
    HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL *valeur) override;
    HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR *valeur) override;

// Writes the add_ and remove_ pair of one event over one subscriber list. Subscribing is refused
// once utilisable() fails, but unsubscribing isn't checked, so a program can still take its
// handlers back from a view that was closed or lost. A token is looked up in its own event's list,
// so it has to go to the remove_ of the event that issued it.
#define FAUX_MOTEUR_EVENEMENT(evenement, gestionnaire, liste)                                                          \
    HRESULT STDMETHODCALLTYPE add_##evenement(gestionnaire *abonne, EventRegistrationToken *jeton) override {          \
        if (const HRESULT etat = utilisable(); FAILED(etat)) return etat;                                              \
        return liste.ajouter(abonne, jeton);                                                                           \
    }                                                                                                                  \
    HRESULT STDMETHODCALLTYPE remove_##evenement(EventRegistrationToken jeton) override {                              \
        return liste.retirer(jeton);                                                                                   \
    }
    // For example, this line yields add_NavigationStarting, which ends in debuts_.ajouter, and
    // remove_NavigationStarting, which ends in debuts_.retirer. A new event needs a line here and
    // a list of the same handler type among the private members.
    FAUX_MOTEUR_EVENEMENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler, debuts_)
    FAUX_MOTEUR_EVENEMENT(SourceChanged, ICoreWebView2SourceChangedEventHandler, sources_)
    FAUX_MOTEUR_EVENEMENT(ContentLoading, ICoreWebView2ContentLoadingEventHandler, contenus_)
    FAUX_MOTEUR_EVENEMENT(NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler, fins_)
    FAUX_MOTEUR_EVENEMENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler, fenetres_)
    FAUX_MOTEUR_EVENEMENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler, ressources_)
    FAUX_MOTEUR_EVENEMENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler, messages_)
    FAUX_MOTEUR_EVENEMENT(ProcessFailed, ICoreWebView2ProcessFailedEventHandler, pertes_)
    FAUX_MOTEUR_EVENEMENT(ContainsFullScreenElementChanged, ICoreWebView2ContainsFullScreenElementChangedEventHandler,
                          plein_ecran_)
    FAUX_MOTEUR_EVENEMENT(PermissionRequested, ICoreWebView2PermissionRequestedEventHandler, permissions_)
    FAUX_MOTEUR_EVENEMENT(DocumentTitleChanged, ICoreWebView2DocumentTitleChangedEventHandler, titres_)
    FAUX_MOTEUR_EVENEMENT(DownloadStarting, ICoreWebView2DownloadStartingEventHandler, telechargements_)
    FAUX_MOTEUR_EVENEMENT(ServerCertificateErrorDetected, ICoreWebView2ServerCertificateErrorDetectedEventHandler,
                          certificats_)
#undef FAUX_MOTEUR_EVENEMENT

    // FausseVue.
    ICoreWebView2Controller *controleur() const override;
    // The cast is needed because the driver's interface is const while COM methods are not. The
    // pointer is borrowed, with no reference added for the caller, and it is the same one that
    // Moteur::trouver compares against.
    ICoreWebView2 *vue() const override {
        return const_cast<VueWeb *>(this);
    }
    HWND parent() const override {
        return etat.parent;
    }
    RECT bornes() const override {
        return etat.bornes;
    }
    bool visible() const override {
        return etat.visible;
    }
    COREWEBVIEW2_COLOR couleur_fond() const override {
        return etat.fond;
    }
    bool depot_externe() const override {
        return etat.depot_externe;
    }
    bool fermee() const override {
        return etat.fermee;
    }
    // Returns a copy taken at the time of the call: a setting changed later doesn't show in it.
    // The lists returned below are copies too.
    Reglages reglages() const override {
        return reglages_->valeurs;
    }
    std::vector<std::wstring> scripts_document() const override;
    std::vector<std::wstring> scripts_executes() const override {
        return scripts_executes_;
    }
    std::vector<std::wstring> messages_postes() const override {
        return messages_postes_;
    }
    std::vector<Filtre> filtres() const override {
        return filtres_;
    }
    std::wstring source() const override {
        return source_;
    }
    std::optional<Reponse> document() const override {
        return document_;
    }
    // The driver receives a result it can only read, while lancer, charger and achever take the
    // same kind of object writable. Shared ownership lets it be completed after this call has
    // returned, and lets either side drop it first.
    std::shared_ptr<const ResultatNavigation> naviguer(const Navigation &navigation) override;
    std::shared_ptr<const ResultatRequete> requete(const Requete &requete) override;
    std::shared_ptr<const ResultatNouvelleFenetre> nouvelle_fenetre(const NouvelleFenetre &demande) override;
    std::shared_ptr<const ResultatTelechargement> telechargement(const Telechargement &demande) override;
    bool finir_telechargement(std::size_t numero, COREWEBVIEW2_DOWNLOAD_STATE etat,
                              COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON raison) override;
    std::shared_ptr<const ResultatPermission> permission(const Permission &demande) override;
    std::shared_ptr<const ResultatCertificat> erreur_certificat(const ErreurCertificat &erreur) override;
    bool message_web(const std::wstring &source, const std::wstring &texte) override;
    bool message_web_json(const std::wstring &source, const std::wstring &json) override;
    void processus_perdu(COREWEBVIEW2_PROCESS_FAILED_KIND genre) override;
    void plein_ecran(bool) override;
    void titre(const std::wstring &) override;

    // The controller's state, which the controller sets and the driver reads.
    struct EtatControleur {
        HWND parent = nullptr;
        RECT bornes{};
        bool visible = true;
        // The fields are in the order A, R, G, B, so this is opaque white.
        COREWEBVIEW2_COLOR fond{255, 255, 255, 255};
        bool depot_externe = true;
        bool fermee = false;
    } etat;
    // Not counted on purpose: a counted pointer here would close a cycle with Controleur::vue and
    // neither object would ever be freed. A program that keeps its ICoreWebView2 can make the view
    // outlive the controller, so this pointer must not be followed once the controller is gone.
    Controleur *controleur_ = nullptr; // the controller holds the view, not the other way round

    // S_OK, or why the view no longer answers.
    HRESULT utilisable() const;
    void fermer();
    // The browser process is gone: every call fails from now on.
    void perdre() {
        // Kept apart from etat.fermee: losing the process doesn't by itself make fermee() true, so
        // the driver can tell a lost view from a closed one.
        perdue_ = true;
    }
    // Used as an identity by Moteur::vues_de, which compares addresses. The view's own reference
    // keeps the environment alive, so that address can't be reused by another environment
    // meanwhile.
    const Environnement *environnement() const {
        return environnement_.get();
    }
    // Whether anything was ever navigated in it (a pop-up's view must not have been).
    bool a_navigue() const {
        return navigations_ > 0;
    }
    void lancer(const Navigation &navigation, std::shared_ptr<ResultatNavigation> resultat);

private:
    // Performs the conversion to the COM base in one place, giving the pointer that handlers and
    // trouver know the view by.
    ICoreWebView2 *moi() {
        return this;
    }
    bool filtree(const std::wstring &uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT contexte) const;
    // The outcome arrives through suite and not as a return value, so whatever depends on the
    // answer belongs inside suite, not after the call.
    void servir(const Requete &requete, std::function<void(bool, std::optional<Reponse>)> suite);
    void charger(const std::shared_ptr<ResultatNavigation> &resultat, const std::wstring &cible, UINT64 identifiant,
                 std::optional<Reponse> reponse);
    void achever(const std::shared_ptr<ResultatNavigation> &resultat, bool succes,
                 COREWEBVIEW2_WEB_ERROR_STATUS statut);
    bool message(const std::wstring &source, std::wstring json, std::optional<std::wstring> texte);

    Ref<Environnement> environnement_;
    // Created with each view, so two views never share settings and reglages() can read through it
    // without a null check.
    Ref<ReglagesVue> reglages_ = creer<ReglagesVue>();
    bool perdue_ = false;
    // What the driver's source() reports until something replaces it.
    std::wstring source_ = L"about:blank";
    std::optional<Reponse> document_;
    std::wstring titre_;
    bool plein_ecran_actif_ = false;
    unsigned navigations_ = 0;
    UINT64 derniere_navigation_ = 0;
    // A vector of pairs keeps the scripts in the order they were added, which a map sorted by
    // identifier would not.
    std::vector<std::pair<std::wstring, std::wstring>> scripts_document_; // identifier, script
    unsigned dernier_script_ = 0;
    std::vector<std::wstring> scripts_executes_;
    std::vector<std::wstring> messages_postes_;
    std::vector<Filtre> filtres_;
    // Counted references keep the download operations alive even if the program releases its own.
    std::vector<Ref<OperationTelechargement>> operations_;

    Evenements<ICoreWebView2NavigationStartingEventHandler> debuts_;
    Evenements<ICoreWebView2SourceChangedEventHandler> sources_;
    Evenements<ICoreWebView2ContentLoadingEventHandler> contenus_;
    Evenements<ICoreWebView2NavigationCompletedEventHandler> fins_;
    Evenements<ICoreWebView2NewWindowRequestedEventHandler> fenetres_;
    Evenements<ICoreWebView2WebResourceRequestedEventHandler> ressources_;
    Evenements<ICoreWebView2WebMessageReceivedEventHandler> messages_;
    Evenements<ICoreWebView2ProcessFailedEventHandler> pertes_;
    Evenements<ICoreWebView2ContainsFullScreenElementChangedEventHandler> plein_ecran_;
    Evenements<ICoreWebView2PermissionRequestedEventHandler> permissions_;
    Evenements<ICoreWebView2DocumentTitleChangedEventHandler> titres_;
    Evenements<ICoreWebView2DownloadStartingEventHandler> telechargements_;
    Evenements<ICoreWebView2ServerCertificateErrorDetectedEventHandler> certificats_;
};

// The engine keeps a reference to each controller it creates, so a program that releases its last
// pointer doesn't destroy it; the view stays visible to the driver until reinitialiser() drops it.
class Controleur final
    : public Objet<Bouchon<ICoreWebView2Controller4>, IID_ICoreWebView2Controller, IID_ICoreWebView2Controller2,
                   IID_ICoreWebView2Controller3, IID_ICoreWebView2Controller4> {
public:
    explicit Controleur(Ref<VueWeb> vue);
    ~Controleur() override;

    HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL *valeur) override;
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL valeur) override;
    HRESULT STDMETHODCALLTYPE get_Bounds(RECT *valeur) override;
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT valeur) override;
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON raison) override;
    HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND *valeur) override;
    HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND valeur) override;
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override;
    HRESULT STDMETHODCALLTYPE Close() override;
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2 **valeur) override;
    HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR *valeur) override;
    HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR valeur) override;
    HRESULT STDMETHODCALLTYPE get_AllowExternalDrop(BOOL *valeur) override;
    HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL valeur) override;

    // Const, so a controller and its view are paired for life. Moteur::vues_de dereferences it
    // without a check, so a controller must never be built with a null view.
    const Ref<VueWeb> vue;
};

class Environnement final : public Objet<Bouchon<ICoreWebView2Environment>, IID_ICoreWebView2Environment> {
public:
    // The posted work holds its own references to the environment and the handler, so both survive
    // if the program releases them before the loop turns. S_OK here means only that the work was
    // accepted; the handler carries the real result.
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler *gestionnaire) override;
    // Answers within the call, unlike controller creation. A null reason or null headers count as
    // empty text.
    HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream *contenu, int statut, LPCWSTR raison, LPCWSTR en_tetes,
                                                        ICoreWebView2WebResourceResponse **reponse) override;
    HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR *valeur) override;

    // Read both when a controller is asked for and when the posted work runs, since it may change
    // in between. Each successful creation builds a new Environnement, which starts with this
    // false.
    bool perdu = false;
};

class Moteur final : public FauxMoteur {
public:
    void installe(bool oui) override { installe_ = oui; }
    // Serves one call to creer_environnement and is then cleared, even when that call fails for
    // another reason such as a missing runtime. Setting it twice keeps the last value.
    void prochaine_creation(Creation creation) override { prochaine_ = creation; }
    // Refused attempts are listed too. Their reponse is what the call returned, not what the
    // handler was given later.
    std::vector<CreationLue> creations() const override { return creations_; }
    std::vector<FausseVue *> vues() const override;
    // Entries are added, never replaced, and the earliest match wins: with "ab" registered before
    // "abc", the URI "abcd" gets the status of "ab". Register the longer prefix first.
    void injoignable(const std::wstring &debut, COREWEBVIEW2_WEB_ERROR_STATUS statut) override;
    // The window and its thread are kept, so the next environment must be created on the same
    // thread. Work already posted isn't cancelled and still runs.
    void reinitialiser() override;

    // The order of the checks decides the answer: a missing runtime or a named browser folder
    // comes first, then a failure chosen by the driver, then a null handler, and last the window
    // or the thread.
    HRESULT creer_environnement(PCWSTR dossier_navigateur, PCWSTR dossier_donnees,
                                ICoreWebView2EnvironmentOptions *options,
                                ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler *gestionnaire);
    HRESULT version(LPWSTR *version) const;
    // Called before the completion handler runs, so the view can already be found from inside that
    // handler.
    void ajouter(Ref<Controleur> controleur) { controleurs_.push_back(std::move(controleur)); }
    // The view of this engine behind an interface pointer; nullptr when it is none of its.
    VueWeb *trouver(ICoreWebView2 *vue) const;
    std::vector<VueWeb *> vues_de(const Environnement *environnement) const;
    std::optional<COREWEBVIEW2_WEB_ERROR_STATUS> sans_serveur(const std::wstring &uri) const;

    // Before the first environment fil_ is 0, which is no thread's identifier, so the answer is
    // then RPC_E_WRONG_THREAD everywhere.
    HRESULT sur_le_fil() const;
    // The work travels as a heap object whose ownership passes to the window procedure, which
    // deletes it after running it. If there is no window or the post is refused, it is deleted
    // here without running.
    void poster(std::function<void()> travail) const;

private:
    // Atomic, and the only state version() reads, so the version doesn't depend on the UI thread.
    std::atomic<bool> installe_{true};
    std::optional<Creation> prochaine_;
    std::vector<CreationLue> creations_;
    std::vector<Ref<Controleur>> controleurs_;
    std::vector<std::pair<std::wstring, COREWEBVIEW2_WEB_ERROR_STATUS>> injoignables_;
    std::atomic<DWORD> fil_{0};
    // Null until the first accepted creation; fil_ is set only once this window exists. Windows
    // delivers its messages on the thread that created it, which is what brings posted work to the
    // UI thread.
    HWND file_ = nullptr;
};

Moteur &moteur();

// The version that GetAvailableCoreWebView2BrowserVersionString reports:
// a runtime as recent as the SDK.
inline constexpr const wchar_t *version_moteur = L"131.0.2903.40";

} // namespace faux_moteur
