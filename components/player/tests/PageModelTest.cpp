/*
 * Runs the window page model through its C-style handle functions and checks three things: the
 * integer each call answers, the callbacks it makes and the state it ends in. Cases are rows of
 * short text steps; run() turns a step into one handle call, and a recording adapter turns the
 * callbacks into text. The steps of a case share one model, so each starts from what the previous
 * ones left. The plain tests at the end cover focus hiding, lookups that miss and placing a cell
 * on a page, the last two on the classes directly.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "components/player/IWindowAdapter.h"
#include "components/player/PageModel.h"
#include "components/player/WindowAdapter.h"

using namespace Talvo::Mobile;

namespace {

// Records every call the page model makes, in order; focus hiding is kept
// apart because it only repeats the page's other positions.
class RecordingWindowAdapter : public IWindowAdapter {
public:
    // Grows over the whole case; a step's own share is cut out by remembering the size before it.
    std::vector<std::string> calls;
    std::vector<int> hidden;
    // What the three long-press callbacks return to the model, set by the "answer" step. In
    // LongPressProtocol, "lmove 2" gives 0 while this is true and 1 once it is false.
    bool longPressAnswer = false;

    void rec(const std::string& s) { calls.push_back(s); }
    // The size test tells whether a number already follows the bracket, so {4,0} gives "(4,0)"
    // without a leading comma.
    static std::string args(std::initializer_list<int> v)
    {
        std::string out = "(";
        for (int x : v) out += (out.size() > 1 ? "," : "") + std::to_string(x);
        return out + ")";
    }
    // The comma operator records first and then yields the answer, because rec returns nothing.
    bool doMaxCell(int pos) override { return rec("max" + args({pos})), true; }
    bool doResumeCell(int pos) override { return rec("resume" + args({pos})), true; }
    bool doShowFocusCell(int pos) override { return rec("focus" + args({pos})), true; }
    bool doHideFocusCell(int pos) override { return hidden.push_back(pos), true; }
    // Answers without recording, as do doResetCellPosition and onMoveWindowBegin. A step that
    // expects no calls therefore says nothing about these three.
    bool doShowPTZPic(int, int) override { return true; }
    bool doSetToolbarText(int pos, const char* text) override { return rec("text" + args({pos}) + text), true; }
    bool doResetCellPosition(int, int) override { return true; }
    // In the expected strings the type is 0 for a swipe, 1 for maximising and 2 for going back.
    // "page(2,0,2,1)" is thus a move from page 0 to page 2 for window 2, by maximising.
    bool doPageChange(int page, int prePage, int win, int type) override
    {
        return rec("page" + args({page, prePage, win, type})), true;
    }
    bool onLongClickMoveBegin(int win, float, float) override { return rec("lbegin" + args({win})), longPressAnswer; }
    bool onLongClickMoving(int win, float, float) override { return rec("lmove" + args({win})), longPressAnswer; }
    bool onLongClickMoveEnd(int win, float, float) override { return rec("lend" + args({win})), longPressAnswer; }
    bool onMoveWindowBegin(int) override { return true; }
    bool onSplitNumber(int a, int b, int c, int d) override { return rec("split" + args({a, b, c, d})), true; }
    // Also called when the selection stays: a double click on the selected cell 2 records
    // "select(2,2)".
    bool onSelectWinIndexChange(int now, int old) override { return rec("select" + args({now, old})), true; }
    // Records 1 when there is no page before the current one and 0 when there is none after it.
    bool onNomorePage(bool noPrevious) override { return rec("nomore" + args({noPrevious ? 1 : 0})), true; }
};

// One step: "op args => result [| calls made by this step]".
struct Step {
    // An operation name followed by up to two integers, separated by spaces.
    std::string op;
    int result;
    // An empty string is a real expectation: the step must record no call at all.
    std::string calls = "*";  // "*": not checked
};

// One scenario on a fresh model. An early step that goes wrong can make the later ones fail too,
// so read the failures from the first one.
struct PageCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores, as GoogleTest requires.
    const char* name;
    std::vector<Step> steps;
    const char* state;  // after the last step
};

// Its text is compared whole with a case's state string, so a change of order or spacing here has
// to be made in every row as well.
std::string state(void* h)
{
    std::ostringstream s;
    s << "split=" << getSplitNumber(h) << " pages=" << getTotalPageNumber(h) << " cur=" << getCurrentPageIndex(h)
      << " sel=" << getSelectWinIndex(h) << " max=" << isMaxingCell(h);
    return s.str();
}

// Carries out one step and returns the model's answer. Operands missing from the text stay 0, so
// "next" runs with 0 and 0, and a function that needs fewer operands ignores the rest.
int run(const std::string& line, void* h, RecordingWindowAdapter& a)
{
    std::istringstream in(line);
    std::string op;
    int x = 0, y = 0;
    in >> op >> x >> y;
    // Built once and shared by the cases. The two halves of a split change are separate operations
    // because they act differently: "split 4" lays out the cells without a callback, and "after 4"
    // reports split(4,0,0,0). The long-press operations pass fixed coordinates, which the adapter
    // ignores.
    static const std::map<std::string, std::function<int(int, int, void*)>> ops = {
        {"split", [](int n, int, void* h) { return onPreSetSpllitWindow(n, h); }},
        {"after", [](int n, int, void* h) { return onAfterSetSpllitWindow(n, h); }},
        {"add", [](int i, int, void* h) { return addCamera(i, h); }},
        {"remove", [](int i, int, void* h) { return removeCamera(i, h); }},
        {"clear", [](int, int, void* h) { return clearCamera(h); }},
        {"swap", [](int p, int q, void* h) { return doSwapCell(p, q, h); }},
        {"click", [](int p, int, void* h) { return onClick(p, h); }},
        {"dbclick", [](int p, int, void* h) { return onDBClick(p, h); }},
        {"next", [](int, int, void* h) { return doNextPageTask(h); }},
        {"prev", [](int, int, void* h) { return doPrePageTask(h); }},
        {"switch", [](int p, int, void* h) { return switchPage(p, h); }},
        {"freeze", [](int v, int, void* h) { return setFreezeMode(v, h); }},
        {"mode", [](int k, int v, void* h) { return setUIControlMode(k, v, h); }},
        {"getmode", [](int k, int, void* h) { return getUIControlMode(k, h); }},
        {"ptz", [](int i, int f, void* h) { return setPTZMode(i, f, h); }},
        {"eptz", [](int i, int f, void* h) { return setEPTZMode(i, f, h); }},
        {"fish", [](int i, int f, void* h) { return setFishEyeMode(i, f, h); }},
        {"isptz", [](int p, int, void* h) { return isPTZEnable(p, h); }},
        {"iseptz", [](int p, int, void* h) { return isEPTZEnable(p, h); }},
        {"isfish", [](int p, int, void* h) { return isEnableFishEye(p, h); }},
        {"playing", [](int i, int, void* h) { return isWinIndexPlaying(i, h); }},
        {"win", [](int p, int, void* h) { return getWinIndexByPostion(p, h); }},
        {"pos", [](int i, int, void* h) { return getPositionByWinIndex(i, h); }},
        {"pageof", [](int i, int, void* h) { return getPageIndexByWinIndex(i, h); }},
        {"pages", [](int, int, void* h) { return getTotalPageNumber(h); }},
        {"cur", [](int, int, void* h) { return getCurrentPageIndex(h); }},
        {"maxwin", [](int, int, void* h) { return getMaxingCellWinIndex(h); }},
        {"hasnext", [](int, int, void* h) { return isNextPageExist(h); }},
        {"hasprev", [](int, int, void* h) { return isPrePageExist(h); }},
        {"lbegin", [](int p, int, void* h) { return onLongClickBegin(p, 1.f, 2.f, h); }},
        {"lmove", [](int p, int, void* h) { return onLongClickMoving(p, 1.f, 2.f, h); }},
        {"lend", [](int p, int, void* h) { return onLongClickMoveEnd(p, 1.f, 2.f, h); }},
        {"settext", [](int i, int, void* h) { return setToolbarText(i, "cam", h); }},
    };
    // Changes the adapter and not the model, so it is handled before the table, whose functions
    // receive only the handle.
    if (op == "answer") {
        a.longPressAnswer = x != 0;
        return 1;
    }
    auto it = ops.find(op);
    if (it == ops.end()) {
        ADD_FAILURE() << "unknown op " << op;
        // No row expects this value, so the step fails its result check as well.
        return -99;
    }
    return it->second(x, y, h);
}

// Joins the entries from the given index on; with nothing added since, the result is empty.
std::string joined(const std::vector<std::string>& v, size_t from)
{
    std::string out;
    for (size_t i = from; i < v.size(); ++i) out += (out.empty() ? "" : " ") + v[i];
    return out;
}

// Positions run on across pages. With four cells a page, adding window 9 needs page 9 / 4 = 2,
// hence three pages and a last position of 11; at nine cells it sits on page 1, and the last
// position is 17. While a cell is maximised each cell counts as a page: two pages of four become
// eight, the current one is 2, and going back gives 2 / 4 = 0. Turning a page keeps the selected
// place: from position 1 the selection moves to 1 + 4 = 5. A swap exchanges window numbers, so
// position and window can differ afterwards.
const PageCase kCases[] = {
    {"FirstSplit4",
     {{"split 4", 1, ""}, {"after 4", 1, "split(4,0,0,0)"}, {"win 3", 3}, {"playing 3", 0}, {"win 4", -1}},
     "split=4 pages=1 cur=0 sel=0 max=0"},
    {"AddNineAppendsPages",
     {{"split 4", 1}, {"add 9", 1, ""}, {"playing 9", 1}, {"playing 8", 0}, {"win 11", 11}},
     "split=4 pages=3 cur=0 sel=0 max=0"},
    {"FourToNineKeepsCells",
     {{"split 4", 1},
      {"add 9", 1},
      {"ptz 9 1", 1},
      {"split 9", 1},
      {"playing 9", 1},
      {"pos 9", 9},
      {"isptz 9", 1},
      {"win 17", 17}},
     "split=9 pages=2 cur=0 sel=0 max=0"},
    {"FourToNineDropsEmptyTrailingPage",
     {{"split 4", 1}, {"add 8", 1}, {"pages", 3}, {"split 9", 1}, {"playing 8", 1}, {"win 9", -1}},
     "split=9 pages=1 cur=0 sel=0 max=0"},
    {"RefusedSplits",
     {{"split 4", 1}, {"split 5", 0}, {"split 4", 0}, {"split 0", 0}, {"freeze 1", 1}, {"split 9", 0}},
     "split=4 pages=1 cur=0 sel=0 max=0"},
    {"RemoveTrimsOnlyWhenAllEmpty",
     {{"split 4", 1}, {"add 1", 1}, {"add 9", 1}, {"remove 1", 1}, {"pages", 3}, {"remove 9", 1}, {"remove 77", 0}},
     "split=4 pages=1 cur=0 sel=0 max=0"},
    {"AddRefusedWithoutSplitOrIndex",
     {{"add 3", 0}, {"pages", 0}, {"split 4", 1}, {"add -1", 0}},
     "split=4 pages=1 cur=0 sel=0 max=0"},
    {"SwapEmptyUsedAndAcrossPages",
     {{"split 4", 1},
      {"swap 0 1", 0, ""},
      {"add 1", 1},
      {"swap 0 1", 1, ""},
      {"win 0", 1},
      {"win 1", 0},
      {"add 5", 1},
      {"swap 1 5", 1},
      {"win 1", 5},
      {"win 5", 0},
      {"pos 5", 1},
      {"swap 0 99", 0},
      {"pos 1", 0},
      {"swap 2 2", 0},
      {"swap 0 0", 1},
      {"pos 1", 0},
      {"click -1", 0, ""}},
     "split=4 pages=2 cur=0 sel=0 max=0"},
    {"MaximiseCountsOneCellPerPage",
     {{"split 4", 1},
      {"add 5", 1},
      {"click 2", 1, "select(2,0) focus(2)"},
      {"dbclick 2", 1, "select(2,2) page(2,0,2,1) max(2)"},
      {"pages", 8},
      {"cur", 2},
      {"maxwin", 2},
      {"hasnext", 1},
      {"hasprev", 1},
      {"dbclick 2", 1, "select(2,2) page(0,2,2,2) resume(2)"},
      {"maxwin", -1}},
     "split=4 pages=2 cur=0 sel=2 max=0"},
    {"FrozenRefusesMaximiseAndSwipe",
     {{"split 4", 1}, {"add 5", 1}, {"freeze 1", 1}, {"dbclick 1", 0, ""}, {"next", 0, ""}, {"switch 1", 1}},
     "split=4 pages=2 cur=1 sel=4 max=0"},
    {"PtzAndElectronicZoomExclusive",
     {{"split 4", 1},
      {"eptz 1 1", 1},
      {"ptz 1 1", 1},
      {"isptz 1", 1},
      {"iseptz 1", 0},
      {"eptz 1 1", 1},
      {"isptz 1", 0},
      {"ptz 7 1", 0},
      {"fish 7 1", 0}},
     "split=4 pages=1 cur=0 sel=0 max=0"},
    {"NoMorePageAtBothEndsAndLock",
     {{"split 4", 1},
      {"next", 0, "nomore(0)"},
      {"prev", 0, "nomore(1)"},
      {"add 5", 1},
      {"click 1", 1},
      {"next", 1, "select(5,1) focus(5) page(1,0,5,0)"},
      {"next", 0, "nomore(0)"},
      {"mode 3 1", 1},
      {"prev", 0, ""},
      {"mode 3 0", 1},
      {"prev", 1}},
     "split=4 pages=2 cur=0 sel=1 max=0"},
    {"SwitchPageOutOfRangeRefused",
     {{"split 4", 1}, {"switch 1", 0, ""}, {"switch -1", 0, ""}, {"add 4", 1}, {"switch 1", 1}},
     "split=4 pages=2 cur=1 sel=4 max=0"},
    {"LongPressProtocol",
     {{"split 4", 1},   {"lbegin 1", 0, "select(1,0) lbegin(1)"},
      {"mode 2 1", 1},  {"lbegin 1", 1},
      {"getmode 2", 0}, {"lend 1", 1, "lend(1)"},
      {"getmode 2", 1}, {"mode 1 1", 1},
      {"lbegin 1", 0},  {"lend 1", 0},
      {"mode 1 0", 1},  {"freeze 1", 1},
      {"lbegin 1", 0},  {"freeze 0", 1},
      {"answer 1", 1},  {"lbegin 2", 0},
      {"getmode 2", 1}, {"lmove 2", 0, "lmove(2)"},
      {"answer 0", 1},  {"lmove 2", 1}},
     "split=4 pages=1 cur=0 sel=2 max=0"},
    {"FishEyeMovesWithSplitChange",
     {{"split 4", 1},
      {"add 5", 1},
      {"fish 5 1", 1},
      {"swap 5 2", 1},
      {"isfish 2", 1},
      {"split 9", 1},
      {"pos 5", 2},
      {"isfish 2", 1},
      {"playing 5", 1}},
     "split=9 pages=1 cur=0 sel=0 max=0"},
    {"ClearBackToOnePage",
     {{"split 4", 1}, {"add 6", 1}, {"click 6", 1}, {"clear", 1}, {"playing 6", 0}, {"pos 6", -1}},
     "split=4 pages=1 cur=0 sel=0 max=0"},
    {"ToolbarText",
     {{"split 4", 1}, {"settext 2", 1, "text(2)cam"}, {"settext 9", 0, ""}},
     "split=4 pages=1 cur=0 sel=0 max=0"},
};

class PageModelTable : public ::testing::TestWithParam<PageCase> {};

// Uses EXPECT throughout, so a failed step neither ends the case nor skips the release of the
// handle. The adapter is declared first and outlives the model that calls it.
TEST_P(PageModelTable, Steps)
{
    const PageCase& c = GetParam();
    RecordingWindowAdapter adapter;
    void* h = initVideoWindow(&adapter);
    for (const Step& step : c.steps) {
        // Marks where this step's calls will begin in the adapter's list.
        const size_t before = adapter.calls.size();
        EXPECT_EQ(run(step.op, h, adapter), step.result) << step.op;
        if (step.calls != "*") EXPECT_EQ(joined(adapter.calls, before), step.calls) << step.op;
    }
    EXPECT_EQ(state(h), c.state);
    uninitVideoWindow(h);
}

// Names each instance after its row, so a failure shows the scenario and not an index.
INSTANTIATE_TEST_SUITE_P(Cases, PageModelTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PageModelTest, FocusHiddenOnTheOtherCellsOfThePage)
{
    RecordingWindowAdapter adapter;
    void* h = initVideoWindow(&adapter);
    onPreSetSpllitWindow(4, h);
    // Drops whatever the split itself hid, leaving only the effect of the click.
    adapter.hidden.clear();
    EXPECT_EQ(onClick(2, h), 1);
    // The page holds positions 0 to 3; the clicked 2 is left out and the others come in ascending
    // order.
    EXPECT_EQ(adapter.hidden, (std::vector<int>{0, 1, 3}));
    uninitVideoWindow(h);
}

TEST(PageModelTest, InvalidCellIsResetBeforeEveryAnswer)
{
    RecordingWindowAdapter adapter;
    Video::PageManager pm(&adapter);
    pm.initPageManager(4);
    // A page of four has neither position 40 nor window 99, yet both lookups answer with a
    // reference. What is written through the first must not show in the second answer, or one
    // caller's changes would reach another as cell data.
    Video::Cell& missing = pm.getCellDataByPosition(40);
    missing.position = 7;
    missing.playing = true;
    const Video::Cell& again = pm.getCellDataByIndex(99);
    EXPECT_EQ(again.position, -1);
    EXPECT_EQ(again.winIndex, -1);
    EXPECT_TRUE(again.empty);
    EXPECT_FALSE(again.playing);
}

TEST(PageModelTest, PlacingTradesPlacesOnAPage)
{
    Video::Page page(4, 0);
    // Window 2, not empty, aimed at position 0, where window 0 sits. Placing it sends window 0 to
    // position 2, so the page still has four cells and no window is lost or doubled.
    Video::Cell moved(2, false);
    moved.position = 0;
    moved.fishEye = true;
    page.addCellData(moved);
    ASSERT_EQ(page.getAllCellData().size(), 4u);
    EXPECT_EQ(page.getWinIndexByPosition(0), 2);
    EXPECT_EQ(page.getWinIndexByPosition(2), 0);
    // Looked up by window number: window 0 is still empty after moving, while the page as a whole
    // is not, because window 2 is in use.
    EXPECT_TRUE(page.getCellByIndex(0)->empty);
    EXPECT_FALSE(page.isDataEmpty());
}

}  // namespace
