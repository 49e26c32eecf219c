// The gesture control on a cell of a 4-split page, worked with touches and
// the console driver's commands on the platform clock: pan directions, the
// PTZ drag, picture moves, fisheye drags, pinches, long presses and taps,
// as the event manager hears them.
#include <gtest/gtest.h>

#include <sstream>

#include "components/video/GestureControl.h"
#include "components/video/tests/VideoTestSupport.h"
#include "platform/driver/Driver.h"
#include "platform/ui/Event.h"

namespace videotest {
namespace {

enum Mode { kPlain, kPtz, kEptz, kFishEye, kFishEyeZoomed };

struct GestureCase {
    const char* name;
    Mode mode;
    std::vector<std::string> answerYes;  // event manager answers
    const char* script;                  // steps separated by ';'
    const char* events;
};

// Cell 0 of the page lies at (0, 64) on the screen, 160 x 120 points.
const GestureCase kCases[] = {
    // Pans: the direction is measured from where the pan began (10 points
    // from the touch-down), 30 points at least.
    {"29 points: no direction", kPlain, {}, "down 50 50; move 60 50; move 89 50; up", "down(0,60,50) moveEnd(0,0,0)"},
    {"(40, -10): right", kPlain, {}, "down 50 50; move 60 50; move 100 40; up", "down(0,60,50) moveEnd(0,2,0)"},
    {"(-40, -40): left-up", kPlain, {}, "down 100 80; move 110 80; move 70 40; up", "down(0,110,80) moveEnd(0,5,0)"},
    {"(10, 35): down", kPlain, {}, "down 100 40; move 110 40; move 120 75; up", "down(0,110,40) moveEnd(0,4,0)"},
    {"(30, 0): right", kPlain, {}, "down 50 50; move 60 50; move 90 50; up", "down(0,60,50) moveEnd(0,2,0)"},
    {"(0, -40): up", kPlain, {}, "down 50 90; move 50 80; move 50 40; up", "down(0,50,80) moveEnd(0,3,0)"},
    {"(40, 40): right-down", kPlain, {}, "down 20 20; move 30 20; move 70 60; up", "down(0,30,20) moveEnd(0,8,0)"},
    {"cancelled pan", kPlain, {}, "down 50 50; move 60 50; move 100 50; cancel", "down(0,60,50) moveEnd(0,2,0)"},
    {"driver swipe", kPlain, {}, "driver swipe 80,124 right", "down(0,95,60) moveEnd(0,2,0)"},
    // PTZ: the drag starts with the first direction and ends with the last.
    {"PTZ drag left then up",
     kPtz,
     {"slipBegin", "slipEnd"},
     "down 100 110; move 110 110; move 70 110; move 70 -10; up",
     "down(0,110,110) slipBegin(0,1) slipEnd(0,3)"},
    {"PTZ drag inside 30 points",
     kPtz,
     {"slipBegin"},
     "down 50 50; move 60 50; move 80 60; up",
     "down(0,60,50) moveEnd(0,0,0)"},
    {"PTZ drag refused at its start, then accepted",
     kPtz,
     {"slipEnd"},
     "down 20 50; move 30 50; move 70 50; move 80 50; up",
     "down(0,30,50) slipBegin(0,2) slipBegin(0,2) moveEnd(0,2,0)"},
    {"PTZ end not taken: a forced move end",
     kPtz,
     {"slipBegin"},
     "down 20 50; move 30 50; move 70 50; up",
     "down(0,30,50) slipBegin(0,2) slipEnd(0,2) moveEnd(0,2,1)"},
    // Electronic zoom: a picture move, or cell moves while it is refused.
    {"picture move",
     kEptz,
     {"translateBegin", "translateEnd"},
     "down 20 50; move 30 50; move 70 50; move 90 50; move 130 50; up",
     "down(0,30,50) translateBegin(0) translate(0,0.5,0) translateEnd(0)"},
    {"picture move refused",
     kEptz,
     {},
     "down 20 50; move 30 50; move 70 50; move 90 50; up",
     "down(0,30,50) translateBegin(0) translateBegin(0) moveEnd(0,2,0)"},
    // Fisheye: the drag goes to the player; with the picture zoomed in the
    // pan moves the picture but ends as a fisheye drag.
    {"fisheye drag",
     kFishEye,
     {},
     "down 20 50; move 30 50; move 70 60; up",
     "fishBegin(0,30,50) down(0,30,50) fishDoing(0,70,60) fishEnd(0)"},
    {"fisheye, picture zoomed in",
     kFishEyeZoomed,
     {"translateBegin"},
     "down 20 50; move 30 50; move 70 50; move 90 50; move 130 50; up",
     "fishBegin(0,30,50) down(0,30,50) translateBegin(0) translate(0,0.5,0) fishEnd(0)"},
    // Pinches: 100 points apart spread to 110, 132 and 150.
    {"pinch, electronic zoom",
     kEptz,
     {},
     "pinch 110 132 150",
     "eZoomBegin(0) eZooming(0,1.2) eZooming(0,1.14) eZoomEnd(0,1.5)"},
    {"pinch, PTZ", kPtz, {}, "pinch 110 132 150", "ptzZoomBegin(0,1.1) ptzZoomEnd(0,1.5)"},
    {"pinch, plain", kPlain, {}, "pinch 110 132 150", ""},
    {"driver pinch, fisheye",
     kFishEye,
     {},
     "driver pinch 80,124 0.5",
     "eZoomBegin(0) eZooming(0,0.95) eZooming(0,0.94) "
     "eZooming(0,0.94) eZooming(0,0.94) eZooming(0,0.93) eZooming(0,0.93) eZooming(0,0.92) eZooming(0,0.92) "
     "eZooming(0,0.91) eZoomEnd(0,0.5)"},
    // Long presses report the cell's centre; the cell follows the finger
    // while the event manager allows it.
    {"driver long press", kPlain, {}, "driver longpress 40,100", "longBegin(0,80,60) longEnd(0,80,60)"},
    {"long press drag allowed",
     kPlain,
     {"longMoving"},
     "down 50 50; wait 0.6; move 70 60; wait 0.1; up",
     "longBegin(0,80,60) longMoving(0,80,60) longEnd(0,100,70)"},
    {"long press drag refused",
     kPlain,
     {},
     "down 50 50; wait 0.6; move 70 60; wait 0.1; up",
     "longBegin(0,80,60) longMoving(0,80,60) longEnd(0,80,60)"},
    // Not a long press: the touch stays a tap.
    {"long press moved before half a second",
     kPlain,
     {},
     "down 50 50; wait 0.2; move 51 50; wait 0.5; up; wait 1",
     "click(0)"},
    {"long press cancelled", kPlain, {}, "down 50 50; wait 0.6; cancel; wait 1", "longBegin(0,80,60)"},
    // Taps.
    {"driver tap", kPlain, {}, "driver tap 40,100", "click(0)"},
    {"driver double tap", kPlain, {}, "driver tap 40,100 times 2", "dbclick(0)"},
};

class VideoGestureTest : public GridTest {
protected:
    ui::Point screen(double x, double y) { return {x, y + 64}; }

    void runScript(const std::string& script)
    {
        std::istringstream steps(script);
        std::string step;
        int finger = -1, a = -1, b = -1;
        while (std::getline(steps, step, ';')) {
            std::istringstream in(step);
            std::string op;
            in >> op;
            double x = 0, y = 0;
            if (op == "down") {
                in >> x >> y;
                finger = ui::TouchInput::begin(screen(x, y));
                ASSERT_GE(finger, 0);
                advance(0.02);
            } else if (op == "move") {
                in >> x >> y;
                ui::TouchInput::move(finger, screen(x, y));
                advance(0.02);
            } else if (op == "up") {
                ui::TouchInput::end(finger);
                advance(0.02);
            } else if (op == "cancel") {
                ui::TouchInput::cancelAll();
                advance(0.02);
            } else if (op == "wait") {
                in >> x;
                advance(x);
            } else if (op == "pinch") {
                a = ui::TouchInput::begin(screen(30, 60));
                b = ui::TouchInput::begin(screen(130, 60));
                advance(0.02);
                double d;
                while (in >> d) {
                    ui::TouchInput::moveTouches({{a, screen(80 - d / 2, 60)}, {b, screen(80 + d / 2, 60)}});
                    advance(0.02);
                }
                ui::TouchInput::endTouches({a, b});
                advance(1);
            } else if (op == "driver") {
                std::string rest;
                std::getline(in, rest);
                auto outcome = driver.execute(rest);
                ASSERT_TRUE(outcome.ok) << rest << ": " << outcome.text;
            } else {
                FAIL() << "unknown step " << op;
            }
        }
        advance(1);
    }

    talvo::platform::driver::Driver driver;
};

TEST_F(VideoGestureTest, GesturesAsTheEventManagerHearsThem)
{
    for (const GestureCase& c : kCases) {
        SCOPED_TRACE(c.name);
        makeGrid(4, 4);
        if (c.mode == kPtz) ASSERT_EQ(setPTZMode(0, 1, h()), 1);
        if (c.mode == kEptz) ASSERT_EQ(setEPTZMode(0, 1, h()), 1);
        if (c.mode == kFishEye || c.mode == kFishEyeZoomed) ASSERT_EQ(setFishEyeMode(0, 1, h()), 1);
        if (c.mode == kFishEyeZoomed) playWin->scaleOverride = 2;
        events().answerYes = c.answerYes;
        events().clear();
        runScript(c.script);
        EXPECT_EQ(events().joined(), c.events);
        playWin->removeFromSuperview();
        playWin.reset();
        page.reset();
        settle();
    }
}

}  // namespace
}  // namespace videotest
