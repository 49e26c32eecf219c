// The OpenGL ES drawable layer: the layer class of the views the play
// engine draws video into. Its drawable is opaque RGBA8 without retained
// backing; its size in device pixels is the view's bounds times the display
// scale; no drawing is allowed while the application is in the background.
// The play engine's view object binds a context to it (current only during
// one operation, on whatever thread), builds one framebuffer whose
// renderbuffer takes its storage here, and presents: present reads the
// picture back into the layer's last frame under a lock and counts it.
//
// The handle the play engine takes (void*) is the layer's GLView:
// `drawableOf(view)`. A screen dump line of such a view carries
// "frames=N" and "frame=HASH" (the first eight digits of the last frame's
// hash); the screen picture shows the last frame where the view is.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/gl/ReadbackView.h"
#include "platform/ui/Layer.h"

namespace talvo::platform::ui {
class Bitmap;
class View;
}  // namespace talvo::platform::ui

namespace talvo::platform::media {

// The drawable-property keys and colour formats, as the platform names them.
inline constexpr char kEAGLDrawablePropertyRetainedBacking[] = "kEAGLDrawablePropertyRetainedBacking";
inline constexpr char kEAGLDrawablePropertyColorFormat[] = "kEAGLDrawablePropertyColorFormat";
inline constexpr char kEAGLColorFormatRGBA8[] = "EAGLColorFormatRGBA8";

// Device pixels per point as the play engine's view object takes it: the
// larger of 1 and the screen's scale, then of that and the native scale
// (each only where the system answers for it), rounded to a whole number.
double displayScale();

class EAGLLayer : public ui::Layer, public gl::ReadbackView {
public:
    EAGLLayer();

    // What the app sets at creation: opaque, no retained backing, RGBA8.
    bool isOpaque() const;
    void setOpaque(bool opaque);
    bool retainedBacking() const;
    std::string colorFormat() const;
    // Keys and values as the platform takes them ("1"/"0" for the flag).
    void setDrawableProperties(const std::map<std::string, std::string>& properties);

    // gl::GLView: asked by the play engine on its own threads.
    bool isBackground() const override;
    // Storage only in the RGBA8 format.
    bool allocateStorage() override;

    // The last frame as an opaque bitmap (nullptr before the first) and
    // the number of frames presented.
    std::shared_ptr<ui::Bitmap> lastFrame() const;
    int frameCount() const { return presentCount(); }
    // The last frame's hash ("" before the first): lastFrame()'s, worked
    // out from the picture as presented, once a frame (screen dumps ask
    // for it often).
    std::string frameHash() const;

    // ui::Layer hooks.
    void viewBoundsChanged() override;
    void describe(ui::Description& d) const override;

private:
    bool m_opaque = false;
    bool m_retained = false;
    std::string m_format = kEAGLColorFormatRGBA8;
    mutable std::mutex m_hashLock;
    mutable int m_hashedFrame = -1;  // the present count m_frameHash is of
    mutable std::string m_frameHash;
};

// The drawable layer of a view, or nullptr when its layer is another kind.
EAGLLayer* drawableLayerOf(const ui::View& view);
// The handle the play engine draws into (nullptr for other views).
gl::GLView* drawableOf(const ui::View& view);

}  // namespace talvo::platform::media
