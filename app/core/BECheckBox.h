// A button that toggles between an unchecked and a checked image and calls
// the screen's callback with itself on each tap.
#pragma once
#ifndef TALVO_INSIDE_app_core
#error "app_core keeps this header to itself: include app/core/Models.h"
#endif

#include <functional>
#include <memory>

#include "platform/ui/Control.h"
#include "platform/ui/Image.h"

namespace talvo::app {

class BECheckBox : public platform::ui::Button {
public:
    using Callback = std::function<void(BECheckBox&)>;

    // Unchecked, "cameralist_body_check_n" shown, content to the left.
    static std::shared_ptr<BECheckBox> initWithFrame(const platform::ui::Rect& frame);
    explicit BECheckBox(const platform::ui::Rect& frame);

    // The target (held strongly: the screen that owns the box drops it when
    // it leaves) and its operation, as one callback.
    void setTarget_fun(std::shared_ptr<void> target, Callback fun);
    bool isChecked() const { return m_checked; }
    // Shows the matching image; calls nobody.
    void setIsChecked(bool checked);
    const std::shared_ptr<const platform::ui::Image>& checkedImage() const { return _checkedImage; }
    void setCheckedImage(std::shared_ptr<const platform::ui::Image> image) { _checkedImage = std::move(image); }
    const std::shared_ptr<const platform::ui::Image>& unCheckedImage() const { return _unCheckedImage; }
    void setUnCheckedImage(std::shared_ptr<const platform::ui::Image> image) { _unCheckedImage = std::move(image); }
    void checkBoxClicked();

private:
    bool m_checked = false;
    std::shared_ptr<void> m_target;
    Callback m_fun;
    std::shared_ptr<const platform::ui::Image> _unCheckedImage;
    std::shared_ptr<const platform::ui::Image> _checkedImage;
};

}  // namespace talvo::app
