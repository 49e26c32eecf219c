// Spinning-wheel pickers: the picker view fed by a data source, and the
// date picker. A person turns a column by dragging it up or down (a row per
// row height); when the wheel stops on a new row the picker tells its
// delegate (date picker: value-changed, the date kept between its minimum
// and maximum). Choosing a row from code tells nobody.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/Control.h"

namespace talvo::platform::ui {

class PickerView;

class PickerViewDataSource {
public:
    virtual ~PickerViewDataSource() = default;
    virtual long numberOfComponentsInPickerView(PickerView&) = 0;
    virtual long pickerView_numberOfRowsInComponent(PickerView&, long component) = 0;
};

// Every operation is optional.
class PickerViewDelegate {
public:
    virtual ~PickerViewDelegate() = default;
    // Below 0: the picker's own (equal shares of its width; 32 points).
    virtual double pickerView_widthForComponent(PickerView&, long) { return -1; }
    virtual double pickerView_rowHeightForComponent(PickerView&, long) { return -1; }
    virtual std::optional<std::string> pickerView_titleForRow_forComponent(PickerView&, long, long) { return std::nullopt; }
    virtual std::shared_ptr<View> pickerView_viewForRow_forComponent_reusingView(PickerView&, long, long,
                                                                                std::shared_ptr<View>)
    {
        return nullptr;
    }
    virtual void pickerView_didSelectRow_inComponent(PickerView&, long, long) {}
};

class PickerView : public View {
public:
    static constexpr double kHeight = 216;
    static constexpr double kDefaultRowHeight = 32;

    explicit PickerView(Rect frame = {});

    void setDataSource(PickerViewDataSource* dataSource);
    PickerViewDataSource* dataSource() const { return m_dataSource.get(); }
    void setDelegate(PickerViewDelegate* delegate);
    PickerViewDelegate* delegate() const { return m_delegate.get(); }
    bool showsSelectionIndicator() const { return m_indicator; }
    void setShowsSelectionIndicator(bool on) { m_indicator = on; }

    long numberOfComponents();
    long numberOfRowsInComponent(long component);
    long selectedRowInComponent(long component) const;
    void selectRow(long row, long component, bool animated);
    void reloadAllComponents();
    void reloadComponent(long component);
    // The view shown for the selected row of a column (after a reload).
    std::shared_ptr<View> viewForRow(long row, long component);
    double widthForComponent(long component);
    double rowHeightForComponent(long component);

    // A person turns a column by `rows` (positive: towards later rows).
    void spin(long component, long rows);

    void touchesBegan(const TouchSet& touches, Event* event) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;
    void touchesCancelled(const TouchSet& touches, Event* event) override;
    void describe(Description& d) const override;

private:
    long componentAt(double x);
    std::string titleOf(long row, long component) const;
    WeakRef<PickerViewDataSource> m_dataSource;
    WeakRef<PickerViewDelegate> m_delegate;
    bool m_indicator = false;
    std::vector<long> m_selected;
    std::vector<std::shared_ptr<View>> m_rowViews;
    std::optional<Point> m_touchStart;
};

enum class DatePickerMode { Time = 0, Date = 1, DateAndTime = 2, CountDownTimer = 3 };

class DatePicker : public Control {
public:
    explicit DatePicker(Rect frame = {});

    DatePickerMode datePickerMode() const { return m_mode; }
    void setDatePickerMode(DatePickerMode mode) { m_mode = mode; }
    foundation::Date date() const { return m_date; }
    // Kept between the minimum and the maximum.
    void setDate(foundation::Date date, bool animated = false);
    std::optional<foundation::Date> minimumDate() const { return m_min; }
    void setMinimumDate(std::optional<foundation::Date> date);
    std::optional<foundation::Date> maximumDate() const { return m_max; }
    void setMaximumDate(std::optional<foundation::Date> date);
    const std::string& locale() const { return m_locale; }
    void setLocale(std::string identifier) { m_locale = std::move(identifier); }
    int minuteInterval() const { return m_minuteInterval; }
    void setMinuteInterval(int minutes) { m_minuteInterval = std::max(1, minutes); }

    // The columns of the mode: time (hour, minute); date (year, month,
    // day); date and time (day, hour, minute).
    size_t numberOfColumns() const;
    // A person turns a column by `rows`; hours and minutes go round without
    // carrying into the next column.
    void spin(size_t column, long rows);

    void touchesBegan(const TouchSet& touches, Event* event) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;
    void describe(Description& d) const override;

private:
    foundation::Date clamped(foundation::Date d) const;
    DatePickerMode m_mode = DatePickerMode::DateAndTime;
    foundation::Date m_date;
    std::optional<foundation::Date> m_min;
    std::optional<foundation::Date> m_max;
    std::string m_locale;
    int m_minuteInterval = 1;
    std::optional<Point> m_touchStart;
};

}  // namespace talvo::platform::ui
