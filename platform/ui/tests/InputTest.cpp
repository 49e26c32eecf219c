/*
 * Drives the UI toolkit's controls with synthetic touches and direct calls, then checks the state,
 * geometry and callback order that result. A touch enters through TouchInput, and advance() moves
 * time on so that keyboard slides, scroll settling and animation completions can run before the
 * expectations are read. Small delegate and observer classes write what they are told into string
 * logs, and comparing a whole log pins down both which callbacks came and in what order. The views
 * under test hang on the fixture's screen when they need touches, and the delegates are handed
 * over as plain pointers to locals of the test.
 */
#include <cmath>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Event.h"
#include "platform/ui/Picker.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/tests/UiFixture.h"

namespace talvo::platform::ui::test {

namespace {

class InputTest : public ScreenTest {
protected:
    // The half second after the release outlasts the keyboard's 0.25 s slide, so a caller already
    // finds the "did show" notification posted when this returns. The 0.05 s between begin and end
    // gives the touch a real duration.
    void tapAt(Point p)
    {
        int id = TouchInput::begin(p);
        advance(0.05);
        TouchInput::end(id);
        advance(0.5);
    }
};

// The stream settings page shrinks its table by the keyboard's height on
// show and frame change, and gives it back on hide.
class StreamPage {
public:
    // The observers capture this, so the page must stay at one address for as long as they are
    // registered. The root is held by reference and must outlive the page.
    explicit StreamPage(View& root) : m_root(root)
    {
        table = std::make_shared<View>(root.bounds());
        root.addSubview(table);
        auto& center = fd::NotificationCenter::defaultCenter();
        auto shrink = [this](const fd::Notification& n) {
            log.push_back(n.name);
            auto bounds = rectFromValue(n.userInfo[kKeyboardBoundsUserInfoKey]);
            // A failed ASSERT returns from this lambda only, not from the test; the table then
            // keeps its old frame and the null result is not dereferenced.
            ASSERT_TRUE(bounds);
            // Computed from the root's height, not from the table's current one, so running it for
            // both the frame change and the show does not shrink the table twice: 568 - 216 = 352
            // each time.
            table->setFrame(Rect(0, 0, m_root.bounds().width(), m_root.bounds().height() - bounds->height()));
        };
        tokens.push_back(center.addObserver(kKeyboardDidShowNotification, fd::Value(), shrink));
        tokens.push_back(center.addObserver(kKeyboardWillChangeFrameNotification, fd::Value(), shrink));
        // Closing the keyboard posts the frame change first, which shrinks the table once more,
        // and then this one. The full height is restored only because hide comes last.
        tokens.push_back(center.addObserver(kKeyboardWillHideNotification, fd::Value(), [this](const fd::Notification& n) {
            log.push_back(n.name);
            table->setFrame(m_root.bounds());
        }));
        tokens.push_back(center.addObserver(kKeyboardWillShowNotification, fd::Value(),
                                            [this](const fd::Notification& n) { log.push_back(n.name); }));
        tokens.push_back(center.addObserver(kKeyboardDidHideNotification, fd::Value(),
                                            [this](const fd::Notification& n) { log.push_back(n.name); }));
    }
    ~StreamPage()
    {
        // The callbacks hold a raw pointer to this page; left registered, they would run on a
        // destroyed object at the next keyboard notification.
        for (auto t : tokens) fd::NotificationCenter::defaultCenter().removeObserver(t);
    }
    View& m_root;
    std::shared_ptr<View> table;
    std::vector<std::string> log;
    std::vector<fd::NotificationCenter::Token> tokens;
};

TEST_F(InputTest, KeyboardFramesAndNotificationsOfTheStreamPage)
{
    // Created before the fields so that the table lies beneath them and the taps reach the fields.
    StreamPage page(screen->view());
    auto name = std::make_shared<TextField>(Rect(140, 0, 143, 44));
    auto bitRate = std::make_shared<TextField>(Rect(140, 44, 143, 44));
    screen->view().addSubview(name);
    screen->view().addSubview(bitRate);
    fd::Value info;
    // A second observer beside the page's own, to keep the user info for the checks below. It
    // writes to a local by reference, hence the removal at the end of the test.
    auto token = fd::NotificationCenter::defaultCenter().addObserver(kKeyboardWillShowNotification, fd::Value(),
                                                                     [&](const fd::Notification& n) { info = n.userInfo; });
    tapAt({150, 20});
    EXPECT_TRUE(name->isFirstResponder());
    EXPECT_EQ(page.log, (std::vector<std::string>{kKeyboardWillChangeFrameNotification, kKeyboardWillShowNotification,
                                                   kKeyboardDidShowNotification}));
    // The slide starts just below the 568 point screen and ends at 568 - 216 = 352. The bounds
    // entry carries the same size with its origin at zero.
    EXPECT_EQ(*rectFromValue(info[kKeyboardFrameBeginUserInfoKey]), Rect(0, 568, 320, 216));
    EXPECT_EQ(*rectFromValue(info[kKeyboardFrameEndUserInfoKey]), Rect(0, 352, 320, 216));
    EXPECT_EQ(*rectFromValue(info[kKeyboardBoundsUserInfoKey]), Rect(0, 0, 320, 216));
    EXPECT_DOUBLE_EQ(info[kKeyboardAnimationDurationUserInfoKey].doubleValue(), 0.25);
    EXPECT_EQ(page.table->frame(), Rect(0, 0, 320, 568 - 216));
    EXPECT_EQ(Keyboard::frame(), Rect(0, 352, 320, 216));
    // Moving to the next field keeps the keyboard: nothing is posted.
    page.log.clear();
    tapAt({150, 60});
    EXPECT_TRUE(bitRate->isFirstResponder());
    EXPECT_FALSE(name->isEditing());
    EXPECT_TRUE(page.log.empty());
    // Called directly instead of through tapAt, so no time passes and the log holds only the two
    // notifications posted at once. The "did hide" one follows after the 0.25 s below.
    bitRate->resignFirstResponder();
    EXPECT_EQ(page.log, (std::vector<std::string>{kKeyboardWillChangeFrameNotification, kKeyboardWillHideNotification}));
    EXPECT_EQ(page.table->frame(), screen->view().bounds());
    advance(0.25);
    EXPECT_EQ(page.log.back(), kKeyboardDidHideNotification);
    EXPECT_FALSE(Keyboard::isVisible());
    fd::NotificationCenter::defaultCenter().removeObserver(token);
}

// The password change page: the next key moves the keyboard to the
// confirmation field, the done key there closes it; editing ends with the
// text trimmed; a field subclass refuses pasting.
class PasswordFields : public TextFieldDelegate {
public:
    // Both pointers must be set before a return key is pressed: first is compared with the sender
    // and second is dereferenced. The fields are not owned here.
    TextField* first = nullptr;
    TextField* second = nullptr;
    std::vector<std::string> log;
    // Making the second field first responder ends editing in the first within this very call, so
    // "end 0" and "begin 1" are logged after "return 0".
    bool textFieldShouldReturn(TextField& f) override
    {
        log.push_back("return " + std::to_string(f.tag()));
        if (&f == first)
            second->becomeFirstResponder();
        else
            f.resignFirstResponder();
        return true;
    }
    void textFieldDidBeginEditing(TextField& f) override { log.push_back("begin " + std::to_string(f.tag())); }
    void textFieldDidEndEditing(TextField& f) override
    {
        log.push_back("end " + std::to_string(f.tag()));
        // Only trailing spaces and newlines go; leading ones stay. Text made of nothing else ends
        // up empty, and the empty check stops the loop there.
        std::string t = f.text();
        while (!t.empty() && (t.back() == ' ' || t.back() == '\n')) t.pop_back();
        f.setText(t);
    }
};

class NoPaste : public TextField {
public:
    using TextField::TextField;
    // Refuses this one action in every state and leaves the rest to the base class, whose answer
    // also depends on whether the field is being edited.
    bool canPerformAction(const std::string& action, Responder* sender) const override
    {
        return action != "paste:" && TextField::canPerformAction(action, sender);
    }
};

TEST_F(InputTest, NextAndDoneKeysAndEditingEvents)
{
    PasswordFields d;
    auto a = std::make_shared<NoPaste>(Rect(110, 5, 180, 33));
    auto b = std::make_shared<TextField>(Rect(110, 49, 180, 33));
    a->setTag(0);
    b->setTag(1);
    a->setReturnKeyType(ReturnKeyType::Next);
    b->setReturnKeyType(ReturnKeyType::Done);
    a->setDelegate(&d);
    b->setDelegate(&d);
    d.first = a.get();
    d.second = b.get();
    screen->view().addSubview(a);
    screen->view().addSubview(b);
    std::vector<std::string> events;
    a->addTarget([&](Control&) { events.push_back("changed"); }, kControlEventEditingChanged);
    ASSERT_TRUE(a->becomeFirstResponder());
    // The field is editing at this point, so the refusal comes from the subclass. The plain field
    // b accepts a paste further down once it has the focus.
    EXPECT_FALSE(a->paste("pasted"));
    EXPECT_FALSE(a->canPerformAction("paste:", nullptr));
    EXPECT_TRUE(b->canPerformAction("paste:", nullptr) == false);  // not editing
    a->insertText("pw  ");
    // The count covers the refused paste as well: had it altered the text, there would be more
    // than the four events of "pw" and two spaces.
    EXPECT_EQ(events.size(), 4u);  // one change per character
    a->returnKey();
    EXPECT_TRUE(b->isFirstResponder());
    // The two trailing spaces were removed by the delegate when the focus moved to b.
    EXPECT_EQ(a->text(), "pw");
    EXPECT_TRUE(b->paste("x"));
    b->returnKey();
    EXPECT_EQ(Responder::firstResponder(), nullptr);
    EXPECT_EQ(d.log, (std::vector<std::string>{"begin 0", "return 0", "end 0", "begin 1", "return 1", "end 1"}));
    // A refusing delegate keeps the field.
    class Stubborn : public TextFieldDelegate {
        bool textFieldShouldEndEditing(TextField&) override { return false; }
    } stubborn;
    b->setDelegate(&stubborn);
    b->becomeFirstResponder();
    EXPECT_FALSE(b->resignFirstResponder());
    // Taking the focus requires the current holder to give it up, so b's refusing delegate also
    // blocks a.
    EXPECT_FALSE(a->becomeFirstResponder());
    EXPECT_TRUE(b->isFirstResponder());
    // Until this line b holds the focus with a delegate that turns down each request to end
    // editing, and that delegate is a local of this test.
    b->setDelegate(nullptr);
}

TEST_F(InputTest, SwitchSliderSegmentsAndPageControlChangeByTouch)
{
    auto sw = std::make_shared<Switch>(Rect(10, 100, 200, 200));
    // The 200 x 200 passed in is ignored in favour of the control's fixed size.
    EXPECT_EQ(sw->frame().size, Switch::kSize);
    auto slider = std::make_shared<Slider>(Rect(10, 200, 230, 30));
    slider->setMaximumValue(300);
    slider->setMinimumValue(10);
    EXPECT_DOUBLE_EQ(slider->value(), 10);  // kept inside the new range
    slider->setValue(500);
    EXPECT_DOUBLE_EQ(slider->value(), 300);
    auto seg = std::make_shared<SegmentedControl>(std::vector<std::string>{"main", "extra"});
    seg->setFrame(Rect(10, 300, 200, 29));
    // Preselecting the second segment makes the later tap on the first one a real change that gets
    // counted.
    seg->setSelectedSegmentIndex(1);
    auto pages = std::make_shared<PageControl>(Rect(10, 400, 120, 30));
    pages->setNumberOfPages(4);
    for (auto v : std::initializer_list<std::shared_ptr<View>>{sw, slider, seg, pages}) screen->view().addSubview(v);
    int changes = 0;
    // Targets are added after the setup above, so the values set there do not enter the count.
    for (Control* c : std::initializer_list<Control*>{sw.get(), slider.get(), seg.get(), pages.get()})
        c->addTarget([&](Control&) { ++changes; }, kControlEventValueChanged);
    tapAt({30, 115});
    EXPECT_TRUE(sw->isOn());
    // The thumb follows the finger along the track (inset 15 at each end).
    int id = TouchInput::begin({25, 215});
    TouchInput::move(id, {125, 215});
    TouchInput::end(id);
    EXPECT_NEAR(slider->value(), 10 + 290.0 * 100 / 200, 1e-9);
    tapAt({50, 314});  // the first segment
    EXPECT_EQ(seg->selectedSegmentIndex(), 0);
    // The control spans x 10 to 130 with its middle at 70, so 100 lies in the right half.
    tapAt({100, 415});  // right half: one page on
    EXPECT_EQ(pages->currentPage(), 1);
    // One for the switch, two for the single slider drag, one for the segment and one for the page
    // control.
    EXPECT_EQ(changes, 1 + 2 + 1 + 1);
    // Changes from code tell nobody.
    sw->setOn(false);
    seg->setSelectedSegmentIndex(1);
    pages->setCurrentPage(3);
    EXPECT_EQ(changes, 5);
}

class PresetPicker : public PickerViewDataSource, public PickerViewDelegate {
public:
    std::vector<std::string> selections;
    long numberOfComponentsInPickerView(PickerView&) override { return 3; }
    long pickerView_numberOfRowsInComponent(PickerView&, long) override { return 10; }
    double pickerView_widthForComponent(PickerView&, long) override { return 70; }
    double pickerView_rowHeightForComponent(PickerView&, long) override { return 50; }
    std::optional<std::string> pickerView_titleForRow_forComponent(PickerView&, long row, long) override
    {
        return std::to_string(row);
    }
    void pickerView_didSelectRow_inComponent(PickerView&, long row, long component) override
    {
        // Written as row/component, so "7/2" means row 7 in the third column.
        selections.push_back(std::to_string(row) + "/" + std::to_string(component));
    }
};

TEST_F(InputTest, PickerColumnsTurnByDragAndCodeSelectionIsSilent)
{
    PresetPicker p;
    auto picker = std::make_shared<PickerView>(Rect(0, 200, 320, 216));
    picker->setDataSource(&p);
    picker->setDelegate(&p);
    screen->view().addSubview(picker);
    picker->reloadAllComponents();
    // Starting at row 3 leaves room for a four row turn within the ten rows.
    picker->selectRow(3, 2, false);
    EXPECT_TRUE(p.selections.empty());
    EXPECT_EQ(picker->selectedRowInComponent(2), 3);
    // The third column lies at x 195 to 265 (three columns of 70 centred);
    // dragging it up by four rows of 50 points selects row 7.
    int id = TouchInput::begin({230, 350});
    TouchInput::move(id, {230, 250});
    // The finger has now travelled 200 points in two moves, 200 / 50 = 4 rows, and 3 + 4 = 7.
    // Passing row 5 on the way is not reported; the log has one entry for the whole drag.
    TouchInput::move(id, {230, 150});
    TouchInput::end(id);
    EXPECT_EQ(p.selections, (std::vector<std::string>{"7/2"}));
    EXPECT_EQ(picker->selectedRowInComponent(2), 7);
    // These columns stop at their ends instead of wrapping, so the row stays the same and no
    // selection is reported.
    picker->spin(0, -3);  // already at the first row
    EXPECT_EQ(p.selections.size(), 1u);
}

TEST_F(InputTest, DatePickerKeepsBetweenItsBoundsAndReportsChanges)
{
    auto chooser = std::make_shared<DatePicker>(Rect(0, 200, 320, 216));
    chooser->setDatePickerMode(DatePickerMode::Time);
    screen->view().addSubview(chooser);
    // 2017-05-02 08:00 and 23:59 local (UTC here).
    fd::Date start{1493712000}, end{1493712000 + 15 * 3600 + 59 * 60};
    chooser->setDate(start);
    chooser->setMaximumDate(end);
    int changes = 0;
    chooser->addTarget([&](Control&) { ++changes; }, kControlEventValueChanged);
    // (8 + 20) mod 24 = 4 on the same day, four hours before the start. A carry into the next day
    // would have passed the maximum instead.
    chooser->spin(0, 20);  // hour 8 -> 4 (wraps, no carry)
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(chooser->date().since1970, start.since1970 - 4 * 3600);
    // 04:00 is raised to 08:00 by this setter, and the change count stays at 1 because the move
    // came from code.
    chooser->setMinimumDate(start);  // now below the minimum: kept at it
    EXPECT_EQ(chooser->date(), start);
    // (8 + 23) mod 24 = 7, which is below the minimum, so the date returns to 08:00. As it ends
    // where it began, no change is reported.
    chooser->spin(0, 23);  // 08 -> 07: below the minimum, back to it
    EXPECT_EQ(chooser->date(), start);
    EXPECT_EQ(changes, 1);
    // 61 mod 60 = 1 gives 08:01; the hour column is not carried to 09.
    chooser->spin(1, 61);  // minutes wrap to 01
    EXPECT_EQ(chooser->date().since1970, start.since1970 + 60);
    chooser->setDate(fd::Date{end.since1970 + 3600});
    EXPECT_EQ(chooser->date(), end);
}

// The preset sheet of the PTZ panel slides up from below on a 320 x 568
// screen: a sheet of height 76 ends 46 points above the bottom edge
// (centre 160, 484) and starts 60 points lower, sliding in over 0.3 s.
TEST_F(InputTest, PickerSheetGeometryOnATallScreen)
{
    Rect screenRect = Screen::bounds();
    double longer = std::max(screenRect.width(), screenRect.height());
    double shorter = std::min(screenRect.width(), screenRect.height());
    // With 568 this takes 200, so the centre is 284 + 200 = 484. A 480 point screen would take 158
    // and give 240 + 158 = 398.
    double extra = longer > 480 ? 200 : 158;
    auto sheet = std::make_shared<View>(Rect(0, 0, 320, 76));
    screen->view().addSubview(sheet);
    // Taking the longer and shorter sides makes the result independent of the order in which the
    // screen reports them.
    auto place = [&](double offset) { sheet->setCenter({shorter / 2, longer / 2 + extra + offset}); };
    place(60);
    EXPECT_EQ(sheet->center(), (Point{160, 544}));
    bool slid = false;
    View::animate(0.3, 0, View::kAnimationCurveEaseIn, [&] { place(0); }, [&](bool finished) { slid = finished; });
    EXPECT_EQ(sheet->center(), (Point{160, 484}));  // the final place at once
    // The sheet reaches 38 points below its centre, to 522, and 568 - 522 = 46.
    EXPECT_EQ(screenRect.height() - sheet->frame().maxY(), 46);
    advance(0.29);
    EXPECT_FALSE(slid);
    advance(0.01);
    EXPECT_TRUE(slid);
}

TEST_F(InputTest, OlderAnimationBlocksReportDidStopAfterTheirDuration)
{
    std::vector<std::string> stops;
    auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
    // The settings and the view changes belong between this call and commitAnimations;
    // isAnimating() is true only while the block is open, not while the animation runs.
    View::beginAnimations("move");
    View::setAnimationDuration(0.3);
    View::setAnimationDidStopHandler([&](const std::string& id, bool finished) { stops.push_back(id + (finished ? " finished" : "")); });
    EXPECT_TRUE(View::isAnimating());
    v->setCenter({100, 100});
    View::commitAnimations();
    EXPECT_FALSE(View::isAnimating());
    // The model value jumps to its target straight away; only the stop handler waits for the 0.3
    // s.
    EXPECT_EQ(v->center(), (Point{100, 100}));
    advance(0.29);
    EXPECT_TRUE(stops.empty());
    advance(0.01);
    EXPECT_EQ(stops, (std::vector<std::string>{"move finished"}));
}

class PagingDelegate : public ScrollViewDelegate {
public:
    std::vector<std::string> log;
    // The view to be scaled by a pinch, not owned. It stays null in the paging test, which does no
    // zooming.
    View* zoomed = nullptr;
    void scrollViewWillBeginDragging(ScrollView&) override { log.push_back("willBeginDragging"); }
    void scrollViewDidEndDragging(ScrollView&, bool decelerate) override
    {
        log.push_back(std::string("didEndDragging ") + (decelerate ? "decelerate" : "stop"));
    }
    void scrollViewDidEndDecelerating(ScrollView& s) override
    {
        log.push_back("didEndDecelerating " + formatNumber(s.contentOffset().x));
    }
    View* viewForZoomingInScrollView(ScrollView&) override { return zoomed; }
    void scrollViewWillBeginZooming(ScrollView&, View*) override { log.push_back("willBeginZooming"); }
    void scrollViewDidEndZooming(ScrollView&, View*, double scale) override { log.push_back("didEndZooming " + formatNumber(scale)); }
};

TEST_F(InputTest, PagingScrollViewSettlesOnAPage)
{
    PagingDelegate d;
    auto pager = std::make_shared<ScrollView>(Rect(0, 0, 320, 568));
    pager->setPagingEnabled(true);
    pager->setContentSize({4 * 320, 568});
    pager->setDelegate(&d);
    screen->view().addSubview(pager);
    // A slow drag of 100 points: back to page 0; a drag of 200: page 1.
    auto drag = [&](double dx, double seconds) {
        int id = TouchInput::begin({250, 300});
        for (int i = 1; i <= 10; ++i) {
            advance(seconds / 10);
            TouchInput::move(id, {250 + dx * i / 10, 300});
        }
        TouchInput::end(id);
        advance(0.5);
    };
    // 100 points is less than half of the 320 point page, so it falls back; the 200 of the next
    // drag is more than half and goes on.
    drag(-100, 1.0);
    EXPECT_EQ(pager->contentOffset().x, 0);
    // Drops the callbacks of the first drag so that the comparison below covers one complete drag.
    d.log.clear();
    drag(-200, 1.0);
    EXPECT_EQ(pager->contentOffset().x, 320);
    EXPECT_EQ(d.log, (std::vector<std::string>{"willBeginDragging", "didEndDragging decelerate", "didEndDecelerating 320"}));
    // A quick flick of 60 points turns the page.
    drag(-60, 0.05);
    EXPECT_EQ(pager->contentOffset().x, 640);
    // No further than the last page.
    drag(-300, 1.0);
    drag(-300, 1.0);
    // The content is 1280 wide and the view 320, so the largest offset is 960. The first drag
    // reaches it from 640 and the second cannot go beyond.
    EXPECT_EQ(pager->contentOffset().x, 960);
}

TEST_F(InputTest, PinchZoomStaysBetweenTheLimits)
{
    // The second pair has limits on both sides close to 1, so clamping is checked for a narrow
    // range as well as a wide one.
    for (auto [minimum, maximum] : {std::pair{1.0, 10.0}, std::pair{0.7, 1.3}}) {
        PagingDelegate d;
        auto scroll = std::make_shared<ScrollView>(Rect(0, 0, 310, 260));
        auto content = std::make_shared<View>(Rect(0, 0, 310, 260));
        scroll->addSubview(content);
        d.zoomed = content.get();
        scroll->setDelegate(&d);
        scroll->setMinimumZoomScale(minimum);
        scroll->setMaximumZoomScale(maximum);
        screen->view().addSubview(scroll);
        // The fingers start 50 points either side of the view's centre (155, 130) and their
        // distance is scaled evenly to the wanted ratio. For scale 20 the half distance grows from
        // 50 to 1000, for 0.05 it shrinks to 2.5.
        auto pinch = [&](double scale) {
            int a = TouchInput::begin({105, 130}), b = TouchInput::begin({205, 130});
            for (int i = 1; i <= 10; ++i) {
                double half = 50 * (1 + (scale - 1) * i / 10);
                advance(0.02);
                // Both fingers move in one call, so the gesture never passes through a state where
                // only one of them has moved.
                TouchInput::moveTouches({{a, {155 - half, 130}}, {b, {155 + half, 130}}});
            }
            TouchInput::endTouches({a, b});
            advance(0.5);
        };
        pinch(20);
        EXPECT_DOUBLE_EQ(scroll->zoomScale(), maximum);
        EXPECT_EQ(d.log.front(), "willBeginZooming");
        EXPECT_EQ(d.log.back(), "didEndZooming " + formatNumber(maximum));
        EXPECT_NEAR(scroll->contentSize().width, 310 * maximum, 1e-9);
        // Starts from the maximum left by the first pinch: 10 * 0.05 = 0.5 and 1.3 * 0.05 = 0.065,
        // each below its minimum.
        pinch(0.05);
        EXPECT_DOUBLE_EQ(scroll->zoomScale(), minimum);
        scroll->setZoomScale(100);
        EXPECT_DOUBLE_EQ(scroll->zoomScale(), maximum);
        // The screen shares ownership of the scroll view, which would otherwise outlive this
        // round's delegate and lie under the next round's touches.
        scroll->removeFromSuperview();
    }
}

}  // namespace

}  // namespace talvo::platform::ui::test

namespace talvo::platform::ui::test {
namespace {

// An icon-and-text button: the text before the image by opposite title
// insets of the image's width, the image after it by a left inset.
TEST_F(InputTest, ButtonInsetsMoveTitleAndImage)
{
    ImageContext ctx({20, 20}, true, 1);
    auto button = std::make_shared<Button>(Rect(0, 0, 135, 44));
    button->setImage(ctx.image(), kControlStateNormal);
    button->setTitle("channel", kControlStateNormal);
    button->layoutIfNeeded();
    // Copies, not references: the later checks compare against these positions after the layout
    // has changed.
    Rect image = button->imageView().frame(), title = button->titleLabel().frame();
    EXPECT_NEAR(image.maxX(), title.x(), 1e-9);  // side by side, image first
    EXPECT_NEAR((image.x() + title.maxX()) / 2, 135.0 / 2, 1e-9);  // centred together
    double w = image.width();
    // Insets run top, left, bottom, right. Equal and opposite sides keep the title's width and
    // shift it left by w.
    button->setTitleEdgeInsets({0, -w, 0, w});
    // The image is centred in what the inset leaves, so a left inset moves it by half its amount;
    // twice the title's width is needed to move it by one.
    button->setImageEdgeInsets({0, 2 * title.width(), 0, 0});
    button->layoutIfNeeded();
    EXPECT_NEAR(button->titleLabel().frame().x(), title.x() - w, 1e-9);
    EXPECT_NEAR(button->imageView().frame().x(), image.x() + title.width(), 1e-9);
    // Per state: the highlighted title falls back to the normal one.
    button->setTitle("pressed", kControlStateSelected);
    // No title was set for the highlighted state, and the one for selected does not stand in for
    // it.
    EXPECT_EQ(button->titleForState(kControlStateHighlighted), "channel");
    button->setSelected(true);
    EXPECT_EQ(button->currentTitle(), "pressed");
    button->setHighlighted(true);
    // The combined state has no title of its own either; here the selected title wins over the
    // normal one.
    EXPECT_EQ(button->currentTitle(), "pressed");  // selected and highlighted
}

TEST_F(InputTest, TextViewTakesTypingThroughItsDelegate)
{
    class Limit : public TextViewDelegate {
    public:
        int changes = 0;
        // Counts the current text plus the new piece in bytes and ignores the replaced range,
        // which suits plain appending as done here.
        bool textView(TextView& v, Range, const std::string& r) override { return v.text().size() + r.size() <= 5; }
        void textViewDidChange(TextView&) override { ++changes; }
    } limit;
    auto view = std::make_shared<TextView>(Rect(10, 70, 300, 300));
    view->setDelegate(&limit);
    screen->view().addSubview(view);
    ASSERT_TRUE(view->becomeFirstResponder());
    EXPECT_TRUE(Keyboard::isVisible());
    view->insertText("abc");
    view->returnKey();
    view->insertText("xyz");
    // The delegate is asked for each character. "abc" and the newline make 4, x makes 5, and y and
    // z are refused; asked about "xyz" as a whole, it would have refused all three. The five
    // accepted characters give the five changes.
    EXPECT_EQ(view->text(), "abc\nx");
    EXPECT_EQ(limit.changes, 5);
    // Turning editing off also takes the focus away from the view, and it cannot be regained while
    // editing is off.
    view->setEditable(false);
    EXPECT_FALSE(view->isFirstResponder());
    EXPECT_FALSE(view->becomeFirstResponder());
}

}  // namespace
}  // namespace talvo::platform::ui::test
