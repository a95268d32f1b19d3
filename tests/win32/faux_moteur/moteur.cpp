// The loader's two functions, the environment, the UI thread's queue, and
// the driver's engine.

#include "moteur.hpp"

#include <memory>

namespace faux_moteur {

namespace {

constexpr UINT message_travail = WM_APP + 0x46;

LRESULT CALLBACK procedure_file(HWND fenetre, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == message_travail) {
        const std::unique_ptr<std::function<void()>> travail(reinterpret_cast<std::function<void()> *>(lparam));
        (*travail)();
        return 0;
    }
    return ::DefWindowProcW(fenetre, message, wparam, lparam);
}

HINSTANCE ce_module() {
    HMODULE module = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&procedure_file), &module);
    return module;
}

std::optional<std::wstring> option_texte(ICoreWebView2EnvironmentOptions *options,
                                         HRESULT (STDMETHODCALLTYPE ICoreWebView2EnvironmentOptions::*lire)(LPWSTR *)) {
    LPWSTR texte = nullptr;
    std::optional<std::wstring> valeur;
    if (SUCCEEDED((options->*lire)(&texte)) && texte) valeur = texte;
    ::CoTaskMemFree(texte);
    return valeur;
}

} // namespace

Moteur &moteur() {
    // Never destroyed: at the program's end the views it holds would let go
    // of handlers whose program is already gone.
    static Moteur *const moteur = new Moteur;
    return *moteur;
}

HRESULT Moteur::sur_le_fil() const {
    return fil_ == ::GetCurrentThreadId() ? S_OK : RPC_E_WRONG_THREAD;
}

void Moteur::poster(std::function<void()> travail) const {
    auto *envoi = new std::function<void()>(std::move(travail));
    if (!file_ || !::PostMessageW(file_, message_travail, 0, reinterpret_cast<LPARAM>(envoi))) delete envoi;
}

std::vector<FausseVue *> Moteur::vues() const {
    std::vector<FausseVue *> vues;
    for (const auto &controleur : controleurs_)
        vues.push_back(controleur->vue.get());
    return vues;
}

VueWeb *Moteur::trouver(ICoreWebView2 *vue) const {
    for (const auto &controleur : controleurs_)
        if (static_cast<ICoreWebView2 *>(controleur->vue.get()) == vue) return controleur->vue.get();
    return nullptr;
}

std::vector<VueWeb *> Moteur::vues_de(const Environnement *environnement) const {
    std::vector<VueWeb *> vues;
    for (const auto &controleur : controleurs_)
        if (controleur->vue->environnement() == environnement) vues.push_back(controleur->vue.get());
    return vues;
}

void Moteur::injoignable(const std::wstring &debut, COREWEBVIEW2_WEB_ERROR_STATUS statut) {
    injoignables_.emplace_back(debut, statut);
}

std::optional<COREWEBVIEW2_WEB_ERROR_STATUS> Moteur::sans_serveur(const std::wstring &uri) const {
    for (const auto &[debut, statut] : injoignables_)
        if (uri.starts_with(debut)) return statut;
    return std::nullopt;
}

void Moteur::reinitialiser() {
    installe_ = true;
    prochaine_.reset();
    creations_.clear();
    controleurs_.clear();
    injoignables_.clear();
}

// Guess: with no runtime, or with a browser folder named (the fake has no
// private copy of the engine anywhere), the answer is ERROR_FILE_NOT_FOUND
// and no version.
HRESULT Moteur::version(LPWSTR *version) const {
    if (!version) return E_POINTER;
    *version = nullptr;
    if (!installe_) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    return rendre_texte(version, version_moteur);
}

// As the loader does: the call returns at once; a failure to find the
// runtime (or any other the driver chose) is its return value and no handler
// is called; otherwise the handler runs at a later turn of the calling
// thread's message loop, never inside the call. The fake serves one UI
// thread, the first to create an environment.
HRESULT Moteur::creer_environnement(PCWSTR dossier_navigateur, PCWSTR dossier_donnees,
                                    ICoreWebView2EnvironmentOptions *options,
                                    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler *gestionnaire) {
    CreationLue lue;
    if (dossier_navigateur) lue.dossier_navigateur = dossier_navigateur;
    if (dossier_donnees) lue.dossier_donnees = dossier_donnees;
    if (options) {
        lue.options = true;
        lue.arguments_navigateur =
            option_texte(options, &ICoreWebView2EnvironmentOptions::get_AdditionalBrowserArguments);
        lue.langue = option_texte(options, &ICoreWebView2EnvironmentOptions::get_Language);
        lue.version_cible = option_texte(options, &ICoreWebView2EnvironmentOptions::get_TargetCompatibleBrowserVersion);
        BOOL oui = FALSE;
        if (SUCCEEDED(options->get_AllowSingleSignOnUsingOSPrimaryAccount(&oui))) lue.connexion_unique = oui != FALSE;
        const auto options2 =
            Ref(options).demander<ICoreWebView2EnvironmentOptions2>(IID_ICoreWebView2EnvironmentOptions2);
        if (options2 && SUCCEEDED(options2->get_ExclusiveUserDataFolderAccess(&oui)))
            lue.acces_exclusif_donnees = oui != FALSE;
    }
    const Creation creation = prochaine_.value_or(Creation{});
    prochaine_.reset();

    HRESULT retour = creation.retour;
    if (!installe_ || dossier_navigateur)
        retour = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    else if (SUCCEEDED(retour) && !gestionnaire)
        retour = E_POINTER;
    if (SUCCEEDED(retour) && !file_) {
        static const ATOM classe = [] {
            WNDCLASSEXW description{};
            description.cbSize = sizeof description;
            description.lpfnWndProc = procedure_file;
            description.hInstance = ce_module();
            description.lpszClassName = L"FauxMoteurFile";
            return ::RegisterClassExW(&description);
        }();
        file_ = classe ? ::CreateWindowExW(0, MAKEINTATOM(classe), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                           ce_module(), nullptr)
                       : nullptr;
        if (file_)
            fil_ = ::GetCurrentThreadId();
        else
            retour = HRESULT_FROM_WIN32(::GetLastError());
    } else if (SUCCEEDED(retour) && FAILED(sur_le_fil())) {
        retour = RPC_E_WRONG_THREAD;
    }
    lue.reponse = retour;
    creations_.push_back(std::move(lue));
    if (FAILED(retour)) return retour;

    poster([gestionnaire = Ref(gestionnaire), achevement = creation.achevement] {
        if (FAILED(achevement)) {
            gestionnaire->Invoke(achevement, nullptr);
            return;
        }
        gestionnaire->Invoke(S_OK, creer<Environnement>().get());
    });
    return S_OK;
}

// As the environment's creation: the handler runs at a later turn of the
// loop. Guesses: a parent that is not a window is refused at once
// (E_INVALIDARG); one destroyed before the creation completes makes it
// fail with ERROR_INVALID_STATE; so does a browser process gone.
HRESULT
Environnement::CreateCoreWebView2Controller(HWND parent,
                                            ICoreWebView2CreateCoreWebView2ControllerCompletedHandler *gestionnaire) {
    if (const HRESULT etat = sur_le_fil(); FAILED(etat)) return etat;
    if (!gestionnaire) return E_POINTER;
    if (!::IsWindow(parent)) return E_INVALIDARG;
    if (perdu) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    poster([environnement = Ref(this), gestionnaire = Ref(gestionnaire), parent] {
        if (!::IsWindow(parent) || environnement->perdu) {
            gestionnaire->Invoke(HRESULT_FROM_WIN32(ERROR_INVALID_STATE), nullptr);
            return;
        }
        const auto controleur = creer<Controleur>(creer<VueWeb>(environnement, parent));
        moteur().ajouter(controleur);
        gestionnaire->Invoke(S_OK, controleur.get());
    });
    return S_OK;
}

HRESULT Environnement::CreateWebResourceResponse(IStream *contenu, int statut, LPCWSTR raison, LPCWSTR en_tetes,
                                                 ICoreWebView2WebResourceResponse **reponse) {
    if (const HRESULT etat = sur_le_fil(); FAILED(etat)) return etat;
    if (!reponse) return E_POINTER;
    return creer<ReponseWeb>(contenu, statut, ou_vide(raison), lire_lignes_en_tetes(ou_vide(en_tetes))).rendre(reponse);
}

HRESULT Environnement::get_BrowserVersionString(LPWSTR *valeur) {
    return rendre_texte(valeur, version_moteur);
}

} // namespace faux_moteur

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browserExecutableFolder, PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions *environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler *environmentCreatedHandler) {
    return faux_moteur::moteur().creer_environnement(browserExecutableFolder, userDataFolder, environmentOptions,
                                                     environmentCreatedHandler);
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    GetAvailableCoreWebView2BrowserVersionString(PCWSTR browserExecutableFolder, LPWSTR *versionInfo) {
    if (browserExecutableFolder) {
        if (versionInfo) *versionInfo = nullptr;
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    return faux_moteur::moteur().version(versionInfo);
}

extern "C" FAUX_MOTEUR_API faux_moteur::FauxMoteur *faux_moteur_pilote() {
    return &faux_moteur::moteur();
}
