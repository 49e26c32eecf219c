// What the player manager does to the other windows of a page when the grid
// turns a page, maximises or restores a cell or changes its split. The screen
// may override any (event, condition) pair; the table below gives the points
// at which the manager asks and the action it takes by default.
#pragma once
#ifndef TALVO_INSIDE_components_player
#error "components_player keeps this header to itself: include a door of components/player"
#endif

#include <map>

namespace Talvo {
namespace Mobile {

enum StrategyAction {
    kActionPlay = 100,
    kActionStop = 101,
    kActionPause = 102,
    kActionResume = 103,
    kActionStopRecordAndPause = 106,
};

// The points at which the manager consults the strategy, one row each.
enum class StrategyPoint {
    PageLeft,       // the windows of the page a page change leaves
    PageEntered,    // the windows of the page a page change enters
    MaxRecording,   // maximise: the other windows of its page that record
    MaxOthers,      // maximise: the other windows of its page that do not record
    RestoreOthers,  // restore: the other windows of its page that do not record
    SplitLeft,      // split change: windows of the old page not on the new one
    SplitEntered,   // split change: windows of the new page not on the old one
};

struct StrategyRow {
    StrategyPoint point;
    int event;
    int condition;
    int defaultAction;
};

inline constexpr StrategyRow kStrategyTable[] = {
    {StrategyPoint::PageLeft, 1000, 0, kActionStop},      {StrategyPoint::PageEntered, 1001, 0, kActionPlay},
    {StrategyPoint::MaxRecording, 1002, 1, kActionStop},  {StrategyPoint::MaxOthers, 1002, 0, kActionStop},
    {StrategyPoint::RestoreOthers, 1003, 0, kActionPlay}, {StrategyPoint::SplitLeft, 1004, 0, kActionStop},
    {StrategyPoint::SplitEntered, 1005, 0, kActionPlay},
};

class Strategy {
public:
    void add(int event, int condition, int action) { m_table[event][condition] = action; }
    int get(int event, int condition, int defaultAction) const
    {
        auto e = m_table.find(event);
        if (e == m_table.end()) return defaultAction;
        auto c = e->second.find(condition);
        return c == e->second.end() ? defaultAction : c->second;
    }
    void clear() { m_table.clear(); }

    // The action for one point of the table, the screen's choice first.
    int action(StrategyPoint point) const
    {
        for (const StrategyRow& row : kStrategyTable)
            if (row.point == point) return get(row.event, row.condition, row.defaultAction);
        return kActionPlay;
    }

private:
    std::map<int, std::map<int, int>> m_table;
};

}  // namespace Mobile
}  // namespace Talvo
