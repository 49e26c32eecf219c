// The appearance store's defaults and writers, and the control image
// strategies' kinds, tables and diagnostics.
#include <gtest/gtest.h>

#include <functional>

#include "components/video/ControlImageStrategy.h"
#include "components/video/IWindow.h"
#include "components/video/PlayWindowResource.h"
#include "tools/testsupport/TestSupport.h"

namespace {

using namespace Talvo::Mobile;
namespace ui = ::talvo::platform::ui;

// Turns the store's getters into one line of text, so a writer can be checked by comparing the
// whole line with the default one in which only named pieces were replaced; a writer that also
// touched another listed field would show up. The strategies are tested in a similar way: a
// recording window notes which operations a strategy calls, and showAll joins the notes for a run
// of states into one string. Printed diagnostics are captured and compared as well.
std::string all(const PlayWindowResource& r)
{
    std::string out = std::to_string(r.getBarHeight()) + " " + std::to_string(r.getBtnWidth()) + " " +
                      std::to_string(r.getBtnMargin()) + " " + std::to_string(r.getBtnGap());
    // Missing names are written as a dash, since an empty string would leave nothing visible
    // between the slashes.
    auto name = [](const std::string& s) { return s.empty() ? std::string("-") : s; };
    // Focus colours are optional, and none set also reads as a dash; the normal colours always
    // have a value.
    auto color = [](const std::optional<ui::Color>& c) { return c ? c->describe() : std::string("-"); };
    // The empty key makes the lookup go by index. Buttons 0 and 2 are sampled here, and the lookup
    // test below covers button 1.
    out += " btn=" + name(r.getBtnNormalImage(0, "")) + "/" + name(r.getBtnFocusImage(0, "")) + "," +
           name(r.getBtnNormalImage(2, "")) + "/" + name(r.getBtnFocusImage(2, ""));
    out += " zoom=" + name(r.getZoomImage(0)) + "/" + name(r.getZoomImage(1));
    // Codes 1 and 8 are the two ends of the accepted range.
    out += " cloud=" + name(r.getCloudImage(1)) + "/" + name(r.getCloudImage(8));
    out += " controls=" + name(r.getRefreshImage()) + "/" + name(r.getOpenImage()) + "/" + name(r.getReplayImage());
    out += " focusImages=" + name(r.getSurfaceFocusImage()) + "/" + name(r.getToolbarFocusImage());
    out += " surface=" + r.getSurfaceNormalColor().describe() + "/" + color(r.getSurfaceFocusColor());
    out += " toolbar=" + r.getToolbarNormalColor().describe() + "/" + color(r.getToolbarFocusColor());
    out += " page=" + r.getPlayWinBackcolor().describe() + " border=" + r.getCellBorderColor().describe();
    out += " text=" + r.getToolbarTextColor().describe() + " " + r.getToolbarTextFont().describe();
    return out;
}

// Must follow the layout built by all() to the character, because every expected line is made from
// it.
const std::string kDefaults =
    "16 16 5 3 btn=-/-,-/- zoom=-/- cloud=-/- controls=-/-/- focusImages=-/- surface=#808080/- "
    "toolbar=#ffff00/- page=#aaaaaa border=#ff0000 text=#000000 Arial 14";

// The defaults with some fields replaced.
std::string edited(std::initializer_list<std::pair<std::string, std::string>> edits)
{
    std::string out = kDefaults;
    // Edits apply in turn to the text already changed, and each replaces only the first match, so
    // the search text has to be long enough to be unique.
    for (const auto& [from, to] : edits) {
        const size_t at = out.find(from);
        // A piece that is not found gives a line that no store can produce, so an outdated edit
        // fails the comparison instead of passing as the plain defaults.
        if (at == std::string::npos) return "no " + from;
        out.replace(at, from.size(), to);
    }
    return out;
}

struct WriterCase {
    const char* name;
    std::function<void(PlayWindowResource&)> write;
    std::string expected;
    // Empty by default, so a row that names no output requires the writer to be silent.
    std::string printed = "";
};

TEST(PlayWindowResource, DefaultsAndWritersAsOneTable)
{
    const WriterCase cases[] = {
        {"fresh", [](PlayWindowResource&) {}, kDefaults},
        {"sizes",
         [](PlayWindowResource& r) {
             r.setToolbarHeight(20);
             r.setBtnWidth(24);
             // Sets two values at once: the margin becomes 4 and the gap 2, the last two numbers
             // in the expected line.
             r.setBtnWithMargin(4, 2);
         },
         edited({{"16 16 5 3", "20 24 4 2"}})},
        {"button images",
         [](PlayWindowResource& r) {
             r.setToolbarBtnImage(0, "rec", "rec_on");
             r.setToolbarBtnImage(2, "talk", "talk_on");
         },
         edited({{"btn=-/-,-/-", "btn=rec/rec_on,talk/talk_on"}})},
        {"button index 3 refused", [](PlayWindowResource& r) { r.setToolbarBtnImage(3, "x", "y"); }, kDefaults,
         "setToolbarBtnImage error"},
        {"an empty name removes a picture",
         [](PlayWindowResource& r) {
             r.setToolbarBtnImage(0, "rec", "rec_on");
             // The two pictures of a button are handled separately: the empty normal name removes
             // "rec", while the focus name stays, which gives "-/rec_on".
             r.setToolbarBtnImage(0, "", "rec_on");
         },
         edited({{"btn=-/-,-/-", "btn=-/rec_on,-/-"}})},
        {"zoom and direction pictures, codes outside ignored",
         [](PlayWindowResource& r) {
             r.setZoomImage(0, "in");
             r.setZoomImage(1, "out");
             // Zoom accepts codes 0 and 1 only. Unlike a wrong button index, a wrong code here
             // prints nothing.
             r.setZoomImage(2, "bad");
             r.setCloudImage(1, "left");
             r.setCloudImage(8, "rd");
             r.setCloudImage(9, "bad");
             r.setCloudImage(0, "bad");
         },
         edited({{"zoom=-/- cloud=-/-", "zoom=in/out cloud=left/rd"}})},
        {"controls and focus pictures",
         [](PlayWindowResource& r) {
             r.setRefreshImage("refresh");
             r.setOpenImage("open");
             r.setReplayImage("replay");
             r.setFocusImage("sf", "tf");
         },
         edited({{"controls=-/-/- focusImages=-/-", "controls=refresh/open/replay focusImages=sf/tf"}})},
        {"only the surface colours: the tool bar stays yellow",
         [](PlayWindowResource& r) { r.setSurfaceBGColor(ui::Color::blueColor(), ui::Color::greenColor()); },
         edited({{"surface=#808080/-", "surface=#0000ff/#00ff00"}})},
        {"colours and font",
         [](PlayWindowResource& r) {
             r.setToolbarBGColor(ui::Color::whiteColor(), ui::Color::blackColor());
             r.setPlayWinBackcolor(ui::Color::blueColor());
             r.setCellBorderColor(ui::Color::greenColor());
             r.setToolbarTextColor(ui::Color::redColor());
             r.setToolbarTextFont(ui::Font::fontWithName("STXihei", 11));
         },
         edited({{"toolbar=#ffff00/- page=#aaaaaa border=#ff0000 text=#000000 Arial 14",
                  "toolbar=#ffffff/#000000 page=#0000ff border=#00ff00 text=#ff0000 STXihei 11"}})},
    };
    for (const WriterCase& c : cases) {
        // A new store for each row, so no row sees what an earlier one wrote.
        PlayWindowResource r;
        const std::string printed = talvo::test::captureStdout([&] { c.write(r); });
        EXPECT_EQ(all(r), c.expected) << c.name;
        EXPECT_EQ(printed, c.printed) << c.name;
        // The snap times are not part of the compared line, so they are checked here to stay at
        // half a second whatever was written.
        EXPECT_EQ(r.getBtnSnapTime(), 0.5);
        EXPECT_EQ(r.getCloudSnapTime(), 0.5);
    }
}

TEST(PlayWindowResource, ButtonImagesByKeyOrIndex)
{
    PlayWindowResource r;
    r.setToolbarImage("rec_red", "red");
    r.setToolbarBtnImage(1, "n1", "f1");
    std::string printed = talvo::test::captureStdout([&] {
        // A key wins over any index, even one out of range, and prints nothing.
        EXPECT_EQ(r.getBtnNormalImage(7, "rec_red"), "red");
        EXPECT_EQ(r.getBtnFocusImage(7, "rec_red"), "red");
        // An unknown key does not fall back to the index: the answer is empty although button 1
        // has a picture.
        EXPECT_EQ(r.getBtnNormalImage(1, "unknown"), "");
        EXPECT_EQ(r.getBtnNormalImage(1, ""), "n1");
        EXPECT_EQ(r.getBtnFocusImage(1, ""), "f1");
        // Pictures set by index are also stored under built-in keys that count from 1, so the
        // focus picture of index 1 is found under the key with 2. The key decides, even when the
        // normal picture is asked for.
        EXPECT_EQ(r.getBtnNormalImage(0, "QX_ImageBtn2_Focus"), "f1");
    });
    EXPECT_EQ(printed, "");
    printed = talvo::test::captureStdout([&] {
        // Without a key the index is checked, and both 3 and -1 fall outside 0 to 2.
        EXPECT_EQ(r.getBtnNormalImage(3, ""), "");
        EXPECT_EQ(r.getBtnFocusImage(-1, ""), "");
    });
    // Neither message ends in a newline, so the two run together.
    EXPECT_EQ(printed, "getBtnNormalImage errorgetBtnFocusImage error");
    // A none key is ignored; a none name removes the entry.
    r.setToolbarImage("", "lost");
    EXPECT_EQ(r.getBtnNormalImage(0, ""), "");
    r.setToolbarImage("rec_red", "");
    EXPECT_EQ(r.getBtnNormalImage(0, "rec_red"), "");
    EXPECT_EQ(r.getCloudImage(0), "");
    EXPECT_EQ(r.getCloudImage(9), "");
}

// Records what a strategy shows.
class RecordingWindow : public IWindow {
public:
    std::string calls;
    // Joins the names with single spaces, so several calls for one state would remain visible in
    // order.
    void add(const char* s) { calls += (calls.empty() ? "" : " ") + std::string(s); }
    void showRefreshBtn() override { add("refresh"); }
    void showOpenBtn() override { add("open"); }
    void showWaitProgress() override { add("wait"); }
    void showReplayBtn() override { add("replay"); }
    void hideAllControlBtn() override { add("hideAll"); }
    void hideRefreshBtn() override { add("hideRefresh"); }
    void hideOpenBtn() override { add("hideOpen"); }
    void hideWaitProgress() override { add("hideWait"); }
    void hideReplayBtn() override { add("hideReplay"); }
    // Surface strategies act through this pair, while control strategies use the show and hide
    // operations above.
    void notifyPlay() override { add("play"); }
    void notifyStop() override { add("stop"); }
};

std::string showAll(ControlImageStrategy& s)
{
    std::string out;
    // States 0 to 5 are the valid ones; -1 and 6 lie just outside. The eight results are joined by
    // seven bars, so the empty ends in the expected strings show that both outside states did
    // nothing.
    for (int state = -1; state <= 6; ++state) {
        // Each state gets its own recorder, so calls cannot run over into the next one.
        RecordingWindow w;
        s.showPlayViewImage(&w, state);
        out += (state < 0 ? "" : "|") + w.calls;
    }
    return out;
}

TEST(ControlImageStrategy, KindsDefaultTablesAndErrors)
{
    ControlImageStrategy control;
    control.init(0);
    EXPECT_EQ(control.getStategyType(), 0);
    // By default state 0 shows the open button, 1 the progress, 2 to 4 hide everything and 5 shows
    // replay.
    EXPECT_EQ(showAll(control), "|open|wait|hideAll|hideAll|hideAll|replay|");

    ControlImageStrategy surface;
    surface.init(1);
    EXPECT_EQ(surface.getStategyType(), 1);
    // Stop hides the render area.
    EXPECT_EQ(showAll(surface), "|stop|play|play|stop|play|play|");

    ControlImageStrategy custom;
    // The arguments fill the table in state order: 3 gives refresh, 4 wait, 1 open, 2 replay and 0
    // hides all. Using every code once, with 3 repeated, checks the whole mapping.
    custom.init_PrePlay_Playing_Stop_Pause_Error(3, 4, 1, 2, 0, 3);
    EXPECT_EQ(showAll(custom), "|refresh|wait|open|replay|hideAll|refresh|");
    ControlImageStrategy customSurface;
    // Surface codes are 0 for play and 1 for stop. The 7 and the -1 are kept out of the action,
    // which leaves states 2 and 5 empty.
    customSurface.init_SPrePlay_SPlaying_SStop_SPause_SError(0, 1, 7, 0, 1, -1);
    EXPECT_EQ(customSurface.getStategyType(), 1);
    EXPECT_EQ(showAll(customSurface), "|play|stop||play|stop||");

    ControlImageStrategy button;
    button.init(2, 1);
    EXPECT_EQ(button.getStategyType(), 2);
    EXPECT_EQ(button.getToolbarBtnType(), 2);
    EXPECT_EQ(button.getFlashMode(), 1);
    // A tool bar button strategy ignores all six show operations.
    EXPECT_EQ(showAll(button), "|||||||");

    ControlImageStrategy bad;
    bad.init(0);
    // A valid init comes first, so the refused kind 5 can be seen to leave the strategy reading as
    // kind 0.
    std::string printed = talvo::test::captureStdout([&] { bad.init(5); });
    EXPECT_EQ(printed, "control image stategy happen error\n");
    EXPECT_EQ(bad.getStategyType(), 0);
    EXPECT_EQ(bad.getToolbarBtnType(), 0);
    EXPECT_EQ(bad.getFlashMode(), 0);

    RecordingWindow w;
    printed = talvo::test::captureStdout([&] {
        // Control codes run from 0 to 4, so these two are the nearest values outside; each prints
        // a message and leaves the window alone.
        control.doImageAction(&w, 5);
        control.doImageAction(&w, -1);
    });
    EXPECT_EQ(printed, "doImageAction happen errordoImageAction happen error");
    EXPECT_EQ(w.calls, "");
    // 2 is the first code past the surface pair and must not call the window either.
    control.doSurfaceAction(&w, 2);
    EXPECT_EQ(w.calls, "");
}

}  // namespace
