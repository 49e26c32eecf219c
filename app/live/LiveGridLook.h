// The look every live grid shares: the background, border and tool-bar
// colours, the tool bar's height and text, its button spacing and the
// refresh picture. The pages add their own pictures and split.
#pragma once
#ifndef TALVO_INSIDE_app_live
#error "app_live keeps this header to itself: include app/live/LivePages.h"
#endif

namespace Talvo::Mobile {
class PlayWindow;
}

namespace talvo::app {

void applyLiveGridLook(Talvo::Mobile::PlayWindow& grid);

}  // namespace talvo::app
