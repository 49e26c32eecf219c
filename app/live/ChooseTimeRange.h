// The chooser's period to play in video playback (list mode 1) and picture
// playback (list mode 2): the default period ending now, the rules that
// keep the two times on one day in order (and, for pictures, at most 600
// seconds apart) after either is edited, and the buttons' titles.
#pragma once
#ifndef TALVO_INSIDE_app_live
#error "app_live keeps this header to itself: include app/live/LivePages.h"
#endif

#include <string>

#include "components/player/PlatformCamera.h"

namespace talvo::app {

struct ChooseTimeRange {
    // The default period for the local wall-clock time `now` (its second is
    // not used): mode 1 the hour before now, mode 2 the minute before, both
    // ending at now's minute. In the first hour of a day (mode 1) or the
    // first minute of an hour (mode 2) the start borrows from the next
    // field instead of holding -1, and never leaves the day: 00:00:00 at
    // the earliest.
    static void defaults(const Talvo::Mobile::TimeInfo& now, int listMode, Talvo::Mobile::TimeInfo& start,
                         Talvo::Mobile::TimeInfo& end);
    // Brings the two times back in order after the start (`startEdited`)
    // or the end was changed.
    static void normalise(Talvo::Mobile::TimeInfo& start, Talvo::Mobile::TimeInfo& end, bool startEdited,
                          int listMode);
    // "  yyyy-MM-dd HH:mm:ss" (with two leading blanks); withSeconds false
    // writes ":00" for the second.
    static std::string title(const Talvo::Mobile::TimeInfo& time, bool withSeconds);
};

}  // namespace talvo::app
