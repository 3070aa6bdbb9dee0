/*
 * Drives an X server from tests over one Xlib connection that is held for the client's lifetime.
 * Window ids come in and go out as hexadecimal text and are turned into numbers for each request.
 * Key presses and resizes only queue requests, so those methods end with XSync, while the reading
 * methods wait for replies anyway. settled_image is built on image, which it polls until two shots
 * in a row agree.
 */
#include "x_client.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <cairo.h>

#include <cstdio>
#include <stdexcept>

#include "support/wait.hpp"
#include "x_errors.hpp"

namespace tolvane::testing {
namespace {

// Base 16 lets stoul accept the "0x" prefix, so "0x1" gives 1. Text without a hexadecimal digit
// makes it throw std::invalid_argument.
unsigned long window_id(const std::string& window) {
    return std::stoul(window, nullptr, 16);
}

// The longest result, "0x" with 16 digits and the terminator, takes 19 of the 32 characters.
// window_id reads this form back.
std::string window_name(unsigned long id) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", id);
    return text;
}

}  // namespace

void WindowImage::save_png(const std::filesystem::path& path) const {
    std::filesystem::create_directories(path.parent_path());
    // RGB24 keeps each pixel in 32 bits with the top byte unused, so a 0xRRGGBB value can be
    // stored as it is.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    // Cairo wants a flush before its pixels are touched directly and mark_dirty afterwards, or it
    // may work from stale contents.
    cairo_surface_flush(surface);
    auto* data = cairo_image_surface_get_data(surface);
    // The stride counts bytes and may include padding, so rows are found from the byte pointer and
    // not as y * width.
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        auto* row =
            reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x)
            row[x] = at(x, y);
    }
    cairo_surface_mark_dirty(surface);
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
}

XClient::XClient(const XvfbDisplay& display) : display_(XOpenDisplay(display.name().c_str())) {
    if (display_ == nullptr)
        throw std::runtime_error("cannot open the display " + display.name());
    fail_tests_on_x_errors(display_);
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (XTestQueryExtension(display_, &event, &error, &major, &minor) == 0) {
        // A constructor that throws gets no destructor call, so the destructor's two steps are
        // repeated here.
        forget_x_errors_of(display_);
        XCloseDisplay(display_);
        throw std::runtime_error("the display " + display.name() + " has no XTEST to press keys");
    }
}

XClient::~XClient() {
    // The names are stored under the display pointer, so they go while that pointer still belongs
    // to this connection.
    forget_x_errors_of(display_);
    XCloseDisplay(display_);
}

void XClient::press(const std::string& keysym, bool shift) {
    const auto code = [this](const char* name) {
        return XKeysymToKeycode(display_, XStringToKeysym(name));
    };
    // Shift goes down before the key and comes up after it, so the server sees it held for the
    // whole stroke.
    const unsigned shift_code = code("Shift_L");
    if (shift)
        XTestFakeKeyEvent(display_, shift_code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code(keysym.c_str()), True, CurrentTime);
    XTestFakeKeyEvent(display_, code(keysym.c_str()), False, CurrentTime);
    if (shift)
        XTestFakeKeyEvent(display_, shift_code, False, CurrentTime);
    XSync(display_, False);
}

void XClient::resize(const std::string& window, int width, int height) {
    XResizeWindow(display_, window_id(window), static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
    // Waits until the server has handled the resize, so an error such as BadWindow is reported
    // inside this call and not during a later one.
    XSync(display_, False);
}

std::optional<WindowImage> XClient::image(const std::string& window) {
    XWindowAttributes attributes;
    // XGetImage on a window that is not viewable is a BadMatch error, which would fail the test,
    // so the map state is checked first.
    if (XGetWindowAttributes(display_, window_id(window), &attributes) == 0 ||
        attributes.map_state != IsViewable)
        return std::nullopt;
    XImage* shot =
        XGetImage(display_, window_id(window), 0, 0, static_cast<unsigned>(attributes.width),
                  static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (shot == nullptr)
        return std::nullopt;
    WindowImage found{attributes.width, attributes.height, {}};
    found.pixels.reserve(static_cast<std::size_t>(found.width) * found.height);
    for (int y = 0; y < found.height; ++y) {
        // The mask drops bits above the 24 colour bits, so they cannot make two equal pictures
        // differ. Going row by row gives the order that at() indexes.
        for (int x = 0; x < found.width; ++x)
            found.pixels.push_back(static_cast<std::uint32_t>(XGetPixel(shot, x, y) & 0xffffff));
    }
    XDestroyImage(shot);
    return found;
}

std::optional<WindowImage> XClient::settled_image(const std::string& window) {
    std::optional<WindowImage> last;
    std::optional<WindowImage> settled;
    eventually([&] {
        auto next = image(window);
        // With shots A, B, B the third call settles. An empty shot replaces the last one, so
        // pictures from before and after an unmapping are not compared.
        if (next && last && next->pixels == last->pixels)
            settled = std::move(next);
        else
            last = std::move(next);
        return settled.has_value();
    });
    return settled;
}

std::vector<std::string> XClient::mapped_windows() {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<std::string> found;
    if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) == 0)
        return found;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display_, children[i], &attributes) != 0 &&
            attributes.map_state == IsViewable)
            found.push_back(window_name(children[i]));
    }
    // Xlib allocated the list of children, and the caller has to release it with XFree.
    XFree(children);
    return found;
}

}  // namespace tolvane::testing
