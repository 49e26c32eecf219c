/*
 * Feeds a wheel of text columns from up to three shared string arrays and reports the chosen row
 * to an optional delegate. The base picker asks this object for counts, sizes and row views, and
 * the row lookups go through one function that picks the array for a column. The arrays belong
 * jointly to the picker and whoever set them, so their contents can change between two questions.
 */
#include "app/core/QXPickerView.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Device.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"

namespace talvo::app {

namespace ui = platform::ui;

QXPickerView::QXPickerView(int64_t column, ui::Rect frame)
    : ui::PickerView(frame),
      _column(std::min<int64_t>(column, 3))
{
    // The initializer caps the count at 3 and this raises a negative one to 0, so 5 becomes 3 and
    // -1 becomes 0.
    if (_column < 0) _column = 0;
    setShowsSelectionIndicator(true);
    setDataSource(this);
    setDelegate(this);
}

bool QXPickerView::isIOS7()
{
    return platform::foundation::Device::systemVersionNumber() > 6.9;
}

const std::vector<std::string>* QXPickerView::rowsOf(long component) const
{
    // Points at the member rather than copying the shared pointer. A column outside 0 to 2 and an
    // array not set both end as null, which the callers take as no rows.
    const std::shared_ptr<std::vector<std::string>>* rows = nullptr;
    if (component == 0) rows = &dataSourceOne;
    if (component == 1) rows = &dataSourceTwo;
    if (component == 2) rows = &dataSourceThree;
    return rows && *rows ? rows->get() : nullptr;
}

long QXPickerView::numberOfComponentsInPickerView(ui::PickerView&)
{
    return static_cast<long>(_column);
}

long QXPickerView::pickerView_numberOfRowsInComponent(ui::PickerView&, long component)
{
    const auto* rows = rowsOf(component);
    return rows ? static_cast<long>(rows->size()) : 0;
}

double QXPickerView::pickerView_widthForComponent(ui::PickerView&, long component)
{
    int64_t width = component == 0   ? columnWidthOne
                    : component == 1 ? columnWidthTwo
                    : component == 2 ? columnWidthThree
                                     : 0;
    if (width > 0) return static_cast<double>(width);
    // Columns without a positive width share 300 points: 150 each for two, 100 each for three. The
    // zero check avoids a division by zero.
    return _column == 0 ? 0 : std::trunc(300.0 / static_cast<double>(_column));
}

double QXPickerView::pickerView_rowHeightForComponent(ui::PickerView&, long)
{
    return static_cast<double>(rowHeight);
}

std::shared_ptr<ui::View> QXPickerView::pickerView_viewForRow_forComponent_reusingView(
    ui::PickerView&, long row, long component, std::shared_ptr<ui::View> reusing)
{
    auto label = std::dynamic_pointer_cast<ui::Label>(reusing);
    if (!label) label = std::make_shared<ui::Label>(ui::Rect(0, 0, 70, 30));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setNumberOfLines(2);
    const auto* rows = rowsOf(component);
    // The row is checked again because the array may have shrunk since the wheel asked for its
    // count.
    if (rows && row >= 0 && static_cast<size_t>(row) < rows->size()) label->setText((*rows)[static_cast<size_t>(row)]);
    double size = 25;
    if (auto* delegate = m_backDelegate.get()) {
        std::optional<double> asked;
        if (component == 0) asked = delegate->pickerViewComponentOneFontOfSize(*this);
        if (component == 1) asked = delegate->pickerViewComponentTwoFontOfSize(*this);
        if (component == 2) asked = delegate->pickerViewComponentThreeFontOfSize(*this);
        if (asked) size = *asked;
    }
    label->setFont(ui::Font::systemFontOfSize(size));
    label->setTextColor(isIOS7() ? ui::Color::whiteColor() : ui::Color::blackColor());
    label->setBackgroundColor(ui::Color::clearColor());
    return label;
}

void QXPickerView::pickerView_didSelectRow_inComponent(ui::PickerView&, long row, long component)
{
    // Recorded before the delegate check, so the selection can be read from the fields even with
    // no delegate set.
    currentrow = row;
    currentcolumn = component;
    auto* delegate = m_backDelegate.get();
    if (!delegate) return;
    std::map<std::string, std::string> answer;
    if (component >= 0 && component <= 2)
        answer = {{"row", std::to_string(row)}, {"component", std::to_string(component)}};
    delegate->onSelectResponse_withView(answer, *this);
}

void QXPickerView::selectRow(long row, long component, bool animated)
{
    currentrow = row;
    currentcolumn = component;
    ui::PickerView::selectRow(row, component, animated);
}

}  // namespace talvo::app
