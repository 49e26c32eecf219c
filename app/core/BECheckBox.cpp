/*
 * Builds a check box from a button: a tap flips the state, swaps the image and then calls the
 * stored callback. Create it with initWithFrame, since the constructor alone attaches no tap
 * handler.
 */
#include "app/core/BECheckBox.h"

namespace talvo::app {

namespace ui = platform::ui;

BECheckBox::BECheckBox(const ui::Rect& frame) : ui::Button(frame, ui::ButtonType::Custom)
{
    _unCheckedImage = ui::Image::imageNamed("cameralist_body_check_n");
    _checkedImage = ui::Image::imageNamed("cameralist_body_check_h");
    setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Left);
    setImage(_unCheckedImage, ui::kControlStateNormal);
}

std::shared_ptr<BECheckBox> BECheckBox::initWithFrame(const ui::Rect& frame)
{
    auto box = std::make_shared<BECheckBox>(frame);
    // The box holds this handler, so a strong pointer in it would keep the box alive for good.
    std::weak_ptr<ui::View> weak = box;
    box->addTarget(
        [weak](ui::Control&) {
            if (auto self = std::static_pointer_cast<BECheckBox>(weak.lock())) self->checkBoxClicked();
        },
        ui::kControlEventTouchUpInside);
    return box;
}

void BECheckBox::setTarget_fun(std::shared_ptr<void> target, Callback fun)
{
    m_target = std::move(target);
    m_fun = std::move(fun);
}

void BECheckBox::setIsChecked(bool checked)
{
    m_checked = checked;
    setImage(m_checked ? _checkedImage : _unCheckedImage, ui::kControlStateNormal);
}

void BECheckBox::checkBoxClicked()
{
    setIsChecked(!m_checked);
    setImage(m_checked ? _checkedImage : _unCheckedImage, ui::kControlStateNormal);
    // The state has already changed here, so the callback reads the new one.
    if (m_target && m_fun) m_fun(*this);
}

}  // namespace talvo::app
