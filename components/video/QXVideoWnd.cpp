/*
 * Backs a view with an OpenGL ES drawable layer: makeLayer supplies the layer object, and the
 * constructor sets its drawing properties.
 */
#include "components/video/QXVideoWnd.h"

#include "platform/media/DrawableLayer.h"

namespace Talvo {
namespace Mobile {

namespace media = ::talvo::platform::media;

QXVideoWnd::QXVideoWnd(ui::Rect frame) : ui::Control(frame)
{
    // A layer of another type gives null here and is left unconfigured.
    if (auto* layer = dynamic_cast<media::EAGLLayer*>(&this->layer())) {
        layer->setOpaque(true);
        layer->setDrawableProperties({{media::kEAGLDrawablePropertyRetainedBacking, "0"},
                                      {media::kEAGLDrawablePropertyColorFormat, media::kEAGLColorFormatRGBA8}});
    }
}

std::shared_ptr<ui::Layer> QXVideoWnd::makeLayer() const
{
    return std::make_shared<media::EAGLLayer>();
}

}  // namespace Mobile
}  // namespace Talvo
