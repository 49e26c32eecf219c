// A form cell whose title and control come from its data source, and the
// control's frame from its delegate.
#pragma once
#ifndef TALVO_INSIDE_app_core
#error "app_core keeps this header to itself: include app/core/Models.h"
#endif

#include <memory>
#include <optional>
#include <string>

#include "app/core/MMCommonCell.h"
#include "app/core/MMLabel.h"

namespace talvo::app {

// Each operation is optional: nothing answered means the cell's default.
class MMDeviceDetailTypeCellDelegate {
public:
    virtual ~MMDeviceDetailTypeCellDelegate() = default;
    virtual std::optional<platform::ui::Rect> diyControlFrame(platform::ui::IndexPath) { return std::nullopt; }
};

class MMDeviceDetailTypeCellDataSource {
public:
    virtual ~MMDeviceDetailTypeCellDataSource() = default;
    virtual std::optional<std::string> titleText(platform::ui::IndexPath) { return std::nullopt; }
    // Nothing: the data source has no control for rows.
    virtual std::optional<std::shared_ptr<platform::ui::View>> diyControl(platform::ui::IndexPath)
    {
        return std::nullopt;
    }
    // False: not answered.
    virtual bool diyControlSource_withIndexPath(platform::ui::View*, platform::ui::IndexPath) { return false; }
};

class MMDeviceDetailTypeCell : public MMCommonCell {
public:
    using MMCommonCell::MMCommonCell;

    void cellDraw_inTableView(platform::ui::IndexPath indexPath, platform::ui::TableView& table) override;

    // Not retained.
    MMDeviceDetailTypeCellDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(MMDeviceDetailTypeCellDelegate* delegate) { m_delegate = delegate; }
    MMDeviceDetailTypeCellDataSource* dataSource() const { return m_dataSource.get(); }
    void setDataSource(MMDeviceDetailTypeCellDataSource* dataSource) { m_dataSource = dataSource; }
    const std::shared_ptr<MMLabel>& titleLabel() const { return m_titleLabel; }
    const std::shared_ptr<platform::ui::View>& diyControl() const { return m_diyControl; }

private:
    std::shared_ptr<MMLabel> m_titleLabel;
    std::shared_ptr<platform::ui::View> m_diyControl;
    platform::ui::WeakRef<MMDeviceDetailTypeCellDelegate> m_delegate;
    platform::ui::WeakRef<MMDeviceDetailTypeCellDataSource> m_dataSource;
};

}  // namespace talvo::app
