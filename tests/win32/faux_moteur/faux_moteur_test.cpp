// The fake engine, proved with a minimal client of the engine's SDK. The
// client loads WebView2Loader.dll from the executable's own folder as the
// program does, creates the environment and a controller on a real window by
// turning the message loop, and the driver plays the page: the order of the
// events, a navigation cancelled or redirected, a deferral completed later, a
// response's bytes read back, the runtime missing.

#include "com.hpp"
#include "pilote.hpp"

#include <shlwapi.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fm = faux_moteur;
using fm::attendre;
using fm::creer;
using fm::Ref;

// One handler, whatever its interface: Invoke calls `appel`.
template <class Interface, const IID &iid, class... Arguments> class Rappel final : public fm::Objet<Interface, iid> {
public:
    // The constructor is a template so that a lambda of any type can be passed straight to creer;
    // std::function then hides that type, and one Rappel class serves every handler of the same
    // interface.
    template <class Appel> explicit Rappel(Appel appel) : appel_(std::move(appel)) {}
    // Arguments must repeat the parameter types of the interface's Invoke exactly, or this
    // override does not compile. The lambda's HRESULT is what the engine receives, so each lambda
    // has to return one.
    HRESULT STDMETHODCALLTYPE Invoke(Arguments... arguments) override { return appel_(arguments...); }

private:
    std::function<HRESULT(Arguments...)> appel_;
};

using SurEnvironnement =
    Rappel<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
           IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment *>;
using SurControleur =
    Rappel<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
           IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller *>;
using SurDebut = Rappel<ICoreWebView2NavigationStartingEventHandler, IID_ICoreWebView2NavigationStartingEventHandler,
                        ICoreWebView2 *, ICoreWebView2NavigationStartingEventArgs *>;
using SurSource = Rappel<ICoreWebView2SourceChangedEventHandler, IID_ICoreWebView2SourceChangedEventHandler,
                         ICoreWebView2 *, ICoreWebView2SourceChangedEventArgs *>;
using SurContenu = Rappel<ICoreWebView2ContentLoadingEventHandler, IID_ICoreWebView2ContentLoadingEventHandler,
                          ICoreWebView2 *, ICoreWebView2ContentLoadingEventArgs *>;
using SurFin = Rappel<ICoreWebView2NavigationCompletedEventHandler, IID_ICoreWebView2NavigationCompletedEventHandler,
                      ICoreWebView2 *, ICoreWebView2NavigationCompletedEventArgs *>;
using SurRessource =
    Rappel<ICoreWebView2WebResourceRequestedEventHandler, IID_ICoreWebView2WebResourceRequestedEventHandler,
           ICoreWebView2 *, ICoreWebView2WebResourceRequestedEventArgs *>;
using SurFenetre = Rappel<ICoreWebView2NewWindowRequestedEventHandler, IID_ICoreWebView2NewWindowRequestedEventHandler,
                          ICoreWebView2 *, ICoreWebView2NewWindowRequestedEventArgs *>;
using SurTelechargement =
    Rappel<ICoreWebView2DownloadStartingEventHandler, IID_ICoreWebView2DownloadStartingEventHandler, ICoreWebView2 *,
           ICoreWebView2DownloadStartingEventArgs *>;
using SurEtat = Rappel<ICoreWebView2StateChangedEventHandler, IID_ICoreWebView2StateChangedEventHandler,
                       ICoreWebView2DownloadOperation *, IUnknown *>;
using SurMessage = Rappel<ICoreWebView2WebMessageReceivedEventHandler, IID_ICoreWebView2WebMessageReceivedEventHandler,
                          ICoreWebView2 *, ICoreWebView2WebMessageReceivedEventArgs *>;
using SurPermission =
    Rappel<ICoreWebView2PermissionRequestedEventHandler, IID_ICoreWebView2PermissionRequestedEventHandler,
           ICoreWebView2 *, ICoreWebView2PermissionRequestedEventArgs *>;
using SurCertificat = Rappel<ICoreWebView2ServerCertificateErrorDetectedEventHandler,
                             IID_ICoreWebView2ServerCertificateErrorDetectedEventHandler, ICoreWebView2 *,
                             ICoreWebView2ServerCertificateErrorDetectedEventArgs *>;
using SurPerte = Rappel<ICoreWebView2ProcessFailedEventHandler, IID_ICoreWebView2ProcessFailedEventHandler,
                        ICoreWebView2 *, ICoreWebView2ProcessFailedEventArgs *>;

// A string that the engine allocated, taken and freed.
std::wstring prendre(LPWSTR texte) {
    // A null pointer becomes an empty string. The copy is made before the free on the next line,
    // which accepts null, so a caller may pass an out parameter that was left at nullptr.
    std::wstring copie = texte ? texte : L"";
    ::CoTaskMemFree(texte);
    return copie;
}

// Reads one request header as text. A header that can't be read gives "(aucun)" instead of an
// empty string, so a missing header and an empty one stay distinct in the expected event lines.
std::wstring en_tete(ICoreWebView2HttpRequestHeaders *en_tetes, const wchar_t *nom) {
    LPWSTR valeur = nullptr;
    // The value is taken, and so freed, only when the call succeeded; on failure valeur is not
    // looked at.
    return SUCCEEDED(en_tetes->GetHeader(nom, &valeur)) ? prendre(valeur) : L"(aucun)";
}

// The options the program gives, as an object of its own.
class Options final : public fm::Objet<ICoreWebView2EnvironmentOptions, IID_ICoreWebView2EnvironmentOptions> {
public:
    // The getters answer with fixed values and the setters refuse, so what the engine records
    // about an environment can be compared with constants. Each string is handed out through
    // rendre_texte, since the caller of a COM getter frees what it gets.
    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR *valeur) override {
        return fm::rendre_texte(valeur, L"--lang=fr");
    }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR *valeur) override { return fm::rendre_texte(valeur, L"fr-FR"); }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR) override { return E_NOTIMPL; }
    // A null string with S_OK says that no version is asked for; the creation test expects
    // version_cible to be unset as a result.
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR *valeur) override {
        *valeur = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR) override { return E_NOTIMPL; }
    // TRUE differs from the FALSE a missing answer would leave, so the test's check of
    // connexion_unique proves that this getter was really called.
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL *valeur) override {
        *valeur = TRUE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return E_NOTIMPL; }
};

// The loader, found and loaded as the program finds and loads it.
struct Chargeur {
    // All three stay null until charger fills them. A null module means that the DLL didn't load,
    // and a null function that its export wasn't found.
    HMODULE module = nullptr;
    // Taking the type from the SDK's own declaration keeps the signature and calling convention of
    // the pointer in step with the header.
    decltype(&CreateCoreWebView2EnvironmentWithOptions) creer_environnement = nullptr;
    decltype(&GetAvailableCoreWebView2BrowserVersionString) version = nullptr;
};

// Builds the DLL's full path from the executable's, loads it and looks up the two exports.
// Failures are not reported here: the pointers stay null and the caller has to test them. The
// module in the result must be released with FreeLibrary, as TearDown does.
Chargeur charger() {
    wchar_t programme[MAX_PATH];
    const DWORD longueur = ::GetModuleFileNameW(nullptr, programme, MAX_PATH);
    std::wstring chemin(programme, longueur);
    // Keeps the folder with its final backslash: C:\\essais\\essai.exe is cut to C:\\essais\\, and
    // the DLL's name can be appended directly.
    chemin.resize(chemin.rfind(L'\\') + 1);
    chemin += L"WebView2Loader.dll";
    Chargeur chargeur;
    // With a full path, this flag makes Windows look for the DLL's own dependencies beginning in
    // the DLL's folder instead of the executable's. Here the two are the same folder.
    chargeur.module = ::LoadLibraryExW(chemin.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    // Leaves both function pointers null, which the assertion in SetUp on creer_environnement
    // turns into a failed test.
    if (!chargeur.module) return chargeur;
    // Through the generic function type, as GetProcAddress's answer has none.
    chargeur.creer_environnement = reinterpret_cast<decltype(chargeur.creer_environnement)>(
        reinterpret_cast<void (*)()>(::GetProcAddress(chargeur.module, "CreateCoreWebView2EnvironmentWithOptions")));
    // The same double cast as above, for the version query. This pointer isn't checked in SetUp;
    // the first test asserts it before calling it.
    chargeur.version = reinterpret_cast<decltype(chargeur.version)>(reinterpret_cast<void (*)()>(
        ::GetProcAddress(chargeur.module, "GetAvailableCoreWebView2BrowserVersionString")));
    return chargeur;
}

// One view seen from both sides: the two COM interfaces that a client holds, and the driver's
// object that plays the page. The first two are counted references; fausse is a plain pointer that
// owns nothing.
struct Vue {
    Ref<ICoreWebView2Controller> controleur;
    Ref<ICoreWebView2> vue;
    // Stays null when the driver's newest view is not the one just created, so the tests assert it
    // before using it.
    fm::FausseVue *fausse = nullptr;
};

// Shared ground for the tests: each one starts with COM initialised, a driver put back to its
// initial state, the loader's functions and a hidden window, and gives all of it back in TearDown.
// The helpers turn the asynchronous creations into plain calls by running the message loop.
class FauxMoteur : public ::testing::Test {
protected:
    void SetUp() override {
        // A single-threaded apartment, because the answers come through this thread's message
        // loop. SUCCEEDED also accepts S_FALSE, which COM returns when the thread was already
        // initialised in the same mode.
        ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        // The driver is one object for the whole process, so views, recorded creations or settings
        // from an earlier test would otherwise be seen by this one.
        pilote().reinitialiser();
        chargeur_ = charger();
        // Also covers a DLL that didn't load, since charger then leaves this pointer null. After a
        // fatal failure here GoogleTest skips the test's body.
        ASSERT_NE(chargeur_.creer_environnement, nullptr);
        // Parent of the first view in most tests; a test that needs a second window makes and
        // destroys its own.
        fenetre_ = creer_fenetre();
        ASSERT_NE(fenetre_, nullptr);
    }

    // Undoes SetUp in an order that matters: views are closed while their window and the DLL's
    // code still exist, then the driver is reset, and COM is left last.
    void TearDown() override {
        // Closed views let go of this test's handlers.
        for (fm::FausseVue *vue : pilote().vues())
            vue->controleur()->Close();
        // Comes after the closing loop, which needs the driver's list of views to reach their
        // controllers.
        pilote().reinitialiser();
        ::DestroyWindow(fenetre_);
        ::FreeLibrary(chargeur_.module);
        ::CoUninitialize();
    }

    // The driver reached directly by the test and the engine reached through the loaded functions
    // share their state only because both come from the same module; the first test checks that
    // this holds.
    static fm::FauxMoteur &pilote() { return *faux_moteur_pilote(); }

    // Makes a top-level window that is never shown. The caller owns it and must destroy it.
    static HWND creer_fenetre() {
        // A function-local static, so the class is registered once per process: a second
        // registration under the same name would fail, and this function runs for each test and
        // sometimes twice in one.
        static const ATOM classe = [] {
            WNDCLASSEXW description{};
            description.cbSize = sizeof description;
            // No window procedure of its own is needed: the default one handles the messages, and
            // the engine's answers don't depend on this window's code.
            description.lpfnWndProc = ::DefWindowProcW;
            description.hInstance = ::GetModuleHandleW(nullptr);
            description.lpszClassName = L"FauxMoteurEssai";
            return ::RegisterClassExW(&description);
        }();
        // The class is named by its atom. 800 by 600 is the outer size, borders and title
        // included, so tests compare a view's bounds with GetClientRect and not with these
        // numbers.
        return ::CreateWindowExW(0, MAKEINTATOM(classe), L"Essai", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr,
                                 nullptr, ::GetModuleHandleW(nullptr), nullptr);
    }

    // The environment, as the program will make it: the call, then the
    // message loop until the handler has answered.
    Ref<ICoreWebView2Environment> environnement() {
        // The handler writes into these locals by reference, which is why the function runs the
        // message loop before it returns. The method's own name is hidden by this variable from
        // here on.
        Ref<ICoreWebView2Environment> environnement;
        // A flag apart from the pointer, so that an answer carrying a null environment still ends
        // the wait and shows up as a failed expectation on etat.
        bool repondu = false;
        // The Ref made by creer is a temporary that goes away at the end of this statement, before
        // the handler runs. The engine therefore has to hold its own reference to the handler
        // until it has answered.
        const HRESULT retour =
            chargeur_.creer_environnement(nullptr, L"C:\\donnees\\EBWebView", nullptr,
                                          creer<SurEnvironnement>([&](HRESULT etat, ICoreWebView2Environment *cree) {
                                              EXPECT_EQ(etat, S_OK);
                                              // The pointer received is wrapped in a Ref so that
                                              // the environment outlives the handler's call.
                                              environnement = Ref(cree);
                                              repondu = true;
                                              return S_OK;
                                          }).get());
        // The value returned by the call only says that the creation was accepted; the outcome
        // itself is the etat given to the handler. These are EXPECT checks because ASSERT can't be
        // used in a function that returns a value.
        EXPECT_EQ(retour, S_OK);
        EXPECT_TRUE(attendre([&] { return repondu; }));
        return environnement;
    }

    // Creates a controller on the given window, waits for it, then finds the driver's object for
    // it. It can be called several times with one environment, with a different parent for each
    // view.
    Vue vue(ICoreWebView2Environment *environnement, HWND parent) {
        Vue vue;
        bool repondu = false;
        EXPECT_EQ(environnement->CreateCoreWebView2Controller(
                      parent, creer<SurControleur>([&](HRESULT etat, ICoreWebView2Controller *controleur) {
                                  EXPECT_EQ(etat, S_OK);
                                  vue.controleur = Ref(controleur);
                                  repondu = true;
                                  return S_OK;
                              }).get()),
                  S_OK);
        EXPECT_TRUE(attendre([&] { return repondu; }));
        // Skipped when the creation gave no controller; vue.vue then stays null as well.
        if (vue.controleur) vue.controleur->get_CoreWebView2(vue.vue.sortie());
        // The newest view is the last in the driver's list. With one view already open, the second
        // call finds two entries and takes the second.
        const auto vues = pilote().vues();
        // The interface pointers are compared to make sure that the last entry is the view just
        // created; otherwise fausse remains null and the caller's assertion stops the test.
        if (!vues.empty() && vues.back()->vue() == vue.vue.get()) vue.fausse = vues.back();
        return vue;
    }

    // Every navigation event, written down in the order it came.
    static void ecouter(ICoreWebView2 *vue, std::vector<std::wstring> &evenements) {
        // The subscriptions need somewhere to write their token. One variable serves them all
        // because none of these handlers is removed one by one.
        EventRegistrationToken jeton;
        vue->add_NavigationStarting(
            creer<SurDebut>([&](ICoreWebView2 *, ICoreWebView2NavigationStartingEventArgs *args) {
                LPWSTR uri = nullptr;
                BOOL utilisateur = FALSE, redirigee = FALSE;
                UINT64 identifiant = 0;
                Ref<ICoreWebView2HttpRequestHeaders> en_tetes;
                args->get_Uri(&uri);
                args->get_IsUserInitiated(&utilisateur);
                args->get_IsRedirected(&redirigee);
                args->get_NavigationId(&identifiant);
                args->get_RequestHeaders(en_tetes.sortie());
                const std::wstring adresse = prendre(uri);
                evenements.push_back(L"debut " + adresse + L" utilisateur=" + std::to_wstring(utilisateur) +
                                     L" redirigee=" + std::to_wstring(redirigee) + L" referer=" +
                                     en_tete(en_tetes.get(), L"referer") + L" #" + std::to_wstring(identifiant));
                // The event is written down first, so a cancelled navigation still leaves its
                // "debut" line. The search looks at the address of this event alone; a redirection
                // raises the event again with the new address, so it can be cancelled at that
                // point.
                if (adresse.find(L"interdit") != std::wstring::npos) args->put_Cancel(TRUE);
                return S_OK;
            }).get(),
            &jeton);
        // vue is captured by value, as it is a parameter of a function that has returned by the
        // time the event comes, while evenements belongs to the caller and is captured by
        // reference.
        vue->add_SourceChanged(creer<SurSource>([&, vue](ICoreWebView2 *, ICoreWebView2SourceChangedEventArgs *) {
                                   LPWSTR source = nullptr;
                                   // This event's arguments carry no address, so it is asked of
                                   // the view, which must already give the new one when the event
                                   // is raised.
                                   vue->get_Source(&source);
                                   evenements.push_back(L"source " + prendre(source));
                                   return S_OK;
                               }).get(),
                               &jeton);
        vue->add_ContentLoading(creer<SurContenu>([&](ICoreWebView2 *, ICoreWebView2ContentLoadingEventArgs *args) {
                                    BOOL erreur = FALSE;
                                    UINT64 identifiant = 0;
                                    args->get_IsErrorPage(&erreur);
                                    args->get_NavigationId(&identifiant);
                                    // erreur tells the engine's own error page from a real
                                    // document: it is 1 only in the case where the server can't be
                                    // reached.
                                    evenements.push_back(L"contenu erreur=" + std::to_wstring(erreur) + L" #" +
                                                         std::to_wstring(identifiant));
                                    return S_OK;
                                }).get(),
                                &jeton);
        vue->add_NavigationCompleted(
            creer<SurFin>([&](ICoreWebView2 *, ICoreWebView2NavigationCompletedEventArgs *args) {
                BOOL succes = FALSE;
                COREWEBVIEW2_WEB_ERROR_STATUS statut{};
                UINT64 identifiant = 0;
                args->get_IsSuccess(&succes);
                args->get_WebErrorStatus(&statut);
                args->get_NavigationId(&identifiant);
                // The status prints as the number of its enumerator. The tests expect 0 beside
                // succes=1, and build the other lines from the SDK's constants instead of writing
                // the numbers out.
                evenements.push_back(L"fin succes=" + std::to_wstring(succes) + L" statut=" + std::to_wstring(statut) +
                                     L" #" + std::to_wstring(identifiant));
                return S_OK;
            }).get(),
            &jeton);
    }

    // Filled in by SetUp. Its function pointers are valid only until TearDown frees the module.
    Chargeur chargeur_;
    HWND fenetre_ = nullptr;
};

// Compares the module loaded by path with the one that contains the driver's function. Were they
// two copies, the driver would steer an engine that the client never calls.
TEST_F(FauxMoteur, IsTheLoaderBesideTheProgramWithTheSdksFunctions) {
    // Found from the function's address. The flag for an unchanged count means that this handle is
    // only for comparing and must not be freed.
    HMODULE pilote_module = nullptr;
    ASSERT_TRUE(
        ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                             reinterpret_cast<LPCWSTR>(&faux_moteur_pilote), &pilote_module));
    EXPECT_EQ(chargeur_.module, pilote_module);
    ASSERT_NE(chargeur_.version, nullptr);
    LPWSTR version = nullptr;
    // A null folder asks for the installed runtime, which is the driver's state after a reset.
    ASSERT_EQ(chargeur_.version(nullptr, &version), S_OK);
    EXPECT_EQ(prendre(version), L"131.0.2903.40");
}

// Creations must not call their handler from inside the call. Each one is checked twice: not
// answered right after the call, answered once the message loop has turned. In between, the test
// reads what the driver recorded.
TEST_F(FauxMoteur, AnswersTheEnvironmentAndTheControllerOnlyFromTheMessageLoop) {
    bool environnement_repondu = false;
    Ref<ICoreWebView2Environment> environnement;
    ASSERT_EQ(chargeur_.creer_environnement(nullptr, L"C:\\donnees\\EBWebView", creer<Options>().get(),
                                            creer<SurEnvironnement>([&](HRESULT etat, ICoreWebView2Environment *cree) {
                                                EXPECT_EQ(etat, S_OK);
                                                environnement = Ref(cree);
                                                environnement_repondu = true;
                                                return S_OK;
                                            }).get()),
              S_OK);
    // No message has been processed since the call, so a true value here would mean that the
    // handler ran inside it.
    EXPECT_FALSE(environnement_repondu);
    ASSERT_TRUE(attendre([&] { return environnement_repondu; }));
    ASSERT_TRUE(environnement);

    const auto creations = pilote().creations();
    ASSERT_EQ(creations.size(), 1u);
    // Null was passed for the browser's folder, and the record keeps that apart from a folder that
    // was given.
    EXPECT_FALSE(creations[0].dossier_navigateur);
    EXPECT_EQ(creations[0].dossier_donnees, L"C:\\donnees\\EBWebView");
    EXPECT_TRUE(creations[0].options);
    // From here on the values come from the getters of Options, which shows that the engine read
    // the client's object and did not fill in defaults.
    EXPECT_EQ(creations[0].arguments_navigateur, L"--lang=fr");
    EXPECT_EQ(creations[0].langue, L"fr-FR");
    EXPECT_FALSE(creations[0].version_cible);
    EXPECT_TRUE(creations[0].connexion_unique);
    // Options implements only the first of the options interfaces, which has no such property, so
    // the engine has to fall back on false.
    EXPECT_FALSE(creations[0].acces_exclusif_donnees);

    bool controleur_repondu = false;
    Ref<ICoreWebView2Controller> controleur;
    ASSERT_EQ(environnement->CreateCoreWebView2Controller(
                  fenetre_, creer<SurControleur>([&](HRESULT etat, ICoreWebView2Controller *cree) {
                                EXPECT_EQ(etat, S_OK);
                                controleur = Ref(cree);
                                controleur_repondu = true;
                                return S_OK;
                            }).get()),
              S_OK);
    EXPECT_FALSE(controleur_repondu);
    // The view isn't listed before its answer either, so a test can't reach it through the driver
    // too early.
    EXPECT_TRUE(pilote().vues().empty());
    ASSERT_TRUE(attendre([&] { return controleur_repondu; }));
    ASSERT_EQ(pilote().vues().size(), 1u);
    fm::FausseVue &fausse = *pilote().vues()[0];
    // The same interface pointer on both sides: the driver's view and the client's controller are
    // one object.
    EXPECT_EQ(fausse.controleur(), controleur.get());
    EXPECT_EQ(fausse.parent(), fenetre_);
    RECT client;
    ::GetClientRect(fenetre_, &client);
    const RECT bornes = fausse.bornes();
    // A new view fills its parent's client area without any call to put_Bounds.
    EXPECT_TRUE(::EqualRect(&client, &bornes));

    // Every version of the view up to _14 is the same object.
    Ref<ICoreWebView2> vue;
    // S_OK and a reference written through sortie; the queries below start from this pointer.
    ASSERT_EQ(controleur->get_CoreWebView2(vue.sortie()), S_OK);
    EXPECT_TRUE(vue.demander<ICoreWebView2_4>(IID_ICoreWebView2_4));
    EXPECT_TRUE(vue.demander<ICoreWebView2_14>(IID_ICoreWebView2_14));
    // The controller must likewise answer to its fourth interface, which a later test uses for the
    // background colour and external drops.
    EXPECT_TRUE(Ref(controleur.get()).demander<ICoreWebView2Controller4>(IID_ICoreWebView2Controller4));
}

// How an environment's creation can answer, and what its handler then gets.
struct Creation {
    const char *nom;
    // Run on the driver after SetUp has reset it and before the creation, so it sets up this case
    // alone.
    std::function<void(fm::FauxMoteur &)> preparer;
    HRESULT retour;
    std::optional<HRESULT> achevement; // none: the handler is never called
};

// Adds the parameter to the fixture, so that these cases share its SetUp, TearDown and helpers.
class FauxMoteurCreation : public FauxMoteur, public ::testing::WithParamInterface<Creation> {};

// Proving that a handler is never called needs a bound on the wait. A second creation gives it:
// when that one has answered, the first has had its turn.
TEST_P(FauxMoteurCreation, AnswersAsTheDriverChose) {
    GetParam().preparer(pilote());
    // A list and not a flag, so that a handler called twice would fail the final comparison.
    std::vector<HRESULT> reponses;
    const HRESULT retour =
        chargeur_.creer_environnement(nullptr, L"C:\\donnees\\EBWebView", nullptr,
                                      creer<SurEnvironnement>([&](HRESULT etat, ICoreWebView2Environment *cree) {
                                          // The handler gets an environment exactly when the
                                          // status is a success; a failure must come with null.
                                          EXPECT_EQ(cree != nullptr, SUCCEEDED(etat));
                                          reponses.push_back(etat);
                                          return S_OK;
                                      }).get());
    EXPECT_EQ(retour, GetParam().retour);
    EXPECT_TRUE(reponses.empty());

    // A later creation that succeeds: its answer comes after whatever the
    // first one had to say, since both go through the same queue.
    pilote().installe(true);
    bool suivante = false;
    ASSERT_EQ(chargeur_.creer_environnement(nullptr, nullptr, nullptr,
                                            creer<SurEnvironnement>([&](HRESULT etat, ICoreWebView2Environment *) {
                                                EXPECT_EQ(etat, S_OK);
                                                suivante = true;
                                                return S_OK;
                                            }).get()),
              S_OK);
    ASSERT_TRUE(attendre([&] { return suivante; }));
    // For "echouee_plus_tard" the call returns S_OK and the list holds E_ABORT alone; for
    // "moteur_absent" the call itself fails and the list must still be empty.
    if (GetParam().achevement)
        EXPECT_EQ(reponses, std::vector<HRESULT>{*GetParam().achevement});
    else
        EXPECT_TRUE(reponses.empty());
    // A creation that was refused is recorded as well. Its reponse is the value returned by the
    // call, so "echouee_plus_tard" shows S_OK there and not E_ABORT.
    ASSERT_EQ(pilote().creations().size(), 2u);
    EXPECT_EQ(pilote().creations()[0].reponse, GetParam().retour);
}

// The names become part of the tests' names, which is why they hold only letters and underscores.
// Each case gives the preparation, the call's return value and what the handler receives, with
// std::nullopt where the call fails at once.
INSTANTIATE_TEST_SUITE_P(Reponses, FauxMoteurCreation,
                         ::testing::Values(Creation{"reussie", [](fm::FauxMoteur &) {}, S_OK, S_OK},
                                           Creation{"moteur_absent",
                                                    [](fm::FauxMoteur &moteur) { moteur.installe(false); },
                                                    HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), std::nullopt},
                                           Creation{"refusee_a_l_appel",
                                                    [](fm::FauxMoteur &moteur) {
                                                        // The first value is returned by the call and the
                                                        // second is meant for the handler; as the call
                                                        // fails, the second is never delivered.
                                                        moteur.prochaine_creation({E_ACCESSDENIED, S_OK});
                                                    },
                                                    E_ACCESSDENIED, std::nullopt},
                                           Creation{"echouee_plus_tard",
                                                    [](fm::FauxMoteur &moteur) {
                                                        // The reverse: the call is accepted and the failure
                                                        // comes later through the message loop, with no
                                                        // environment.
                                                        moteur.prochaine_creation({S_OK, E_ABORT});
                                                    },
                                                    S_OK, E_ABORT}),
                         [](const auto &cas) { return std::string(cas.param.nom); });

TEST_F(FauxMoteur, WithoutARuntimeTheVersionIsNotFoundEither) {
    pilote().installe(false);
    // A value that is not null and never dereferenced, so that the last check proves that the
    // function wrote null on failure and didn't just leave the variable alone.
    LPWSTR version = reinterpret_cast<LPWSTR>(1);
    EXPECT_EQ(chargeur_.version(nullptr, &version), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(version, nullptr);
}

TEST_F(FauxMoteur, NavigateRaisesItsEventsLaterInTheDocumentedOrder) {
    // this-> is required: the new variable has the method's name and already hides it in its own
    // initialiser. The same holds for vue on the next line.
    const auto environnement = this->environnement();
    const Vue vue = this->vue(environnement.get(), fenetre_);
    ASSERT_NE(vue.fausse, nullptr);
    std::vector<std::wstring> evenements;
    // Before Navigate, so that the "debut" line can't be missed.
    ecouter(vue.vue.get(), evenements);

    ASSERT_EQ(vue.vue->Navigate(L"https://localhost:8443/"), S_OK);
    // Navigate only queues the work; no event may come before the message loop turns.
    EXPECT_TRUE(evenements.empty());
    // "fin" is the last event of a navigation, so its arrival means that the sequence is complete
    // and can be compared as a whole.
    ASSERT_TRUE(attendre([&] { return !evenements.empty() && evenements.back().starts_with(L"fin"); }));
    EXPECT_EQ(evenements, (std::vector<std::wstring>{
                              L"debut https://localhost:8443/ utilisateur=0 redirigee=0 referer=(aucun) #1",
                              L"source https://localhost:8443/", L"contenu erreur=0 #1", L"fin succes=1 statut=0 #1"}));
    EXPECT_EQ(vue.fausse->source(), L"https://localhost:8443/");
    // An address with no scheme is refused by the call itself with E_INVALIDARG, not by a failed
    // navigation later.
    EXPECT_EQ(vue.vue->Navigate(L"sans schema"), E_INVALIDARG);
}

// Navigations that the page starts, and the events each one raises. The
// client cancels every address with "interdit" in it.
struct CasNavigation {
    const char *nom;
    fm::Navigation navigation;
    std::vector<std::wstring> evenements;
    bool annulee;
    // The view's address afterwards. It stays at about:blank after a cancellation, but becomes the
    // requested address even when the server can't be reached.
    std::wstring source; // afterwards
};

class FauxMoteurNavigation : public FauxMoteur, public ::testing::WithParamInterface<CasNavigation> {};

TEST_P(FauxMoteurNavigation, RaisesTheEventsOfItsOutcome) {
    // Set for all the cases, though only "sans_serveur" goes to this address. The status given
    // here is the one its "fin" line must carry.
    pilote().injoignable(L"https://absent.example/", COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT);
    const auto environnement = this->environnement();
    const Vue vue = this->vue(environnement.get(), fenetre_);
    ASSERT_NE(vue.fausse, nullptr);
    std::vector<std::wstring> evenements;
    ecouter(vue.vue.get(), evenements);

    // Unlike Navigate, the driver's naviguer raises the events before it returns, so the results
    // are read at once without turning the message loop.
    const auto resultat = vue.fausse->naviguer(GetParam().navigation);
    EXPECT_TRUE(resultat->terminee);
    EXPECT_EQ(resultat->annulee, GetParam().annulee);
    EXPECT_EQ(evenements, GetParam().evenements);
    EXPECT_EQ(vue.fausse->source(), GetParam().source);
}

// Headers as the page's own navigation would send them. The name is written "Referer" here while
// the handler asks for "referer": the expected line shows that the lookup ignores case.
const fm::EnTetes depuis_le_site{{L"Referer", L"https://localhost:8443/page"}, {L"Sec-Fetch-Site", L"same-origin"}};

// The cases show what each outcome leaves out. A cancelled navigation goes from "debut" straight
// to "fin", with neither source nor content. A redirection repeats "debut" with redirigee=1 under
// the same number, and only the final address becomes the source. An unreachable server still
// changes the source and loads content, marked erreur=1, before "fin" reports the failure.
INSTANTIATE_TEST_SUITE_P(
    Sorties, FauxMoteurNavigation,
    ::testing::Values(
        CasNavigation{
            "chargee",
            {L"https://localhost:8443/a", true, {}, depuis_le_site},
            {L"debut https://localhost:8443/a utilisateur=1 redirigee=0 referer=https://localhost:8443/page #1",
             L"source https://localhost:8443/a", L"contenu erreur=0 #1", L"fin succes=1 statut=0 #1"},
            false,
            L"https://localhost:8443/a"},
        CasNavigation{
            "annulee",
            {L"https://interdit.example/", false, {}, {}},
            {L"debut https://interdit.example/ utilisateur=0 redirigee=0 referer=(aucun) #1",
             L"fin succes=0 statut=" + std::to_wstring(COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED) + L" #1"},
            true,
            L"about:blank"},
        CasNavigation{"redirigee",
                      {L"https://localhost:8443/ancienne", false, {L"https://localhost:8443/nouvelle"}, {}},
                      {L"debut https://localhost:8443/ancienne utilisateur=0 redirigee=0 referer=(aucun) #1",
                       L"debut https://localhost:8443/nouvelle utilisateur=0 redirigee=1 referer=(aucun) #1",
                       L"source https://localhost:8443/nouvelle", L"contenu erreur=0 #1", L"fin succes=1 statut=0 #1"},
                      false,
                      L"https://localhost:8443/nouvelle"},
        CasNavigation{
            "redirection_annulee",
            {L"https://localhost:8443/sortie", false, {L"https://interdit.example/"}, {}},
            {L"debut https://localhost:8443/sortie utilisateur=0 redirigee=0 referer=(aucun) #1",
             L"debut https://interdit.example/ utilisateur=0 redirigee=1 referer=(aucun) #1",
             L"fin succes=0 statut=" + std::to_wstring(COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED) + L" #1"},
            true,
            L"about:blank"},
        CasNavigation{
            "sans_serveur",
            {L"https://absent.example/", false, {}, {}},
            {L"debut https://absent.example/ utilisateur=0 redirigee=0 referer=(aucun) #1",
             L"source https://absent.example/", L"contenu erreur=1 #1",
             L"fin succes=0 statut=" + std::to_wstring(COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT) + L" #1"},
            false,
            L"https://absent.example/"}),
    [](const auto &cas) { return std::string(cas.param.nom); });

// The shell's own pages: a handler answers from memory what the filter
// matches, and refuses (403) a request from another site.
struct CasRessource {
    const char *nom;
    fm::Requete requete;
    bool filtree;
    std::optional<fm::Reponse> reponse;
};

// The client's handler, as the program's will be.
void servir(ICoreWebView2 *vue, ICoreWebView2Environment *environnement) {
    // The event is raised only for addresses that match a filter, so the handler would never run
    // without this call.
    ASSERT_EQ(
        vue->AddWebResourceRequestedFilter(L"https://bramolet.localhost/*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL),
        S_OK);
    EventRegistrationToken jeton;
    // The handler outlives this function, so it captures a counted reference to the environment in
    // place of the raw parameter.
    ASSERT_EQ(vue->add_WebResourceRequested(
                  creer<SurRessource>([environnement = Ref(environnement)](
                                          ICoreWebView2 *, ICoreWebView2WebResourceRequestedEventArgs *args) {
                      Ref<ICoreWebView2WebResourceRequest> requete;
                      Ref<ICoreWebView2HttpRequestHeaders> en_tetes;
                      args->get_Request(requete.sortie());
                      requete->get_Headers(en_tetes.sortie());
                      Ref<ICoreWebView2WebResourceResponse> reponse;
                      // A request without the header reads as "(aucun)" and is therefore served;
                      // only the exact value "cross-site" is refused.
                      if (en_tete(en_tetes.get(), L"Sec-Fetch-Site") == L"cross-site") {
                          // No stream and no headers: the test reads this back as an empty body
                          // and an empty list of headers.
                          environnement->CreateWebResourceResponse(nullptr, 403, L"Forbidden", L"", reponse.sortie());
                      } else {
                          static const char page[] = "<p>Bonjour</p>";
                          // SHCreateMemStream copies the bytes and returns a stream whose one
                          // reference belongs to the caller, so adopter takes it over without
                          // adding another. The length leaves out the array's final zero: 15 bytes
                          // less one gives the 14 of the page.
                          const auto flux = Ref<IStream>::adopter(::SHCreateMemStream(
                              reinterpret_cast<const BYTE *>(page), static_cast<UINT>(sizeof page - 1)));
                          // The headers are one string with a line break between them. The engine
                          // splits it, and page_servie expects two pairs in this order.
                          environnement->CreateWebResourceResponse(
                              flux.get(), 200, L"OK", L"Content-Type: text/html\r\nCache-Control: no-store",
                              reponse.sortie());
                      }
                      // The response counts only once it is set on the arguments; the result of
                      // that call is the handler's own.
                      return args->put_Response(reponse.get());
                  }).get(),
                  &jeton),
              S_OK);
}

// The fixture with a request as its parameter; servir is called in the test's body, since it needs
// a view.
class FauxMoteurRessource : public FauxMoteur, public ::testing::WithParamInterface<CasRessource> {};

TEST_P(FauxMoteurRessource, GivesBackTheResponseTheHandlerSet) {
    const auto environnement = this->environnement();
    const Vue vue = this->vue(environnement.get(), fenetre_);
    ASSERT_NE(vue.fausse, nullptr);
    servir(vue.vue.get(), environnement.get());

    // Plays the page asking for a resource. The handler takes no deferral, so the result is
    // already complete on return.
    const auto resultat = vue.fausse->requete(GetParam().requete);
    EXPECT_TRUE(resultat->terminee);
    EXPECT_EQ(resultat->filtree, GetParam().filtree);
    // Status, reason, headers and body are compared together; for a request outside the filter
    // both sides are empty.
    EXPECT_EQ(resultat->reponse, GetParam().reponse);
}

// What the handler's stream and header string must look like when read back. Also used by the
// navigation test below, so a change to the page in servir has to be repeated here.
const fm::Reponse page_servie{
    200, L"OK", {{L"Content-Type", L"text/html"}, {L"Cache-Control", L"no-store"}}, "<p>Bonjour</p>"};

// The header of the second case is in lower case while the handler asks for "Sec-Fetch-Site", so
// this also relies on a lookup that ignores case. The third address has another host, matches no
// filter and gets no response.
INSTANTIATE_TEST_SUITE_P(
    Requetes, FauxMoteurRessource,
    ::testing::Values(CasRessource{"servie", {L"https://bramolet.localhost/index.html"}, true, page_servie},
                      CasRessource{"d_un_autre_site",
                                   {L"https://bramolet.localhost/index.html",
                                    L"GET",
                                    {{L"sec-fetch-site", L"cross-site"}},
                                    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT},
                                   true,
                                   fm::Reponse{403, L"Forbidden", {}, ""}},
                      CasRessource{"hors_filtre", {L"https://localhost:8443/"}, false, std::nullopt}),
    [](const auto &cas) { return std::string(cas.param.nom); });

// A full navigation, not just a request for a resource, must go through the same handler, and its
// response becomes the view's document.
TEST_F(FauxMoteur, ANavigationToAFilteredAddressShowsTheHandlersResponse) {
    const auto environnement = this->environnement();
    const Vue vue = this->vue(environnement.get(), fenetre_);
    ASSERT_NE(vue.fausse, nullptr);
    servir(vue.vue.get(), environnement.get());
    std::vector<std::wstring> evenements;
    ecouter(vue.vue.get(), evenements);

    ASSERT_EQ(vue.vue->Navigate(L"https://bramolet.localhost/index.html"), S_OK);
    ASSERT_TRUE(attendre([&] { return !evenements.empty() && evenements.back().starts_with(L"fin"); }));
    EXPECT_EQ(evenements.back(), L"fin succes=1 statut=0 #1");
    EXPECT_EQ(vue.fausse->document(), page_servie);
}

// The handler for a new window can't answer at once, because the view it must hand over is itself
// created asynchronously. The deferral keeps the request open in the meantime, and the test
// follows the request from pending to complete.
TEST_F(FauxMoteur, ANewWindowWaitsForItsDeferralAndThenNavigatesTheViewGiven) {
    const auto environnement = this->environnement();
    const Vue ouvrante = vue(environnement.get(), fenetre_);
    ASSERT_NE(ouvrante.fausse, nullptr);
    // Gives the opener an address, which the new view's navigation must later carry as its
    // Referer.
    ouvrante.fausse->naviguer({L"https://localhost:8443/page"});

    // As the program will: a deferral, a window and a controller of its own
    // whose events are heard from the start, the view handed over, then the
    // deferral completed.
    const HWND fenetre_surgie = creer_fenetre();
    // Declared outside the handlers so that the new controller is still held after they have
    // returned.
    Ref<ICoreWebView2Controller> controleur_surgi;
    std::vector<std::wstring> evenements;
    EventRegistrationToken jeton;
    ASSERT_EQ(ouvrante.vue->add_NewWindowRequested(
                  creer<SurFenetre>([&](ICoreWebView2 *, ICoreWebView2NewWindowRequestedEventArgs *args) {
                      Ref<ICoreWebView2Deferral> report;
                      // Has to be taken before the handler returns; without it the request would
                      // be settled then, with no view given.
                      EXPECT_EQ(args->GetDeferral(report.sortie()), S_OK);
                      // The outer handler returns before the inner one runs, so args and report
                      // are captured as counted references. The locals of the test can be captured
                      // by reference, since the test waits below.
                      return environnement->CreateCoreWebView2Controller(
                          fenetre_surgie, creer<SurControleur>([&, args = Ref(args), report](
                                                                   HRESULT etat, ICoreWebView2Controller *controleur) {
                                              EXPECT_EQ(etat, S_OK);
                                              controleur_surgi = Ref(controleur);
                                              Ref<ICoreWebView2> vue;
                                              controleur->get_CoreWebView2(vue.sortie());
                                              // Subscribed before the view is handed over, so the
                                              // engine's navigation of the new view is heard from
                                              // its first event.
                                              ecouter(vue.get(), evenements);
                                              // The view and the Handled flag must be set before
                                              // Complete, which is the moment when the engine
                                              // reads the answer.
                                              EXPECT_EQ(args->put_NewWindow(vue.get()), S_OK);
                                              EXPECT_EQ(args->put_Handled(TRUE), S_OK);
                                              // A marker among the events: as it comes first in
                                              // the expected list, it proves that the navigation
                                              // didn't start before the deferral was completed.
                                              evenements.push_back(L"report complete");
                                              return report->Complete();
                                          }).get());
                  }).get(),
                  &jeton),
              S_OK);

    // The address, whether the user asked for it, and the size wanted for the window.
    const auto resultat = ouvrante.fausse->nouvelle_fenetre(
        {L"https://localhost:8443/api/fenetre", true, {.a_taille = true, .largeur = 400, .hauteur = 300}});
    // The handler has returned but its deferral is still open, so the request must remain pending
    // until the message loop has delivered the controller.
    EXPECT_FALSE(resultat->terminee);
    ASSERT_TRUE(attendre([&] { return resultat->terminee; }));
    EXPECT_TRUE(resultat->traitee);
    // Views are listed in the order of their creation: the opener first, then the new one.
    ASSERT_EQ(pilote().vues().size(), 2u);
    fm::FausseVue *surgie = pilote().vues()[1];
    EXPECT_EQ(resultat->nouvelle, surgie);
    EXPECT_EQ(surgie->controleur(), controleur_surgi.get());
    EXPECT_EQ(surgie->parent(), fenetre_surgie);

    // The engine then navigates the new view itself, with the opener's address as Referer.
    ASSERT_TRUE(attendre([&] { return !evenements.empty() && evenements.back().starts_with(L"fin"); }));
    // utilisateur=1 is carried over from the request. The number is #1 although the opener has
    // already navigated once, so navigations are numbered for each view separately.
    EXPECT_EQ(evenements,
              (std::vector<std::wstring>{L"report complete",
                                         L"debut https://localhost:8443/api/fenetre utilisateur=1 redirigee=0 "
                                         L"referer=https://localhost:8443/page #1",
                                         L"source https://localhost:8443/api/fenetre", L"contenu erreur=0 #1",
                                         L"fin succes=1 statut=0 #1"}));
    ::DestroyWindow(fenetre_surgie);
}

// A download has two stages here: the handler chooses the path when it starts, and the file
// appears only when the driver ends it.
TEST_F(FauxMoteur, ADownloadGoesWhereTheHandlerSaidAndEndsWithStateChanged) {
    const auto environnement = this->environnement();
    const Vue vue = this->vue(environnement.get(), fenetre_);
    ASSERT_NE(vue.fausse, nullptr);
    wchar_t temporaire[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temporaire);
    const std::filesystem::path destination = std::filesystem::path(temporaire) / L"faux-moteur-rapport.pdf";
    // A file left behind by an interrupted run would defeat the later check that nothing has been
    // written yet. Removing a file that doesn't exist is no error.
    std::filesystem::remove(destination);

    std::vector<COREWEBVIEW2_DOWNLOAD_STATE> etats;
    EventRegistrationToken jeton;
    // The event belongs to the fourth version of the view's interface, so the view is first asked
    // for that one.
    ASSERT_EQ(Ref(vue.vue.get())
                  .demander<ICoreWebView2_4>(IID_ICoreWebView2_4)
                  ->add_DownloadStarting(
                      creer<SurTelechargement>([&](ICoreWebView2 *, ICoreWebView2DownloadStartingEventArgs *args) {
                          Ref<ICoreWebView2DownloadOperation> operation;
                          args->get_DownloadOperation(operation.sortie());
                          LPWSTR disposition = nullptr;
                          operation->get_ContentDisposition(&disposition);
                          EXPECT_EQ(prendre(disposition), L"attachment; filename=rapport.pdf");
                          EventRegistrationToken jeton_etat;
                          // Subscribed from inside the starting event, while the operation is at
                          // hand, so the change of state can't be missed.
                          operation->add_StateChanged(
                              creer<SurEtat>([&](ICoreWebView2DownloadOperation *emetteur, IUnknown *) {
                                  // The event's second argument carries nothing useful; the state
                                  // is read from the operation that raised the event.
                                  COREWEBVIEW2_DOWNLOAD_STATE etat{};
                                  emetteur->get_State(&etat);
                                  etats.push_back(etat);
                                  return S_OK;
                              }).get(),
                              &jeton_etat);
                          // Replaces the path that the engine suggests,
                          // C:\\Telechargements\\rapport.pdf below. That folder need not exist,
                          // because nothing is written there.
                          args->put_ResultFilePath(destination.c_str());
                          return args->put_Handled(TRUE);
                      }).get(),
                      &jeton),
              S_OK);

    const auto resultat =
        vue.fausse->telechargement({L"https://localhost:8443/rapport", L"attachment; filename=rapport.pdf",
                                    L"C:\\Telechargements\\rapport.pdf", L"application/pdf", "%PDF-1.7"});
    ASSERT_TRUE(resultat->terminee);
    EXPECT_FALSE(resultat->annule);
    EXPECT_TRUE(resultat->traite);
    EXPECT_EQ(resultat->chemin, destination.wstring());
    // Starting the download neither changes its state nor creates the file.
    EXPECT_TRUE(etats.empty());
    EXPECT_FALSE(std::filesystem::exists(destination));

    // Ending it as completed writes the bytes to the chosen path and raises StateChanged once,
    // both before the call returns.
    ASSERT_TRUE(vue.fausse->finir_telechargement(resultat->numero, COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED));
    EXPECT_EQ(etats, std::vector{COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED});
    // Opened in binary mode so that the bytes are compared as written, without any conversion of
    // line ends.
    std::ifstream fichier(destination, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(fichier), {}), "%PDF-1.7");
    // A download ends once: the second attempt is refused, even with another state.
    EXPECT_FALSE(vue.fausse->finir_telechargement(resultat->numero, COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED));
    // Windows doesn't let a file be deleted while this stream holds it open, so the close has to
    // come before the removal.
    fichier.close();
    std::filesystem::remove(destination);
}

// The page can post a string or any other JSON value. Both have a JSON form, but only the string
// can also be read as text.
TEST_F(FauxMoteur, AWebMessageComesWithItsSourceAndAsAStringOnlyWhenItIsOne) {
    const auto environnement = this->environnement();
    const Vue vue = this->vue(environnement.get(), fenetre_);
    ASSERT_NE(vue.fausse, nullptr);
    std::vector<std::wstring> recus;
    EventRegistrationToken jeton;
    ASSERT_EQ(vue.vue->add_WebMessageReceived(
                  creer<SurMessage>([&](ICoreWebView2 *, ICoreWebView2WebMessageReceivedEventArgs *args) {
                      LPWSTR source = nullptr, json = nullptr, texte = nullptr;
                      args->get_Source(&source);
                      args->get_WebMessageAsJson(&json);
                      // A failure is the normal answer for a value that isn't a string, so the
                      // status is kept and decides what goes into the line.
                      const HRESULT etat = args->TryGetWebMessageAsString(&texte);
                      // Each string is taken just once, because prendre frees it; texte is left
                      // alone when the call failed.
                      recus.push_back(prendre(source) + L" " + prendre(json) + L" " +
                                      (SUCCEEDED(etat) ? prendre(texte) : L"(pas une chaine)"));
                      return S_OK;
                  }).get(),
                  &jeton),
              S_OK);

    // A string whose content happens to look like JSON. Its JSON form is quoted and escaped, and
    // its text form is the original.
    EXPECT_TRUE(vue.fausse->message_web(L"https://localhost:8443/", L"{\"op\":\"app_name\"}"));
    // A real object: its JSON form is the text itself, and reading it as a string fails.
    EXPECT_TRUE(vue.fausse->message_web_json(L"https://localhost:8443/", L"{\"op\":1}"));
    EXPECT_EQ(recus, (std::vector<std::wstring>{
                         L"https://localhost:8443/ \"{\\\"op\\\":\\\"app_name\\\"}\" {\"op\":\"app_name\"}",
                         L"https://localhost:8443/ {\"op\":1} (pas une chaine)"}));
}

// Makes one call of each kind as a client would, then reads it back from the driver. The second
// part closes the view and checks that later calls fail while the driver's record can still be
// read.
TEST_F(FauxMoteur, RecordsWhatTheViewWasToldAndRefusesCallsOnceClosed) {
    const auto environnement = this->environnement();
    const Vue vue = this->vue(environnement.get(), fenetre_);
    ASSERT_NE(vue.fausse, nullptr);
    Ref<ICoreWebView2Settings> reglages;
    ASSERT_EQ(vue.vue->get_Settings(reglages.sortie()), S_OK);
    // Two settings only are changed; the comparison with attendus below also checks that the
    // others kept their defaults.
    reglages->put_AreDevToolsEnabled(FALSE);
    reglages->put_IsStatusBarEnabled(FALSE);
    // The completion handler may be null when the client doesn't need the answer; ExecuteScript
    // below allows the same.
    ASSERT_EQ(vue.vue->AddScriptToExecuteOnDocumentCreated(L"window.a = 1;", nullptr), S_OK);
    ASSERT_EQ(vue.vue->ExecuteScript(L"window.b = 2;", nullptr), S_OK);
    ASSERT_EQ(vue.vue->PostWebMessageAsJson(L"{\"id\":1}"), S_OK);
    // Recorded in JSON form like the other message: the text dit "oui" is expected back with
    // quotes around it and its inner quotes escaped.
    ASSERT_EQ(vue.vue->PostWebMessageAsString(L"dit \"oui\""), S_OK);
    const auto controleur4 = vue.controleur.demander<ICoreWebView2Controller4>(IID_ICoreWebView2Controller4);
    ASSERT_TRUE(controleur4);
    // A RECT holds edges and not a size: left 10, top 20, right 300 and bottom 400 make a view 290
    // wide and 380 high.
    ASSERT_EQ(controleur4->put_Bounds({10, 20, 300, 400}), S_OK);
    ASSERT_EQ(controleur4->put_IsVisible(FALSE), S_OK);
    // The colour's fields are in the order alpha, red, green, blue; 255 is fully opaque.
    ASSERT_EQ(controleur4->put_DefaultBackgroundColor({255, 0x12, 0x34, 0x56}), S_OK);
    // Half-transparent colours are refused. The refusal must also leave the earlier colour in
    // place, which the comparison of fond further down confirms.
    EXPECT_EQ(controleur4->put_DefaultBackgroundColor({128, 0, 0, 0}), E_INVALIDARG);
    ASSERT_EQ(controleur4->put_AllowExternalDrop(FALSE), S_OK);

    // Starts from the defaults of Reglages and changes the same two settings as the client did.
    fm::Reglages attendus;
    attendus.outils_developpement = false;
    attendus.barre_etat = false;
    EXPECT_EQ(vue.fausse->reglages(), attendus);
    EXPECT_EQ(vue.fausse->scripts_document(), std::vector<std::wstring>{L"window.a = 1;"});
    EXPECT_EQ(vue.fausse->scripts_executes(), std::vector<std::wstring>{L"window.b = 2;"});
    EXPECT_EQ(vue.fausse->messages_postes(), (std::vector<std::wstring>{L"{\"id\":1}", L"\"dit \\\"oui\\\"\""}));
    const RECT attendues{10, 20, 300, 400}, bornes = vue.fausse->bornes();
    EXPECT_TRUE(::EqualRect(&attendues, &bornes));
    EXPECT_FALSE(vue.fausse->visible());
    const COREWEBVIEW2_COLOR fond = vue.fausse->couleur_fond();
    // Compared field by field through vectors of int, since the SDK's colour structure has no
    // comparison of its own.
    EXPECT_EQ((std::vector<int>{fond.A, fond.R, fond.G, fond.B}), (std::vector<int>{255, 0x12, 0x34, 0x56}));
    EXPECT_FALSE(vue.fausse->depot_externe());
    EXPECT_FALSE(vue.fausse->fermee());

    // The client's references remain valid after Close, so the calls below reach a live object
    // that answers with an error.
    ASSERT_EQ(vue.controleur->Close(), S_OK);
    EXPECT_TRUE(vue.fausse->fermee());
    EXPECT_EQ(vue.vue->Navigate(L"https://localhost:8443/"), HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
    EXPECT_EQ(vue.vue->ExecuteScript(L"1", nullptr), HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
}

// Two requests for a decision: one answered after its handler has returned, through a deferral,
// and one answered inside the handler.
TEST_F(FauxMoteur, APermissionWaitsForItsDeferralAndACertificateErrorGetsTheActionSet) {
    const auto environnement = this->environnement();
    const Vue vue = this->vue(environnement.get(), fenetre_);
    ASSERT_NE(vue.fausse, nullptr);
    // Kept outside the handler so that the test itself can answer later, from its own body.
    Ref<ICoreWebView2PermissionRequestedEventArgs> demande;
    Ref<ICoreWebView2Deferral> report;
    EventRegistrationToken jeton;
    ASSERT_EQ(vue.vue->add_PermissionRequested(
                  creer<SurPermission>([&](ICoreWebView2 *, ICoreWebView2PermissionRequestedEventArgs *args) {
                      demande = Ref(args);
                      return args->GetDeferral(report.sortie());
                  }).get(),
                  &jeton),
              S_OK);

    const auto permission =
        vue.fausse->permission({L"https://localhost:8443/", COREWEBVIEW2_PERMISSION_KIND_CAMERA, true});
    ASSERT_TRUE(demande && report);
    // The handler has run, as demande and report show, but the open deferral keeps the request
    // pending.
    EXPECT_FALSE(permission->terminee);
    COREWEBVIEW2_PERMISSION_KIND genre{};
    demande->get_PermissionKind(&genre);
    EXPECT_EQ(genre, COREWEBVIEW2_PERMISSION_KIND_CAMERA);
    // The state is set before Complete, since completing the deferral is what makes the engine
    // read it.
    demande->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
    ASSERT_EQ(report->Complete(), S_OK);
    ASSERT_TRUE(attendre([&] { return permission->terminee; }));
    EXPECT_EQ(permission->etat, COREWEBVIEW2_PERMISSION_STATE_DENY);
    // A deferral can be completed once; the second call gets an error and doesn't change the
    // result.
    EXPECT_EQ(report->Complete(), HRESULT_FROM_WIN32(ERROR_INVALID_STATE));

    // The handler allows only the one certificate it knows.
    const std::wstring connu = L"-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
    const auto vue14 = vue.vue.demander<ICoreWebView2_14>(IID_ICoreWebView2_14);
    ASSERT_TRUE(vue14);
    ASSERT_EQ(
        vue14->add_ServerCertificateErrorDetected(
            creer<SurCertificat>([&](ICoreWebView2 *, ICoreWebView2ServerCertificateErrorDetectedEventArgs *args) {
                Ref<ICoreWebView2Certificate> certificat;
                LPWSTR pem = nullptr;
                // The order of the tests matters: the certificate is used only if it was obtained,
                // and pem is taken, and so freed, only if the conversion succeeded.
                if (SUCCEEDED(args->get_ServerCertificate(certificat.sortie())) &&
                    SUCCEEDED(certificat->ToPemEncoding(&pem)) && prendre(pem) == connu)
                    return args->put_Action(COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_ALWAYS_ALLOW);
                // Leaves the action as it was, and S_OK only says that the handler ran without
                // error. The refused certificate is therefore expected to end with the DEFAULT
                // action.
                return S_OK;
            }).get(),
            &jeton),
        S_OK);
    // No deferral is taken here, so both results are complete on return. The same address is used
    // twice: only the certificate makes the difference.
    const auto admis = vue.fausse->erreur_certificat({L"https://localhost:8443/", connu});
    const auto refuse = vue.fausse->erreur_certificat({L"https://localhost:8443/", L"un autre"});
    EXPECT_TRUE(admis->terminee && refuse->terminee);
    EXPECT_EQ(admis->action, COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_ALWAYS_ALLOW);
    EXPECT_EQ(refuse->action, COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_DEFAULT);
}

// Compares two losses on two views of the same environment: a renderer's, which only its own view
// hears of and survives, and the browser's, which ends both views and the environment with them.
TEST_F(FauxMoteur, ARenderersEndConcernsItsViewAndTheBrowsersEndEveryViewWhichThenRefusesCalls) {
    const auto environnement = this->environnement();
    const Vue premiere = vue(environnement.get(), fenetre_);
    const HWND autre_fenetre = creer_fenetre();
    // A second view needs its own window but shares the environment, and with it the browser
    // process.
    const Vue seconde = vue(environnement.get(), autre_fenetre);
    ASSERT_TRUE(premiere.fausse && seconde.fausse);
    std::vector<std::wstring> pertes;
    // Goes through pointers so that the Vue objects aren't copied and the address can tell which
    // of the two it is.
    for (const Vue *vue : {&premiere, &seconde}) {
        EventRegistrationToken jeton;
        const std::wstring nom = vue == &premiere ? L"premiere" : L"seconde";
        ASSERT_EQ(vue->vue->add_ProcessFailed(
                      creer<SurPerte>([&, nom](ICoreWebView2 *, ICoreWebView2ProcessFailedEventArgs *args) {
                          COREWEBVIEW2_PROCESS_FAILED_KIND genre{};
                          args->get_ProcessFailedKind(&genre);
                          pertes.push_back(nom + L" " + std::to_wstring(genre));
                          return S_OK;
                      }).get(),
                      &jeton),
                  S_OK);
    }

    premiere.fausse->processus_perdu(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
    EXPECT_EQ(pertes, std::vector<std::wstring>{
                          L"premiere " + std::to_wstring(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED)});
    // The view whose renderer ended still accepts calls, and Reload is the way for a client to
    // bring its page back.
    EXPECT_EQ(premiere.vue->Reload(), S_OK);

    // Emptied so that the next comparison holds only what the browser's end raises.
    pertes.clear();
    premiere.fausse->processus_perdu(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
    const std::wstring navigateur = std::to_wstring(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
    // The loss was played on the first view, yet both hear of it, in the order of their creation.
    EXPECT_EQ(pertes, (std::vector<std::wstring>{L"premiere " + navigateur, L"seconde " + navigateur}));
    EXPECT_EQ(seconde.vue->Navigate(L"https://localhost:8443/"), HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
    // The environment refuses by the value returned from the call, so the handler passed here has
    // nothing to record and the message loop isn't turned. A client has to create a new
    // environment to go on.
    EXPECT_EQ(environnement->CreateCoreWebView2Controller(
                  fenetre_, creer<SurControleur>([](HRESULT, ICoreWebView2Controller *) { return S_OK; }).get()),
              HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
    ::DestroyWindow(autre_fenetre);
}

} // namespace
