/*
 * Keeps the tree of plain sublayers and runs the bookkeeping of layer animations. A parent owns
 * its sublayers and each sublayer points back with a plain pointer, so both sides must change
 * together. Clipping and opacity defer to the view when there is one. An animation is an entry
 * under a key plus a timer, and whichever of expiry, replacement or removal comes first takes the
 * entry out and calls its handler.
 */
#include "platform/ui/Layer.h"

#include <algorithm>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/View.h"

namespace talvo::platform::ui {

Layer::~Layer()
{
    // A sublayer can outlive its parent through another reference, and its back pointer would then
    // dangle.
    for (auto& sub : m_sublayers) sub->m_superlayer = nullptr;
}

void Layer::addSublayer(std::shared_ptr<Layer> layer) { insertSublayerAtIndex(std::move(layer), m_sublayers.size()); }

void Layer::insertSublayerAtIndex(std::shared_ptr<Layer> layer, size_t index)
{
    if (!layer || layer.get() == this) return;
    // Removal comes first, so the index counts places without the moved layer. With A, B, C,
    // adding A again asks for index 3, which is cut to 2 and gives B, C, A.
    layer->removeFromSuperlayer();
    layer->m_superlayer = this;
    m_sublayers.insert(m_sublayers.begin() + static_cast<std::ptrdiff_t>(std::min(index, m_sublayers.size())),
                       std::move(layer));
}

void Layer::removeFromSuperlayer()
{
    Layer* super = m_superlayer;
    if (!super) return;
    m_superlayer = nullptr;
    auto& list = super->m_sublayers;
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->get() == this) {
            // This may be the last reference to the layer itself, so nothing may touch a member
            // once it is released.
            std::shared_ptr<Layer> keep = std::move(*it);  // released after the list is whole again
            list.erase(it);
            return;
        }
}

bool Layer::masksToBounds() const { return m_view ? m_view->clipsToBounds() : m_masksToBounds; }

void Layer::setMasksToBounds(bool masks)
{
    m_masksToBounds = masks;
    if (m_view) m_view->setClipsToBounds(masks);
}

double Layer::opacity() const { return m_view ? m_view->alpha() : m_opacity; }

void Layer::setOpacity(double opacity)
{
    m_opacity = opacity;
    if (m_view) m_view->setAlpha(opacity);
}

void Layer::addAnimation(LayerAnimation animation, const std::string& key)
{
    // With the serial at 0, an empty key becomes "animation1".
    std::string k = key.empty() ? "animation" + std::to_string(m_serial + 1) : key;
    removeAnimationForKey(k);
    uint64_t serial = ++m_serial;
    // Zero or negative durations run for 0.25 seconds. The value is read before the animation is
    // moved away below.
    double duration = animation.duration > 0 ? animation.duration : 0.25;
    m_animations[k] = Running{std::move(animation), serial};
    std::weak_ptr<Layer> weak = weak_from_this();
    foundation::dispatchAfterMain(duration, [weak, k, serial] {
        auto self = weak.lock();
        if (!self) return;
        auto it = self->m_animations.find(k);
        // A replaced animation's timer still fires. The new entry has a higher serial, so the old
        // timer leaves it alone.
        if (it == self->m_animations.end() || it->second.serial != serial) return;
        auto didStop = std::move(it->second.animation.didStop);
        self->m_animations.erase(it);
        if (didStop) didStop(true);
    });
}

void Layer::removeAnimationForKey(const std::string& key)
{
    auto it = m_animations.find(key);
    if (it == m_animations.end()) return;
    // The handler is taken out and the entry erased before the call, so the handler can add an
    // animation under the same key. The key may refer to the erased entry's own string, as it does
    // from removeAllAnimations, and must not be read after the erase.
    auto didStop = std::move(it->second.animation.didStop);
    m_animations.erase(it);
    if (didStop) didStop(false);
}

void Layer::removeAllAnimations()
{
    while (!m_animations.empty()) removeAnimationForKey(m_animations.begin()->first);
}

std::vector<std::string> Layer::animationKeys() const
{
    std::vector<std::string> keys;
    for (const auto& [k, v] : m_animations) keys.push_back(k);
    return keys;
}

const LayerAnimation* Layer::animationForKey(const std::string& key) const
{
    auto it = m_animations.find(key);
    return it == m_animations.end() ? nullptr : &it->second.animation;
}

}  // namespace talvo::platform::ui
