// The e-map map view through the console driver on the virtual clock:
// picture files (checked with ffprobe), markers added under the view's
// centre, kept over their picture point while zooming and scrolling,
// dragged with the 20-point margin and the capped end position, dropped
// into the bin only after a rest, bound once per channel, removed when
// tapped without a channel.
#include <gtest/gtest.h>

#include <cmath>

#include "app/core/QXPubfun.h"
#include "app/live/tests/EmapFixture.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Event.h"
#include "platform/ui/Graphics.h"

namespace talvo::app::test {
namespace {

// A plain page holding one map view at (5, 100, 310, 370).
class MapHostPage : public ui::ViewController, public QXEmapViewDelegate {
public:
    // The base call comes first, then the map is built and put into the page. Until this has run,
    // map is null, so the page must be launched before a test touches it.
    void viewDidLoad() override
    {
        ui::ViewController::viewDidLoad();
        view().setBackgroundColor(ui::Color::whiteColor());
        map = std::make_shared<QXEmapView>(ui::Rect(5, 100, 310, 370));
        map->setDelegate(this);
        view().addSubview(map);
    }
    void QXEmapView_select(QXEmapView&, const std::shared_ptr<QXChannel>& channel) override
    {
        // Reports are appended in order, so a test can tell both how often the map reported and
        // with which channel.
        selected.push_back(channel);
    }
    std::shared_ptr<QXEmapView> map;
    std::vector<std::shared_ptr<QXChannel>> selected;
};

// Launches a MapHostPage whose map has a picture, is in edit mode and holds no markers yet, so a
// test adds its own. After some input the tests compare the channel list in the model, the marker
// views and the positions found in the dumped screen, which have to agree.
class EmapViewTest : public EmapTestBase {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp and keeps the test body from running, so a machine without
        // the tools reports a skip instead of a failed picture step.
        if (!talvo::test::haveProgram("ffmpeg") || !talvo::test::haveProgram("ffprobe"))
            GTEST_SKIP() << "ffmpeg and ffprobe are needed for the test pictures";
        m_page = std::make_shared<MapHostPage>();
        launch(m_page);
        // 620 x 740 is twice the 310 x 370 view on both axes, so the picture has the view's
        // proportions and position fractions can be checked against the view's own size.
        m_picture = makePicture(m_dir.file("plan.png"), 620, 740);
        ASSERT_FALSE(m_picture.empty());
        map().setBackgroundColor(ui::Color::whiteColor());
        // The model must be in place before the picture is set, because setBackgroundImage records
        // the stored file's path in it, as the assertion below checks.
        map()._EMap = std::make_shared<QXEmap>();
        map()._bEditable = true;
        map().setBackgroundImage(ui::Image::imageWithContentsOfFile(m_picture));
        ASSERT_FALSE(map()._EMap->szImagePath.empty());
        map().Refresh();
        run("settle");
    }
    QXEmapView& map() { return *m_page->map; }
    QXEmap& emap() { return *map()._EMap; }
    // The map view's frame in window coordinates.
    ui::Rect mapFrame() { return map().convertRectToView(map().bounds(), nullptr); }
    // Builds the position argument of the driver's tap, pan and pinch commands; (160, 285) becomes
    // 160.000000,285.000000.
    std::string at(ui::Point p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
    // Converts the middle of the marker's own bounds to window coordinates, the same system as
    // mapFrame(). It is worked out anew at each call, so it can follow a marker during a drag.
    ui::Point markerCentre(size_t i)
    {
        auto* v = map().markerViews().at(i);
        return v->convertPointToView({v->bounds().width() / 2, v->bounds().height() / 2}, nullptr);
    }

    std::shared_ptr<MapHostPage> m_page;
    std::string m_picture;
};

// A picture of w x h points with pixels.
std::shared_ptr<ui::Image> blankImage(int w, int h)
{
    // Scale 1 makes one point one pixel, so w and h can be compared directly with the sizes
    // ffprobe reports.
    ui::ImageContext context(ui::Size{double(w), double(h)}, true, 1);
    context.context().setFillColor(ui::Color(0.2, 0.5, 0.8));
    context.context().fillRect(ui::Rect(0, 0, w, h));
    return context.image();
}

TEST_F(EmapViewTest, PictureFilesAreScaledToTheAreaLimitAndTypedByExtension)
{
    // Pictures above 728320 pixels shrink by the square root of limit over area, and both sides
    // are cut to whole pixels. For 2000 x 1500 the factor is about 0.4927, giving 985.4 x 739.1
    // and so 985 x 739; for 1139 x 640 it is about 0.99956, giving 1138.5 x 639.7 and so 1138 x
    // 639. The last row shows that the extension is matched by case: .PNG is written as JPEG.
    struct Case {
        int w, h;
        const char* file;
        const char* probed;
    } cases[] = {
        {2000, 1500, "big.jpg", "mjpeg,985,739"},
        {1138, 640, "exact.jpg", "mjpeg,1138,640"},  // 728320 pixels exactly
        {1139, 640, "over.jpg", "mjpeg,1138,639"},
        {400, 300, "small.png", "png,400,300"},
        {400, 300, "other.jpeg", "mjpeg,400,300"},
        {400, 300, "upper.PNG", "mjpeg,400,300"},
    };
    for (const auto& c : cases) {
        const std::string path = m_dir.file(c.file);
        ASSERT_TRUE(QXEmapView::writeImage_toFileAtPath(blankImage(c.w, c.h).get(), path)) << c.file;
        EXPECT_EQ(probe(path), c.probed) << c.file;
    }
    // A missing image and an empty path are both reported as false.
    EXPECT_FALSE(QXEmapView::writeImage_toFileAtPath(nullptr, m_dir.file("none.jpg")));
    EXPECT_FALSE(QXEmapView::writeImage_toFileAtPath(blankImage(10, 10).get(), ""));
}

TEST_F(EmapViewTest, AFailedPictureWriteLeavesNoPicturePath)
{
    // The folder cannot take files (a plain file stands in its place; a
    // read-only folder would not stop a test run with every right).
    const std::string folder = QXPubfun::supportFolder() + "/EMaps";
    // Whatever stands at this path has to go first, since a plain file cannot take the name of an
    // existing folder.
    fd::FileManager::defaultManager().removeItem(folder);
    ASSERT_TRUE(talvo::test::writeFile(folder, "not a folder"));
    EXPECT_FALSE(QXEmapView::writeImage_toFileAtPath(blankImage(50, 50).get(), folder + "/x.jpg"));
    // The path from SetUp is still set here, so an empty one below comes from the failed write and
    // not from a map that had none.
    ASSERT_FALSE(emap().szImagePath.empty());
    map().setBackgroundImage(blankImage(50, 50));
    EXPECT_TRUE(emap().szImagePath.empty());
    EXPECT_FALSE(map()._Background->image() == nullptr) << "the view keeps its old picture";
}

TEST_F(EmapViewTest, NewMarkerSitsUnderTheCentreAlsoZoomedAndScrolled)
{
    map().addChannel();
    run("settle");
    const ui::Rect f = mapFrame();
    auto centres = dumpCentres("map_body_channeluntach_h");
    ASSERT_EQ(centres.size(), 1u) << driver.tree();
    EXPECT_EQ(centres[0].x, f.midX());
    EXPECT_EQ(centres[0].y, f.midY());
    // Positions are stored as fractions of the picture: at zoom 1 the centre is 155 / 310 and 185
    // / 370.
    EXPECT_DOUBLE_EQ(emap().pChannels[0]->dx, 0.5);
    EXPECT_DOUBLE_EQ(emap().pChannels[0]->dy, 0.5);

    map()._EMapFrame->setZoomScale(3);
    map()._EMapFrame->setContentOffset({200, 300});
    map().addChannel();
    run("settle");
    ASSERT_EQ(emap().pChannels.size(), 2u);
    // Scroll offset plus half the view, divided by the zoomed size: 355 / 930 is about 0.382, and
    // 485 / 1110 below is about 0.437.
    EXPECT_NEAR(emap().pChannels[1]->dx, (200 + 155) / (3 * 310.0), 1e-9);
    EXPECT_NEAR(emap().pChannels[1]->dy, (300 + 185) / (3 * 370.0), 1e-9);
    // One match although there are two markers: the new marker took over the selection and with it
    // the _h image.
    centres = dumpCentres("map_body_channeluntach_h");
    ASSERT_EQ(centres.size(), 1u);
    EXPECT_NEAR(centres[0].x, f.midX(), 0.5);
    EXPECT_NEAR(centres[0].y, f.midY(), 0.5);
}

// Writes the markers straight into the model and lets Refresh build their views, then repeats one
// position check at zoom 1, at zoom 3, after a scroll and after a reset.
TEST_F(EmapViewTest, MarkersFollowTheirPicturePointWhileZoomingAndScrolling)
{
    const double fractions[][2] = {{0.1, 0.2}, {0.5, 0.5}, {0.8, 0.9}, {0.3, 0.7}};
    auto demo = addDevice(1);
    for (int i = 0; i < 4; ++i) {
        auto m = std::make_shared<QXEmapChannel>();
        m->pDevice = demo;
        m->nChannel = i;
        m->dx = fractions[i][0];
        m->dy = fractions[i][1];
        emap().pChannels.push_back(m);
    }
    map().Refresh();
    run("settle");
    const ui::Rect f = mapFrame();
    auto check = [&](const char* stage) {
        const double z = map()._EMapFrame->zoomScale();
        const ui::Point o = map()._EMapFrame->contentOffset();
        auto centres = dumpCentres("map_body_channeltach");
        ASSERT_EQ(centres.size(), 4u) << stage;
        for (int i = 0; i < 4; ++i) {
            // Expected place is the frame's origin plus view size times fraction times zoom, less
            // the scroll offset. At zoom 3 the marker at 0.5 lies 465 points into the content, so
            // an offset of 310 would show it 155 points into the view. The tolerance leaves room
            // for rounding by half a point.
            EXPECT_NEAR(centres[i].x, f.x() + 310 * fractions[i][0] * z - o.x, 0.51) << stage << " marker " << i;
            EXPECT_NEAR(centres[i].y, f.y() + 370 * fractions[i][1] * z - o.y, 0.51) << stage << " marker " << i;
            // The picture grows with the zoom but the markers keep their 32 points.
            EXPECT_EQ(map().markerViews()[i]->frame().size.width, 32) << stage;
        }
    };
    check("zoom 1");
    // The pinch asks for a factor of 4, and the zoom stops at its upper limit of 3.
    run("pinch " + at({f.x() + 60, f.y() + 300}) + " 4");
    ASSERT_DOUBLE_EQ(map()._EMapFrame->zoomScale(), 3.0);
    check("zoom 3");
    run("pan " + at({f.x() + 250, f.y() + 100}) + " -120 -90");
    EXPECT_GT(map()._EMapFrame->contentOffset().x, 0);
    check("zoom 3 scrolled");
    // The check reads zoom and offset afresh, so this stage proves that markers and picture agree
    // after a reset, not which zoom the reset leaves.
    map().ResetMap();
    run("settle");
    check("reset");
}

TEST_F(EmapViewTest, DragsKeepTheMarginAndCapTheEndPositionAtOne)
{
    map().addChannel();
    run("settle");
    const ui::Rect f = mapFrame();
    // Far to the right: the marker stops 20 points inside, the position
    // (finger's lead included) is capped to exactly 1.0.
    run("pan " + at(markerCentre(0)) + " 400 0");
    // The centre starts 155 points in, and 400 more would be 555. The marker halts at 290 or a
    // little before, while 555 / 310, about 1.79, is stored as 1.0.
    EXPECT_LE(markerCentre(0).x - f.x(), 310 - 20);
    EXPECT_GE(markerCentre(0).x - f.x(), 310 - 40);
    EXPECT_EQ(emap().pChannels[0]->dx, 1.0);
    EXPECT_DOUBLE_EQ(emap().pChannels[0]->dy, 0.5);
    // Far to the left: no lower cap.
    run("pan " + at(markerCentre(0)) + " -500 0");
    EXPECT_GE(markerCentre(0).x - f.x(), 20);
    EXPECT_LT(emap().pChannels[0]->dx, 0);
    // Down past the bottom edge, quickly: the bin was never shown, the
    // marker stays, 20 points above the bottom at most.
    run("pan " + at(markerCentre(0)) + " 100 400");
    EXPECT_EQ(map().markerViews().size(), 1u);
    EXPECT_LE(markerCentre(0).y - f.y(), 370 - 20);
    // (185 + 400) / 370 is about 1.58 and is capped like the horizontal position.
    EXPECT_EQ(emap().pChannels[0]->dy, 1.0);
    EXPECT_EQ(map()._Rubbish->alpha(), 0);
}

TEST_F(EmapViewTest, DuringADragTheCentreStaysTwentyPointsInside)
{
    map().addChannel();
    run("settle");
    const ui::Rect f = mapFrame();
    const ui::Point start = markerCentre(0);
    // Raw touches instead of the driver's pan, so that the marker can be measured between two
    // moves.
    int id = ui::TouchInput::begin(start);
    ASSERT_GE(id, 0);
    // Towards the top right corner and beyond, in small steps.
    for (int k = 1; k <= 40; ++k) {
        fd::MainLoop::advance(0.01);
        // The finger passes the lower limit of 20 points at step 21 and the right limit of 290 at
        // step 23, and ends outside the map; the centre must hold at both limits from there on.
        ui::TouchInput::move(id, {start.x + 6.0 * k, start.y - 8.0 * k});
        const ui::Point c = markerCentre(0);
        ASSERT_LE(c.x - f.x(), 310 - 20) << k;
        ASSERT_GE(c.y - f.y(), 20) << k;
    }
    // Over the bin: it turns red while the finger's point lies in it.
    for (int k = 1; k <= 40; ++k) {
        fd::MainLoop::advance(0.01);
        // Each move comes 0.01 s after the last, far below the half second the bin waits for, so
        // the finger arrives without a rest. Its last point is 325 points down the 370-point map.
        ui::TouchInput::move(id, {start.x, start.y - 320 + 11.5 * k});
    }
    EXPECT_EQ(map()._Rubbish->backgroundColor(), ui::Color(0.91, 0, 0, 0.5));
    EXPECT_GE(markerCentre(0).y - f.y(), 370 - 80) << "inside the bin's frame";
    ui::TouchInput::end(id);
    run("settle");
    EXPECT_EQ(emap().pChannels.size(), 1u) << "no rest, so the bin did not take it";
}

TEST_F(EmapViewTest, OutsideEditModeMarkersDoNotMove)
{
    map().addChannel();
    // Edit mode ends after the marker has been added; the pan must then change neither the view's
    // place nor the stored fraction.
    map()._bEditable = false;
    run("settle");
    const ui::Point before = markerCentre(0);
    run("pan " + at(before) + " 80 40");
    EXPECT_EQ(markerCentre(0).x, before.x);
    EXPECT_DOUBLE_EQ(emap().pChannels[0]->dx, 0.5);
}

TEST_F(EmapViewTest, TheBinTakesAMarkerOnlyAfterTheFingerRested)
{
    // Both markers land on the centre, one upon the other. The touch takes the newer one, so index
    // 1 is the marker being dragged.
    map().addChannel();
    map().addChannel();
    run("settle");
    const ui::Rect bin = map()._Rubbish->convertRectToView(map()._Rubbish->bounds(), nullptr);
    // Quick over the bin: kept.
    const ui::Point start = markerCentre(1);
    // The last argument is the pan's length in seconds: 0.3 s is over before the bin's rest time
    // has passed.
    run("pan " + at(start) + " 0 " + std::to_string(bin.midY() - start.y + 30) + " 0.3");
    EXPECT_EQ(emap().pChannels.size(), 2u);
    EXPECT_EQ(map()._Rubbish->alpha(), 0);
    // Slow (each step rests 0.6 s): the bin shows at 0.8 and takes it.
    const ui::Point moved = markerCentre(1);
    run("pan " + at(moved) + " 0 20 6");
    EXPECT_EQ(emap().pChannels.size(), 1u);
    EXPECT_EQ(map().markerViews().size(), 1u);
    EXPECT_EQ(map().selectedChannel, map().markerViews()[0]) << "the oldest marker is selected";
    run("settle");
    EXPECT_EQ(map()._Rubbish->alpha(), 0) << "the bin fades out once it took the marker";
}

TEST_F(EmapViewTest, TheBinShowsAfterHalfASecondOfRest)
{
    map().addChannel();
    run("settle");
    const ui::Point start = markerCentre(0);
    int id = ui::TouchInput::begin(start);
    ASSERT_GE(id, 0);
    for (int k = 1; k <= 5; ++k) {
        fd::MainLoop::advance(0.02);
        ui::TouchInput::move(id, {start.x, start.y + 10.0 * k});
    }
    // Rest counts from the last move, not from the touch: 0.55 s have now passed since the finger
    // went down but 0.45 s since it moved, so the bin is still hidden. The next 0.1 s crosses the
    // half second.
    fd::MainLoop::advance(0.45);
    EXPECT_EQ(map()._Rubbish->alpha(), 0);
    fd::MainLoop::advance(0.1);
    EXPECT_DOUBLE_EQ(map()._Rubbish->alpha(), 0.8);
    // The finger is 235 points down the map, above the bin, so lifting it leaves the marker on the
    // picture.
    ui::TouchInput::end(id);
    run("settle");
    EXPECT_EQ(map()._Rubbish->alpha(), 0) << "the bin fades out when the marker stays on the picture";
    EXPECT_EQ(emap().pChannels.size(), 1u);
}

TEST_F(EmapViewTest, BindingTwiceTheSameChannelIsRefused)
{
    auto demo = addDevice(1);
    map().addChannel();
    // The channel goes to the selected marker, and addChannel selects the marker it adds. This
    // call therefore binds marker 0, and the next one aims at marker 1.
    map().setSelectedChannel(demo->m_Channels[2]);
    map().addChannel();
    map().setSelectedChannel(demo->m_Channels[2]);
    // A short fixed step, so that the refusal is read while it is still on the screen.
    run("advance 0.2");
    EXPECT_NE(driver.screen().find("\"emap_chn_already_bind\""), std::string::npos) << driver.screen();
    EXPECT_FALSE(emap().pChannels[1]->pDevice);
    EXPECT_EQ(emap().pChannels[0]->pDevice, demo);
    EXPECT_EQ(emap().pChannels[0]->nChannel, 2);
    // Another channel binds; the images follow.
    map().setSelectedChannel(demo->m_Channels[3]);
    EXPECT_EQ(emap().pChannels[1]->nChannel, 3);
    run("advance 1.5");
    EXPECT_EQ(dumpCentres("map_body_channeltach_h").size(), 1u);
    EXPECT_EQ(dumpCentres("map_body_channeltach_n").size(), 1u);
}

TEST_F(EmapViewTest, TapsReportTheChannelAndRemoveMarkersWithoutOne)
{
    auto demo = addDevice(1, 2);
    map().addChannel();
    map().setSelectedChannel(demo->m_Channels[1]);
    map().addChannel();  // unbound
    // Puts the unbound marker 62 points right of the first, so the 32-point views do not overlap
    // and a tap meets one marker. The Refresh below carries the change to the views.
    emap().pChannels[1]->dx = 0.7;
    auto lost = std::make_shared<QXEmapChannel>();
    lost->pDevice = demo;
    lost->nChannel = 7;  // the device has no channel 7: still bound
    lost->dx = 0.2;
    lost->dy = 0.2;
    emap().pChannels.push_back(lost);
    map()._bEditable = false;
    map().Refresh();
    run("settle");
    ASSERT_EQ(map().markerViews().size(), 3u);

    run("tap " + at(markerCentre(0)));
    ASSERT_EQ(m_page->selected.size(), 1u);
    EXPECT_EQ(m_page->selected[0], demo->m_Channels[1]);

    // Removal shifts the list: the unbound marker at index 1 goes, and the one with channel 7
    // takes its index for the next tap. That one has a device but no channel to report, so it goes
    // too, without a call to the delegate.
    run("tap " + at(markerCentre(1)));
    EXPECT_NE(driver.screen().find("\"common_msg_unknow_error\""), std::string::npos);
    EXPECT_EQ(emap().pChannels.size(), 2u);
    run("advance 1.5");
    run("tap " + at(markerCentre(1)));
    EXPECT_EQ(emap().pChannels.size(), 1u);
    EXPECT_EQ(m_page->selected.size(), 1u);
}

TEST_F(EmapViewTest, DeletingSelectsTheOldestRemainingMarker)
{
    map().addChannel();
    map().addChannel();
    map().addChannel();
    auto* first = map().markerViews()[0];
    // The marker added last is selected, so this removes the third, and the selection moves to the
    // first, not to its neighbour.
    map().deleteSelected();
    EXPECT_EQ(map().selectedChannel, first);
    EXPECT_EQ(emap().pChannels.size(), 2u);
    map().deleteSelected();
    map().deleteSelected();
    EXPECT_EQ(map().selectedChannel, nullptr);
    EXPECT_TRUE(emap().pChannels.empty());
    // With nothing selected the rectangle is empty instead of keeping the last marker's place.
    EXPECT_EQ(map().selectChannelRect().size.width, 0);
    map().deleteSelected();  // nothing selected: nothing happens
    EXPECT_TRUE(map().markerViews().empty());
}

}  // namespace
}  // namespace talvo::app::test
