/*
 * Works on plain hour, minute and second fields within one calendar day. defaults() seeds a
 * period, normalise() repairs it after an edit, mainly by moving the time that was not edited, and
 * title() formats either one.
 */
#include "app/live/ChooseTimeRange.h"

#include <cstdio>

namespace talvo::app {

using Talvo::Mobile::TimeInfo;

void ChooseTimeRange::defaults(const TimeInfo& now, int listMode, TimeInfo& start, TimeInfo& end)
{
    end = now;
    end.second = 0;
    start = end;
    // Counting in minutes of the day makes the borrow simple: 14:30 in mode 1 gives 870 - 60 =
    // 810, which is 13:30, while 00:20 gives -40 and is held at 00:00.
    int minutes = now.hour * 60 + now.minute - (listMode == 2 ? 1 : 60);
    if (minutes < 0) minutes = 0;  // not before the start of the day
    start.hour = minutes / 60;
    start.minute = minutes % 60;
}

void ChooseTimeRange::normalise(TimeInfo& start, TimeInfo& end, bool startEdited, int listMode)
{
    // Drops the 59 an earlier pass may have left.
    end.second = 0;
    const bool sameDay = start.year == end.year && start.month == end.month && start.day == end.day;
    if (startEdited) {
        if (!sameDay) {
            end.year = start.year;
            end.month = start.month;
            end.day = start.day;
        }
        // Minutes matter only once the hours are level: start 10:20 with end 09:50 becomes 10:20
        // to 10:50, but start 10:50 with end 09:20 becomes 10:50:00 to 10:50:59, so the period is
        // not empty.
        if (start.hour >= end.hour) {
            end.hour = start.hour;
            if (start.minute >= end.minute) {
                end.minute = start.minute;
                end.second = 59;
                start.second = 0;
            }
        }
    } else {
        if (!sameDay) {
            start.year = end.year;
            start.month = end.month;
            start.day = end.day;
        }
        if (start.hour >= end.hour) {
            start.hour = end.hour;
            if (start.minute >= end.minute) {
                start.minute = end.minute;
                end.second = 59;
                start.second = 0;
            }
        }
    }
    if (listMode == 2) {
        const int s = start.hour * 3600 + start.minute * 60 + start.second;
        const int e = end.hour * 3600 + end.minute * 60 + end.second;
        if (e - s > 600) {
            if (startEdited) {
                // Start 10:00 and end 11:30 give 36000 + 600 = 36600, which is 10:10:00. The
                // result lies before the old end, so it cannot pass midnight.
                const int ne = s + 600;
                end.hour = ne / 3600;
                end.minute = (ne / 60) % 60;
                end.second = ne % 60;
            } else {
                const int ns = e - 600;
                start.hour = ns / 3600;
                start.minute = (ns / 60) % 60;
                start.second = ns % 60;
            }
        }
    }
}

std::string ChooseTimeRange::title(const TimeInfo& t, bool withSeconds)
{
    char text[64];
    std::snprintf(text, sizeof text, "  %4d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  withSeconds ? t.second : 0);
    return text;
}

}  // namespace talvo::app
