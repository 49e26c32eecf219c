/*
 * Checks a time slider's visible window and the values that drags produce. The first two tests set
 * values and ranges directly and read the window back, without a screen. The fixture then puts a
 * slider into a window, where driver gestures reach it by its tag and a recording delegate notes
 * the begin, change and end calls. The last test reads pixels from a screenshot to check where a
 * recorded stretch is drawn.
 */
#include <gtest/gtest.h>

#include "app/core/QXTimeSlider.h"
#include "app/core/tests/AppCoreFixture.h"
#include "platform/driver/Driver.h"
#include "platform/driver/ScreenDump.h"

namespace talvo::app::test {
namespace {

TEST(TimeSliderValueTest, TheWindowFollowsTheValue)
{
    struct Case {
        float value, current, from, to;
    };
    // The value is first clamped to 0 to 86,400; the window then starts at the last whole multiple
    // of 3,600 at or below it and is cut off at the maximum. 5,000 falls in 3,600 to 7,200; 86,400
    // is itself a multiple, so start and end coincide.
    const Case cases[] = {
        {5000, 5000, 3600, 7200},     {86400, 86400, 86400, 86400}, {-5, 0, 0, 3600},
        {90000, 86400, 86400, 86400}, {3599.9f, 3599.9f, 0, 3600},
    };
    auto slider = QXTimeSlider::initWithFrame(platform::ui::Rect(0, 0, 320, 40));
    slider->setMinValue(0);
    slider->setMaxValue(86400);
    for (const Case& c : cases) {
        slider->setCurrentValue(c.value);
        EXPECT_FLOAT_EQ(slider->currentValue(), c.current) << c.value;
        EXPECT_FLOAT_EQ(slider->curMinValue(), c.from) << c.value;
        EXPECT_FLOAT_EQ(slider->curMaxValue(), c.to) << c.value;
    }
    // A range far past a day keeps the window arithmetic in bounds.
    slider->setMaxValue(1e30f);
    // 1e30 / 3,600 fits no built-in integer type; the value must still come back unchanged and the
    // window's ends must stay in order.
    slider->setCurrentValue(1e30f);
    EXPECT_FLOAT_EQ(slider->currentValue(), 1e30f);
    EXPECT_LE(slider->curMinValue(), slider->curMaxValue());
    slider->setMaxValue(86400);
    EXPECT_EQ(slider->nProgressHeight(), 3);
    EXPECT_FALSE(slider->timeSegments());
}

TEST(TimeSliderValueTest, SwitchRangeStepsThePresets)
{
    auto slider = QXTimeSlider::initWithFrame(platform::ui::Rect(0, 0, 320, 40));
    slider->setMaxValue(86400);
    slider->setCurrentValue(5000);
    // With the value at 5,000, the window starts of the three steps are 300 * 16 = 4,800, 1,800 *
    // 2 = 3,600 and 3,600 * 1 = 3,600.
    const float windows[][2] = {{4800, 5100}, {3600, 5400}, {3600, 7200}};
    const int seconds[] = {300, 1800, 3600};
    for (int i = 0; i < 3; ++i) {
        slider->switchRange();
        EXPECT_EQ(slider->m_nTimeInterval(), seconds[i]);
        EXPECT_FLOAT_EQ(slider->curMinValue(), windows[i][0]);
        EXPECT_FLOAT_EQ(slider->curMaxValue(), windows[i][1]);
    }
    slider->noneRange();
    EXPECT_EQ(slider->m_emInterval(), 3);
    EXPECT_FLOAT_EQ(slider->curMinValue(), 0);
    EXPECT_FLOAT_EQ(slider->curMaxValue(), 86400);
    // From the whole range the next step is 3,600, not the 300 that the first step gave.
    slider->switchRange();
    EXPECT_EQ(slider->m_nTimeInterval(), 3600);
    EXPECT_FLOAT_EQ(slider->curMinValue(), 3600);
}

class Recorder : public QXTimeSliderDelegate {
public:
    void didEditBegin(QXTimeSlider&) override { calls += "b"; }
    void didValueChanged(QXTimeSlider& s) override
    {
        calls += "c";
        lastChanged = s.currentValue();
    }
    void didEditEnd(QXTimeSlider&) override { calls += "e"; }
    std::string calls;
    float lastChanged = -1;
};

class TimeSliderTest : public AppCoreTest {
protected:
    void SetUp() override
    {
        AppCoreTest::SetUp();
        showWindow();
        slider = QXTimeSlider::initWithCoder(ui::Rect(0, 100, 320, 40));
        // The driver's #12 finds the slider by this tag.
        slider->setTag(12);
        slider->setNProgressHeight(6);
        slider->setLineColor(ui::Color::blackColor());
        slider->setMinValue(0);
        slider->setMaxValue(86400);
        slider->setCurrentValue(5000);
        recorder = std::make_shared<Recorder>();
        slider->setDelegate(recorder);
        m_screen->view().addSubview(slider);
        settle();
    }
    void TearDown() override
    {
        slider->setDelegate(nullptr);
        AppCoreTest::TearDown();
    }
    void run(const std::string& line)
    {
        auto o = driver.execute(line);
        ASSERT_TRUE(o.ok) << line << ": " << o.text;
    }

    std::shared_ptr<QXTimeSlider> slider;
    std::shared_ptr<Recorder> recorder;
    platform::driver::Driver driver;
};

TEST_F(TimeSliderTest, DragsMapTheTouchIntoTheWindow)
{
    // The pan starts at the slider's centre, x 160.
    run("pan #12 -150 0");  // ends at x 10, left of the track
    EXPECT_FLOAT_EQ(slider->currentValue(), 3600);
    EXPECT_EQ(recorder->calls.front(), 'b');
    EXPECT_EQ(recorder->calls.back(), 'e');
    // Between the first and last call there may be only changes: in "bccce" the first letter from
    // index 1 on that is not c sits at 4, the last position.
    EXPECT_EQ(recorder->calls.find_first_not_of('c', 1), recorder->calls.size() - 1) << recorder->calls;
    EXPECT_FALSE(slider->bStartTouch());

    recorder->calls.clear();
    run("pan #12 200 0");  // beyond the far end
    EXPECT_FLOAT_EQ(slider->currentValue(), 7200);
    EXPECT_EQ(recorder->calls.front(), 'b');
    EXPECT_EQ(recorder->calls.back(), 'e');
    EXPECT_FLOAT_EQ(slider->curMinValue(), 3600);  // the window does not follow a drag

    recorder->calls.clear();
    run("pan #12 -144 0");  // ends exactly on the track's start: the value stays as the last move left it
    EXPECT_EQ(recorder->calls.back(), 'e');
    EXPECT_FLOAT_EQ(slider->currentValue(), recorder->lastChanged);

    recorder->calls.clear();
    // A known value makes an unwanted move visible. The empty recording below also shows that
    // setting the value in code does not reach the delegate.
    slider->setCurrentValue(5000);
    run("pinch #12 2");  // two fingers
    EXPECT_EQ(recorder->calls, "");
    EXPECT_FLOAT_EQ(slider->currentValue(), 5000);
}

TEST_F(TimeSliderTest, RecordedStretchDrawnFromTheWindowsStart)
{
    if (!talvo::test::haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not available";
    auto segments = std::make_shared<QXTimeSlider::Segments>();
    // The stretch begins 600 before the window, so drawing has to cut it to the window's start at
    // 3,600.
    segments->push_back(std::make_shared<TimeSegment>(3000, 4000));
    slider->setTimeSegments(segments);
    settle();
    std::string png = m_dir.file("slider.png");
    run("picture " + png);
    // The bar (3,600 to 4,000 of the window 3,600 to 7,200) covers x 17 to about 53.
    EXPECT_EQ(pngPixel(png, 30, 120), "119,119,119");
    // Past the bar: the track's light grey.
    EXPECT_EQ(pngPixel(png, 80, 120), "170,170,170");
    EXPECT_NE(platform::driver::dumpScreen().find("window=3600-7200 segments=1"), std::string::npos)
        << platform::driver::dumpScreen();

    // The whole day at its end: the track only.
    slider->setCurrentValue(86400);
    settle();
    run("picture " + png);
    // Window start and end are both 86,400 here, which leaves a length of zero to scale by, and x
    // 30 must show plain track where the bar was before.
    EXPECT_EQ(pngPixel(png, 30, 120), "170,170,170");
}

}  // namespace
}  // namespace talvo::app::test
