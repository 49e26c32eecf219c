// The gestures of one cell: taps, double taps, a long press that drags the
// cell, a pinch, and a one-finger pan that becomes, by the cell's mode, a
// PTZ drag with one of eight directions, a move of a zoomed picture, a
// fisheye drag or a cell move for the move strategy, in a GestureDirection.
// Main thread only.
#pragma once
#ifndef TALVO_INSIDE_components_video
#error "components_video keeps this header to itself: include components/video/PlayWindow.h"
#endif

#include <memory>

#include "components/video/GestureDirection.h"
#include "platform/ui/Gesture.h"

namespace Talvo {
namespace Mobile {

namespace ui = ::talvo::platform::ui;

class CellWindow;

class GestureControl : public ui::GestureRecognizerDelegate, public std::enable_shared_from_this<GestureControl> {
public:
    // Keeps the cell weakly and installs the pan, the taps, the long press
    // and the pinch on it.
    GestureControl* initGestureControl(CellWindow* owner);
    void addDragListener();
    void addclickListener();
    void addLongPressListener();
    void addZoomListener();

    bool gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(ui::GestureRecognizer&,
                                                                              ui::GestureRecognizer&) override
    {
        return true;
    }

    void click(ui::GestureRecognizer& recognizer);
    void dbClick(ui::GestureRecognizer& recognizer);
    void longPressed(ui::GestureRecognizer& recognizer);
    void scaGesture(ui::GestureRecognizer& recognizer);
    void handlePan(ui::GestureRecognizer& recognizer);

    bool calculateDiction(ui::GestureRecognizer& recognizer);
    bool doTranslate(ui::GestureRecognizer& recognizer);
    void doTranslateEnd(int direction, ui::GestureRecognizer& recognizer);
    bool doFlinging(int direction, ui::GestureRecognizer& recognizer);
    void doFlingEnd(int direction, ui::GestureRecognizer& recognizer);

    int lastDirection() const { return m_emLastDirection; }

private:
    template <void (GestureControl::*Handler)(ui::GestureRecognizer&)>
    ui::GestureRecognizer::Action action();
    bool isPlainMode() const;

    ui::WeakRef<CellWindow> mOwner;
    ui::Point mLastPoint;
    ui::Point mPanStartPoint;
    ui::Point mPanLastPoint;
    int m_emLastDirection = kDirectionNone;
    double lastScale = 1;
    bool mGestureBegin = false;
    bool bFlingBegin = false, bFlingDeal = false;
    bool bTranslateBegin = false, bTranslateDeal = false;
    float currentScale = 1;
};

}  // namespace Mobile
}  // namespace Talvo
