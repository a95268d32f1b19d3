// The floor of the comparison: a bare WebKitGTK window, the shell's size, one
// view, nothing else. The options let the start-up measurement try the
// engine's own knobs on this floor without touching the program.
//
//   fenetre_nue [--accel never|always|default|auto] [--cache viewer|document|web]
//               [--pson on|off] [--sandbox on|off] [--single-process]
//               [--trace] URI
//
// --trace prints "chargee <seconds>" (CLOCK_MONOTONIC) at load-finished, so
// the outside observer's lag can be checked against the engine's own event.
// --accel auto asks the display's GL for its renderer through GDK, as the
// program does, and paints with the CPU (policy NEVER) on a software one; it
// prints "rendu cpu|gpu <renderer>" and "sonde_gl <seconds the probe took>".

#include <epoxy/gl.h>
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

// The renderer's name (static), or NULL without GL.
static const char *gl_renderer(void) {
    GdkWindowAttr attributes = {0};
    attributes.width = 1;
    attributes.height = 1;
    attributes.wclass = GDK_INPUT_OUTPUT;
    attributes.window_type = GDK_WINDOW_TOPLEVEL;
    GdkWindow *window = gdk_window_new(NULL, &attributes, 0);
    static char name[256];
    const char *found = NULL;
    GdkGLContext *context = gdk_window_create_gl_context(window, NULL);
    if (context && gdk_gl_context_realize(context, NULL)) {
        gdk_gl_context_make_current(context);
        const char *r = (const char *)glGetString(GL_RENDERER);
        if (r) {
            g_strlcpy(name, r, sizeof name);
            found = name;
        }
        gdk_gl_context_clear_current();
    }
    if (context) g_object_unref(context);
    gdk_window_destroy(window);
    return found;
}

static int software(const char *renderer) {
    static const char *names[] = {"llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader"};
    if (!renderer || !*renderer) return 1;
    gchar *lower = g_ascii_strdown(renderer, -1);
    int found = 0;
    for (size_t i = 0; i < G_N_ELEMENTS(names); ++i)
        found |= strstr(lower, names[i]) != NULL;
    g_free(lower);
    return found;
}

static void on_load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
    (void)view;
    (void)data;
    if (event != WEBKIT_LOAD_FINISHED) return;
    printf("chargee %.6f\n", (double)g_get_monotonic_time() / 1e6);
    fflush(stdout);
}

static int usage(void) {
    fprintf(stderr, "usage: fenetre_nue [--accel never|always|default|auto] [--cache viewer|document|web] "
                    "[--pson on|off] [--sandbox on|off] [--single-process] [--trace] URI\n");
    return 2;
}

int main(int argc, char **argv) {
    const char *accel = "default", *cache = "web", *pson = "off", *sandbox = "off", *uri = NULL;
    gboolean single = FALSE, trace = FALSE;
    for (int i = 1; i < argc; ++i) {
        const char *next = i + 1 < argc ? argv[i + 1] : NULL;
        if (strcmp(argv[i], "--accel") == 0 && next)
            accel = argv[++i];
        else if (strcmp(argv[i], "--cache") == 0 && next)
            cache = argv[++i];
        else if (strcmp(argv[i], "--pson") == 0 && next)
            pson = argv[++i];
        else if (strcmp(argv[i], "--sandbox") == 0 && next)
            sandbox = argv[++i];
        else if (strcmp(argv[i], "--single-process") == 0)
            single = TRUE;
        else if (strcmp(argv[i], "--trace") == 0)
            trace = TRUE;
        else if (argv[i][0] != '-' && !uri)
            uri = argv[i];
        else
            return usage();
    }
    if (!uri) return usage();
    gtk_init(&argc, &argv);

    WebKitWebContext *context = WEBKIT_WEB_CONTEXT(g_object_new(
        WEBKIT_TYPE_WEB_CONTEXT, "process-swap-on-cross-site-navigation-enabled", strcmp(pson, "on") == 0, NULL));
    webkit_web_context_set_sandbox_enabled(context, strcmp(sandbox, "on") == 0);
    webkit_web_context_set_cache_model(context, strcmp(cache, "viewer") == 0     ? WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER
                                                : strcmp(cache, "document") == 0 ? WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER
                                                                                 : WEBKIT_CACHE_MODEL_WEB_BROWSER);
    if (single) {
        // Deprecated and documented as ignored since 2.26; tried to see whether it still is.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        webkit_web_context_set_process_model(context, WEBKIT_PROCESS_MODEL_SHARED_SECONDARY_PROCESS);
        webkit_web_context_set_web_process_count_limit(context, 1);
        G_GNUC_END_IGNORE_DEPRECATIONS
    }

    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Fenêtre nue");
    gtk_window_set_default_size(GTK_WINDOW(window), 1320, 880);
    WebKitWebView *view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
    WebKitSettings *settings = webkit_web_view_get_settings(view);
    if (strcmp(accel, "auto") == 0) {
        const gint64 before = g_get_monotonic_time();
        const char *renderer = gl_renderer();
        const int cpu = software(renderer);
        printf("sonde_gl %.6f\nrendu %s %s\n", (double)(g_get_monotonic_time() - before) / 1e6, cpu ? "cpu" : "gpu",
               renderer ? renderer : "(no GL)");
        fflush(stdout);
        if (cpu) accel = "never";
    }
    if (strcmp(accel, "never") == 0)
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    else if (strcmp(accel, "always") == 0)
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
    if (trace) g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);

    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    webkit_web_view_load_uri(view, uri);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
