/*
 * Checks the view tree: how frames follow a resized superview, how points convert, which view a
 * touch reaches, and when views are told of window changes and layout. Pure geometry and tree
 * tests build bare views without a window and read the results at once. Tests of hits, touches and
 * layout show a controller through the fixture, so the loop has settled before they act. Small
 * subclasses write callbacks into logs or counters, mostly reached through plain pointers, so the
 * owner of such a record has to outlive the callbacks.
 */
#include "platform/ui/Control.h"
#include "platform/ui/Event.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Window.h"
#include "platform/ui/tests/UiFixture.h"

namespace talvo::platform::ui::test {

namespace {

class ViewTest : public UiTest {};

// One resize to try. The superview becomes 248 points wider and 248 points shorter, so each case
// tests growth in one direction and shrinking in the other.
struct ResizeCase {
    // Flags joined with a bitwise or; a part whose flag is missing keeps its size as long as
    // another part on that axis can give way.
    unsigned mask;
    Rect before;  // in a 320 x 568 superview
    Rect after;   // once the superview is 568 x 320
};

// For a child at 10, 20 of 300 by 500 with flexible width and height, the margins stay, the width
// becomes 300 + 248 = 548 and the height 500 - 248 = 252. With both side margins flexible at 110
// each, each takes 124, so the left edge moves to 234.
TEST_F(ViewTest, AutoresizingDistributesTheChangeOverTheFlexibleParts)
{
    // Flexible parts share the change in proportion to their sizes.
    const ResizeCase cases[] = {
        {kAutoresizingNone, {10, 20, 100, 50}, {10, 20, 100, 50}},
        // 18: flexible width and height, the platform's "fill" mask.
        {kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight, {0, 0, 320, 568}, {0, 0, 568, 320}},
        {kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight, {10, 20, 300, 500}, {10, 20, 548, 252}},
        // Flexible left margin: the right margin stays.
        {kAutoresizingFlexibleLeftMargin, {200, 0, 100, 50}, {448, 0, 100, 50}},
        // Flexible right margin only: nothing moves.
        {kAutoresizingFlexibleRightMargin, {200, 0, 100, 50}, {200, 0, 100, 50}},
        // Both margins: the view keeps its place in proportion (centred
        // stays centred).
        {kAutoresizingFlexibleLeftMargin | kAutoresizingFlexibleRightMargin, {110, 0, 100, 50}, {234, 0, 100, 50}},
        // Top margin flexible, height fixed: stays on the bottom edge.
        {kAutoresizingFlexibleTopMargin, {0, 488, 320, 80}, {0, 240, 320, 80}},
        // Left margin and width flexible: 248 more points shared 100 : 200.
        {kAutoresizingFlexibleLeftMargin | kAutoresizingFlexibleWidth, {100, 0, 200, 10},
         {100 + 248.0 / 3, 0, 200 + 2 * 248.0 / 3, 10}},
    };
    for (const auto& c : cases) {
        auto parent = std::make_shared<View>(Rect(0, 0, 320, 568));
        auto child = std::make_shared<View>(c.before);
        child->setAutoresizingMask(c.mask);
        parent->addSubview(child);
        // Resizing the superview adjusts the child within this call, so the frame can be read next
        // without running the loop.
        parent->setFrame(Rect(0, 0, 568, 320));
        Rect f = child->frame();
        // The tolerance is needed because a case shares 248 points in thirds, which binary
        // fractions cannot hold exactly.
        EXPECT_NEAR(f.x(), c.after.x(), 1e-9) << "mask " << c.mask;
        EXPECT_NEAR(f.y(), c.after.y(), 1e-9) << "mask " << c.mask;
        EXPECT_NEAR(f.width(), c.after.width(), 1e-9) << "mask " << c.mask;
        EXPECT_NEAR(f.height(), c.after.height(), 1e-9) << "mask " << c.mask;
    }
}

// A view that, leaving the window, takes its sibling out of the tree (a
// screen's disappearance replacing an overlay does this).
struct SiblingDropper : View {
    // Weak, so that this link does not keep the sibling alive; the test depends on the tree being
    // its only owner.
    std::weak_ptr<View> sibling;
    void didMoveToWindow() override
    {
        View::didMoveToWindow();
        // The callback comes on joining a window as well; only leaving, when there is no window
        // any more, drops the sibling.
        if (!window())
            if (auto s = sibling.lock()) s->removeFromSuperview();
    }
};
// Counts every window callback, joining as well as leaving, so a test resets the counter before
// the step it measures.
struct MoveCounter : View {
    // Must be set before the view enters a window, since the callback dereferences it without a
    // check.
    int* told = nullptr;
    void didMoveToWindow() override
    {
        View::didMoveToWindow();
        ++*told;
    }
};

// Every view of a subtree that leaves a window is told, also one another
// view's callback dropped meanwhile (the loops reached a destroyed view).
TEST_F(ViewTest, AViewDroppedWhileItsSubtreeLeavesTheWindowIsStillToldSafely)
{
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 568));
    auto root = std::make_shared<View>(Rect(0, 0, 320, 568));
    auto dropper = std::make_shared<SiblingDropper>();
    int told = 0;
    auto dropped = std::make_shared<MoveCounter>();
    dropped->told = &told;
    dropper->sibling = dropped;
    // The dropper is first in the list, so a walk in list order reaches it before the sibling it
    // takes out.
    root->addSubview(dropper);
    root->addSubview(dropped);
    window->addSubview(root);
    std::weak_ptr<View> watch = dropped;
    dropped.reset();  // the tree owns it alone
    ASSERT_FALSE(watch.expired());
    // Forgets the callback from joining the window; from here only the departure counts.
    told = 0;
    // While root leaves, the dropper's callback takes the sibling out of the tree, and with it the
    // sibling's last lasting owner. The code that tells the views must hold the sibling until its
    // turn is over.
    root->removeFromSuperview();
    // Exactly one: the sibling is neither forgotten nor told twice, once for its own removal and
    // once for root's.
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(watch.expired()) << "gone once the move was told";
    // Only the dropper is left under root.
    EXPECT_EQ(root->subviews().size(), 1u);
}

TEST_F(ViewTest, AutoresizingIsOffWhenTheSuperviewSaysSo)
{
    auto parent = std::make_shared<View>(Rect(0, 0, 100, 100));
    auto child = std::make_shared<View>(Rect(0, 0, 100, 100));
    child->setAutoresizingMask(kAutoresizingFlexibleWidth);
    parent->addSubview(child);
    // The switch belongs to the superview and overrules the child's mask. With it on, the flexible
    // width would grow from 100 to 200.
    parent->setAutoresizesSubviews(false);
    parent->setFrame(Rect(0, 0, 200, 100));
    EXPECT_EQ(child->frame().width(), 100);
}

TEST_F(ViewTest, PointsConvertThroughBoundsOriginsAndTransforms)
{
    auto root = std::make_shared<View>(Rect(0, 0, 320, 568));
    auto scroller = std::make_shared<View>(Rect(10, 20, 100, 100));
    // Moving the bounds origin shifts the content, not the view: subviews appear 50 points higher,
    // while the scroller's own frame in root stays where it was.
    scroller->setBounds(Rect(0, 50, 100, 100));  // scrolled down by 50
    auto inner = std::make_shared<View>(Rect(5, 60, 20, 20));
    root->addSubview(scroller);
    scroller->addSubview(inner);
    // inner (0,0) is at scroller (5,60), shown at scroller's (5,10), i.e.
    // root (15,30).
    Point p = inner->convertPointToView({0, 0}, root.get());
    EXPECT_DOUBLE_EQ(p.x, 15);
    EXPECT_DOUBLE_EQ(p.y, 30);
    Point back = inner->convertPointFromView({15, 30}, root.get());
    EXPECT_NEAR(back.x, 0, 1e-12);
    EXPECT_NEAR(back.y, 0, 1e-12);

    // A view turned by 90 degrees about its centre.
    auto turned = std::make_shared<View>(Rect(100, 100, 40, 20));
    // The turn keeps the centre at 120, 110 and swaps the sides to 20 by 40. The frame is the box
    // around the result, so it starts at 120 - 10 = 110 and 110 - 20 = 90.
    turned->setTransform(AffineTransform::rotation(M_PI / 2));
    root->addSubview(turned);
    Rect f = turned->frame();
    EXPECT_NEAR(f.x(), 110, 1e-9);
    EXPECT_NEAR(f.y(), 90, 1e-9);
    EXPECT_NEAR(f.width(), 20, 1e-9);
    EXPECT_NEAR(f.height(), 40, 1e-9);
    // The view's own origin lies 20 left of and 10 above the centre. A quarter turn takes that
    // offset to 10 right and 20 above, which is 130, 90 in root.
    Point corner = turned->convertPointToView({0, 0}, root.get());
    EXPECT_NEAR(corner.x, 130, 1e-9);
    EXPECT_NEAR(corner.y, 90, 1e-9);
    // A converted rect is the box around its turned corners, which here equals the frame.
    Rect r = turned->convertRectToView(turned->bounds(), root.get());
    EXPECT_NEAR(r.x(), 110, 1e-9);
    EXPECT_NEAR(r.height(), 40, 1e-9);
}

// Notes each touch callback under its name, then calls the base class, which passes the touch up
// the responder chain. Without that call the superview's recorder would hear nothing.
class Recorder : public View {
public:
    using View::View;
    // Belongs to the test; while it is null, touches are passed on but not noted.
    std::vector<std::string>* log = nullptr;
    std::string name;
    void touchesBegan(const TouchSet& t, Event* e) override
    {
        // Written before the touch is passed on, so an inner view's line stands ahead of its
        // superview's.
        if (log) log->push_back(name + " began");
        View::touchesBegan(t, e);
    }
    void touchesEnded(const TouchSet& t, Event* e) override
    {
        if (log) log->push_back(name + " ended");
        View::touchesEnded(t, e);
    }
};

class GuardedView : public View {
public:
    using View::View;
    // Only the left half takes touches.
    bool pointInside(Point p, Event* e) const override { return View::pointInside(p, e) && p.x < bounds().width() / 2; }
};

TEST_F(ViewTest, HitTestSkipsHiddenDisabledAndTransparentViewsAndWalksFrontToBack)
{
    auto vc = std::make_shared<ViewController>();
    Window& w = show(vc);
    View& root = vc->view();
    auto back = std::make_shared<View>(Rect(0, 100, 320, 100));
    auto front = std::make_shared<View>(Rect(0, 100, 320, 100));
    root.addSubview(back);
    root.addSubview(front);
    // Both views cover the same area; the one added last lies in front and wins.
    EXPECT_EQ(w.hitTest({50, 150}, nullptr), front.get());
    front->setHidden(true);
    EXPECT_EQ(w.hitTest({50, 150}, nullptr), back.get());
    front->setHidden(false);
    front->setUserInteractionEnabled(false);
    EXPECT_EQ(w.hitTest({50, 150}, nullptr), back.get());
    front->setUserInteractionEnabled(true);
    // The two values mark the limit: at 0.009 the view is passed over, while at 0.01 it still
    // takes touches.
    front->setAlpha(0.009);
    EXPECT_EQ(w.hitTest({50, 150}, nullptr), back.get());
    front->setAlpha(0.01);
    EXPECT_EQ(w.hitTest({50, 150}, nullptr), front.get());
    // A subview sticking out of its superview takes no touches there.
    auto out = std::make_shared<View>(Rect(0, 90, 50, 50));
    front->addSubview(out);
    // In root coordinates this subview covers 190 to 240, but its superview ends at 200. A point
    // at 195 lies in both and hits it; one at 230 lies outside the superview, whose subviews are
    // then not searched.
    EXPECT_EQ(w.hitTest({10, 195}, nullptr), out.get());
    EXPECT_EQ(w.hitTest({10, 230}, nullptr), &root);
    // An override of pointInside decides.
    auto guarded = std::make_shared<GuardedView>(Rect(0, 300, 100, 100));
    root.addSubview(guarded);
    // The view starts at x 0 and is 100 wide, so its limit is 50: x 20 is taken, while x 80 falls
    // through to the root view behind it.
    EXPECT_EQ(w.hitTest({20, 350}, nullptr), guarded.get());
    EXPECT_EQ(w.hitTest({80, 350}, nullptr), &root);
}

TEST_F(ViewTest, TouchesTravelUpTheResponderChain)
{
    auto vc = std::make_shared<ViewController>();
    show(vc);
    std::vector<std::string> log;
    auto outer = std::make_shared<Recorder>(Rect(0, 100, 200, 200));
    outer->log = &log;
    outer->name = "outer";
    auto inner = std::make_shared<Recorder>(Rect(10, 10, 50, 50));
    inner->log = &log;
    inner->name = "inner";
    vc->view().addSubview(outer);
    outer->addSubview(inner);
    // The inner view starts at 10, 110 in the screen's view, so this point is 10, 10 inside it and
    // also within the outer view.
    int id = TouchInput::begin({20, 120});
    ASSERT_GT(id, 0);
    EXPECT_EQ(TouchInput::viewOfTouch(id), inner.get());
    TouchInput::end(id);
    // Each phase climbs the whole chain before the next one starts.
    EXPECT_EQ(log, (std::vector<std::string>{"inner began", "outer began", "inner ended", "outer ended"}));
}

TEST_F(ViewTest, TagsAndExactClasses)
{
    auto root = std::make_shared<View>(Rect(0, 0, 100, 100));
    auto a = std::make_shared<View>();
    a->setTag(5);
    auto b = std::make_shared<Label>();
    b->setTag(7);
    auto c = std::make_shared<Button>();
    c->setTag(7);
    root->addSubview(a);
    a->addSubview(b);
    root->addSubview(c);
    // Two views carry tag 7. The label sits one level deeper but in the earlier branch, so it is
    // found ahead of the button, which a search level by level would have met first.
    EXPECT_EQ(root->viewWithTag(7), b.get());  // depth first, in order
    EXPECT_EQ(root->viewWithTag(5), a.get());
    // The search begins with the receiver itself, and root was never given a tag, so 0 finds root.
    EXPECT_EQ(root->viewWithTag(0), root.get());
    EXPECT_EQ(root->viewWithTag(9), nullptr);
    // The kind check accepts a base class, whereas the member check wants the exact class; a
    // button is a kind of control but not a member of it.
    EXPECT_TRUE(c->isKindOf<Control>());
    EXPECT_FALSE(c->isMemberOf<Control>());
    EXPECT_TRUE(c->isMemberOf<Button>());
    EXPECT_EQ(className(typeid(*c)), "Button");
}

TEST_F(ViewTest, TreeOperationsKeepOrderAndRefuseCycles)
{
    auto root = std::make_shared<View>();
    auto a = std::make_shared<View>(), b = std::make_shared<View>(), c = std::make_shared<View>();
    root->addSubview(a);
    root->addSubview(b);
    // Puts c directly behind b, so the order becomes a, c, b. Bringing a to the front makes it c,
    // b, a, and sending it back restores a, c, b.
    root->insertSubviewBelowSubview(c, b.get());
    EXPECT_EQ(root->subviews()[1], c);
    root->bringSubviewToFront(a.get());
    EXPECT_EQ(root->subviews().back(), a);
    root->sendSubviewToBack(a.get());
    EXPECT_EQ(root->subviews().front(), a);
    // Root already holds a, so the call would make root its own ancestor. It reports a fault and
    // leaves root without a superview.
    a->addSubview(root);  // a cycle: refused
    EXPECT_EQ(root->superview(), nullptr);
    EXPECT_GT(faultCount(), 0u);
    b->removeFromSuperview();
    EXPECT_EQ(root->subviews().size(), 2u);
    EXPECT_EQ(b->superview(), nullptr);
}

class LayoutRecorder : public ViewController {
public:
    std::vector<std::string> log;
    class Root : public View {
    public:
        // The controller holds this view, so the way back is a plain pointer that owns nothing.
        explicit Root(LayoutRecorder* o) : View(Screen::bounds()), owner(o) {}
        void layoutSubviews() override { owner->log.push_back("layoutSubviews"); }
        LayoutRecorder* owner;
    };
    // Supplies the recording root view in place of the default one, so the view's own layout call
    // lands in the same log as the controller's callbacks.
    void loadView() override { setView(std::make_shared<Root>(this)); }
    void viewWillLayoutSubviews() override { log.push_back("viewWillLayoutSubviews"); }
    void viewDidLayoutSubviews() override { log.push_back("viewDidLayoutSubviews"); }
    void viewWillAppear(bool) override { log.push_back("viewWillAppear"); }
    void viewDidAppear(bool) override { log.push_back("viewDidAppear"); }
};

TEST_F(ViewTest, LayoutRunsAtTheEndOfTheTurnBetweenWillAndDidAppear)
{
    auto vc = std::make_shared<LayoutRecorder>();
    show(vc);
    // Showing the screen settles the loop, so the log already holds the full sequence. Layout
    // falls between the two appearance calls, with the controller told before and after the view
    // lays out.
    EXPECT_EQ(vc->log, (std::vector<std::string>{"viewWillAppear", "viewWillLayoutSubviews", "layoutSubviews",
                                                 "viewDidLayoutSubviews", "viewDidAppear"}));
    vc->log.clear();
    settle();
    EXPECT_TRUE(vc->log.empty());  // nothing marked, no layout
    // Only marks the view; the work waits until the loop runs.
    vc->view().setNeedsLayout();
    EXPECT_TRUE(vc->log.empty());  // not before the turn ends
    settle();
    // The three layout lines alone: the screen is already visible, so the appearance calls do not
    // come again.
    EXPECT_EQ(vc->log.size(), 3u);
    // A change of size marks the view.
    vc->log.clear();
    vc->view().setFrame(Rect(0, 0, 320, 400));
    settle();
    EXPECT_EQ(vc->log.size(), 3u);
}

TEST_F(ViewTest, LayerCarriesCornerBorderShadowAndMirrorsClippingAndAlpha)
{
    auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
    v->layer().setCornerRadius(4);
    v->layer().setBorderWidth(0.5);
    v->layer().setShadowOpacity(0.3);
    // Clipping is set on the layer and read from the view, while alpha below is set on the view
    // and read from the layer, so the link is checked in both directions.
    v->layer().setMasksToBounds(true);
    EXPECT_TRUE(v->clipsToBounds());
    v->setAlpha(0.5);
    EXPECT_DOUBLE_EQ(v->layer().opacity(), 0.5);
    EXPECT_EQ(v->layer().delegateView(), v.get());
    EXPECT_DOUBLE_EQ(v->layer().cornerRadius(), 4);
}

}  // namespace

}  // namespace talvo::platform::ui::test
