// A window on an X server (under Xvfb here) that shows each presented
// picture, for a person to look at and for tests that read the window back.
#pragma once
#ifndef TALVO_INSIDE_platform_gl
#error "platform_gl keeps this header to itself: include a door of platform/gl"
#endif

#include <memory>
#include <string>

#include "platform/gl/ReadbackView.h"

namespace talvo::platform::gl {

class X11View : public ReadbackView {
public:
    // Opens and maps a window of width x height on display (empty: the one
    // $DISPLAY names). isOpen() tells whether that worked.
    X11View(int width, int height, const std::string& display = {}, const std::string& title = "Talvo");
    ~X11View() override;
    X11View(const X11View&) = delete;
    X11View& operator=(const X11View&) = delete;

    bool isOpen() const;
    // The window's size now.
    PixelSize pixelSize() const override;
    // The window's contents as the server holds them (alpha 255).
    Image capture() const;

protected:
    void shown(const Image& image) override;

private:
    struct Window;
    std::unique_ptr<Window> m_window;
};

}  // namespace talvo::platform::gl
