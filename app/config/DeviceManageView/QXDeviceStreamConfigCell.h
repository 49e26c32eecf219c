// The form cell of the stream settings pages: a title with, by style, a
// value label and arrow (0), a text field (1), a switch (2), a value label
// (3) or the main/extra segment control in place of the title (4).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/TableView.h"

namespace talvo::platform::ui {
class ImageView;
class Label;
class SegmentedControl;
class Switch;
class TextField;
}  // namespace talvo::platform::ui

namespace talvo::app {

class QXDeviceStreamConfigCell;

// Every operation is optional.
class QXDeviceStreamConfigCellDelegate {
public:
    virtual ~QXDeviceStreamConfigCellDelegate() = default;
    virtual void streamStyleChange(platform::ui::SegmentedControl&) {}
    virtual void changeSwitchValue(QXDeviceStreamConfigCell&, platform::ui::Switch&) {}
};

class QXDeviceStreamConfigCell : public platform::ui::TableViewCell {
public:
    QXDeviceStreamConfigCell(platform::ui::TableViewCellStyle style, const std::string& reuseIdentifier);

    static constexpr int kSegmentTag = 1099;

    void loadUI();
    // Sets the look of the application's segment controls too.
    static std::shared_ptr<platform::ui::SegmentedControl> createSegmentWithTitleArray(const std::vector<std::string>& titles);
    void setCellStyle(int style);
    void setDefult();

    platform::ui::Label& m_titleLable() { return *m_title; }
    platform::ui::Label& m_msgLabel() { return *m_msg; }
    platform::ui::TextField& m_textField() { return *m_field; }
    platform::ui::Switch& m_switch() { return *m_switchView; }
    platform::ui::SegmentedControl& seg() { return *m_seg; }
    // Not retained.
    void setM_delegate(QXDeviceStreamConfigCellDelegate* delegate) { m_delegate = delegate; }

private:
    void segSwitch();
    void switchvalue();

    std::shared_ptr<platform::ui::Label> m_title;
    std::shared_ptr<platform::ui::Label> m_msg;
    std::shared_ptr<platform::ui::TextField> m_field;
    std::shared_ptr<platform::ui::Switch> m_switchView;
    std::shared_ptr<platform::ui::ImageView> m_accessory;
    std::shared_ptr<platform::ui::SegmentedControl> m_seg;
    QXDeviceStreamConfigCellDelegate* m_delegate = nullptr;
};

}  // namespace talvo::app
