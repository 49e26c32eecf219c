// Views whose renderbuffer is plain GPU memory and whose present reads the
// picture back: OffscreenView keeps it for tests, X11View also puts it into a
// window. Safe to use from several threads.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/gl/GLView.h"

namespace talvo::platform::gl {

// A picture as presented: RGBA bytes, top row first.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    const uint8_t* pixel(int x, int y) const { return rgba.data() + (static_cast<size_t>(y) * width + x) * 4; }
};

class ReadbackView : public GLView {
public:
    PixelSize pixelSize() const override;
    bool isBackground() const override;
    void setBackground(bool background);
    // RGBA storage of the view's current pixel size.
    bool allocateStorage() override;
    // Reads the bound framebuffer back (the size its storage was given).
    bool present() override;

    // The last presented picture and how many were presented.
    Image lastImage() const;
    int presentCount() const;
    // Calls `use` with the last presented picture and the count it was
    // presented as, without a copy (under the view's lock: `use` is short
    // and does not call back into the view).
    void withLastImage(const std::function<void(const Image& image, int presents)>& use) const;

protected:
    explicit ReadbackView(PixelSize size) : m_size(size) {}
    void setSize(PixelSize size);
    // A picture was presented (called without the view's lock).
    virtual void shown(const Image& /*image*/) {}

    mutable std::mutex m_lock;

private:
    PixelSize m_size;
    PixelSize m_storage;
    bool m_background = false;
    Image m_last;
    int m_presents = 0;
    // The present's own buffers (under m_presentLock; the spare under
    // m_lock): what glReadPixels fills, and the picture before the last one,
    // whose storage the next present takes over.
    std::mutex m_presentLock;
    std::vector<uint8_t> m_readback;
    std::vector<uint8_t> m_spare;
};

// A view of a size the caller sets, on no screen.
class OffscreenView : public ReadbackView {
public:
    OffscreenView(int width, int height) : ReadbackView({width, height}) {}
    void setPixelSize(int width, int height) { setSize({width, height}); }
};

}  // namespace talvo::platform::gl
