// A spinning-wheel picker of one to three columns of text rows, each column
// fed by an array of strings; it is its own data source and delegate.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Picker.h"

namespace talvo::app {

class QXPickerView;

// Every operation is optional: a font operation answering nothing leaves
// the default size.
class QXPickerViewDelegate {
public:
    virtual ~QXPickerViewDelegate() = default;
    // {"row": the row as decimal text, "component": "0", "1" or "2"}.
    virtual void onSelectResponse_withView(const std::map<std::string, std::string>&, QXPickerView&) {}
    virtual std::optional<double> pickerViewComponentOneFontOfSize(QXPickerView&) { return std::nullopt; }
    virtual std::optional<double> pickerViewComponentTwoFontOfSize(QXPickerView&) { return std::nullopt; }
    virtual std::optional<double> pickerViewComponentThreeFontOfSize(QXPickerView&) { return std::nullopt; }
};

class QXPickerView : public platform::ui::PickerView,
                     public platform::ui::PickerViewDataSource,
                     public platform::ui::PickerViewDelegate {
public:
    // A count above 3 is taken as 3.
    explicit QXPickerView(int64_t column, platform::ui::Rect frame = {});
    static std::shared_ptr<QXPickerView> initWithColumn(int64_t column)
    {
        return std::make_shared<QXPickerView>(column);
    }

    long numberOfComponentsInPickerView(platform::ui::PickerView&) override;
    long pickerView_numberOfRowsInComponent(platform::ui::PickerView&, long component) override;
    double pickerView_widthForComponent(platform::ui::PickerView&, long component) override;
    double pickerView_rowHeightForComponent(platform::ui::PickerView&, long) override;
    std::shared_ptr<platform::ui::View> pickerView_viewForRow_forComponent_reusingView(
        platform::ui::PickerView&, long row, long component, std::shared_ptr<platform::ui::View> reusing) override;
    void pickerView_didSelectRow_inComponent(platform::ui::PickerView&, long row, long component) override;
    // Records the row and column, then turns the wheel.
    void selectRow(long row, long component, bool animated);
    // System version above 6.9.
    static bool isIOS7();

    int64_t column() const { return _column; }
    std::shared_ptr<std::vector<std::string>> dataSourceOne, dataSourceTwo, dataSourceThree;
    int64_t columnWidthOne = 0, columnWidthTwo = 0, columnWidthThree = 0;
    int64_t rowHeight = 50;
    int64_t currentrow = 0, currentcolumn = 0;
    // Not retained.
    QXPickerViewDelegate* backDelegate() const { return m_backDelegate.get(); }
    void setBackDelegate(QXPickerViewDelegate* delegate) { m_backDelegate = delegate; }

private:
    const std::vector<std::string>* rowsOf(long component) const;
    int64_t _column;
    platform::ui::WeakRef<QXPickerViewDelegate> m_backDelegate;
};

}  // namespace talvo::app
