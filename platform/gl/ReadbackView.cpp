/*
 * Gives the bound renderbuffer RGBA storage and, on present, copies its pixels into memory as a
 * picture. The size set on the view reaches a picture only through allocateStorage, which records
 * it for present, so a resize shows after storage is allocated again. m_presentLock covers a whole
 * present, while m_lock is held just for the short exchanges of shared state and is taken second.
 */
#include "platform/gl/ReadbackView.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstring>

namespace talvo::platform::gl {

PixelSize ReadbackView::pixelSize() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_size;
}

void ReadbackView::setSize(PixelSize size)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_size = size;
}

bool ReadbackView::isBackground() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_background;
}

void ReadbackView::setBackground(bool background)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_background = background;
}

bool ReadbackView::allocateStorage()
{
    // pixelSize() locks m_lock itself and std::mutex is not recursive, so it is called before the
    // lock below. It is virtual: a subclass may supply a live size.
    const PixelSize size = pixelSize();
    if (size.width < 1 || size.height < 1) {
        return false;
    }
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, size.width, size.height);
    if (glGetError() != GL_NO_ERROR) {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    m_storage = size;
    return true;
}

bool ReadbackView::present()
{
    // One present at a time: the read-back buffer and the spare picture are
    // reused from one present to the next (a buffer of the same size is not
    // cleared again: every byte is written).
    std::lock_guard<std::mutex> presenting(m_presentLock);
    Image image;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        image.width = m_storage.width;
        image.height = m_storage.height;
        image.rgba.swap(m_spare);
    }
    if (image.width < 1 || image.height < 1) {
        return false;
    }
    const size_t row = static_cast<size_t>(image.width) * 4;
    const size_t bytes = row * static_cast<size_t>(image.height);
    m_readback.resize(bytes);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, m_readback.data());
    if (glGetError() != GL_NO_ERROR) {
        return false;
    }
    image.rgba.resize(bytes);
    // GL returns the bottom row first, so the rows are flipped: at height 32, row 0 is copied from
    // row 31.
    for (int y = 0; y < image.height; ++y) {
        std::memcpy(image.rgba.data() + static_cast<size_t>(y) * row,
                    m_readback.data() + static_cast<size_t>(image.height - 1 - y) * row, row);
    }
    // m_lock is free here, so an override may use the view's getters; m_presentLock is still held,
    // so it must not present.
    shown(image);
    std::lock_guard<std::mutex> lock(m_lock);
    // The old picture's buffer has to be saved before the next line replaces it.
    m_spare = std::move(m_last.rgba);
    m_last = std::move(image);
    ++m_presents;
    return true;
}

Image ReadbackView::lastImage() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_last;
}

void ReadbackView::withLastImage(const std::function<void(const Image&, int)>& use) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    use(m_last, m_presents);
}

int ReadbackView::presentCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_presents;
}

}  // namespace talvo::platform::gl
