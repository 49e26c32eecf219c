// The grid policy of the live pages: the grid's own answers, named here so
// that the pages say which ones they rely on (pages counted without the
// last used one, the swap colour shown while a window is dragged).
#pragma once
#ifndef TALVO_INSIDE_app_live
#error "app_live keeps this header to itself: include app/live/LivePages.h"
#endif

#include "components/video/WindowPolicy.h"

namespace talvo::app {

class DirectWindowPolicy : public Talvo::Mobile::WindowPolicy {
public:
    bool isPageCountWithLastUse() override { return false; }
    bool isShowSwapWindowColor() override { return true; }
};

}  // namespace talvo::app
