// The little of COM that the fake engine and its tests need: an owning
// interface pointer, and a reference-counted object that answers
// QueryInterface for one chain of interfaces. Every interface of the web
// view's SDK derives in a single line from IUnknown, so one object implements
// one chain and all its interfaces share the object's address.
#pragma once

#include <objbase.h>
#include <windows.h>

#include <atomic>
#include <string_view>
#include <utility>

namespace faux_moteur {

template <class T> class Ref {
public:
    Ref() = default;
    // Takes a reference of its own.
    Ref(T *pointeur) : pointeur_(pointeur) {
        if (pointeur_) pointeur_->AddRef();
    }
    Ref(const Ref &autre) : Ref(autre.pointeur_) {}
    Ref(Ref &&autre) noexcept : pointeur_(std::exchange(autre.pointeur_, nullptr)) {}
    Ref &operator=(Ref autre) noexcept {
        std::swap(pointeur_, autre.pointeur_);
        return *this;
    }
    ~Ref() {
        if (pointeur_) pointeur_->Release();
    }

    // Takes over a reference that the caller already holds (a new object's, an out parameter's).
    static Ref adopter(T *pointeur) {
        Ref ref;
        ref.pointeur_ = pointeur;
        return ref;
    }

    T *get() const { return pointeur_; }
    T *operator->() const { return pointeur_; }
    T &operator*() const { return *pointeur_; }
    explicit operator bool() const { return pointeur_ != nullptr; }
    // For an out parameter: whatever was held is let go first.
    T **sortie() {
        *this = Ref();
        return &pointeur_;
    }
    // Hands a reference to an out parameter of the caller's, as any of the object's interfaces.
    template <class Interface> HRESULT rendre(Interface **sortie) const {
        if (!sortie) return E_POINTER;
        *sortie = pointeur_;
        if (pointeur_) pointeur_->AddRef();
        return S_OK;
    }
    // Asks the object for another of its interfaces.
    template <class U> Ref<U> demander(const IID &iid) const {
        Ref<U> autre;
        if (pointeur_) pointeur_->QueryInterface(iid, reinterpret_cast<void **>(autre.sortie()));
        return autre;
    }

private:
    T *pointeur_ = nullptr;
};

// A COM object implementing `Interface` and the bases listed by their IIDs
// (IUnknown's is always answered). Made by `creer`, with one reference.
template <class Interface, const IID &...Iids> class Objet : public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **sortie) override {
        if (!sortie) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || (IsEqualIID(iid, Iids) || ...)) {
            *sortie = static_cast<Interface *>(this);
            AddRef();
            return S_OK;
        }
        *sortie = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++compte_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG reste = --compte_;
        if (reste == 0) delete this;
        return reste;
    }

protected:
    Objet() = default;
    Objet(const Objet &) = delete;
    Objet &operator=(const Objet &) = delete;
    virtual ~Objet() = default;

private:
    // The engine's objects live on the UI thread, but a caller's handler may
    // be let go from another.
    std::atomic<ULONG> compte_{1};
};

template <class T, class... Arguments> Ref<T> creer(Arguments &&...arguments) {
    return Ref<T>::adopter(new T(std::forward<Arguments>(arguments)...));
}

// A string returned through an LPWSTR*: the caller frees it with CoTaskMemFree.
inline HRESULT rendre_texte(LPWSTR *sortie, std::wstring_view texte) {
    if (!sortie) return E_POINTER;
    *sortie = static_cast<LPWSTR>(::CoTaskMemAlloc((texte.size() + 1) * sizeof(wchar_t)));
    if (!*sortie) return E_OUTOFMEMORY;
    texte.copy(*sortie, texte.size());
    (*sortie)[texte.size()] = L'\0';
    return S_OK;
}

} // namespace faux_moteur
