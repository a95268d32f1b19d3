#pragma once
// The little of COM that the web view needs: an owning reference, interface
// queries by IID (the engine's interfaces carry no compiler UUIDs under
// mingw-w64), event handlers made from lambdas, and the engine's strings.

#include "platform/win32/win32.hpp"

#include <objbase.h>
#include <unknwn.h>

#include <atomic>
#include <string>
#include <utility>

namespace bramolet::platform::win32 {

// One reference to a COM object, released once.
template <class T> class ComRef {
public:
    ComRef() = default;
    ComRef(const ComRef &other) : p_(other.p_) {
        if (p_) p_->AddRef();
    }
    ComRef(ComRef &&other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComRef &operator=(ComRef other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    ~ComRef() { reset(); }

    // Takes over a reference that the caller owns.
    static ComRef adopt(T *p) {
        ComRef ref;
        ref.p_ = p;
        return ref;
    }
    // Adds a reference of its own to one borrowed.
    static ComRef borrow(T *p) {
        if (p) p->AddRef();
        return adopt(p);
    }

    T *get() const { return p_; }
    T *operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For the out-parameter of a call that hands over a reference.
    T **put() {
        reset();
        return &p_;
    }
    void reset() {
        if (p_) std::exchange(p_, nullptr)->Release();
    }

    // The same object under another of its interfaces, or nothing.
    template <class U> ComRef<U> query(const IID &iid) const {
        ComRef<U> other;
        if (p_) (void)p_->QueryInterface(iid, reinterpret_cast<void **>(other.put()));
        return other;
    }

private:
    T *p_ = nullptr;
};

namespace detail {

template <class Method> struct InvokeOf;
template <class C, class... Args> struct InvokeOf<HRESULT (C::*)(Args...)> {
    // An engine handler interface whose one Invoke runs `F`.
    template <class I, class F> class Handler final : public I {
    public:
        Handler(const IID &iid, F f) : iid_(iid), f_(std::move(f)) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
            if (!out) return E_POINTER;
            if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, iid_)) {
                *out = static_cast<I *>(this);
                AddRef();
                return S_OK;
            }
            *out = nullptr;
            return E_NOINTERFACE;
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
        ULONG STDMETHODCALLTYPE Release() override {
            const ULONG left = --references_;
            if (left == 0) delete this;
            return left;
        }
        HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return f_(args...); }

    private:
        const IID &iid_;
        F f_;
        std::atomic<ULONG> references_{1};
    };
};

} // namespace detail

// A handler of interface `I` (IID `iid`) that calls `f` with Invoke's arguments.
template <class I, class F> ComRef<I> handler(const IID &iid, F f) {
    using H = typename detail::InvokeOf<decltype(&I::Invoke)>::template Handler<I, F>;
    return ComRef<I>::adopt(new H(iid, std::move(f)));
}

// A string that the engine allocated for the caller, as UTF-8, freed.
inline std::string take_text(LPWSTR text) {
    std::string utf8 = text ? utf8_of_wide(text) : std::string();
    ::CoTaskMemFree(text);
    return utf8;
}

} // namespace bramolet::platform::win32
