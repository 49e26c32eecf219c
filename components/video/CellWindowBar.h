// A cell's tool bar: a line of text on the left (the window's text from the
// page model) and three button pictures on the right, each shown normal or
// focused and able to flash between the two on a timer of the main run
// loop. Sizes, pictures, colours and the font come from the window
// configuration. The flash timers live while the bar is in a window: they
// end when it leaves its window or goes, and come back (flashing where they
// flashed) when it returns to one. Main thread only.
#pragma once
#ifndef TALVO_INSIDE_components_video
#error "components_video keeps this header to itself: include components/video/PlayWindow.h"
#endif

#include <array>
#include <memory>
#include <string>

#include "platform/ui/Control.h"

namespace talvo::platform::foundation {
class Timer;
}

namespace Talvo {
namespace Mobile {

namespace ui = ::talvo::platform::ui;

class CellWindow;
class IPlayWindowConfig;

class CellWindowBar : public ui::View {
public:
    CellWindowBar();
    ~CellWindowBar() override;

    CellWindowBar* initWithFrame(ui::Rect frame, std::shared_ptr<IPlayWindowConfig> config, CellWindow* win);
    void initCellWindowBar();
    void initLable();
    void initImage();
    void initTimer();

    void setCellWindowBarFrame(ui::Rect frame);
    void setToolbarText(const std::string& text);
    void clearToolbarText();
    void reflashToolbarText();
    void showToolbarImage(int index, const std::string& key);
    void setImage(ui::ImageView* view, int index, bool normal, const std::string& key);
    void reflashToolbarImage();
    void resetToolbarImage();
    // Mode 1 flashes on the timer; other modes show a steady picture.
    bool startShining(int index, int mode);
    bool stopShining(int index, int mode);
    void timer0(talvo::platform::foundation::Timer& timer);
    void timer1(talvo::platform::foundation::Timer& timer);
    void timer2(talvo::platform::foundation::Timer& timer);
    void setToolbarImageVisible(int index, bool visible);
    void showFocus();
    void hideFocus();
    void notifyConfigChange();

    ui::Label* label() const { return mLable.get(); }
    ui::ImageView* buttonView(int index) const;
    bool isButtonNormal(int index) const;
    bool isFlashing(int index) const;

    void didMoveToWindow() override;
    void describe(ui::Description& d) const override;

private:
    void tick(int index);
    void endTimers();

    std::shared_ptr<ui::Label> mLable;
    std::array<std::shared_ptr<ui::ImageView>, 3> mImage;
    std::shared_ptr<IPlayWindowConfig> mPlayWindowConfig;
    std::array<std::shared_ptr<talvo::platform::foundation::Timer>, 3> mTimer;
    std::array<bool, 3> mbNormal{true, true, true};
    // Which timers run, so they flash again when the bar returns to a window.
    std::array<bool, 3> m_flashing{false, false, false};
    std::array<std::string, 3> m_shownImage;
    bool m_focused = false;
    ui::WeakRef<CellWindow> mWin;
};

}  // namespace Mobile
}  // namespace Talvo
