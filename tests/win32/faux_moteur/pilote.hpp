// The driver of the fake web engine, the WebView2Loader.dll that the tests'
// folder holds in place of the real loader. A test in the same process uses
// it to choose how the engine answers, to read what the code under test
// asked of the engine, and to act as the page or the engine would.
//
// Every call is made on the thread that created the environment (the UI
// thread), between two turns of its message loop, where the real engine
// raises its events: the handlers that a call raises have run when it
// returns, unless one of them took a deferral. An event that a deferral may
// hold back answers with a shared outcome whose `terminee` turns true once the
// last deferral is completed and the loop has turned (`attendre`).
#pragma once

#include <windows.h>

#include <WebView2.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#ifdef FAUX_MOTEUR_INTERNE
#define FAUX_MOTEUR_API __declspec(dllexport)
#else
#define FAUX_MOTEUR_API __declspec(dllimport)
#endif

namespace faux_moteur {

// HTTP headers, in their order; their names compare without regard to case.
using EnTetes = std::vector<std::pair<std::wstring, std::wstring>>;

// How one CreateCoreWebView2EnvironmentWithOptions answers.
struct Creation {
    // What the call itself returns; a failure calls no handler.
    HRESULT retour = S_OK;
    // What its completion handler receives, later, when the call succeeded.
    HRESULT achevement = S_OK;
};

// What one CreateCoreWebView2EnvironmentWithOptions was given.
struct CreationLue {
    std::optional<std::wstring> dossier_navigateur{}; // browserExecutableFolder
    std::optional<std::wstring> dossier_donnees{};    // userDataFolder
    bool options = false;                             // whether options were given; then what they said:
    std::optional<std::wstring> arguments_navigateur{};
    std::optional<std::wstring> langue{};
    std::optional<std::wstring> version_cible{};
    bool connexion_unique = false;                // AllowSingleSignOnUsingOSPrimaryAccount
    std::optional<bool> acces_exclusif_donnees{}; // ICoreWebView2EnvironmentOptions2, when the options have it
    HRESULT reponse = S_OK;                       // what the call returned
};

// ICoreWebView2Settings, with the engine's defaults.
struct Reglages {
    bool scripts = true;              // IsScriptEnabled
    bool messages_web = true;         // IsWebMessageEnabled
    bool dialogues_script = true;     // AreDefaultScriptDialogsEnabled
    bool barre_etat = true;           // IsStatusBarEnabled
    bool outils_developpement = true; // AreDevToolsEnabled
    bool menus_contextuels = true;    // AreDefaultContextMenusEnabled
    bool objets_hote = true;          // AreHostObjectsAllowed
    bool zoom = true;                 // IsZoomControlEnabled
    bool page_erreur = true;          // IsBuiltInErrorPageEnabled
    bool operator==(const Reglages &) const = default;
};

// AddWebResourceRequestedFilter's arguments.
struct Filtre {
    std::wstring uri{};
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT contexte = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL;
    bool operator==(const Filtre &) const = default;
};

// A response as the page receives it: its body is what the stream held.
struct Reponse {
    int statut = 0;
    std::wstring raison{};
    EnTetes en_tetes{};
    std::string corps{};
    bool operator==(const Reponse &) const = default;
};

// A top-level navigation that the page (a link, a form, a script) or the user starts.
struct Navigation {
    std::wstring uri{};
    bool par_utilisateur = false; // IsUserInitiated
    // Addresses the server redirects to, in order: each raises NavigationStarting again.
    std::vector<std::wstring> redirections{};
    EnTetes en_tetes{}; // the request's (Referer, Sec-Fetch-Site, ...)
};

struct ResultatNavigation {
    bool terminee = false;  // NavigationCompleted was raised
    bool annulee = false;   // a NavigationStarting handler cancelled it
    std::wstring adresse{}; // where it stopped: the address cancelled, or the one loaded
    bool succes = false;    // NavigationCompleted's IsSuccess
    COREWEBVIEW2_WEB_ERROR_STATUS statut = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    UINT64 identifiant = 0; // NavigationId
};

// A request of the page for a resource. A frame's document is one
// (COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT): a frame's navigation raises
// none of the top-level navigation events.
struct Requete {
    std::wstring uri{};
    std::wstring methode = L"GET";
    EnTetes en_tetes{};
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT contexte = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT;
};

struct ResultatRequete {
    bool terminee = false;
    bool filtree = false;             // a filter matched, so WebResourceRequested was raised
    std::optional<Reponse> reponse{}; // the response a handler set; none: the request goes to the network
};

// ICoreWebView2WindowFeatures. Guess: a window.open without features asks for every bar.
struct Caracteristiques {
    bool a_position = false;
    UINT32 gauche = 0, haut = 0;
    bool a_taille = false;
    UINT32 largeur = 0, hauteur = 0;
    bool barre_menus = true, barre_etat = true, barre_outils = true, barres_defilement = true;
};

// window.open, or a link with a target, in the page.
struct NouvelleFenetre {
    std::wstring uri{};
    bool par_utilisateur = true;
    Caracteristiques caracteristiques{};
    // rel="noreferrer": the new window's first navigation carries no Referer.
    bool sans_referent = false;
    // The frame whose page asked (OriginalSourceFrameInfo's Source); none: the top document.
    std::optional<std::wstring> cadre{};
};

class FausseVue;

struct ResultatNouvelleFenetre {
    bool terminee = false;
    bool traitee = false;          // Handled
    FausseVue *nouvelle = nullptr; // the view given to put_NewWindow; none: nullptr
};

// A download that the page starts.
struct Telechargement {
    std::wstring uri{};
    std::wstring disposition{};    // the response's Content-Disposition
    std::wstring chemin_propose{}; // the engine's ResultFilePath, before any handler
    std::wstring mime{};
    std::string contenu{}; // written at the result path when the download completes
};

struct ResultatTelechargement {
    bool terminee = false;
    bool annule = false;    // Cancel
    bool traite = false;    // Handled
    std::wstring chemin{};  // ResultFilePath
    std::size_t numero = 0; // for `finir_telechargement`
};

// A permission the page asks for.
struct Permission {
    std::wstring uri{};
    COREWEBVIEW2_PERMISSION_KIND genre = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
    bool par_utilisateur = true;
};

struct ResultatPermission {
    bool terminee = false;
    COREWEBVIEW2_PERMISSION_STATE etat = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
};

// A server whose certificate the engine did not trust.
struct ErreurCertificat {
    std::wstring uri{};
    std::wstring pem{}; // the server's certificate, PEM text
    COREWEBVIEW2_WEB_ERROR_STATUS statut = COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID;
};

struct ResultatCertificat {
    bool terminee = false;
    COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION action = COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_DEFAULT;
};

// One view: a controller and its ICoreWebView2.
class FausseVue {
public:
    // The COM objects that the code under test was given.
    virtual ICoreWebView2Controller *controleur() const = 0;
    virtual ICoreWebView2 *vue() const = 0;

    // What the code asked of the controller.
    virtual HWND parent() const = 0;
    virtual RECT bornes() const = 0;
    virtual bool visible() const = 0;
    virtual COREWEBVIEW2_COLOR couleur_fond() const = 0;
    virtual bool depot_externe() const = 0; // AllowExternalDrop
    virtual bool fermee() const = 0;        // Close

    // What the code asked of the view.
    virtual Reglages reglages() const = 0;
    // AddScriptToExecuteOnDocumentCreated, less those removed.
    virtual std::vector<std::wstring> scripts_document() const = 0;
    // ExecuteScript.
    virtual std::vector<std::wstring> scripts_executes() const = 0;
    // PostWebMessageAsJson, as JSON (a string posted with PostWebMessageAsString is quoted).
    virtual std::vector<std::wstring> messages_postes() const = 0;
    // AddWebResourceRequestedFilter, less those removed.
    virtual std::vector<Filtre> filtres() const = 0;
    virtual std::wstring source() const = 0;
    // The response that a WebResourceRequested handler gave for the document shown; none: the network's.
    virtual std::optional<Reponse> document() const = 0;

    // What the page or the engine does.
    virtual std::shared_ptr<const ResultatNavigation> naviguer(const Navigation &) = 0;
    virtual std::shared_ptr<const ResultatRequete> requete(const Requete &) = 0;
    virtual std::shared_ptr<const ResultatNouvelleFenetre> nouvelle_fenetre(const NouvelleFenetre &) = 0;
    virtual std::shared_ptr<const ResultatTelechargement> telechargement(const Telechargement &) = 0;
    // The download's state changes, with StateChanged; false when it cannot (unknown, cancelled, already over).
    virtual bool finir_telechargement(
        std::size_t numero, COREWEBVIEW2_DOWNLOAD_STATE etat,
        COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON raison = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE) = 0;
    virtual std::shared_ptr<const ResultatPermission> permission(const Permission &) = 0;
    virtual std::shared_ptr<const ResultatCertificat> erreur_certificat(const ErreurCertificat &) = 0;
    // The top document posts a string (chrome.webview.postMessage("…")), or any other JSON value;
    // whether WebMessageReceived was raised.
    virtual bool message_web(const std::wstring &source, const std::wstring &texte) = 0;
    virtual bool message_web_json(const std::wstring &source, const std::wstring &json) = 0;
    virtual void processus_perdu(COREWEBVIEW2_PROCESS_FAILED_KIND genre) = 0;
    virtual void plein_ecran(bool) = 0;
    virtual void titre(const std::wstring &) = 0;

protected:
    ~FausseVue() = default;
};

class FauxMoteur {
public:
    // Whether a runtime is installed (yes at first): without one, the
    // loader's two functions fail with HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND).
    virtual void installe(bool) = 0;
    // How the next environment creation answers; those after it succeed again.
    virtual void prochaine_creation(Creation) = 0;
    virtual std::vector<CreationLue> creations() const = 0;
    // The views made, one per controller whose creation completed, in order.
    virtual std::vector<FausseVue *> vues() const = 0;
    // Addresses starting with `debut` have no server: their navigations fail with this status.
    virtual void injoignable(const std::wstring &debut, COREWEBVIEW2_WEB_ERROR_STATUS statut) = 0;
    // Back to the first state: runtime installed, nothing recorded, every view forgotten.
    virtual void reinitialiser() = 0;

protected:
    ~FauxMoteur() = default;
};

// Turns the calling thread's message loop until `fait()` is true or
// `patience_ms` have passed; whether it came true.
template <class Condition> bool attendre(Condition fait, DWORD patience_ms = 20000) {
    const ULONGLONG fin = ::GetTickCount64() + patience_ms;
    while (!fait()) {
        const ULONGLONG maintenant = ::GetTickCount64();
        if (maintenant >= fin) return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(fin - maintenant), QS_ALLINPUT);
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    return true;
}

} // namespace faux_moteur

extern "C" FAUX_MOTEUR_API faux_moteur::FauxMoteur *faux_moteur_pilote();
