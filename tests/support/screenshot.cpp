#include "tests/support/screenshot.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <algorithm>
#include <bit>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <vector>

namespace {

// One connection per display, kept open across grabs: a grab costs a request and its reply, not
// a program started and a file written and read back. Xlib is used behind one lock (tests grab
// from reader threads, several displays at once). Where the server offers it, the pixels come
// through memory shared with it (a screen's worth), not the connection: a picture sent over the
// socket is copied three times into memory new to the process, whose page faults cost more
// than the picture.
struct Connection {
    std::string name;
    Display* display = nullptr;
    XShmSegmentInfo shared{};
    size_t sharedSize = 0; // 0: pixels come by the connection
};
std::mutex g_lock;
// Never destroyed: the connections stay open (and reachable) to the process's end.
std::vector<Connection>& g_open = *new std::vector<Connection>;

bool Ours(Display* display) {
    return std::any_of(g_open.begin(), g_open.end(), [display](const Connection& c) { return c.display == display; });
}

// While a grab is under way (its lock held) the error handlers are these. An X error on one of
// our connections (a window gone or not shown) fails the grab rather than ending the process;
// others go to whoever handled them before.
XErrorHandler g_previousError = nullptr;
bool g_erred = false;
int OnError(Display* display, XErrorEvent* error) {
    if (Ours(display)) return g_erred = true, 0;
    return g_previousError ? g_previousError(display, error) : 0;
}
// One of our connections lost (its server ended): the grab fails and the connection is dropped.
// Xlib goes on to the connection's exit handler, which returns instead of ending the process.
XIOErrorHandler g_previousIoError = nullptr;
bool g_lost = false;
int OnIoError(Display* display) {
    if (!Ours(display)) return g_previousIoError ? g_previousIoError(display) : 0;
    g_lost = true;
    return 0;
}
void StayAfterIoError(Display*, void*) {}

// Whether the server has closed a kept connection (it ended since the last grab): the socket
// reads as ended. A connection never has anything else to read between grabs (no events are
// asked for), but a byte waiting is left for Xlib.
bool Closed(Display* display) {
    pollfd p{ConnectionNumber(display), POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return false;
    if (p.revents & (POLLHUP | POLLERR)) return true;
    char c;
    return recv(p.fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

// Closes a kept connection (one whose server ended: Xlib knows it is lost and says nothing to
// it); a server still there lets go of the shared memory as the connection closes.
void Drop(size_t i) {
    XCloseDisplay(g_open[i].display);
    if (g_open[i].sharedSize) shmdt(g_open[i].shared.shmaddr);
    g_open.erase(g_open.begin() + std::ptrdiff_t(i));
}

// Memory for a screen's pixels shared with the server, marked to go once both let go of it (the
// process ending included). Left unset when the server cannot share memory (another machine's,
// or one without the extension).
void Share(Connection* c) {
    Display* d = c->display;
    if (!XShmQueryExtension(d)) return;
    const size_t size = size_t(DisplayWidth(d, DefaultScreen(d))) * size_t(DisplayHeight(d, DefaultScreen(d))) * 4;
    const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0) return;
    void* at = shmat(id, nullptr, 0);
    if (at == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return;
    }
    c->shared.shmid = id;
    c->shared.shmaddr = static_cast<char*>(at);
    c->shared.readOnly = False;
    g_erred = false;
    const bool attached = XShmAttach(d, &c->shared) && XSync(d, False) && !g_erred;
    shmctl(id, IPC_RMID, nullptr);
    if (attached) {
        c->sharedSize = size;
    } else {
        shmdt(at);
        c->shared = {};
    }
}

// The kept connection to display `name`, or a new one. Connections whose servers have ended
// (each test starts servers of its own) are let go first.
Connection* Open(const std::string& name) {
    for (size_t i = g_open.size(); i-- > 0;)
        if (Closed(g_open[i].display)) Drop(i);
    for (Connection& c : g_open)
        if (c.name == name) return &c;
    Display* display = XOpenDisplay(name.c_str());
    if (!display) return nullptr;
    XSetIOErrorExitHandler(display, StayAfterIoError, nullptr);
    g_open.push_back({name, display});
    Share(&g_open.back());
    return &g_open.back();
}

// Writing to a connection whose server ended raises SIGPIPE in the writing thread: held for the
// grab, and one that came of it taken off before the thread's mask is restored.
class NoSigpipe {
public:
    NoSigpipe() {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, &old_);
        sigset_t pending;
        sigpending(&pending);
        pendingBefore_ = sigismember(&pending, SIGPIPE) == 1;
    }
    ~NoSigpipe() {
        sigset_t pending;
        sigpending(&pending);
        if (!pendingBefore_ && sigismember(&pending, SIGPIPE) == 1) {
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            const timespec none{0, 0};
            sigtimedwait(&pipe, nullptr, &none);
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    NoSigpipe(const NoSigpipe&) = delete;
    NoSigpipe& operator=(const NoSigpipe&) = delete;

private:
    sigset_t old_{};
    bool pendingBefore_ = false;
};

// A channel of a true-colour pixel: where its bits are and how many.
struct Channel {
    uint32_t mask;
    int shift, bits;
    uint8_t Of(uint32_t p) const {
        const uint32_t v = (p & mask) >> shift;
        if (bits == 8) return uint8_t(v);
        if (bits > 8) return uint8_t(v >> (bits - 8));
        return uint8_t(v * 255 / ((1u << bits) - 1));
    }
};

bool Decode(const XImage& image, Screenshot* out) {
    const int w = image.width, h = image.height, bytes = image.bits_per_pixel / 8;
    if (w <= 0 || h <= 0 || image.bits_per_pixel % 8 != 0 || bytes < 1 || bytes > 4 ||
        image.bytes_per_line < w * bytes)
        return false;
    out->width = w;
    out->height = h;
    out->rgb.resize(size_t(w) * size_t(h) * 3);
    const auto* data = reinterpret_cast<const uint8_t*>(image.data);
    uint8_t* o = out->rgb.data();
    // A 24-bit screen's 32-bit pixels: each channel a byte, found by the pixel's byte order.
    if (bytes == 4 && image.red_mask == 0xff0000 && image.green_mask == 0xff00 && image.blue_mask == 0xff) {
        const bool low = image.byte_order == LSBFirst;
        const int r = low ? 2 : 1, g = low ? 1 : 2, b = low ? 0 : 3;
        for (int y = 0; y < h; ++y) {
            const uint8_t* p = data + size_t(y) * size_t(image.bytes_per_line);
            for (int x = 0; x < w; ++x, p += 4, o += 3) {
                o[0] = p[r];
                o[1] = p[g];
                o[2] = p[b];
            }
        }
        return true;
    }
    Channel channels[3];
    const unsigned long masks[3] = {image.red_mask, image.green_mask, image.blue_mask};
    for (int c = 0; c < 3; ++c) {
        const uint32_t mask = uint32_t(masks[c]);
        if (mask == 0) return false;
        channels[c] = {mask, std::countr_zero(mask), std::popcount(mask)};
    }
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = data + size_t(y) * size_t(image.bytes_per_line);
        for (int x = 0; x < w; ++x, o += 3) {
            const uint8_t* q = row + size_t(x) * size_t(bytes);
            uint32_t p = 0;
            for (int k = 0; k < bytes; ++k)
                p |= uint32_t(q[k]) << (8 * (image.byte_order == LSBFirst ? k : bytes - 1 - k));
            for (int c = 0; c < 3; ++c)
                o[c] = channels[c].Of(p);
        }
    }
    return true;
}

// The grab of one connection: false on any error.
bool GrabOn(Connection& c, const std::string& id, int x, int y, int width, int height, Screenshot* out) {
    Display* display = c.display;
    const Window root = DefaultRootWindow(display);
    Window window = root;
    if (id != "root") {
        char* end = nullptr;
        const unsigned long n = std::strtoul(id.c_str(), &end, 0);
        if (id.empty() || *end != '\0' || n == 0) return false;
        window = Window(n);
    }
    XWindowAttributes a{};
    if (!XGetWindowAttributes(display, window, &a)) return false;
    if (a.map_state != IsViewable || !a.visual || (a.visual->c_class != TrueColor && a.visual->c_class != DirectColor))
        return false;
    // The part of the window on the screen, in the window's own coordinates.
    int left = 0, top = 0, right = a.width, bottom = a.height;
    if (window != root) {
        XWindowAttributes r{};
        int ax = 0, ay = 0;
        Window child = 0;
        if (!XGetWindowAttributes(display, root, &r) ||
            !XTranslateCoordinates(display, window, root, 0, 0, &ax, &ay, &child))
            return false;
        left = std::max(left, -ax), top = std::max(top, -ay);
        right = std::min(right, r.width - ax), bottom = std::min(bottom, r.height - ay);
    }
    left = std::max(left, x), top = std::max(top, y);
    right = int(std::min<long>(right, long(x) + width)), bottom = int(std::min<long>(bottom, long(y) + height));
    if (right <= left || bottom <= top) return false;
    const unsigned w = unsigned(right - left), h = unsigned(bottom - top);
    if (c.sharedSize) {
        XImage* image = XShmCreateImage(display, a.visual, unsigned(a.depth), ZPixmap, nullptr, &c.shared, w, h);
        if (image && size_t(image->bytes_per_line) * h <= c.sharedSize) {
            image->data = c.shared.shmaddr;
            const bool decoded = XShmGetImage(display, window, image, left, top, AllPlanes) && Decode(*image, out);
            image->data = nullptr;
            XDestroyImage(image);
            return decoded;
        }
        if (image) XDestroyImage(image);
    }
    XImage* image = XGetImage(display, window, left, top, w, h, AllPlanes, ZPixmap);
    if (!image) return false;
    const bool decoded = Decode(*image, out);
    XDestroyImage(image);
    return decoded;
}

bool Grab(const std::string& name, const std::string& id, int x, int y, int width, int height, Screenshot* out) {
    if (width <= 0 || height <= 0) return false;
    std::lock_guard<std::mutex> hold(g_lock);
    NoSigpipe quiet;
    g_previousError = XSetErrorHandler(OnError);
    g_previousIoError = XSetIOErrorHandler(OnIoError);
    bool grabbed = false;
    // A kept connection can have lost its server since the last grab (a server started again on
    // the same display then answers a new one): one grab more on a new connection.
    for (int attempt = 0; attempt < 2 && !grabbed; ++attempt) {
        Connection* c = Open(name);
        if (!c) break;
        g_lost = false;
        grabbed = GrabOn(*c, id, x, y, width, height, out);
        if (!g_lost) break;
        Drop(size_t(c - g_open.data()));
    }
    XSetIOErrorHandler(g_previousIoError);
    XSetErrorHandler(g_previousError);
    return grabbed;
}

} // namespace

bool GrabScreen(const std::string& display, const std::string& id, Screenshot* out) {
    return Grab(display, id, 0, 0, 1 << 30, 1 << 30, out);
}

bool GrabPart(const std::string& display, const std::string& id, int x, int y, int width, int height,
              Screenshot* out) {
    return Grab(display, id, x, y, width, height, out);
}

bool ReadPpm(const std::string& path, Screenshot* out) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    if (!(in >> magic >> w >> h >> max) || magic != "P6" || max != 255 || w <= 0 || h <= 0 ||
        w > 16384 || h > 16384)
        return false;
    in.get();
    out->width = w;
    out->height = h;
    out->rgb.assign(size_t(w) * size_t(h) * 3, 0);
    in.read(reinterpret_cast<char*>(out->rgb.data()), std::streamsize(out->rgb.size()));
    return size_t(in.gcount()) == out->rgb.size();
}

bool WritePpm(const std::string& path, const Screenshot& shot) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << shot.width << " " << shot.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(shot.rgb.data()), std::streamsize(shot.rgb.size()));
    return bool(out);
}

double LitShare(const Screenshot& shot, int level) {
    if (shot.width <= 0 || shot.height <= 0) return 0.0;
    size_t lit = 0;
    for (size_t i = 0; i + 2 < shot.rgb.size(); i += 3)
        lit += std::max({shot.rgb[i], shot.rgb[i + 1], shot.rgb[i + 2]}) > level;
    return double(lit) / (double(shot.width) * double(shot.height));
}

int CountColour(const Screenshot& shot, int x0, int y0, int x1, int y1, const uint8_t rgb[3],
                int tolerance) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(shot.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(shot.width, x1); ++x) {
            const uint8_t* p = shot.At(x, y);
            bool close = true;
            for (int c = 0; c < 3; ++c)
                close = close && std::abs(int(p[c]) - int(rgb[c])) <= tolerance;
            n += close;
        }
    return n;
}
