/*
 * Draws a week plan as a grid with one filled bar for each section that is on. The constructor
 * places the day and hour labels once; drawRect paints the grid, the bars and the two label bands
 * from the current bounds and daysConfig. Both use the same layout: 40 points for the hours on the
 * left, 30 for the days on top, the rest shared by the columns and by twelve two-hour rows. The
 * graph type sets the column count and which sections are drawn.
 */
#include "app/config/RemoteConfigView/QXDaysGraph.h"

#include <cstdio>

#include "app/core/Palette.h"
#include "app/shell/ShellSupport.h"
#include "platform/ui/Control.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Window.h"

namespace talvo::app {

namespace ui = platform::ui;

namespace {

ui::Color rgba(int r, int g, int b, double a)
{
    return ui::Color(r / 255.0, g / 255.0, b / 255.0, a);
}

int secondsOf(int32_t h, int32_t m, int32_t s)
{
    return h * 3600 + m * 60 + s;
}

}  // namespace

// The labels are placed from this frame and drawRect works from the bounds, so text and grid agree
// as long as the size stays the same.
QXDaysGraph::QXDaysGraph(ui::Rect frame) : ui::View(frame)
{
    setBackgroundColor(HexColor::colour_app_background_n());
    const double W = frame.width(), H = frame.height();
    static const char* const kDays[7] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
    for (int i = 0; i < 7; ++i) {
        // With a width of 320 each day gets (320 - 40) / 7 = 40 points, so "tue" (i = 2) starts at
        // 120.
        auto label = std::make_shared<ui::Label>(ui::Rect(40 + i * (W - 40) / 7, 0, (W - 40) / 7, 30));
        label->setText(localized(kDays[i]));
        label->setTextColor(ui::Color::whiteColor());
        label->setBackgroundColor(ui::Color::clearColor());
        label->setAdjustsFontSizeToFitWidth(true);
        addSubview(label);
    }
    const double r = (H - 30) / 12;
    for (int k = 0; k < 12; ++k) {
        auto label = std::make_shared<ui::Label>(ui::Rect(0, 30 + k * r, 40, 20));
        char text[16];
        std::snprintf(text, sizeof text, "%02d:00", 2 * k);
        label->setText(text);
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setTextColor(HexColor::common_list_text22_black());
        label->setBackgroundColor(ui::Color::clearColor());
        label->setAdjustsFontSizeToFitWidth(true);
        addSubview(label);
    }
}

void QXDaysGraph::drawLine(ui::GraphicsContext& g, ui::Point p0, ui::Point p1, ui::Point p2, ui::Point p3, ui::Point p4)
{
    g.beginPath();
    g.moveTo(p0.x, p0.y);
    g.addLineTo(p1.x, p1.y);
    g.addLineTo(p2.x, p2.y);
    g.addLineTo(p3.x, p3.y);
    g.addLineTo(p4.x, p4.y);
    g.closePath();
    g.fillPath();
}

void QXDaysGraph::drawRect(const ui::Rect&)
{
    ui::GraphicsContext* gp = ui::currentContext();
    if (!gp) return;
    ui::GraphicsContext& g = *gp;
    const double W = bounds().width(), H = bounds().height();
    // One device pixel in points: 0.5 at a scale of 2.
    const double px = 1.0 / ui::Screen::scale();
    const int n = columnsOf(m_emGraphType);
    const double c = (W - 40) / n, r = (H - 30) / 12;
    // Maps a second of the day to a height below the header. With H = 390, noon (43200) gives 30 +
    // 0.5 * 360 = 210, the line of row 6, labelled 12:00.
    auto yOf = [&](int seconds) { return 30 + (seconds / 86400.0) * (H - 30); };
    auto line = [&](double x0, double y0, double x1, double y1) {
        g.beginPath();
        g.moveTo(x0, y0);
        g.addLineTo(x1, y1);
        g.strokePath();
    };
    auto rect = [&](double x0, double y0, double x1, double y1) {
        // The first corner is passed again as the last point, so the path is already closed.
        drawLine(g, ui::Point{x0, y0}, ui::Point{x1, y0}, ui::Point{x1, y1}, ui::Point{x0, y1}, ui::Point{x0, y0});
    };

    g.setLineWidth(px);
    const ui::Color grid = rgba(150, 150, 112, 1);
    for (int pass = 0; pass < 2; ++pass) {
        g.setStrokeColor(pass == 0 ? grid : ui::Color::whiteColor());
        // The second pass draws a white line one pixel beside the grid line, giving a two-tone
        // rule.
        const double dx = pass == 0 ? 0 : px;
        for (int i = 0; i < n; ++i) {
            // In type 0 only every third line, a day's left border, runs up through the header;
            // the lines between the kinds start below it.
            double y0 = (m_emGraphType == 0 && i % 3 != 0) ? 30 : 0;
            line(40 + i * c + dx, y0, 40 + i * c + dx, H);
        }
    }
    for (int pass = 0; pass < 2; ++pass) {
        g.setStrokeColor(pass == 0 ? grid : ui::Color::whiteColor());
        const double dy = pass == 0 ? 0 : px;
        for (int k = 0; k < 12; ++k) line(0, 30 + k * r + dy, W, 30 + k * r + dy);
    }
    if (m_emGraphType == 0) {
        g.setFillColor(rgba(212, 209, 200, 0.7));
        for (int d = 0; d < 7; ++d) rect(40 + 3 * d * c + px, 30, 40 + (3 * d + 1) * c - px, H);
    }
    auto section = [&](int column, const InterTimeSection& s) {
        // An end of 24:00:00 is 86400 seconds and reaches the bottom edge H; equal start and end
        // give a bar without height.
        double y0 = yOf(secondsOf(s.startHour, s.startMinute, s.startSecond));
        double y1 = yOf(secondsOf(s.endHour, s.endMinute, s.endSecond));
        rect(40 + column * c + px, y0, 40 + (column + 1) * c - px, y1);
    };
    if (m_emGraphType == 0) {
        struct Pass {
            int32_t bit;
            int offset;
            ui::Color colour;
        };
        // Each entry pairs a mask bit with its column inside the day. A section with mask 5 on day
        // 2 is drawn for bit 4 in column 6 and for bit 1 in column 7.
        const Pass passes[3] = {{4, 0, rgba(165, 216, 104, 0.7)}, {1, 1, rgba(241, 171, 101, 0.7)},
                                {2, 2, rgba(241, 104, 101, 0.7)}};
        for (const Pass& p : passes) {
            g.setFillColor(p.colour);
            for (int d = 0; d < 7; ++d)
                for (const InterTimeSection& s : daysConfig.timeSheet[d])
                    if (s.mask & p.bit) section(3 * d + p.offset, s);
        }
    } else if (m_emGraphType == 1) {
        // A type other than 0 and 1 gets the seven-column grid but no bars.
        g.setFillColor(rgba(241, 171, 101, 0.7));
        for (int d = 0; d < 7; ++d)
            for (const InterTimeSection& s : daysConfig.timeSheet[d])
                if (s.mask != 0) section(d, s);
    }
    // The bands are painted last and are partly transparent, so the grid lines beneath them still
    // show.
    g.setFillColor(rgba(105, 105, 97, 0.7));
    rect(0, 0, W, 30);
    g.setFillColor(rgba(165, 165, 157, 0.7));
    rect(0, 0, 40, H);
}

}  // namespace talvo::app
