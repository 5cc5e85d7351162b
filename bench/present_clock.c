/* Preloaded into a player by bench/frame_pacing.py: notes the time of every XShmPutImage and
 * XPutImage call, one line each in the file named by PRESENT_CLOCK_LOG:
 *
 *   <CLOCK_MONOTONIC ns> <M|o><s|p>
 *
 * M when the destination rectangle holds the point (PRESENT_CLOCK_X, PRESENT_CLOCK_Y) in the
 * drawable's coordinates, o otherwise; s for XShmPutImage, p for XPutImage. Only M lines are
 * frames: a player may paint a frame in several strips, and labels elsewhere on the screen
 * redraw on their own clock; the o lines let the script show both happen. With a second point
 * (PRESENT_CLOCK_X2, PRESENT_CLOCK_Y2), a C follows when the rectangle holds that one too:
 * a picture that changes only around the first point tells its frames from whole repaints.
 *
 *   cc -shared -fPIC -O2 -o present_clock.so present_clock.c -ldl
 */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

typedef Bool (*ShmPutFn)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned, Bool);
typedef int (*PutFn)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned);

static int g_log = -1;
static long g_x = -1, g_y = -1, g_x2 = -1, g_y2 = -1;

/* The players' X libraries may be loaded long after this one (the saver dlopens its display
 * module), so the real functions are looked up on first use, not at load time. RTLD_NEXT sees
 * only the global scope, which a library brought in by dlopen with RTLD_LOCAL is not part of:
 * then the library is asked by name. Two threads racing here store the same pointer. */
static void* Real(const char* name, const char* library, void** slot) {
    void* fn = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
    if (fn) return fn;
    fn = dlsym(RTLD_NEXT, name);
    if (!fn) {
        void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
        if (handle) fn = dlsym(handle, name);
    }
    if (!fn) {
        /* Failing the call quietly would hide the picture and read as a player that shows nothing. */
        fprintf(stderr, "present_clock: no %s in %s\n", name, library);
        abort();
    }
    __atomic_store_n(slot, fn, __ATOMIC_RELEASE);
    return fn;
}

__attribute__((constructor)) static void Open(void) {
    const char* path = getenv("PRESENT_CLOCK_LOG");
    const char* x = getenv("PRESENT_CLOCK_X");
    const char* y = getenv("PRESENT_CLOCK_Y");
    if (!path || !x || !y) return;
    g_x = strtol(x, NULL, 10);
    g_y = strtol(y, NULL, 10);
    const char* x2 = getenv("PRESENT_CLOCK_X2");
    const char* y2 = getenv("PRESENT_CLOCK_Y2");
    if (x2 && y2) {
        g_x2 = strtol(x2, NULL, 10);
        g_y2 = strtol(y2, NULL, 10);
    }
    /* O_APPEND: a player's children inherit the preload and write to the same file. */
    g_log = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

/* One write(2) per line: a player ended by SIGTERM runs no exit handlers, so nothing may wait
 * in a buffer, and appends of one short line from several threads do not interleave. */
static void Note(int x, int y, unsigned width, unsigned height, char kind) {
    if (g_log < 0) return;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const int middle = g_x >= x && g_x < (long)x + (long)width && g_y >= y && g_y < (long)y + (long)height;
    const int second = g_x2 >= x && g_x2 < (long)x + (long)width && g_y2 >= y && g_y2 < (long)y + (long)height;
    char line[48];
    const int n = snprintf(line, sizeof line, "%lld %c%c%s\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec,
                           middle ? 'M' : 'o', kind, second ? "C" : "");
    if (n <= 0) return;
    const ssize_t written = write(g_log, line, (size_t)n);  /* a lost line shows as a missing present */
    (void)written;
}

Bool XShmPutImage(Display* display, Drawable d, GC gc, XImage* image, int src_x, int src_y, int dst_x, int dst_y,
                  unsigned int width, unsigned int height, Bool send_event) {
    static void* real;
    ShmPutFn fn = (ShmPutFn)Real("XShmPutImage", "libXext.so.6", &real);
    Note(dst_x, dst_y, width, height, 's');
    return fn(display, d, gc, image, src_x, src_y, dst_x, dst_y, width, height, send_event);
}

int XPutImage(Display* display, Drawable d, GC gc, XImage* image, int src_x, int src_y, int dest_x, int dest_y,
              unsigned int width, unsigned int height) {
    static void* real;
    PutFn fn = (PutFn)Real("XPutImage", "libX11.so.6", &real);
    Note(dest_x, dest_y, width, height, 'p');
    return fn(display, d, gc, image, src_x, src_y, dest_x, dest_y, width, height);
}
