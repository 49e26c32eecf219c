// A form table cell that draws its own separator lines: a top line on the
// first row of a section, a bottom line inset by 15 points except on the
// last row.
#pragma once
#ifndef TALVO_INSIDE_app_core
#error "app_core keeps this header to itself: include app/core/Models.h"
#endif

#include <memory>
#include <string>

#include "platform/ui/TableView.h"

namespace talvo::app {

class MMCommonCell : public platform::ui::TableViewCell {
public:
    explicit MMCommonCell(platform::ui::TableViewCellStyle style = platform::ui::TableViewCellStyle::Default,
                          std::string reuseIdentifier = {})
        : platform::ui::TableViewCell(style, std::move(reuseIdentifier))
    {}
    // A detail cell for type 1, a common cell for any other.
    static std::shared_ptr<MMCommonCell> cellWithType(int type, platform::ui::TableViewCellStyle style,
                                                      std::string reuseIdentifier);

    // The table's cell-for-row step calls it for every row.
    virtual void cellDraw_inTableView(platform::ui::IndexPath indexPath, platform::ui::TableView& table);

    bool hasTopLine() const { return m_hasTopLine; }
    void setHasTopLine(bool on) { m_hasTopLine = on; }
    bool hasBottomLine() const { return m_hasBottomLine; }
    void setHasBottomLine(bool on) { m_hasBottomLine = on; }
    const std::shared_ptr<platform::ui::View>& topLine() const { return m_topLine; }
    const std::shared_ptr<platform::ui::View>& bottomLine() const { return m_bottomLine; }

private:
    std::shared_ptr<platform::ui::View> m_topLine;
    std::shared_ptr<platform::ui::View> m_bottomLine;
    bool m_hasTopLine = false;
    bool m_hasBottomLine = false;
};

}  // namespace talvo::app
