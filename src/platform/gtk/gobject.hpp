/*
 * Each traits struct tells UniqueHandle which pointer it holds, what counts as empty and which
 * GLib call gives it back, so an owner's scope decides the release.
 */
#pragma once
// Owning handles for GObject references and GLib allocations.

#include "platform/handle.hpp"

#include <glib-object.h>

namespace bramolet::platform::gtk {

template <class T> struct GObjectTraits {
    using type = T *;
    static constexpr T *empty() { return nullptr; }
    // Drops one reference, so the handle must be given one it owns; a borrowed pointer needs
    // g_object_ref first.
    static void release(T *object) { g_object_unref(object); }
};
template <class T> using GRef = UniqueHandle<GObjectTraits<T>>;

struct GFreeTraits {
    using type = gchar *;
    static constexpr gchar *empty() { return nullptr; }
    static void release(gchar *text) { g_free(text); }
};
using GString_ = UniqueHandle<GFreeTraits>;

struct GErrorTraits {
    using type = GError *;
    static constexpr GError *empty() { return nullptr; }
    static void release(GError *error) { g_error_free(error); }
};
using GErrorPtr = UniqueHandle<GErrorTraits>;

} // namespace bramolet::platform::gtk
