/*
 * Turns vertical drags into row changes for a general picker and a date picker. Both remember
 * where a touch began, choose the column from that point when it ends, and pass a signed number of
 * rows to spin(), which changes the value and reports only a real change. The general picker asks
 * its data source for counts and its delegate for views and sizes, keeping one selected row and
 * one reusable view per column. The date picker works on calendar parts and holds its date within
 * the optional limits.
 */
#include "platform/ui/Picker.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/DateFormat.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Event.h"

namespace talvo::platform::ui {

namespace fd = foundation;

namespace {

constexpr int kDaysInYear = 366;

// A remainder that is never negative for a positive n, unlike plain %: wrap(-1, 12) gives (-1 +
// 12) % 12 = 11.
long wrap(long v, long n) { return ((v % n) + n) % n; }

}  // namespace

// --- PickerView ---------------------------------------------------------------------------

PickerView::PickerView(Rect frame) : View(frame.isEmpty() ? Rect(frame.origin, {320, kHeight}) : frame) {}

void PickerView::setDataSource(PickerViewDataSource* dataSource)
{
    m_dataSource = dataSource;
    setNeedsLayout();
}

void PickerView::setDelegate(PickerViewDelegate* delegate)
{
    m_delegate = delegate;
    setNeedsLayout();
}

// Also fits the per-column arrays to the data source's current count. Surviving columns keep their
// selection and new ones start at row 0. Methods that index these arrays call this first, or check
// the array size themselves.
long PickerView::numberOfComponents()
{
    auto* ds = dataSource();
    long n = ds ? std::max(0L, ds->numberOfComponentsInPickerView(*this)) : 0;
    if (m_selected.size() != static_cast<size_t>(n)) {
        m_selected.resize(static_cast<size_t>(n), 0);
        m_rowViews.resize(static_cast<size_t>(n));
    }
    return n;
}

long PickerView::numberOfRowsInComponent(long component)
{
    auto* ds = dataSource();
    if (!ds || component < 0 || component >= numberOfComponents()) return 0;
    return std::max(0L, ds->pickerView_numberOfRowsInComponent(*this, component));
}

// Reads only the stored state and does not ask the data source, so it gives -1 for a column until
// numberOfComponents() has made room for it.
long PickerView::selectedRowInComponent(long component) const
{
    if (component < 0 || component >= static_cast<long>(m_selected.size())) return -1;
    return m_selected[static_cast<size_t>(component)];
}

// Selection by code: the row is clamped, so row 9 of 5 becomes 4, and the delegate's didSelectRow
// is not called, unlike in spin().
void PickerView::selectRow(long row, long component, bool)
{
    long n = numberOfComponents();
    if (component < 0 || component >= n) return;
    long rows = numberOfRowsInComponent(component);
    m_selected[static_cast<size_t>(component)] = rows > 0 ? std::clamp(row, 0L, rows - 1) : 0;
    viewForRow(m_selected[static_cast<size_t>(component)], component);
}

void PickerView::reloadAllComponents()
{
    long n = numberOfComponents();
    for (long c = 0; c < n; ++c) reloadComponent(c);
}

void PickerView::reloadComponent(long component)
{
    if (component < 0 || component >= numberOfComponents()) return;
    long rows = numberOfRowsInComponent(component);
    long& sel = m_selected[static_cast<size_t>(component)];
    sel = rows > 0 ? std::clamp(sel, 0L, rows - 1) : 0;
    if (rows > 0) viewForRow(sel, component);
}

std::shared_ptr<View> PickerView::viewForRow(long row, long component)
{
    if (component < 0 || component >= numberOfComponents()) return nullptr;
    auto* d = delegate();
    if (!d) return nullptr;
    // The column's last view is offered for reuse. A null answer leaves it in place, so it can be
    // offered again and titleOf() can still read it.
    auto& slot = m_rowViews[static_cast<size_t>(component)];
    auto v = d->pickerView_viewForRow_forComponent_reusingView(*this, row, component, slot);
    if (v) slot = v;
    return v;
}

double PickerView::widthForComponent(long component)
{
    auto* d = delegate();
    // A negative width means no preference and gives an equal share, for example 160 each for two
    // columns in 320. Zero is accepted as a real width.
    double w = d ? d->pickerView_widthForComponent(*this, component) : -1;
    long n = std::max(1L, numberOfComponents());
    return w >= 0 ? w : bounds().width() / static_cast<double>(n);
}

double PickerView::rowHeightForComponent(long component)
{
    auto* d = delegate();
    double h = d ? d->pickerView_rowHeightForComponent(*this, component) : -1;
    // Unlike a width, a height of zero is refused too, because touchesEnded() divides by it.
    return h > 0 ? h : kDefaultRowHeight;
}

void PickerView::spin(long component, long rows)
{
    long n = numberOfComponents();
    if (component < 0 || component >= n || rows == 0) return;
    long count = numberOfRowsInComponent(component);
    if (count <= 0) return;
    long& sel = m_selected[static_cast<size_t>(component)];
    // Stops at the ends instead of wrapping: with 5 rows and row 3 selected, a spin of 4 aims at 7
    // and lands on 4. At the end already, the delegate hears nothing.
    long target = std::clamp(sel + rows, 0L, count - 1);
    if (target == sel) return;
    sel = target;
    viewForRow(sel, component);
    if (auto* d = delegate()) d->pickerView_didSelectRow_inComponent(*this, sel, component);
}

// The columns are centred as a group. Two columns of 100 in a width of 320 start at 60, so x = 170
// falls in column 1. A point left of the group counts as the first column and one right of it as
// the last. Without columns the result is -1, which spin() ignores.
long PickerView::componentAt(double x)
{
    long n = numberOfComponents();
    double total = 0;
    for (long c = 0; c < n; ++c) total += widthForComponent(c);
    double left = (bounds().width() - total) / 2;
    for (long c = 0; c < n; ++c) {
        double w = widthForComponent(c);
        if (x < left + w) return c;
        left += w;
    }
    return n - 1;
}

void PickerView::touchesBegan(const TouchSet& touches, Event*)
{
    if (!touches.empty()) m_touchStart = touches.front()->locationInView(this);
}

void PickerView::touchesEnded(const TouchSet& touches, Event*)
{
    if (!m_touchStart || touches.empty()) return;
    Point start = *m_touchStart;
    m_touchStart.reset();
    Point end = touches.front()->locationInView(this);
    // The starting point decides the column, so a finger that drifts sideways still turns the
    // column it began on. With rows 40 high, a drag 100 upwards gives -100 / 40 = -2.5, rounded
    // away from zero to -3, hence 3 rows forward.
    long component = componentAt(start.x);
    // Dragging up brings later rows into the middle.
    long rows = -static_cast<long>(std::lround((end.y - start.y) / rowHeightForComponent(component)));
    spin(component, rows);
}

void PickerView::touchesCancelled(const TouchSet&, Event*) { m_touchStart.reset(); }

std::string PickerView::titleOf(long row, long component) const
{
    // The delegate's methods take a non-const picker, while a dump calls this on a const one.
    auto* self = const_cast<PickerView*>(this);
    if (auto* d = delegate()) {
        if (auto t = d->pickerView_titleForRow_forComponent(*self, row, component)) return *t;
    }
    if (component >= 0 && component < static_cast<long>(m_rowViews.size())) {
        // Fallback for delegates that supply views instead of titles: the text comes from the
        // column's cached view, if that is a label.
        if (auto* label = dynamic_cast<Label*>(m_rowViews[static_cast<size_t>(component)].get())) return label->text();
    }
    return {};
}

void PickerView::describe(Description& d) const
{
    View::describe(d);
    std::string rows;
    for (size_t c = 0; c < m_selected.size(); ++c) {
        long r = m_selected[c];
        rows += (c ? "|" : "") + std::to_string(r);
        std::string title = titleOf(r, static_cast<long>(c));
        if (!title.empty()) rows += ":\"" + title + "\"";
    }
    d.add("rows", rows);
    d.touchable = true;
}

// --- DatePicker -------------------------------------------------------------------------------

DatePicker::DatePicker(Rect frame)
    : Control(frame.isEmpty() ? Rect(frame.origin, {320, PickerView::kHeight}) : frame), m_date(fd::now())
{
}

// The maximum is applied last, so it wins if the limits ever cross.
fd::Date DatePicker::clamped(fd::Date d) const
{
    if (m_min && d < *m_min) d = *m_min;
    if (m_max && d > *m_max) d = *m_max;
    return d;
}

void DatePicker::setDate(fd::Date date, bool) { m_date = clamped(date); }

void DatePicker::setMinimumDate(std::optional<fd::Date> date)
{
    m_min = date;
    // A new limit can move the date at once, and no value-changed event is sent for that.
    m_date = clamped(m_date);
}

void DatePicker::setMaximumDate(std::optional<fd::Date> date)
{
    m_max = date;
    m_date = clamped(m_date);
}

size_t DatePicker::numberOfColumns() const { return m_mode == DatePickerMode::Time || m_mode == DatePickerMode::CountDownTimer ? 2 : 3; }

void DatePicker::spin(size_t column, long rows)
{
    if (rows == 0 || column >= numberOfColumns()) return;
    fd::DateComponents c = fd::Calendar::components(m_date);
    enum class Part { Year, Month, Day, Date, Hour, Minute } part;
    if (m_mode == DatePickerMode::Date)
        part = column == 0 ? Part::Year : column == 1 ? Part::Month : Part::Day;
    else if (m_mode == DatePickerMode::DateAndTime)
        part = column == 0 ? Part::Date : column == 1 ? Part::Hour : Part::Minute;
    else
        part = column == 0 ? Part::Hour : Part::Minute;
    std::optional<fd::Date> next;
    switch (part) {
    case Part::Year: c.year += static_cast<int>(rows); break;
    // Wraps within the year: one row past December gives wrap(12, 12) + 1 = 1, January of the same
    // year.
    case Part::Month: c.month = static_cast<int>(wrap(c.month - 1 + rows, 12)) + 1; break;
    // Wraps over 31 whatever the month; one row back from day 1 gives wrap(-1, 31) + 1 = 31, which
    // the loop below lowers to 30 in April.
    case Part::Day: c.day = static_cast<int>(wrap(c.day - 1 + rows, 31)) + 1; break;
    // Adds whole days of 86400 seconds, so this column does carry into the next month or year. One
    // spin moves 366 days at most.
    case Part::Date: next = fd::Date{m_date.since1970 + static_cast<double>(std::clamp(rows, -long{kDaysInYear}, long{kDaysInYear})) * 86400}; break;
    case Part::Hour: c.hour = static_cast<int>(wrap(c.hour + rows, 24)); break;
    // Moves in steps of the interval and leaves the hour alone: 50 plus one step of 15 is 65,
    // which wraps to 5.
    case Part::Minute: c.minute = static_cast<int>(wrap(c.minute + rows * m_minuteInterval, 60)); break;
    }
    // Changed parts must be turned back into a date, and the result may not exist. From 31
    // January, one month on tries 31 and 30 February, then 29, and settles on 28 outside a leap
    // year. Stopping at 28 is enough, since every month has that day.
    if (!next) {
        // A day past the month's end falls on the month's last day.
        while (!(next = fd::Calendar::date(c)) && c.day > 28) --c.day;
        if (!next) return;
    }
    fd::Date value = clamped(*next);
    // Compared after clamping, so a spin against a limit sends no event.
    if (value == m_date) return;
    m_date = value;
    sendActionsForControlEvents(kControlEventValueChanged);
}

void DatePicker::touchesBegan(const TouchSet& touches, Event* event)
{
    Control::touchesBegan(touches, event);
    if (!touches.empty()) m_touchStart = touches.front()->locationInView(this);
}

void DatePicker::touchesEnded(const TouchSet& touches, Event*)
{
    // Control::touchesEnded is not called from here, so the highlight has to be cleared
    // explicitly.
    setHighlighted(false);
    if (!m_touchStart || touches.empty()) return;
    Point start = *m_touchStart;
    m_touchStart.reset();
    Point end = touches.front()->locationInView(this);
    size_t columns = numberOfColumns();
    double w = bounds().width() / static_cast<double>(columns);
    // The lower bound comes before the cast, because converting a negative double to an unsigned
    // type is undefined. The upper one catches the right edge: with three columns in 320, x = 320
    // gives 3, which becomes 2.
    size_t column = std::min(columns - 1, static_cast<size_t>(std::max(0.0, start.x / w)));
    spin(column, -static_cast<long>(std::lround((end.y - start.y) / PickerView::kDefaultRowHeight)));
}

void DatePicker::describe(Description& d) const
{
    Control::describe(d);
    const char* pattern = m_mode == DatePickerMode::Time ? "HH:mm" : m_mode == DatePickerMode::Date ? "yyyy-MM-dd" : "yyyy-MM-dd HH:mm";
    fd::DateFormatter f(pattern);
    d.add("date", f.format(m_date));
    // Indexed by the enum's numeric value, so the order here must follow DatePickerMode.
    static const char* kModes[] = {"time", "date", "date-and-time", "count-down"};
    d.add("mode", kModes[static_cast<int>(m_mode)]);
    if (m_min) d.add("min", f.format(*m_min));
    if (m_max) d.add("max", f.format(*m_max));
    if (!m_locale.empty()) d.add("locale", m_locale);
}

}  // namespace talvo::platform::ui
