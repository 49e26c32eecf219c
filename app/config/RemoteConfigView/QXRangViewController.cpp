/*
 * Shows one row with a slider and a number beside it, and reports the chosen number when the page
 * is left. Each appearance reloads the table, which builds a new slider from the minimum, maximum
 * and current value. Dragging runs sliderChange, which updates nCurValue and the label; the back
 * button runs cancel, which tells the delegate and pops the page.
 */
#include "app/config/RemoteConfigView/QXRangViewController.h"

#include "app/config/RemoteConfigView/PageSupport.h"
#include "app/core/Palette.h"
#include "platform/ui/Control.h"
#include "platform/ui/Controls.h"

namespace talvo::app {

namespace ui = platform::ui;

QXRangViewController::QXRangViewController(ui::TableViewStyle style) : MMTableViewController(style) {}

void QXRangViewController::viewDidLoad()
{
    MMTableViewController::viewDidLoad();
    ui::TableView& table = tableView();
    table.setBackgroundView(nullptr);
    table.setBackgroundColor(HexColor::colour_list_background_n());
    table.setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    auto self = weakPage(*this);
    configNavButton(*this, "common_nav_back", 0, [self] {
        if (auto page = self()) page->cancel();
    });
}

void QXRangViewController::viewWillAppear(bool animated)
{
    MMTableViewController::viewWillAppear(animated);
    // Rebuilds the row, so limits or a value set since the last showing take effect.
    tableView().reloadData();
}

std::shared_ptr<ui::TableViewCell> QXRangViewController::tableView_cellForRowAtIndexPath(ui::TableView& table,
                                                                                         ui::IndexPath)
{
    auto cell = table.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Cell");
    // Loops over a copy of the list, because each removal changes the cell's own one. Without the
    // removal a reused cell would stack a second slider and label on the first.
    for (const auto& sub : std::vector<std::shared_ptr<ui::View>>(cell->contentView().subviews())) sub->removeFromSuperview();
    const double w = table.frame().width();
    styleConfigCell(*cell, w, 50);
    // In a table 320 wide the slider runs from 10 to 270 and the label from 271 to 311.
    m_slider = std::make_shared<ui::Slider>(ui::Rect(10, 10, w - 60, 30));
    m_slider->setAutoresizingMask(ui::kAutoresizingFlexibleWidth);
    // The limits go in before the value, so the value is held to them. With limits 1 to 6 and a
    // current value of 9, the slider and label show 6, while nCurValue stays 9 until the slider
    // moves.
    m_slider->setMaximumValue(nMaxVaulue);
    m_slider->setMinimumValue(nMinValue);
    m_slider->setValue(nCurValue);
    m_slider->setContinuous(true);
    auto self = weakPage(*this);
    m_slider->addTarget(
        [self](ui::Control& control) {
            if (auto page = self()) page->sliderChange(static_cast<ui::Slider&>(control));
        },
        ui::kControlEventValueChanged);
    cell->contentView().addSubview(m_slider);
    m_label = std::make_shared<ui::Label>(ui::Rect(w - 49, 10, 40, 30));
    m_label->setAutoresizingMask(ui::kAutoresizingFlexibleLeftMargin);
    m_label->setBackgroundColor(ui::Color::clearColor());
    m_label->setText(std::to_string(rounded(m_slider->value())));
    cell->contentView().addSubview(m_label);
    return cell;
}

void QXRangViewController::sliderChange(ui::Slider& slider)
{
    // The slider itself is not snapped: at 3.4 the label reads 3, at 3.5 it reads 4. cancel rounds
    // the same way, so the delegate gets the number shown.
    nCurValue = rounded(slider.value());
    if (m_label) m_label->setText(std::to_string(nCurValue));
}

void QXRangViewController::cancel()
{
    // The delegate hears the value before the page is popped. If the row was never built there is
    // no slider, and nCurValue goes out without being limited.
    if (m_delegate) {
        // The slider's value: a current value outside the range is the
        // nearer limit.
        double value = m_slider ? m_slider->value() : double(nCurValue);
        m_delegate->QXRangViewController_BackwithValue(*this, rounded(value));
    }
    popPage(*this);
}

}  // namespace talvo::app
