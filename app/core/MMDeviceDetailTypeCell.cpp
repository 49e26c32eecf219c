/*
 * Fills a row by asking the data source and delegate again at every draw, after the base class has
 * drawn the separators. The label is made once and kept, while the control is taken out and put
 * back each time.
 */
#include "app/core/MMDeviceDetailTypeCell.h"

namespace talvo::app {

namespace ui = platform::ui;

void MMDeviceDetailTypeCell::cellDraw_inTableView(ui::IndexPath indexPath, ui::TableView& table)
{
    MMCommonCell::cellDraw_inTableView(indexPath, table);
    if (!m_titleLabel) {
        m_titleLabel = std::make_shared<MMLabel>(ui::Rect(16, 12, 230, 24));
        m_titleLabel->setTextAlignment(ui::TextAlignment::Left);
        m_titleLabel->setBackgroundColor(ui::Color::clearColor());
        contentView().addSubview(m_titleLabel);
    }
    auto* source = m_dataSource.get();
    std::optional<std::string> title = source ? source->titleText(indexPath) : std::nullopt;
    // An unanswered title clears the text, so a reused cell doesn't show the earlier row's.
    m_titleLabel->setText(title.value_or(std::string()));
    auto* delegate = m_delegate.get();
    std::optional<ui::Rect> controlFrame = delegate ? delegate->diyControlFrame(indexPath) : std::nullopt;
    if (m_diyControl) m_diyControl->removeFromSuperview();
    if (source) {
        // Two levels of nothing: no answer keeps the stored control, though out of the view, while
        // an answered null pointer clears it.
        if (auto control = source->diyControl(indexPath)) {
            m_diyControl = *control;
            if (m_diyControl) {
                m_diyControl->setFrame(controlFrame.value_or(ui::Rect()));
                contentView().addSubview(m_diyControl);
            }
        }
        source->diyControlSource_withIndexPath(m_diyControl.get(), indexPath);
    }
}

}  // namespace talvo::app
