// The picture of a week plan: seven day columns (three narrow record-kind
// columns a day in graph type 0), the 24 hours running downwards, a filled
// bar for every section that is on.
#pragma once
#ifndef TALVO_INSIDE_app_config
#error "app_config keeps this header to itself: include app/config/ConfigPages.h"
#endif

#include "app/config/RemoteConfigView/InterForms.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

namespace talvo::platform::ui {
class GraphicsContext;
}

namespace talvo::app {

class QXDaysGraph : public platform::ui::View {
public:
    explicit QXDaysGraph(platform::ui::Rect frame);

    int emGraphType() const { return m_emGraphType; }
    void setEmGraphType(int type) { m_emGraphType = type; }
    // The owner writes the plan and asks for a redraw.
    InterTimeSheet daysConfig{};

    void drawRect(const platform::ui::Rect& rect) override;
    // Fills the closed path p0 -> p1 -> p2 -> p3 -> p4 with the context's
    // fill colour.
    static void drawLine(platform::ui::GraphicsContext& g, platform::ui::Point p0, platform::ui::Point p1,
                         platform::ui::Point p2, platform::ui::Point p3, platform::ui::Point p4);

    // The number of columns of a graph type: 21 for type 0, else 7.
    static int columnsOf(int type) { return type == 0 ? 21 : 7; }

private:
    int m_emGraphType = 1;
};

}  // namespace talvo::app
