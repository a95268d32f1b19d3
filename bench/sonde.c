// Watches the X server from outside for the start-up measurement; the programs
// measured write nothing, so the screen is the only common witness.
//
//   sonde guetter SECONDS  prints "pret", then, with CLOCK_MONOTONIC seconds:
//                          "fenetre T" when a large top-level window is viewable,
//                          "peinte T"  when its centre shows the page's background
//                                      and the first pixels of the symbol,
//                          "symbole T" when the symbol's navy is painted at full
//                                      strength (the page's entry fade is over);
//                          exits 0 after "symbole", 2 on timeout.
//   sonde vide SECONDS     waits until no large top-level window is left.
//   sonde fermer           asks every large top-level window to close
//                          (WM_DELETE_WINDOW, as a window manager would).

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

// The strip: 64 px wide through the centre, from 220 px above it to 100 px below, which holds
// the symbol and the wordmark both before and after the offline texts push them up.
enum { MIN_WIDTH = 600, MIN_HEIGHT = 400, STRIP_HALF_WIDTH = 32, STRIP_ABOVE = 220, STRIP_BELOW = 100 };

static int x_failed;

static int ignore_error(Display *display, XErrorEvent *event) {
    (void)display;
    (void)event;
    x_failed = 1;
    return 0;
}

static double now(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

static void pause_ms(long ms) {
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&ts, NULL);
}

// The largest viewable top-level window, or None.
static Window large_window(Display *display, XWindowAttributes *found) {
    Window root_return, parent, *children = NULL, best = None;
    unsigned int count = 0;
    long best_area = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count)) return None;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        x_failed = 0;
        if (!XGetWindowAttributes(display, children[i], &attributes) || x_failed) continue;
        if (attributes.map_state != IsViewable || attributes.class != InputOutput) continue;
        if (attributes.width < MIN_WIDTH || attributes.height < MIN_HEIGHT) continue;
        long area = (long)attributes.width * attributes.height;
        if (area > best_area) {
            best_area = area;
            best = children[i];
            *found = attributes;
        }
    }
    if (children) XFree(children);
    return best;
}

struct Census {
    int background, trace, navy, total;
};

static int near(unsigned long value, int target, int tolerance) {
    int delta = (int)value - target;
    return delta >= -tolerance && delta <= tolerance;
}

// Counts, in a vertical strip through the window's centre, the start page's
// background (#F5F5F7), pixels pulled towards the symbol's navy by the fade
// (darker and bluer than the background), and the navy itself (#02234E).
static int census(Display *display, Window window, const XWindowAttributes *attributes, struct Census *out) {
    int x = attributes->width / 2 - STRIP_HALF_WIDTH, y = attributes->height / 2 - STRIP_ABOVE;
    if (y < 0) y = 0;
    int width = 2 * STRIP_HALF_WIDTH, height = STRIP_ABOVE + STRIP_BELOW;
    if (y + height > attributes->height) height = attributes->height - y;
    x_failed = 0;
    XImage *image = XGetImage(display, window, x, y, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
    XSync(display, False);
    if (!image || x_failed) {
        if (image) XDestroyImage(image);
        return 0;
    }
    memset(out, 0, sizeof *out);
    const int direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
    for (int row = 0; row < height; ++row) {
        const unsigned char *line = (const unsigned char *)image->data + (long)row * image->bytes_per_line;
        for (int column = 0; column < width; ++column) {
            // Reading the 32-bit pixels in place spares a call per pixel: the probe shares 2 cores with
            // the program it times.
            unsigned long pixel = direct ? (unsigned long)line[4 * column] | (unsigned long)line[4 * column + 1] << 8 |
                                               (unsigned long)line[4 * column + 2] << 16
                                         : XGetPixel(image, column, row);
            unsigned long r = (pixel & image->red_mask) >> 16, g = (pixel & image->green_mask) >> 8,
                          b = pixel & image->blue_mask;
            ++out->total;
            if (near(r, 0xF5, 2) && near(g, 0xF5, 2) && near(b, 0xF7, 2))
                ++out->background;
            else if (r <= 0xE0 && b >= r + 6)
                ++out->trace;
            if (near(r, 0x02, 24) && near(g, 0x23, 24) && near(b, 0x4E, 24)) ++out->navy;
        }
    }
    XDestroyImage(image);
    return 1;
}

static int watch(Display *display, double timeout) {
    printf("pret\n");
    fflush(stdout);
    const double deadline = now() + timeout;
    int seen_window = 0, painted = 0;
    Window window = None;
    while (now() < deadline) {
        XWindowAttributes attributes;
        // Once found, the window is only re-read, not searched for again among all the top-levels.
        x_failed = 0;
        if (window != None &&
            (!XGetWindowAttributes(display, window, &attributes) || x_failed || attributes.map_state != IsViewable))
            window = None;
        if (window == None) window = large_window(display, &attributes);
        if (window == None) {
            pause_ms(2);
            continue;
        }
        if (!seen_window) {
            printf("fenetre %.6f\n", now());
            fflush(stdout);
            seen_window = 1;
        }
        struct Census counts;
        if (census(display, window, &attributes, &counts)) {
            double t = now();
            if (!painted && counts.background * 4 >= counts.total && counts.trace >= 8) {
                printf("peinte %.6f\n", t);
                fflush(stdout);
                painted = 1;
            }
            if (painted && counts.navy >= 20) {
                printf("symbole %.6f\n", t);
                fflush(stdout);
                return 0;
            }
        }
        pause_ms(8);
    }
    return 2;
}

static int wait_empty(Display *display, double timeout) {
    const double deadline = now() + timeout;
    while (now() < deadline) {
        XWindowAttributes attributes;
        if (large_window(display, &attributes) == None) return 0;
        pause_ms(10);
    }
    return 1;
}

static int ask_close(Display *display) {
    Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    Window root_return, parent, *children = NULL;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count)) return 1;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        x_failed = 0;
        if (!XGetWindowAttributes(display, children[i], &attributes) || x_failed) continue;
        if (attributes.map_state != IsViewable || attributes.width < MIN_WIDTH) continue;
        XEvent event;
        memset(&event, 0, sizeof event);
        event.xclient.type = ClientMessage;
        event.xclient.window = children[i];
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long)delete_window;
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, children[i], False, NoEventMask, &event);
    }
    if (children) XFree(children);
    XSync(display, False);
    return 0;
}

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: sonde guetter SECONDS | vide SECONDS | fermer\n");
        return 64;
    }
    Display *display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "sonde: cannot open display\n");
        return 1;
    }
    XSetErrorHandler(ignore_error);
    const double seconds = argc > 2 ? atof(argv[2]) : 30.0;
    int status = 64;
    if (strcmp(argv[1], "guetter") == 0)
        status = watch(display, seconds);
    else if (strcmp(argv[1], "vide") == 0)
        status = wait_empty(display, seconds);
    else if (strcmp(argv[1], "fermer") == 0)
        status = ask_close(display);
    XCloseDisplay(display);
    return status;
}
