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
    Image image;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        image.width = m_storage.width;
        image.height = m_storage.height;
    }
    if (image.width < 1 || image.height < 1) {
        return false;
    }
    const size_t row = static_cast<size_t>(image.width) * 4;
    std::vector<uint8_t> bottomUp(row * static_cast<size_t>(image.height));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    if (glGetError() != GL_NO_ERROR) {
        return false;
    }
    image.rgba.resize(bottomUp.size());
    for (int y = 0; y < image.height; ++y) {
        std::memcpy(image.rgba.data() + static_cast<size_t>(y) * row,
                    bottomUp.data() + static_cast<size_t>(image.height - 1 - y) * row, row);
    }
    shown(image);
    std::lock_guard<std::mutex> lock(m_lock);
    m_last = std::move(image);
    ++m_presents;
    return true;
}

Image ReadbackView::lastImage() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_last;
}

int ReadbackView::presentCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_presents;
}

}  // namespace talvo::platform::gl
