/*
 * Backs a view with an OpenGL ES drawable and turns the picture last presented into a bitmap or a
 * hash. The view's bounds set the pixel size through viewBoundsChanged(), allocateStorage() lets
 * only the RGBA8 format through, and lastFrame() and frameHash() both read the stored picture
 * after a present. The drawable settings are guarded by m_lock and the cached hash by m_hashLock,
 * because callers can be on different threads.
 */
#include "platform/media/DrawableLayer.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/foundation/Application.h"
#include "platform/foundation/Device.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace talvo::platform::media {

using foundation::Capability;
using foundation::Device;

// Digits of a frame's hash a dump line shows.
constexpr size_t kDumpHashDigits = 8;

double displayScale()
{
    double scale = 1.0;
    if (Device::answers(Capability::ScreenScale)) scale = std::max(1.0, Device::screenScale());
    if (Device::answers(Capability::NativeScale)) scale = std::max(scale, Device::nativeScale());
    // A screen scale of 2 and a native scale of 2.6 give 2.6 here, rounded to 3.
    return std::floor(scale + 0.5);
}

EAGLLayer::EAGLLayer() : gl::ReadbackView({0, 0}) {}

bool EAGLLayer::isOpaque() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_opaque;
}

void EAGLLayer::setOpaque(bool opaque)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_opaque = opaque;
}

bool EAGLLayer::retainedBacking() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_retained;
}

std::string EAGLLayer::colorFormat() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_format;
}

void EAGLLayer::setDrawableProperties(const std::map<std::string, std::string>& properties)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // A key that is absent leaves its setting as it was; a flag value other than these three
    // spellings turns retained backing off.
    if (auto it = properties.find(kEAGLDrawablePropertyRetainedBacking); it != properties.end())
        m_retained = it->second == "1" || it->second == "true" || it->second == "YES";
    if (auto it = properties.find(kEAGLDrawablePropertyColorFormat); it != properties.end()) m_format = it->second;
}

bool EAGLLayer::isBackground() const
{
    return foundation::Application::shared().applicationState() == foundation::ApplicationState::Background;
}

bool EAGLLayer::allocateStorage()
{
    // colorFormat() takes m_lock and drops it again, so the lock is not held during the base
    // class's call.
    if (colorFormat() != kEAGLColorFormatRGBA8) return false;
    return gl::ReadbackView::allocateStorage();
}

namespace {

// The picture as shown: the layer is opaque, so the alpha drawn is ignored.
std::shared_ptr<ui::Bitmap> shownBitmap(const gl::Image& image)
{
    if (image.width < 1 || image.height < 1) return nullptr;
    auto bitmap = std::make_shared<ui::Bitmap>(image.width, image.height);
    uint8_t* out = bitmap->data();
    for (int y = 0; y < image.height; ++y) {
        // Rows are found by the stride, which may be larger than four bytes times the width. An
        // RGBA pixel 10 20 30 80 (hex) becomes the word ff102030.
        auto* row = reinterpret_cast<uint32_t*>(out + static_cast<size_t>(y) * bitmap->stride());
        const uint8_t* p = image.pixel(0, y);
        for (int x = 0; x < image.width; ++x, p += 4)
            row[x] = 0xff000000u | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    }
    bitmap->markDirty();
    return bitmap;
}

}  // namespace

std::shared_ptr<ui::Bitmap> EAGLLayer::lastFrame() const { return shownBitmap(lastImage()); }

std::string EAGLLayer::frameHash() const
{
    // Held for the whole call, since this const method rewrites the cached hash and its frame
    // number.
    std::lock_guard<std::mutex> lock(m_hashLock);
    withLastImage([this](const gl::Image& image, int presents) {
        if (presents == m_hashedFrame) return;
        // Noted before the size check, so an empty picture is also worked out only once per
        // present count and keeps the hash empty.
        m_hashedFrame = presents;
        m_frameHash.clear();
        if (image.width < 1 || image.height < 1) return;
        // The bytes the shown bitmap holds for each pixel: B, G, R, opaque.
        ui::PixelHash h;
        const uint8_t* p = image.rgba.data();
        for (size_t i = 0, n = static_cast<size_t>(image.width) * image.height; i < n; ++i, p += 4) {
            h.add(p[2]);
            h.add(p[1]);
            h.add(p[0]);
            h.add(0xff);
        }
        m_frameHash = h.hex();
    });
    return m_frameHash;
}

void EAGLLayer::viewBoundsChanged()
{
    const ui::View* view = delegateView();
    if (!view) return;
    const double scale = displayScale();
    // The cast drops a fraction of a pixel: 100.3 points at scale 3 are 300 pixels.
    setSize({static_cast<int>(view->bounds().width() * scale), static_cast<int>(view->bounds().height() * scale)});
}

void EAGLLayer::describe(ui::Description& d) const
{
    d.add("frames", std::to_string(frameCount()));
    const std::string hash = frameHash();
    if (!hash.empty()) d.add("frame", hash.substr(0, kDumpHashDigits));
}

EAGLLayer* drawableLayerOf(const ui::View& view)
{
    return dynamic_cast<EAGLLayer*>(&view.layer());
}

gl::GLView* drawableOf(const ui::View& view)
{
    // The conversion to one of the layer's two bases may shift the address, so a void* handle has
    // to be made from this pointer. A null layer stays null.
    return drawableLayerOf(view);
}

}  // namespace talvo::platform::media
