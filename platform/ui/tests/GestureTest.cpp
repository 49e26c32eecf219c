/*
 * Plays scripted touches through TouchInput against views with gesture recognisers and controls,
 * and checks which of them respond and in what order. Most tests touch one GestureCell, whose
 * recognisers compete for the same fingers and write what they report to a list of strings. Time
 * moves through advance(), so taps, pauses and long presses are timed by the script, and many
 * tests end with a long advance to let a late or unwanted event show up. The fixture's helpers
 * take cell coordinates, while direct TouchInput calls take screen coordinates.
 */
#include <cmath>

#include "platform/ui/Control.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/TableView.h"
#include "platform/ui/tests/UiFixture.h"

namespace talvo::platform::ui::test {

namespace {

// A cell with the recognisers of the video grid's cells: a one-finger pan,
// a single tap that waits for the double tap to fail, a double tap, a long
// press of 0.5 s that tolerates no movement, and a pinch whose delegate
// lets it run together with the others.
class GestureCell : public View, public GestureRecognizerDelegate {
public:
    explicit GestureCell(Rect frame) : View(frame) {}

    // Call this once per cell: a second call would add a second set of recognisers and log each
    // gesture twice. The handlers capture a bare this, so no touch may reach them after the cell
    // is gone.
    void install()
    {
        auto pan = std::make_shared<PanGestureRecognizer>([this](GestureRecognizer& r) { onPan(r); });
        // A second finger makes the pan fail, which leaves two-finger movement to the pinch.
        pan->setMaximumNumberOfTouches(1);
        addGestureRecognizer(pan);
        auto tap = std::make_shared<TapGestureRecognizer>([this](GestureRecognizer& r) {
            if (r.state() == GestureRecognizer::State::Ended) log("click " + ui::describe(r.locationInView(this)));
        });
        auto dbl = std::make_shared<TapGestureRecognizer>([this](GestureRecognizer& r) {
            if (r.state() == GestureRecognizer::State::Ended) log("dbClick");
        });
        dbl->setNumberOfTapsRequired(2);
        // Without this dependency the first tap of a double tap would already log a click. The
        // price is that a single tap is reported late.
        tap->requireGestureRecognizerToFail(dbl);
        addGestureRecognizer(tap);
        addGestureRecognizer(dbl);
        auto press = std::make_shared<LongPressGestureRecognizer>([this](GestureRecognizer& r) { onLongPress(r); });
        press->setAllowableMovement(0);
        press->setMinimumPressDuration(0.5);
        addGestureRecognizer(press);
        auto pinch = std::make_shared<PinchGestureRecognizer>([this](GestureRecognizer& r) { onPinch(r); });
        // Only the pinch gets a delegate, so the permission below is given on its behalf; the pan,
        // the taps and the long press still exclude each other.
        pinch->setDelegate(this);
        addGestureRecognizer(pinch);
    }

    bool gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(GestureRecognizer&,
                                                                              GestureRecognizer&) override
    {
        return true;
    }

    // The direction rule of the grid's pan, measured from where the pan
    // began.
    int direction(Point p) const
    {
        double dx = p.x - start.x, dy = p.y - start.y;
        // Below 30 points on both axes there is no direction yet. Exactly 30 counts, so (29,0)
        // gives 0 and (30,0) gives 2.
        if (std::fabs(static_cast<float>(dx)) < 30 && std::fabs(static_cast<float>(dy)) < 30) return 0;
        // With dx at 0 the quotient is infinite and passes the vertical tests below. 0/0 cannot
        // occur, since that point has already returned above.
        double r = static_cast<float>(std::fabs(dy / dx));
        // The limits are the tangents of 22.5 and 67.5 degrees, which makes eight sectors of 45
        // degrees. (40,-10) has the ratio 0.25 and gives 2, to the right; (10,35) has 3.5 and
        // gives 4, downwards.
        if (dx < 0 && r < 0.4142) return 1;
        if (dx > 0 && r < 0.4142) return 2;
        if (dy > 0 && r > 2.414) return 4;
        if (dy < 0 && r > 2.414) return 3;
        // What gets this far is diagonal, so the signs alone decide. y grows downwards: (-40,40)
        // is down and to the left, 7.
        if (dx < 0 && dy > 0) return 7;
        if (dx < 0 && dy < 0) return 5;
        if (dx > 0 && dy > 0) return 8;
        // Only a positive dx with a negative dy is left, up and to the right.
        return 6;
    }

    void onPan(GestureRecognizer& r)
    {
        Point p = r.locationInView(this);
        switch (r.state()) {
        case GestureRecognizer::State::Began:
            // This is the point where the pan was recognised, not where the finger went down, so
            // the distance needed to begin a pan is not part of the direction.
            start = p;
            // Clears the result of an earlier pan, so one that never leaves the 30-point zone ends
            // with 0.
            lastDirection = 0;
            log("panBegan");
            break;
        case GestureRecognizer::State::Changed:
            // A 0 does not overwrite the last direction: a finger that comes back near the start
            // still ends with the direction it had before.
            if (int d = direction(p)) lastDirection = d;
            break;
        case GestureRecognizer::State::Ended: log("panEnded " + std::to_string(lastDirection)); break;
        case GestureRecognizer::State::Cancelled: log("panCancelled"); break;
        default: break;
        }
    }

    void onLongPress(GestureRecognizer& r)
    {
        // Indexed by the numeric state, so the names must stay in the order of the State enum.
        static const char* kNames[] = {"possible", "began", "changed", "ended", "cancelled", "failed"};
        log(std::string("long ") + kNames[static_cast<int>(r.state())]);
    }

    void onPinch(GestureRecognizer& r)
    {
        // The cast holds because install() gives this handler to the pinch recogniser alone.
        auto& pinch = static_cast<PinchGestureRecognizer&>(r);
        double s = pinch.scale();
        switch (r.state()) {
        case GestureRecognizer::State::Began:
            current = static_cast<float>(s);
            log("zoomBegin " + formatNumber(static_cast<float>(s)));
            break;
        case GestureRecognizer::State::Changed:
            // The scale is the total since the pinch started, so dividing by the previous value
            // gives the factor of this step: 1.32 after 1.1 logs 1.2.
            log("zooming " + formatNumber(static_cast<float>(s / current)));
            current = s;
            break;
        case GestureRecognizer::State::Ended:
        // The end reports the total scale again, not a step.
        case GestureRecognizer::State::Cancelled: log("zoomEnd " + formatNumber(s)); break;
        default: break;
        }
    }

    void log(std::string s) { events.push_back(std::move(s)); }
    std::vector<std::string> events;
    Point start;
    int lastDirection = 0;
    // The scale at the last report, which the next step is divided by.
    double current = 1;
};

class GestureTest : public UiTest {
protected:
    void SetUp() override
    {
        // The base fixture has to be set up before a controller can be shown.
        UiTest::SetUp();
        vc = std::make_shared<ViewController>();
        show(vc);
        // The cell's top at y = 100 is the offset that down() and move() add; its left edge is 0,
        // so x needs none. Moving the cell means changing both helpers.
        cell = std::make_shared<GestureCell>(Rect(0, 100, 200, 150));
        cell->install();
        vc->view().addSubview(cell);
        settle();
    }
    // A finger down at a point of the cell (cell coordinates).
    int down(Point p) { return TouchInput::begin({p.x, p.y + 100}); }
    void move(int id, Point p) { TouchInput::move(id, {p.x, p.y + 100}); }
    // Returns right after the finger is lifted. The caller has to advance the clock before a
    // single tap can be reported.
    void tap(Point p)
    {
        int id = down(p);
        advance(0.05);
        TouchInput::end(id);
    }

    std::shared_ptr<ViewController> vc;
    std::shared_ptr<GestureCell> cell;
};

TEST_F(GestureTest, SingleTapWaitsForTheDoubleTapToFail)
{
    tap({50, 50});
    settle();
    EXPECT_TRUE(cell->events.empty());  // the double tap may still come
    // Stops 0.01 s short of the interval, and the next advance goes 0.01 s past it. The interval
    // runs from the lift of the finger: counted from the touch, the 0.05 s press would have used
    // it up here already.
    advance(kMultiTapInterval - 0.01);
    EXPECT_TRUE(cell->events.empty());
    advance(0.02);
    EXPECT_EQ(cell->events, (std::vector<std::string>{"click (50,50)"}));
}

TEST_F(GestureTest, DoubleTapReportsOnlyTheDoubleTap)
{
    tap({50, 50});
    advance(0.1);
    // The second tap comes 0.1 s later and 2 points to the side, and must still count as the same
    // double tap.
    tap({52, 50});
    advance(1);
    EXPECT_EQ(cell->events, (std::vector<std::string>{"dbClick"}));
    // Later taps start afresh.
    cell->events.clear();
    tap({10, 10});
    advance(1);
    EXPECT_EQ(cell->events, (std::vector<std::string>{"click (10,10)"}));
}

TEST_F(GestureTest, LongPressBeginsAfterHalfASecondAndFollowsTheFinger)
{
    int id = down({50, 50});
    advance(0.49);
    EXPECT_TRUE(cell->events.empty());
    advance(0.02);
    EXPECT_EQ(cell->events, (std::vector<std::string>{"long began"}));
    // The allowed movement of 0 applies only until the press has begun; from then on movement is
    // reported as a change.
    move(id, {80, 60});
    TouchInput::end(id);
    advance(1);
    // The pan failed when the long press began: no pan, no tap.
    EXPECT_EQ(cell->events, (std::vector<std::string>{"long began", "long changed", "long ended"}));
}

TEST_F(GestureTest, LongPressThatMovesEarlyIsNotRecognised)
{
    int id = down({50, 50});
    advance(0.2);
    move(id, {51, 50});  // any movement: the allowable movement is 0
    advance(0.5);
    TouchInput::end(id);
    advance(1);
    // Searching backwards from position 0 can match only at the very start, so this asks that no
    // event begins with "long".
    for (const auto& e : cell->events) EXPECT_EQ(e.rfind("long", 0), std::string::npos) << e;
}

TEST_F(GestureTest, LongPressCancelledByTheSystemSendsNoEnd)
{
    int id = down({50, 50});
    advance(0.6);
    (void)id;
    // Ends the touches as the system would, without a lift. The log must therefore show a cancel
    // and no "long ended".
    TouchInput::cancelAll();
    advance(1);
    EXPECT_EQ(cell->events, (std::vector<std::string>{"long began", "long cancelled"}));
}

TEST_F(GestureTest, PinchReportsBeginStepFactorAndEnd)
{
    // Two fingers 100 points apart spread to 110, 132 and 150.
    int a = down({50, 75}), b = down({150, 75});
    advance(0.05);
    for (double d : {110.0, 132.0, 150.0}) {
        // Both fingers move in one call. Moved one after the other, they would pass through a
        // distance in between and could add a step to the log. For 110 they stand at x = 45 and x
        // = 155.
        TouchInput::moveTouches({{a, {100 - d / 2, 175}}, {b, {100 + d / 2, 175}}});
        advance(0.05);
    }
    TouchInput::endTouches({a, b});
    advance(1);
    // The distances over the starting 100 give totals of 1.1, 1.32 and 1.5, so the steps are 1.32
    // / 1.1 = 1.2 and 1.5 / 1.32, about 1.14.
    EXPECT_EQ(cell->events, (std::vector<std::string>{"zoomBegin 1.1", "zooming 1.2", "zooming 1.14", "zoomEnd 1.5"}));
    EXPECT_NEAR(1.5 / 1.32, 1.136, 1e-3);  // the last step's factor, rounded above
}

struct PanCase {
    Point to;  // from where the pan began
    int direction;
};

TEST_F(GestureTest, PanDirectionsFromWhereThePanBegan)
{
    const PanCase cases[] = {
        {{29, 0}, 0},   {{40, -10}, 2}, {{-40, -40}, 5}, {{10, 35}, 4}, {{30, 0}, 2},
        {{-40, 0}, 1},  {{0, -50}, 3},  {{-40, 40}, 7},  {{40, 40}, 8}, {{40, -40}, 6},
    };
    for (const auto& c : cases) {
        cell->events.clear();
        Point origin{100, 75};
        int id = down(origin);
        advance(0.02);
        // The pan begins once the finger has moved 10 points.
        Point began{origin.x + 10, origin.y};
        move(id, began);
        advance(0.02);
        // The offset is added to the point where the pan began, as direction() measures from there
        // and not from the first touch.
        move(id, {began.x + c.to.x, began.y + c.to.y});
        advance(0.02);
        TouchInput::end(id);
        advance(1);
        // Exactly panBegan and panEnded: a tap or a long press beside them would make the count
        // larger.
        ASSERT_EQ(cell->events.size(), 2u) << c.to.x << "," << c.to.y;
        EXPECT_EQ(cell->events[1], "panEnded " + std::to_string(c.direction)) << c.to.x << "," << c.to.y;
    }
}

TEST_F(GestureTest, TwoFingersFailTheOneFingerPan)
{
    int a = down({50, 75}), b = down({150, 75});
    advance(0.05);
    move(a, {20, 75});
    move(b, {180, 75});
    TouchInput::end(a);
    TouchInput::end(b);
    advance(1);
    // The pinch may well have logged something here, so only events that start with "pan" are
    // ruled out.
    for (const auto& e : cell->events) EXPECT_EQ(e.rfind("pan", 0), std::string::npos) << e;
}

TEST_F(GestureTest, FiveTapsAndAlphaBelowThreshold)
{
    int fives = 0;
    auto icon = std::make_shared<View>(Rect(100, 300, 76, 76));
    auto five = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer& r) {
        if (r.state() == GestureRecognizer::State::Ended) ++fives;
    });
    five->setNumberOfTapsRequired(5);
    icon->addGestureRecognizer(five);
    vc->view().addSubview(icon);
    // Taps 0.1 s apart belong to one run, and the second of waiting at the end closes it, so the
    // next run counts from the start.
    auto fiveTaps = [&] {
        for (int i = 0; i < 5; ++i) {
            int id = TouchInput::begin({130, 330});
            advance(0.05);
            TouchInput::end(id);
            advance(0.1);
        }
        advance(1);
    };
    fiveTaps();
    EXPECT_EQ(fives, 1);
    // Four taps and a pause: nothing.
    for (int i = 0; i < 4; ++i) {
        int id = TouchInput::begin({130, 330});
        advance(0.05);
        TouchInput::end(id);
        advance(0.1);
    }
    advance(1);
    EXPECT_EQ(fives, 1);
    // Nearly transparent: touches pass to what is below.
    icon->setAlpha(0.005);
    // The touch is still accepted and counted as active, since it lands on something below the
    // icon. Had begin() returned no touch, the left side would be 0.
    EXPECT_EQ(TouchInput::begin({130, 330}) > 0 ? TouchInput::activeTouches() : 0u, 1u);
    // The touch was never lifted, so it is cleared before the next taps begin.
    TouchInput::cancelAll();
    fiveTaps();
    EXPECT_EQ(fives, 1);
}

class Simultaneous : public GestureRecognizerDelegate {
public:
    bool answer = false;
    bool gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(GestureRecognizer&, GestureRecognizer&) override
    {
        return answer;
    }
};

TEST_F(GestureTest, NestedPansCompeteUnlessADelegateAllowsBoth)
{
    for (bool allow : {false, true}) {
        auto outer = std::make_shared<View>(Rect(0, 300, 300, 200));
        auto inner = std::make_shared<View>(Rect(50, 50, 100, 100));
        outer->addSubview(inner);
        vc->view().addSubview(outer);
        int outerBegan = 0, innerBegan = 0;
        auto po = std::make_shared<PanGestureRecognizer>([&](GestureRecognizer& r) {
            if (r.state() == GestureRecognizer::State::Began) ++outerBegan;
        });
        auto pi = std::make_shared<PanGestureRecognizer>([&](GestureRecognizer& r) {
            if (r.state() == GestureRecognizer::State::Began) ++innerBegan;
        });
        // The recogniser is given only a pointer, so the delegate must outlive the touches of its
        // round.
        Simultaneous delegate;
        delegate.answer = allow;
        pi->setDelegate(&delegate);
        outer->addGestureRecognizer(po);
        inner->addGestureRecognizer(pi);
        // The inner view covers x from 50 to 150 and y from 350 to 450 on the screen, so this
        // touch lies within both views and both pans see it.
        int id = TouchInput::begin({100, 400});
        advance(0.02);
        TouchInput::move(id, {130, 400});
        advance(0.02);
        TouchInput::move(id, {160, 400});
        TouchInput::end(id);
        advance(1);
        // Only the sum is checked, so either pan may win when just one is allowed to begin.
        EXPECT_EQ(innerBegan + outerBegan, allow ? 2 : 1) << allow;
        outer->removeFromSuperview();
    }
}

TEST_F(GestureTest, ControlsKeepTheirTapsFromSuperviewTapRecognisers)
{
    int taps = 0, presses = 0;
    auto panel = std::make_shared<View>(Rect(0, 300, 320, 100));
    panel->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([&](GestureRecognizer& r) {
        if (r.state() == GestureRecognizer::State::Ended) ++taps;
    }));
    auto button = std::make_shared<Button>(Rect(10, 10, 80, 40));
    button->addTarget([&](Control&) { ++presses; }, kControlEventTouchUpInside);
    panel->addSubview(button);
    vc->view().addSubview(panel);
    // The button covers (10,310) to (90,350) on the screen, so this touch hits it; the later one
    // at x = 200 reaches only the panel.
    int id = TouchInput::begin({50, 330});
    advance(0.05);
    TouchInput::end(id);
    advance(1);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(taps, 0);
    id = TouchInput::begin({200, 330});
    advance(0.05);
    TouchInput::end(id);
    advance(1);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(taps, 1);
}

TEST_F(GestureTest, ControlEventsFollowTheFinger)
{
    std::vector<std::string> log;
    auto button = std::make_shared<Button>(Rect(10, 300, 80, 40));
    vc->view().addSubview(button);
    // The handler notes the highlight as it runs, which shows that the button is lit before the
    // touch-down event goes out.
    button->addTarget([&](Control& c) { log.push_back(c.isHighlighted() ? "down(lit)" : "down"); }, kControlEventTouchDown);
    button->addTarget([&](Control&) { log.push_back("inside"); }, kControlEventTouchUpInside);
    button->addTarget([&](Control&) { log.push_back("outside"); }, kControlEventTouchUpOutside);
    button->addTarget([&](Control&) { log.push_back("exit"); }, kControlEventTouchDragExit);
    int id = TouchInput::begin({50, 320});
    // The button ends at y = 340, so this is 160 points below it. The drag exit comes at once, and
    // the lift then counts as outside.
    TouchInput::move(id, {50, 500});  // beyond the 70-point margin
    TouchInput::end(id);
    EXPECT_EQ(log, (std::vector<std::string>{"down(lit)", "exit", "outside"}));
    EXPECT_FALSE(button->isHighlighted());
    button->setEnabled(false);
    log.clear();
    id = TouchInput::begin({50, 320});
    TouchInput::end(id);
    EXPECT_TRUE(log.empty());
}

// Serves three numbered rows and records the selected ones, acting as both data source and
// delegate of the table.
class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    long tableView_numberOfRowsInSection(TableView&, long) override { return 3; }
    std::shared_ptr<TableViewCell> tableView_cellForRowAtIndexPath(TableView&, IndexPath ip) override
    {
        auto c = std::make_shared<TableViewCell>();
        c->textLabel().setText(std::to_string(ip.row));
        return c;
    }
    void tableView_didSelectRowAtIndexPath(TableView&, IndexPath ip) override { selected.push_back(ip.row); }
    std::vector<long> selected;
};

TEST_F(GestureTest, ARecognisedLongPressCancelsTheTablesTouch)
{
    Rows rows;
    auto table = std::make_shared<TableView>(Rect(0, 300, 320, 200));
    table->setDataSource(&rows);
    table->setDelegate(&rows);
    int presses = 0;
    auto press = std::make_shared<LongPressGestureRecognizer>([&](GestureRecognizer& r) {
        if (r.state() == GestureRecognizer::State::Began) ++presses;
    });
    press->setMinimumPressDuration(1.0);
    table->addGestureRecognizer(press);
    vc->view().addSubview(table);
    settle();
    int id = TouchInput::begin({100, 320});
    // Holds past the 1 s duration, so the recogniser takes the touch over and the lift that
    // follows must not select row 0.
    advance(1.1);
    TouchInput::end(id);
    advance(1);
    EXPECT_EQ(presses, 1);
    EXPECT_TRUE(rows.selected.empty());
    // 70 points below the table's top lies the second row, index 1. The short touch shows that the
    // table still selects when no long press is recognised.
    id = TouchInput::begin({100, 370});
    advance(0.1);
    TouchInput::end(id);
    advance(1);
    EXPECT_EQ(rows.selected, (std::vector<long>{1}));
}

}  // namespace

}  // namespace talvo::platform::ui::test
