/*
 * Builds a view that shows a picture at its natural size in the centre and a line of text near the
 * bottom, both placed once from the bounds at construction. After that the autoresizing masks keep
 * the layout when the view changes size.
 */
#include "app/door/DoorDefultBgView.h"

#include "app/core/Palette.h"
#include "platform/ui/Image.h"

namespace talvo::app {

namespace ui = platform::ui;

DoorDefultBgView::DoorDefultBgView(ui::Rect frame, std::shared_ptr<const ui::Image> infoImaga,
                                   const std::string& infoText)
    : ui::View(frame)
{
    initUI(std::move(infoImaga), infoText);
}

void DoorDefultBgView::initUI(std::shared_ptr<const ui::Image> image, const std::string& text)
{
    const double w = bounds().width(), h = bounds().height();
    // A null image gives a zero size, so the picture's frame is an empty rectangle at the centre.
    const ui::Size size = image ? image->size() : ui::Size{0, 0};
    auto picture = std::make_shared<ui::ImageView>(ui::Rect{(w - size.width) / 2, (h - size.height) / 2, size.width,
                                                            size.height});
    picture->setImage(image);
    picture->setAutoresizingMask(ui::kAutoresizingFlexibleLeftMargin | ui::kAutoresizingFlexibleRightMargin |
                                 ui::kAutoresizingFlexibleTopMargin | ui::kAutoresizingFlexibleBottomMargin);
    addSubview(picture);
    // With a width of 320 the label starts at x = 30. Its fixed bottom margin is 80 - 25 = 55
    // points.
    auto label = std::make_shared<ui::Label>(ui::Rect{(w - 260) / 2, h - 80, 260, 25});
    label->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleLeftMargin |
                               ui::kAutoresizingFlexibleRightMargin | ui::kAutoresizingFlexibleTopMargin);
    label->setBackgroundColor(ui::Color::clearColor());
    label->setText(text);
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setTextColor(MMColor::doorTextColor());
    addSubview(label);
}

}  // namespace talvo::app
