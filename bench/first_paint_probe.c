/* Starts a program and reports, in milliseconds, when its first window shows a given colour at
 * a given point: the time until the user sees the painted window, and the processor time the
 * program had used by then (which a busy machine does not inflate). Used by first_paint.sh.
 *
 * usage: first_paint_probe X Y RRGGBB PROGRAM [ARGS...]
 */
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

/* User plus system time of a process so far, in milliseconds. */
static double CpuMs(pid_t pid) {
    char path[64], buf[1024];
    snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
    FILE* f = fopen(path, "r");
    if (!f) return -1;
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    buf[n] = 0;
    char* p = strrchr(buf, ')');
    unsigned long utime = 0, stime = 0;
    if (!p || sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2) return -1;
    return (utime + stime) * 1000.0 / sysconf(_SC_CLK_TCK);
}

static Window FindByPid(Display* d, Window w, unsigned long pid, Atom pidAtom) {
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = NULL;
    if (XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &data) == Success &&
        data) {
        unsigned long found = n ? *(unsigned long*)data : 0;
        XFree(data);
        if (n && found == pid) {
            XWindowAttributes a;
            if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) return w;
        }
    }
    Window root, parent, *children = NULL;
    unsigned int count = 0;
    Window result = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && !result; ++i) result = FindByPid(d, children[i], pid, pidAtom);
        if (children) XFree(children);
    }
    return result;
}

int main(int argc, char** argv) {
    if (argc < 5) {
        fprintf(stderr, "usage: %s X Y RRGGBB PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    int x = atoi(argv[1]), y = atoi(argv[2]);
    unsigned long want = strtoul(argv[3], NULL, 16);
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "no display\n");
        return 2;
    }
    Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    double start = Now();
    pid_t child = fork();
    if (child == 0) {
        execv(argv[4], argv + 4);
        _exit(127);
    }
    int status = 1;
    for (;;) {
        if (Now() - start > 10000) {
            fprintf(stderr, "no painted window within 10 s\n");
            break;
        }
        Window w = FindByPid(d, DefaultRootWindow(d), (unsigned long)child, pidAtom);
        if (w) {
            XImage* image = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
            if (image) {
                unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
                XDestroyImage(image);
                if (pixel == want) {
                    printf("%.1f %.1f\n", Now() - start, CpuMs(child));
                    status = 0;
                    break;
                }
            }
        }
        usleep(1000);
    }
    kill(child, SIGTERM);
    waitpid(child, NULL, 0);
    XCloseDisplay(d);
    return status;
}
