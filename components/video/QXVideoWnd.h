// The app's video surface: a view whose layer is the OpenGL ES drawable
// layer, opaque, without retained backing, in RGBA8. The play engine draws
// into it (through the layer's drawable); the view itself draws nothing.
#pragma once
#ifndef TALVO_INSIDE_components_video
#error "components_video keeps this header to itself: include a door of components/video"
#endif

#include <memory>

#include "platform/ui/Control.h"

namespace Talvo {
namespace Mobile {

namespace ui = ::talvo::platform::ui;

class QXVideoWnd : public ui::Control {
public:
    explicit QXVideoWnd(ui::Rect frame = {});

protected:
    std::shared_ptr<ui::Layer> makeLayer() const override;
};

}  // namespace Mobile
}  // namespace Talvo
