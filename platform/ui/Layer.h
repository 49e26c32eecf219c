// The layer under each view: corner radius, border, shadow, contents, and
// the layer animations of the app (transitions between a window's roots,
// fades, moves) that finish after their duration on the platform clock.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

namespace talvo::platform::ui {

class View;
struct Description;

// A layer animation: a transition ("fade", "moveIn", "push", "reveal" with
// a subtype "fromBottom", "fromTop", "fromLeft", "fromRight") or a property
// animation (key path with from and to values as texts). Its did-stop
// handler runs when it ends (finished) or is removed early (not finished).
struct LayerAnimation {
    std::string type;     // a transition type, or empty
    std::string subtype;
    std::string keyPath;  // a property animation's key path, or empty
    std::string fromValue;
    std::string toValue;
    double duration = 0.25;
    std::string timingFunction;
    std::function<void(bool finished)> didStop;

    static LayerAnimation transition(std::string type, std::string subtype = {}, double duration = 0.25)
    {
        LayerAnimation a;
        a.type = std::move(type);
        a.subtype = std::move(subtype);
        a.duration = duration;
        return a;
    }
};

class Layer : public std::enable_shared_from_this<Layer> {
public:
    Layer() = default;
    virtual ~Layer();

    // The view whose layer this is (nullptr for a plain layer).
    View* delegateView() const { return m_view; }

    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double r) { m_cornerRadius = r; }
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double w) { m_borderWidth = w; }
    const Color& borderColor() const { return m_borderColor; }
    void setBorderColor(const Color& c) { m_borderColor = c; }
    const Color& shadowColor() const { return m_shadowColor; }
    void setShadowColor(const Color& c) { m_shadowColor = c; }
    Size shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(Size s) { m_shadowOffset = s; }
    double shadowOpacity() const { return m_shadowOpacity; }
    void setShadowOpacity(double o) { m_shadowOpacity = o; }
    double shadowRadius() const { return m_shadowRadius; }
    void setShadowRadius(double r) { m_shadowRadius = r; }
    // Clipping of the view's subviews (the view's clipsToBounds).
    bool masksToBounds() const;
    void setMasksToBounds(bool masks);
    // A picture shown as the layer's content.
    const std::shared_ptr<const Image>& contents() const { return m_contents; }
    void setContents(std::shared_ptr<const Image> image) { m_contents = std::move(image); }
    // The layer's opacity is its view's alpha.
    double opacity() const;
    void setOpacity(double opacity);

    // Runs an animation under the key (replacing one under the same key,
    // which stops unfinished). Transitions show nothing in between: the new
    // state is there at once; the did-stop handler runs after the duration.
    void addAnimation(LayerAnimation animation, const std::string& key);
    void removeAnimationForKey(const std::string& key);
    void removeAllAnimations();
    // Keys of the running animations, sorted.
    std::vector<std::string> animationKeys() const;
    const LayerAnimation* animationForKey(const std::string& key) const;

    // A layer made for a view by the view.
    void attach(View* view) { m_view = view; }

    // Hooks for layer classes of their own (the media layer's drawable
    // layers): the view's bounds changed (also called once the layer is
    // attached), and what a screen dump says of the view.
    virtual void viewBoundsChanged() {}
    virtual void describe(Description& /*d*/) const {}

    // Sublayers: plain layers inside this one, back to front, each with its
    // own frame in this layer's coordinates and its background colour. A
    // view's own layer keeps its subviews' layers out of this list.
    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return m_sublayers; }
    Layer* superlayer() const { return m_superlayer; }
    void addSublayer(std::shared_ptr<Layer> layer);
    void insertSublayerAtIndex(std::shared_ptr<Layer> layer, size_t index);
    void removeFromSuperlayer();
    const Rect& frame() const { return m_frame; }
    void setFrame(const Rect& frame) { m_frame = frame; }
    const Color& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const Color& color) { m_backgroundColor = color; }
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden) { m_hidden = hidden; }

private:
    struct Running {
        LayerAnimation animation;
        uint64_t serial;
    };
    View* m_view = nullptr;
    double m_cornerRadius = 0;
    double m_borderWidth = 0;
    Color m_borderColor = Color::blackColor();
    Color m_shadowColor = Color::blackColor();
    Size m_shadowOffset{0, -3};
    double m_shadowOpacity = 0;
    double m_shadowRadius = 3;
    bool m_masksToBounds = false;
    double m_opacity = 1;
    std::shared_ptr<const Image> m_contents;
    std::map<std::string, Running> m_animations;
    uint64_t m_serial = 0;
    std::vector<std::shared_ptr<Layer>> m_sublayers;
    Layer* m_superlayer = nullptr;
    Rect m_frame;
    Color m_backgroundColor;
    bool m_hidden = false;
};

}  // namespace talvo::platform::ui
