/*
 * Builds every control a row might need once, in the constructor, and afterwards only shows or
 * hides them. setCellStyle first goes back to the title-only state of setDefult and then reveals
 * what the style needs, which is what makes a reused cell fit any row. Changes of the switch and
 * of the segment control are passed on to the delegate, and the cell keeps no settings itself.
 */
#include "app/config/DeviceManageView/QXDeviceStreamConfigCell.h"

#include "app/core/Palette.h"
#include "app/shell/ShellSupport.h"
#include "platform/ui/Control.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextInput.h"

namespace talvo::app {

namespace ui = platform::ui;

QXDeviceStreamConfigCell::QXDeviceStreamConfigCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier)
{
    // The accessors dereference the control pointers unchecked, so all controls have to exist
    // before the constructor ends.
    loadUI();
}

std::shared_ptr<ui::SegmentedControl> QXDeviceStreamConfigCell::createSegmentWithTitleArray(const std::vector<std::string>& titles)
{
    // The platform's segment control has no images of its own yet: the
    // application look (segment images, divider, title fonts) waits for it.
    return std::make_shared<ui::SegmentedControl>(titles);
}

void QXDeviceStreamConfigCell::loadUI()
{
    const double w = frame().width();
    m_title = std::make_shared<ui::Label>(ui::Rect(15, 0, 125, 44));
    m_title->setBackgroundColor(ui::Color::clearColor());
    m_title->setTextColor(HexColor::common_list_text22_black());
    m_title->setHighlightedTextColor(HexColor::common_list_text22_white());
    contentView().addSubview(m_title);

    m_switchView = std::make_shared<ui::Switch>(ui::Rect(w - 90, 0, 80, 44));
    m_switchView->setOn(true);
    m_switchView->setAutoresizingMask(ui::kAutoresizingFlexibleLeftMargin);
    // Keeps x and moves only the middle to 22, half of the 44 point row.
    m_switchView->setCenter(ui::Point{m_switchView->center().x, 22});
    // Captures plain this: the constructor is still running, so no shared pointer to the cell can
    // be had, and one stored in its own child would keep the cell alive for good.
    m_switchView->addTarget([this](ui::Control&) { switchvalue(); }, ui::kControlEventValueChanged);
    contentView().addSubview(m_switchView);

    m_field = std::make_shared<ui::TextField>(ui::Rect(140, 0, w - 177, 44));
    m_field->setTextColor(HexColor::common_list_text22_black());
    m_field->setBackgroundColor(ui::Color::clearColor());
    m_field->setTextAlignment(ui::TextAlignment::Right);
    m_field->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
    m_field->setAutoresizingMask(ui::kAutoresizingFlexibleWidth);
    contentView().addSubview(m_field);

    // Takes the same place as the text field, which works because no style shows both. In a cell
    // 320 wide it is 143 wide and ends at 283, left of the arrow at 290.
    m_msg = std::make_shared<ui::Label>(ui::Rect(140, 0, w - 177, 44));
    m_msg->setBackgroundColor(ui::Color::clearColor());
    m_msg->setTextColor(HexColor::common_list_text22_black());
    m_msg->setHighlightedTextColor(HexColor::common_list_text22_white());
    m_msg->setTextAlignment(ui::TextAlignment::Right);
    m_msg->setAutoresizingMask(ui::kAutoresizingFlexibleWidth);
    contentView().addSubview(m_msg);

    m_accessory = std::make_shared<ui::ImageView>(ui::Image::imageNamed("cameralist_body_unfold_n"));
    m_accessory->setHighlightedImage(ui::Image::imageNamed("cameralist_body_unfold_h"));
    m_accessory->setFrame(ui::Rect(290, 0, 32, 32));
    m_accessory->setCenter(ui::Point{m_accessory->center().x, 22});
    m_accessory->setAutoresizingMask(ui::kAutoresizingFlexibleLeftMargin);
    contentView().addSubview(m_accessory);

    m_seg = createSegmentWithTitleArray({localized("dev_stream_main"), localized("dev_stream_extra")});
    m_seg->setFrame(ui::Rect(0, 0, 200, 30));
    m_seg->setCenter(ui::Point{160, 22});
    m_seg->setTag(kSegmentTag);
    m_seg->setAutoresizingMask(ui::kAutoresizingFlexibleLeftMargin | ui::kAutoresizingFlexibleRightMargin);
    m_seg->addTarget([this](ui::Control&) { segSwitch(); }, ui::kControlEventValueChanged);
    contentView().addSubview(m_seg);
    setDefult();
}

// The title is shown again here because style 4 hides it.
void QXDeviceStreamConfigCell::setDefult()
{
    m_title->setHidden(false);
    m_msg->setHidden(true);
    m_field->setHidden(true);
    m_switchView->setHidden(true);
    m_accessory->setHidden(true);
    m_seg->setHidden(true);
}

// A cell going from style 4 to 2 gets its title back and loses the segment control before the
// switch appears. A value outside 0 to 4, such as the -1 the stream page uses for a row it cannot
// fill, leaves the title alone.
void QXDeviceStreamConfigCell::setCellStyle(int style)
{
    setDefult();
    switch (style) {
    case 0:
        m_msg->setHidden(false);
        m_accessory->setHidden(false);
        break;
    case 1: m_field->setHidden(false); break;
    case 2: m_switchView->setHidden(false); break;
    case 3: m_msg->setHidden(false); break;
    case 4:
        m_seg->setHidden(false);
        m_title->setHidden(true);
        break;
    default: break;
    }
}

void QXDeviceStreamConfigCell::segSwitch()
{
    if (m_delegate) m_delegate->streamStyleChange(*m_seg);
}

// The receiver tells the rows apart by the switch's tag, which has to be set when the row is
// filled.
void QXDeviceStreamConfigCell::switchvalue()
{
    if (m_delegate) m_delegate->changeSwitchValue(*this, *m_switchView);
}

}  // namespace talvo::app
