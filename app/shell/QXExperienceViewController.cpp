/*
 * Builds a page with one switch that shows a stored setting and writes it back. viewDidLoad reads
 * the setting into the switch before it adds the change handler; a later change goes through
 * switchChange, which updates the shared settings object and then saves it. The back button pops
 * the page from its navigation controller.
 */
#include "app/shell/QXExperienceViewController.h"

#include "app/core/Palette.h"
#include "app/core/QXConfigration.h"
#include "app/shell/QXUIButtonHelper.h"
#include "app/shell/ShellSupport.h"
#include "platform/foundation/Device.h"
#include "platform/ui/Control.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Font.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/TextInput.h"

namespace talvo::app {

namespace fd = platform::foundation;

void QXExperienceViewController::viewDidLoad()
{
    MMViewController::viewDidLoad();
    ui::View& root = view();
    root.setBackgroundColor(HexColor::colour_app_background_n());
    double w = root.frame().width(), h = root.frame().height();

    auto label = std::make_shared<ui::Label>(ui::Rect(10, 20, 250, 30));
    label->setText(localized("user_experience_enter"));
    root.addSubview(label);

    // Systems up to 6.9 get the switch 30 points further left. On a view 320 wide, x is 230 there
    // and 260 above, where 260 + 50 leaves 10 free at the right edge.
    double x = fd::Device::systemVersionNumber() > 6.9 ? w - 60 : w - 90;
    auto toggle = std::make_shared<ui::Switch>(ui::Rect(x, 20, 50, 30));
    toggle->setOn(QXConfigration::shareInstance().bJoinExperience());
    toggle->setTag(kSwitchTag);
    // The handlers sit in controls that the page's own view holds, so they keep the page weakly; a
    // shared pointer here would close a cycle.
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    toggle->addTarget(
        [weak](ui::Control& control) {
            auto self = std::dynamic_pointer_cast<QXExperienceViewController>(weak.lock());
            if (auto* sender = dynamic_cast<ui::Switch*>(&control); self && sender) self->switchChange(*sender);
        },
        ui::kControlEventValueChanged);
    root.addSubview(toggle);

    auto text = std::make_shared<ui::TextView>(ui::Rect(10, 70, w - 20, h - 100));
    text->setText(localized("user_experience_description"));
    text->setEditable(false);
    text->setUserInteractionEnabled(false);
    root.addSubview(text);

    QXUIButtonHelper::initNavigationButton(
        *this, ui::Rect(0, 0, 32, 32), "common_nav_back_n", "common_nav_back_h", 0, [weak] {
            if (auto self = std::dynamic_pointer_cast<QXExperienceViewController>(weak.lock())) self->back();
        });
}

void QXExperienceViewController::switchChange(ui::Switch& sender)
{
    auto& settings = QXConfigration::shareInstance();
    settings.setBJoinExperience(sender.isOn());
    settings.saveConfigFile();
}

void QXExperienceViewController::back()
{
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

}  // namespace talvo::app
