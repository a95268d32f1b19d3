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

// A reference-counted type of its own (a boxed type, a main loop), released
// by its own function.
template <class T, void (*Unref)(T *)> struct UnrefTraits {
    using type = T *;
    static constexpr T *empty() { return nullptr; }
    static void release(T *object) { Unref(object); }
};
template <class T, void (*Unref)(T *)> using GOwn = UniqueHandle<UnrefTraits<T, Unref>>;

using GMainLoopRef = GOwn<GMainLoop, g_main_loop_unref>;
using GBytesRef = GOwn<GBytes, g_bytes_unref>;

// A block that GLib allocated for the caller.
template <class T> struct GMallocTraits {
    using type = T *;
    static constexpr T *empty() { return nullptr; }
    static void release(T *block) { g_free(block); }
};
template <class T> using GMalloc = UniqueHandle<GMallocTraits<T>>;
using GString_ = GMalloc<gchar>;
using GStrv = GOwn<gchar *, g_strfreev>;

struct GErrorTraits {
    using type = GError *;
    static constexpr GError *empty() { return nullptr; }
    static void release(GError *error) { g_error_free(error); }
};
using GErrorPtr = UniqueHandle<GErrorTraits>;

} // namespace bramolet::platform::gtk
