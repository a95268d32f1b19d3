// The fake engine's small objects: event lists, deferrals, HTTP headers,
// requests and responses, event arguments, the download operation and the
// certificate. Their fields are the fake's own to set and read; the COM
// methods are what the code under test sees.
#pragma once

#include "bouchons.hpp"
#include "com.hpp"
#include "pilote.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace faux_moteur {

// S_OK on the UI thread; RPC_E_WRONG_THREAD elsewhere. Guess: the engine's
// objects answer only on the thread that created the environment, as
// single-threaded COM objects do.
HRESULT sur_le_fil();
// Runs `travail` on the UI thread at a later turn of its message loop.
void poster(std::function<void()> travail);

// A JSON string literal of `texte`.
std::wstring texte_json(std::wstring_view texte);
// HTTP header names: ASCII, compared without regard to case.
bool meme_nom(std::wstring_view a, std::wstring_view b);
std::wstring ou_vide(LPCWSTR texte);

// The handlers of one event. Guess: a handler removed while the event is
// being raised is still called this time, those added are not.
template <class Gestionnaire> class Evenements {
public:
    // Checks both pointers before changing anything, so a refused call uses up no token and leaves
    // the list as it was. The same handler added twice gets two entries with two tokens and is
    // called twice per event; each token removes only its own entry.
    HRESULT ajouter(Gestionnaire *gestionnaire, EventRegistrationToken *jeton) {
        if (!gestionnaire || !jeton) return E_POINTER;
        // The counter is raised before it is read, so the first token is 1 and 0 is never handed
        // out. A caller's zero-initialised token therefore matches no entry in retirer.
        jeton->value = ++dernier_jeton();
        // Building the Ref adds a reference, so the caller may release its own as soon as this
        // returns.
        abonnes_.push_back({jeton->value, Ref<Gestionnaire>(gestionnaire)});
        return S_OK;
    }
    // Guess: an unknown token is no error.
    HRESULT retirer(EventRegistrationToken jeton) {
        // Tokens are unique among lists of one handler type, so at most one entry goes. Dropping
        // its Ref releases the handler, which may destroy it unless a copy taken by lever still
        // holds it.
        std::erase_if(abonnes_, [&](const Abonne &abonne) { return abonne.jeton == jeton.value; });
        return S_OK;
    }
    // Guess: the engine ignores what its handlers return.
    template <class... Arguments> void lever(Arguments... arguments) const {
        // A handler may add or remove handlers, itself included, while it runs. Walking abonnes_
        // directly would then use invalidated iterators. Each Ref in the copy also holds a
        // reference, so a handler that removes itself stays alive until the loop ends.
        const auto abonnes = abonnes_;
        // Handlers run in the order they were added, and each gets the same argument values.
        // Invoke takes raw interface pointers, and nothing here adds a reference to them, so the
        // caller must keep the argument objects alive until lever returns.
        for (const auto &abonne : abonnes)
            abonne.gestionnaire->Invoke(arguments...);
    }
    // Releases the list's references at once, which also breaks any cycle in which a handler holds
    // the object that owns this list. The token counter is not reset, so a token from before stays
    // unknown afterwards.
    void vider() { abonnes_.clear(); }

private:
    struct Abonne {
        INT64 jeton;
        Ref<Gestionnaire> gestionnaire;
    };
    // One counter for each handler type, shared by all the lists of that type rather than kept per
    // list. Two lists with different handler types can therefore hand out the same number; a token
    // has meaning only for the kind of event it came from.
    static INT64 &dernier_jeton() {
        static INT64 jeton = 0;
        return jeton;
    }
    std::vector<Abonne> abonnes_;
};

// An event that deferrals can hold back: `suite` runs once the handlers have
// returned and every deferral taken has been completed.
class Attente : public std::enable_shared_from_this<Attente> {
public:
    // The object must be owned by a shared_ptr, since Report's constructor wants shared ownership
    // of it and shared_from_this throws std::bad_weak_ptr on an object that no shared_ptr owns.
    explicit Attente(std::function<void()> suite) : suite_(std::move(suite)) {}
    HRESULT report(ICoreWebView2Deferral **sortie);
    // To be called once lever has returned, even when the list had no handlers; otherwise the
    // condition on the handlers is never met and suite is never run.
    void gestionnaires_revenus();
    // Stands against one earlier report, one for one. Counting the same deferral twice would
    // cancel out another that is still open and let suite run too soon.
    void report_complete();

private:
    // Either the return of the handlers or the completion of a deferral can come last, so the same
    // test has to be made after both.
    void peut_etre_finir();
    int en_cours_ = 0;
    // The count alone is not enough. If a first handler takes a deferral and completes it before
    // returning, en_cours_ goes 0, 1, 0 while a second handler has yet to run and may take
    // another. This flag tells that early 0 from the final one.
    bool revenus_ = false;
    std::function<void()> suite_;
};

class Report final : public Objet<Bouchon<ICoreWebView2Deferral>, IID_ICoreWebView2Deferral> {
public:
    // The shared_ptr keeps the Attente, and the suite in it, alive for as long as the code under
    // test holds the deferral, even if the event arguments have been released by then.
    explicit Report(std::shared_ptr<Attente> attente) : attente_(std::move(attente)) {}
    HRESULT STDMETHODCALLTYPE Complete() override;

private:
    std::shared_ptr<Attente> attente_;
    // Kept per deferral and not in Attente, which has only a count and cannot tell which deferral
    // a completion comes from.
    bool complete_ = false;
};

class IterateurEnTetes final : public Objet<Bouchon<ICoreWebView2HttpHeadersCollectionIterator>,
                                            IID_ICoreWebView2HttpHeadersCollectionIterator> {
public:
    // Takes the headers by value, so the iterator walks a snapshot: headers set, appended or
    // removed after it was made do not show in it, and cannot invalidate its position.
    explicit IterateurEnTetes(EnTetes en_tetes) : en_tetes_(std::move(en_tetes)) {}
    HRESULT STDMETHODCALLTYPE GetCurrentHeader(LPWSTR *nom, LPWSTR *valeur) override;
    HRESULT STDMETHODCALLTYPE get_HasCurrentHeader(BOOL *il_y_en_a) override;
    HRESULT STDMETHODCALLTYPE MoveNext(BOOL *il_y_en_a) override;

private:
    EnTetes en_tetes_;
    // An index into en_tetes_, starting on the first header and not before it: the first header
    // can be read without calling MoveNext. With an empty list, 0 is already past the end.
    std::size_t position_ = 0;
};

// What the request and the response headers share.
class TableEnTetes {
public:
    EnTetes valeurs;
    HRESULT lire(LPCWSTR nom, LPWSTR *valeur) const;
    HRESULT contient(LPCWSTR nom, BOOL *oui) const;
    // Both this and parcourir hand back a new reference through the out parameter, which the
    // caller must release.
    HRESULT tous(LPCWSTR nom, ICoreWebView2HttpHeadersCollectionIterator **iterateur) const;
    HRESULT parcourir(ICoreWebView2HttpHeadersCollectionIterator **iterateur) const;
};

// TableEnTetes does not derive from the COM interface, so its methods cannot override the
// interface's by inheritance; each reading method is forwarded by hand.
class EnTetesRequete final
    : public Objet<Bouchon<ICoreWebView2HttpRequestHeaders>, IID_ICoreWebView2HttpRequestHeaders>,
      public TableEnTetes {
public:
    // valeurs belongs to a base class and so cannot be named in this constructor's initialiser
    // list; it is filled in the body instead.
    explicit EnTetesRequete(EnTetes en_tetes) { valeurs = std::move(en_tetes); }
    HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR nom, LPWSTR *valeur) override { return lire(nom, valeur); }
    HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR nom, ICoreWebView2HttpHeadersCollectionIterator **iterateur) override {
        return tous(nom, iterateur);
    }
    HRESULT STDMETHODCALLTYPE Contains(LPCWSTR nom, BOOL *oui) override { return contient(nom, oui); }
    HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR nom, LPCWSTR valeur) override;
    HRESULT STDMETHODCALLTYPE RemoveHeader(LPCWSTR nom) override;
    HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator **iterateur) override {
        return parcourir(iterateur);
    }
};

class EnTetesReponse final
    : public Objet<Bouchon<ICoreWebView2HttpResponseHeaders>, IID_ICoreWebView2HttpResponseHeaders>,
      public TableEnTetes {
public:
    explicit EnTetesReponse(EnTetes en_tetes) { valeurs = std::move(en_tetes); }
    HRESULT STDMETHODCALLTYPE AppendHeader(LPCWSTR nom, LPCWSTR valeur) override;
    HRESULT STDMETHODCALLTYPE Contains(LPCWSTR nom, BOOL *oui) override { return contient(nom, oui); }
    HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR nom, LPWSTR *valeur) override { return lire(nom, valeur); }
    HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR nom, ICoreWebView2HttpHeadersCollectionIterator **iterateur) override {
        return tous(nom, iterateur);
    }
    HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator **iterateur) override {
        return parcourir(iterateur);
    }
};

// The fields are public so that the engine can read back, once the handlers are done, what they
// changed through the interface.
class RequeteWeb final : public Objet<Bouchon<ICoreWebView2WebResourceRequest>, IID_ICoreWebView2WebResourceRequest> {
public:
    // The parameters hide the fields of the same name, so each std::move here empties the
    // parameter and not the field. In particular, en_tetes is a plain header list on the right and
    // becomes a reference-counted object on the left.
    RequeteWeb(std::wstring uri, std::wstring methode, EnTetes en_tetes)
        : uri(std::move(uri)), methode(std::move(methode)), en_tetes(creer<EnTetesRequete>(std::move(en_tetes))) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR *valeur) override { return rendre_texte(valeur, uri); }
    HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR valeur) override;
    // Each call allocates a fresh copy that the caller owns. For L"GET" that is (3 + 1) * 2 = 8
    // bytes with the terminator.
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR *valeur) override { return rendre_texte(valeur, methode); }
    HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR valeur) override;
    // With no body set, contenu is null and the caller gets S_OK with a null stream, so success
    // alone does not mean there is something to read.
    HRESULT STDMETHODCALLTYPE get_Content(IStream **valeur) override { return contenu.rendre(valeur); }
    HRESULT STDMETHODCALLTYPE put_Content(IStream *valeur) override;
    // Hands out the live object and not a copy: a header set through it is a header of this
    // request, seen by whoever reads en_tetes->valeurs next.
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders **valeur) override {
        return en_tetes.rendre(valeur);
    }

    std::wstring uri;
    std::wstring methode;
    Ref<EnTetesRequete> en_tetes;
    Ref<IStream> contenu;
};

class ReponseWeb final : public Objet<Bouchon<ICoreWebView2WebResourceResponse>, IID_ICoreWebView2WebResourceResponse> {
public:
    // contenu may be null, for a response with no body. Otherwise the Ref adds its own reference
    // and the caller keeps, and must still release, the one it had. The status is stored
    // unchecked.
    ReponseWeb(IStream *contenu, int statut, std::wstring raison, EnTetes en_tetes)
        : contenu(contenu), statut(statut), raison(std::move(raison)),
          en_tetes(creer<EnTetesReponse>(std::move(en_tetes))) {}
    // Every caller gets the same stream, and with it the same read position: what one reader has
    // consumed, the next does not see unless the stream is moved back.
    HRESULT STDMETHODCALLTYPE get_Content(IStream **valeur) override { return contenu.rendre(valeur); }
    HRESULT STDMETHODCALLTYPE put_Content(IStream *valeur) override;
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders **valeur) override {
        return en_tetes.rendre(valeur);
    }
    HRESULT STDMETHODCALLTYPE get_StatusCode(int *valeur) override;
    HRESULT STDMETHODCALLTYPE put_StatusCode(int valeur) override;
    HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR *valeur) override { return rendre_texte(valeur, raison); }
    HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR valeur) override;

    Ref<IStream> contenu;
    int statut;
    std::wstring raison;
    Ref<EnTetesReponse> en_tetes;
};

// "Name: value" lines, as CreateWebResourceResponse takes its headers.
EnTetes lire_lignes_en_tetes(std::wstring_view texte);
// A response, read through its interface (the code may hand in one of its
// own), the stream read from where it stands to its end.
Reponse lire_reponse(ICoreWebView2WebResourceResponse *reponse);

class DebutNavigation final
    : public Objet<Bouchon<ICoreWebView2NavigationStartingEventArgs>, IID_ICoreWebView2NavigationStartingEventArgs> {
public:
    // The identifier is the caller's to choose. DebutContenu and FinNavigation carry one too, and
    // the same value must be passed to all three for a handler to match the events of one
    // navigation.
    DebutNavigation(std::wstring uri, bool par_utilisateur, bool redirigee, EnTetes en_tetes, UINT64 identifiant)
        : uri(std::move(uri)), par_utilisateur(par_utilisateur), redirigee(redirigee),
          en_tetes(creer<EnTetesRequete>(std::move(en_tetes))), identifiant(identifiant) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR *valeur) override { return rendre_texte(valeur, uri); }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL *valeur) override;
    HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL *valeur) override;
    HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders **valeur) override {
        return en_tetes.rendre(valeur);
    }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL *valeur) override;
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL valeur) override;
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64 *valeur) override;

    std::wstring uri;
    bool par_utilisateur;
    bool redirigee;
    Ref<EnTetesRequete> en_tetes;
    UINT64 identifiant;
    // There is no deferral for this event, so the engine can read the decision as soon as the
    // handlers have returned. Unless it is set, the navigation goes on.
    bool annuler = false;
};

// Has no fields, so there is nothing to fill in before raising the event.
class ChangementSource final
    : public Objet<Bouchon<ICoreWebView2SourceChangedEventArgs>, IID_ICoreWebView2SourceChangedEventArgs> {
public:
    HRESULT STDMETHODCALLTYPE get_IsNewDocument(BOOL *valeur) override;
};

class DebutContenu final
    : public Objet<Bouchon<ICoreWebView2ContentLoadingEventArgs>, IID_ICoreWebView2ContentLoadingEventArgs> {
public:
    DebutContenu(bool page_erreur, UINT64 identifiant) : page_erreur(page_erreur), identifiant(identifiant) {}
    HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL *valeur) override;
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64 *valeur) override;

    bool page_erreur;
    UINT64 identifiant;
};

class FinNavigation final
    : public Objet<Bouchon<ICoreWebView2NavigationCompletedEventArgs>, IID_ICoreWebView2NavigationCompletedEventArgs> {
public:
    // succes and statut are stored as given, with no check that they agree; the caller must pass a
    // pair that makes sense together.
    FinNavigation(bool succes, COREWEBVIEW2_WEB_ERROR_STATUS statut, UINT64 identifiant)
        : succes(succes), statut(statut), identifiant(identifiant) {}
    HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL *valeur) override;
    HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS *valeur) override;
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64 *valeur) override;

    bool succes;
    COREWEBVIEW2_WEB_ERROR_STATUS statut;
    UINT64 identifiant;
};

class DemandeRessource final : public Objet<Bouchon<ICoreWebView2WebResourceRequestedEventArgs>,
                                            IID_ICoreWebView2WebResourceRequestedEventArgs> {
public:
    // attente is not set here. It must be assigned before the event is raised, because GetDeferral
    // goes through it without testing it.
    DemandeRessource(Ref<RequeteWeb> requete, COREWEBVIEW2_WEB_RESOURCE_CONTEXT contexte)
        : requete(std::move(requete)), contexte(contexte) {}
    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest **valeur) override {
        return requete.rendre(valeur);
    }
    HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse **valeur) override {
        return reponse.rendre(valeur);
    }
    HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse *valeur) override;
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral **report) override { return attente->report(report); }
    HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT *valeur) override;

    // Shared with whoever built the event, so changes that a handler makes to the request or its
    // headers are visible there without being copied back.
    Ref<RequeteWeb> requete;
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT contexte;
    // Null until a response is supplied, and get_Response then gives S_OK with a null pointer. It
    // is typed as the interface and not as ReponseWeb because the code under test may supply an
    // object of its own; its contents must be read through lire_reponse.
    Ref<ICoreWebView2WebResourceResponse> reponse;
    // If the suite given to Attente holds a Ref to this object, the two keep each other alive:
    // arguments, Attente, suite, arguments. The cycle lasts until one of these links is cleared.
    std::shared_ptr<Attente> attente;
};

class CaracteristiquesFenetre final
    : public Objet<Bouchon<ICoreWebView2WindowFeatures>, IID_ICoreWebView2WindowFeatures> {
public:
    // Copies the values, so the object stays valid if the code under test keeps it longer than the
    // request it was built from.
    explicit CaracteristiquesFenetre(const Caracteristiques &valeurs) : valeurs(valeurs) {}
    HRESULT STDMETHODCALLTYPE get_HasPosition(BOOL *valeur) override;
    HRESULT STDMETHODCALLTYPE get_HasSize(BOOL *valeur) override;
    HRESULT STDMETHODCALLTYPE get_Left(UINT32 *valeur) override;
    HRESULT STDMETHODCALLTYPE get_Top(UINT32 *valeur) override;
    HRESULT STDMETHODCALLTYPE get_Height(UINT32 *valeur) override;
    HRESULT STDMETHODCALLTYPE get_Width(UINT32 *valeur) override;
    HRESULT STDMETHODCALLTYPE get_ShouldDisplayMenuBar(BOOL *valeur) override;
    HRESULT STDMETHODCALLTYPE get_ShouldDisplayStatus(BOOL *valeur) override;
    HRESULT STDMETHODCALLTYPE get_ShouldDisplayToolbar(BOOL *valeur) override;
    HRESULT STDMETHODCALLTYPE get_ShouldDisplayScrollBars(BOOL *valeur) override;

    Caracteristiques valeurs;
};

// The frame that asked for a new window, as the engine names it.
class InfoCadre final : public Objet<Bouchon<ICoreWebView2FrameInfo>, IID_ICoreWebView2FrameInfo> {
public:
    explicit InfoCadre(std::wstring source) : source(std::move(source)) {}
    HRESULT STDMETHODCALLTYPE get_Name(LPWSTR *valeur) override { return rendre_texte(valeur, L""); }
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR *valeur) override { return rendre_texte(valeur, source); }

    std::wstring source;
};

// The three interfaces form one chain, but QueryInterface answers only for the IIDs listed here
// and IUnknown's. A handler is given the first interface and asks for the later ones; an IID left
// out of the list would get E_NOINTERFACE even though its methods are implemented.
class DemandeFenetre final
    : public Objet<Bouchon<ICoreWebView2NewWindowRequestedEventArgs3>, IID_ICoreWebView2NewWindowRequestedEventArgs,
                   IID_ICoreWebView2NewWindowRequestedEventArgs2, IID_ICoreWebView2NewWindowRequestedEventArgs3> {
public:
    // demande is only read here, nothing keeps a reference to it. cadre is the source text on the
    // right and the InfoCadre built from it on the left.
    DemandeFenetre(const NouvelleFenetre &demande, std::wstring cadre)
        : uri(demande.uri), par_utilisateur(demande.par_utilisateur),
          caracteristiques(creer<CaracteristiquesFenetre>(demande.caracteristiques)),
          cadre(creer<InfoCadre>(std::move(cadre))) {}
    HRESULT STDMETHODCALLTYPE get_Name(LPWSTR *valeur) override { return rendre_texte(valeur, L""); }
    HRESULT STDMETHODCALLTYPE get_OriginalSourceFrameInfo(ICoreWebView2FrameInfo **valeur) override {
        return cadre.rendre(valeur);
    }
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR *valeur) override { return rendre_texte(valeur, uri); }
    HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2 *valeur) override;
    HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2 **valeur) override { return nouvelle.rendre(valeur); }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL valeur) override;
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL *valeur) override;
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL *valeur) override;
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral **report) override { return attente->report(report); }
    HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures **valeur) override {
        return caracteristiques.rendre(valeur);
    }

    std::wstring uri;
    bool par_utilisateur;
    Ref<CaracteristiquesFenetre> caracteristiques;
    Ref<InfoCadre> cadre;
    // Null until a handler supplies a view; get_NewWindow then returns S_OK with a null pointer.
    // The Ref keeps the supplied view alive as long as these arguments.
    Ref<ICoreWebView2> nouvelle;
    // Kept apart from nouvelle because a handler may settle the request without supplying a view,
    // which a null nouvelle alone could not show.
    bool traitee = false;
    // Null after construction; it must be set before the event is raised, as GetDeferral uses it
    // untested.
    std::shared_ptr<Attente> attente;
};

class MessageRecu final
    : public Objet<Bouchon<ICoreWebView2WebMessageReceivedEventArgs>, IID_ICoreWebView2WebMessageReceivedEventArgs> {
public:
    MessageRecu(std::wstring source, std::wstring json, std::optional<std::wstring> texte)
        : source(std::move(source)), json(std::move(json)), texte(std::move(texte)) {}
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR *valeur) override { return rendre_texte(valeur, source); }
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR *valeur) override { return rendre_texte(valeur, json); }
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR *valeur) override;

    std::wstring source;
    std::wstring json;
    // Empty for a message that is not a string, which is not the same as a string of length zero.
    // A page that posts the string ok gives json "ok" with its quotes and texte ok without them;
    // one that posts the number 5 gives json 5 and no texte.
    std::optional<std::wstring> texte;
};

// Answers only for the first version of the interface: asking it for a later one gives
// E_NOINTERFACE, so the code under test has just the kind of failure to go by.
class PerteProcessus final
    : public Objet<Bouchon<ICoreWebView2ProcessFailedEventArgs>, IID_ICoreWebView2ProcessFailedEventArgs> {
public:
    explicit PerteProcessus(COREWEBVIEW2_PROCESS_FAILED_KIND genre) : genre(genre) {}
    HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND *valeur) override;

    COREWEBVIEW2_PROCESS_FAILED_KIND genre;
};

class DemandePermission final
    : public Objet<Bouchon<ICoreWebView2PermissionRequestedEventArgs>, IID_ICoreWebView2PermissionRequestedEventArgs> {
public:
    explicit DemandePermission(const Permission &demande) : demande(demande) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR *valeur) override { return rendre_texte(valeur, demande.uri); }
    HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND *valeur) override;
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL *valeur) override;
    HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_PERMISSION_STATE *valeur) override;
    HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE valeur) override;
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral **report) override { return attente->report(report); }

    Permission demande;
    // Stays at DEFAULT when no handler decides, which lets the engine tell no answer from an
    // explicit allow or deny. With a deferral the answer may come after the handlers return, so it
    // is to be read in the suite of attente and not right after lever.
    COREWEBVIEW2_PERMISSION_STATE etat = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
    std::shared_ptr<Attente> attente;
};

class OperationTelechargement final
    : public Objet<Bouchon<ICoreWebView2DownloadOperation>, IID_ICoreWebView2DownloadOperation> {
public:
    // The path starts as the proposed one but is a separate string, so changing chemin leaves the
    // original proposal readable in demande.
    explicit OperationTelechargement(const Telechargement &demande)
        : demande(demande), chemin(demande.chemin_propose) {}
    HRESULT STDMETHODCALLTYPE add_StateChanged(ICoreWebView2StateChangedEventHandler *gestionnaire,
                                               EventRegistrationToken *jeton) override {
        return changements.ajouter(gestionnaire, jeton);
    }
    HRESULT STDMETHODCALLTYPE remove_StateChanged(EventRegistrationToken jeton) override {
        return changements.retirer(jeton);
    }
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR *valeur) override { return rendre_texte(valeur, demande.uri); }
    HRESULT STDMETHODCALLTYPE get_ContentDisposition(LPWSTR *valeur) override {
        return rendre_texte(valeur, demande.disposition);
    }
    HRESULT STDMETHODCALLTYPE get_MimeType(LPWSTR *valeur) override { return rendre_texte(valeur, demande.mime); }
    HRESULT STDMETHODCALLTYPE get_TotalBytesToReceive(INT64 *valeur) override;
    HRESULT STDMETHODCALLTYPE get_BytesReceived(INT64 *valeur) override;
    HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR *valeur) override { return rendre_texte(valeur, chemin); }
    HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_DOWNLOAD_STATE *valeur) override;
    HRESULT STDMETHODCALLTYPE get_InterruptReason(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON *valeur) override;
    HRESULT STDMETHODCALLTYPE Cancel() override;
    HRESULT STDMETHODCALLTYPE get_CanResume(BOOL *valeur) override;

    // The new state, with StateChanged; a completed download's bytes are
    // written at its path first, and a path that cannot be written
    // interrupts it instead.
    void changer(COREWEBVIEW2_DOWNLOAD_STATE nouvel_etat, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON nouvelle_raison);

    Telechargement demande;
    std::wstring chemin;
    // etat is already IN_PROGRESS when the object is built, so it cannot show whether the download
    // has really begun; that needs a flag of its own.
    bool commence = false;
    COREWEBVIEW2_DOWNLOAD_STATE etat = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
    COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON raison = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
    INT64 recus = 0;
    // The list belongs to one download, while tokens are numbered across them all: if the first
    // download's handler gets 1 and the second's gets 2, passing 2 to the first one's
    // remove_StateChanged removes nothing and still returns S_OK.
    Evenements<ICoreWebView2StateChangedEventHandler> changements;
};

class DebutTelechargement final
    : public Objet<Bouchon<ICoreWebView2DownloadStartingEventArgs>, IID_ICoreWebView2DownloadStartingEventArgs> {
public:
    // operation must not be null. The second initialiser needs this-> because the bare name is the
    // parameter, which the move has just left null. It also relies on the field operation being
    // declared before chemin, since fields are initialised in order of declaration, not in the
    // order written here.
    explicit DebutTelechargement(Ref<OperationTelechargement> operation)
        : operation(std::move(operation)), chemin(this->operation->chemin) {}
    HRESULT STDMETHODCALLTYPE get_DownloadOperation(ICoreWebView2DownloadOperation **valeur) override {
        return operation.rendre(valeur);
    }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL *valeur) override;
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL valeur) override;
    HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR *valeur) override { return rendre_texte(valeur, chemin); }
    HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR valeur) override;
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL *valeur) override;
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL valeur) override;
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral **report) override { return attente->report(report); }

    Ref<OperationTelechargement> operation;
    bool annuler = false;
    // A copy of the operation's path, not a link to it: a new value here counts for the download
    // only once it is copied to operation->chemin, which has to happen before changer writes the
    // file.
    std::wstring chemin;
    bool traite = false;
    std::shared_ptr<Attente> attente;
};

class Certificat final : public Objet<Bouchon<ICoreWebView2Certificate>, IID_ICoreWebView2Certificate> {
public:
    // The text is kept and returned as given, with no parsing, so a test may use any string as its
    // certificate.
    explicit Certificat(std::wstring pem) : pem(std::move(pem)) {}
    HRESULT STDMETHODCALLTYPE ToPemEncoding(LPWSTR *valeur) override { return rendre_texte(valeur, pem); }

    std::wstring pem;
};

class ErreurCertificatServeur final : public Objet<Bouchon<ICoreWebView2ServerCertificateErrorDetectedEventArgs>,
                                                   IID_ICoreWebView2ServerCertificateErrorDetectedEventArgs> {
public:
    // Copies all it needs from erreur and builds a new Certificat for each error, so two errors
    // with the same PEM text give two distinct certificate objects; compare their text, not their
    // pointers.
    explicit ErreurCertificatServeur(const ErreurCertificat &erreur)
        : statut(erreur.statut), uri(erreur.uri), certificat(creer<Certificat>(erreur.pem)) {}
    HRESULT STDMETHODCALLTYPE get_ErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS *valeur) override;
    HRESULT STDMETHODCALLTYPE get_RequestUri(LPWSTR *valeur) override { return rendre_texte(valeur, uri); }
    HRESULT STDMETHODCALLTYPE get_ServerCertificate(ICoreWebView2Certificate **valeur) override {
        return certificat.rendre(valeur);
    }
    HRESULT STDMETHODCALLTYPE get_Action(COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION *valeur) override;
    HRESULT STDMETHODCALLTYPE put_Action(COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION valeur) override;
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral **report) override { return attente->report(report); }

    COREWEBVIEW2_WEB_ERROR_STATUS statut;
    std::wstring uri;
    Ref<Certificat> certificat;
    // Remains DEFAULT unless a handler chooses, and may be set late under a deferral, so the
    // engine should read it only when attente lets its suite run.
    COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION action = COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_DEFAULT;
    std::shared_ptr<Attente> attente;
};

} // namespace faux_moteur
