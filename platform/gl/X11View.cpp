/*
 * Shows presented pictures in an X11 window and reads the window back. The constructor opens a
 * connection, creates the window and waits until it is mapped; a null display afterwards means it
 * did not open, and the other methods test for that first. The base class calls pixelSize when it
 * allocates storage and shown when it presents, so the storage follows the window's real size. One
 * mutex per window serialises the Xlib calls made after construction.
 */
#include "platform/gl/X11View.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>

namespace talvo::platform::gl {

namespace {

// Events looked at while waiting for the window to be mapped.
constexpr int kMapWaitEvents = 1000;
constexpr int kColourDepth = 24;
constexpr int kPixelBits = 32;

// The byte of a 32-bit pixel that a channel mask selects (masks of whole
// bytes, as TrueColor visuals of depth 24 have).
int shiftOf(unsigned long mask)
{
    // Counts the zero bits below the mask: 0xff0000 gives 16, 0xff00 gives 8 and 0xff gives 0. An
    // empty mask gives 0; without that test the loop would not end.
    int shift = 0;
    while (mask != 0 && (mask & 1u) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

}  // namespace

// Inside X11View the plain name Window means this struct, so Xlib's own type is written ::Window.
// The lock is mutable because pixelSize and capture take it through a const reference.
struct X11View::Window {
    Display* display = nullptr;
    ::Window window = 0;
    GC gc = nullptr;
    Visual* visual = nullptr;
    mutable std::mutex lock;  // every Xlib call on this connection
};

X11View::X11View(int width, int height, const std::string& display, const std::string& title)
    : ReadbackView({width, height}), m_window(std::make_unique<Window>())
{
    Window& w = *m_window;
    w.display = XOpenDisplay(display.empty() ? nullptr : display.c_str());
    if (w.display == nullptr) {
        return;
    }
    const int screen = DefaultScreen(w.display);
    XVisualInfo info{};
    // A visual without 24-bit TrueColor would not fit the pixel packing in shown. Resetting
    // display to null makes isOpen() false and keeps the destructor from closing the connection
    // twice.
    if (XMatchVisualInfo(w.display, screen, kColourDepth, TrueColor, &info) == 0) {
        XCloseDisplay(w.display);
        w.display = nullptr;
        return;
    }
    w.visual = info.visual;
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(w.display, screen);
    // The chosen visual may differ from the root window's, and X then refuses a window that has no
    // colormap of its own visual. StructureNotifyMask is what makes the server send the MapNotify
    // awaited below.
    attributes.colormap = XCreateColormap(w.display, RootWindow(w.display, screen), w.visual, AllocNone);
    attributes.event_mask = StructureNotifyMask;
    w.window = XCreateWindow(w.display, RootWindow(w.display, screen), 0, 0, static_cast<unsigned>(width),
                             static_cast<unsigned>(height), 0, kColourDepth, InputOutput, w.visual,
                             CWBackPixel | CWColormap | CWEventMask, &attributes);
    XStoreName(w.display, w.window, title.c_str());
    w.gc = XCreateGC(w.display, w.window, 0, nullptr);
    XMapWindow(w.display, w.window);
    // Drawing into a window that is not mapped yet is lost, so wait for it. XNextEvent blocks, so
    // the limit counts events and not time.
    for (int i = 0; i < kMapWaitEvents; ++i) {
        XEvent e;
        XNextEvent(w.display, &e);
        if (e.type == MapNotify) {
            break;
        }
    }
}

X11View::~X11View()
{
    Window& w = *m_window;
    if (w.display != nullptr) {
        // The GC and the window belong to the connection, so they are released before it closes.
        XFreeGC(w.display, w.gc);
        XDestroyWindow(w.display, w.window);
        XCloseDisplay(w.display);
    }
}

bool X11View::isOpen() const
{
    return m_window->display != nullptr;
}

PixelSize X11View::pixelSize() const
{
    const Window& w = *m_window;
    if (w.display == nullptr) {
        return {};
    }
    std::lock_guard<std::mutex> lock(w.lock);
    // Asks the server each time, so a resize of the window is seen without handling events.
    XWindowAttributes a{};
    XGetWindowAttributes(w.display, w.window, &a);
    return {a.width, a.height};
}

void X11View::shown(const Image& image)
{
    Window& w = *m_window;
    if (w.display == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(w.lock);
    const size_t bytes = static_cast<size_t>(image.width) * image.height * 4;
    auto* data = static_cast<char*>(std::malloc(bytes));  // freed by XDestroyImage
    if (data == nullptr) {
        return;
    }
    // The final 0 lets Xlib work out the row length; at 32 bits a pixel, 64 pixels take 256 bytes,
    // which matches the size allocated above.
    XImage* x = XCreateImage(w.display, w.visual, kColourDepth, ZPixmap, 0, data, static_cast<unsigned>(image.width),
                             static_cast<unsigned>(image.height), kPixelBits, 0);
    // No image took over the buffer, so it is freed by hand.
    if (x == nullptr) {
        std::free(data);
        return;
    }
    for (int y = 0; y < image.height; ++y) {
        for (int xx = 0; xx < image.width; ++xx) {
            const uint8_t* p = image.pixel(xx, y);
            // With a red mask of 0xff0000, the bytes 33 66 99 (hex) pack to 0x336699. Alpha is
            // dropped, and XPutPixel stores the value in the image's own byte order.
            const unsigned long pixel = (static_cast<unsigned long>(p[0]) << shiftOf(x->red_mask)) |
                                        (static_cast<unsigned long>(p[1]) << shiftOf(x->green_mask)) |
                                        (static_cast<unsigned long>(p[2]) << shiftOf(x->blue_mask));
            XPutPixel(x, xx, y, pixel);
        }
    }
    XPutImage(w.display, w.window, w.gc, x, 0, 0, 0, 0, static_cast<unsigned>(image.width),
              static_cast<unsigned>(image.height));
    // Waits until the server has handled the picture, so a capture() that follows reads it back.
    XSync(w.display, False);
    XDestroyImage(x);
}

Image X11View::capture() const
{
    Image out;
    const Window& w = *m_window;
    // pixelSize() takes the same non-recursive lock, so it must run before the lock below.
    const PixelSize size = pixelSize();
    if (w.display == nullptr || size.width < 1 || size.height < 1) {
        return out;
    }
    std::lock_guard<std::mutex> lock(w.lock);
    XImage* x = XGetImage(w.display, w.window, 0, 0, static_cast<unsigned>(size.width),
                          static_cast<unsigned>(size.height), AllPlanes, ZPixmap);
    if (x == nullptr) {
        return out;
    }
    out.width = size.width;
    out.height = size.height;
    out.rgba.resize(static_cast<size_t>(size.width) * size.height * 4);
    for (int y = 0; y < size.height; ++y) {
        for (int xx = 0; xx < size.width; ++xx) {
            const unsigned long pixel = XGetPixel(x, xx, y);
            uint8_t* p = out.rgba.data() + (static_cast<size_t>(y) * size.width + xx) * 4;
            // The cast keeps the low eight bits: 0x336699 shifted by 8 is 0x3366, which leaves
            // 0x66 for green.
            p[0] = static_cast<uint8_t>(pixel >> shiftOf(x->red_mask));
            p[1] = static_cast<uint8_t>(pixel >> shiftOf(x->green_mask));
            p[2] = static_cast<uint8_t>(pixel >> shiftOf(x->blue_mask));
            p[3] = 255;
        }
    }
    XDestroyImage(x);
    return out;
}

}  // namespace talvo::platform::gl
