// The grid control as the screens see it: split and pages, cells, modes,
// the cells' tool bars, appearance, control image strategies, the window
// policy and the listener. The play window adopts it. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

namespace Talvo {
namespace Mobile {

namespace ui = ::talvo::platform::ui;

// Forward declarations are enough because these types appear here only inside shared_ptr
// parameters; a caller that creates a strategy, policy or listener includes the full header
// itself.
class ControlImageStrategy;
class IEventListener;
class IWindowPolicy;

// Speaks of cells in two ways: a window index names a window, a position names a place in the grid
// counted across all pages. Mixing them compiles, since both are ints.
class IWindowComponent {
public:
    // Virtual so that the control can be deleted through a pointer to this interface.
    virtual ~IWindowComponent() = default;

    // Split and pages.
    virtual bool setSplitMode(int split) = 0;
    virtual int getSelectedWindowIndex() = 0;
    virtual bool isWindowMaximized() = 0;
    virtual int getPageCellNumber() = 0;
    // The page reads the split from the play window to decide how many of its cells its loops
    // visit.
    virtual int getSplitNumber() = 0;
    virtual int getTotalPageCount() = 0;
    virtual int getCurrentPage() = 0;
    // A position is split times page plus slot: with a split of 4, slot 1 on page 2 is position 9.
    // The next method goes the other way.
    virtual int getIndexByWinPosition(int position) = 0;
    virtual int getWinPositionByIndex(int winIndex) = 0;
    // Takes a window index, not a page number.
    virtual void switchToPage(int winIndex) = 0;

    // Modes.
    virtual void maximizeWindow(int winIndex) = 0;
    virtual void resumeWindow(int winIndex) = 0;
    virtual void enableFreezeMode() = 0;
    virtual void disableFreezeMode() = 0;
    virtual void setUIControlMode(int key, int value) = 0;
    virtual int getUIControlMode(int key) = 0;
    virtual void enablePTZ(int winIndex) = 0;
    virtual void disablePTZ(int winIndex) = 0;
    virtual void enableEZoom(int winIndex) = 0;
    virtual void disableEZoom(int winIndex) = 0;
    // Unlike the PTZ and zoom switches this one can refuse, so check the answer before treating
    // the mode as on.
    virtual bool enableFishEye(int winIndex) = 0;
    virtual void disableFishEye(int winIndex) = 0;

    // Tool bars of the cells.
    virtual void setToolbarText(int winIndex, const std::string& text) = 0;
    virtual std::string getToolbarText(int winIndex) = 0;
    virtual void cleanToolbarText(int winIndex) = 0;
    // The page's method of the same name answers false when none of the cells it searches shows
    // the window.
    virtual bool startToolbarBtnFlash(int winIndex, int button, int mode) = 0;
    virtual bool stopToolbarBtnFlash(int winIndex, int button, int mode) = 0;
    virtual void setToolbarImageVisible(int winIndex, int button, bool visible) = 0;
    virtual void showToolbarImage(int winIndex, int button, const std::string& key) = 0;

    // Appearance.
    virtual void setToolbarHeight(int height) = 0;
    virtual void setBtnWidth(int width) = 0;
    virtual void setBtnWithMargin(int margin, int gap) = 0;
    virtual void setToolbarImage(int button, const std::string& normal, const std::string& focus) = 0;
    // Told apart from the overload above by its two arguments instead of three; here a string key
    // takes the place of the button number.
    virtual void setToolbarImage(const std::string& key, const std::string& image) = 0;
    virtual void setZoomImage(int zoom, const std::string& image) = 0;
    virtual void setCloudImage(int direction, const std::string& image) = 0;
    virtual void setRefreshImage(const std::string& image) = 0;
    virtual void setOpenImage(const std::string& image) = 0;
    virtual void setReplayImage(const std::string& image) = 0;
    virtual void setFocusImage(const std::string& surface, const std::string& toolbar) = 0;
    // An empty optional differs from every colour, a fully transparent one included, and each of
    // the two can be left empty on its own.
    virtual void setSurfaceBGColor(std::optional<ui::Color> normal, std::optional<ui::Color> focus) = 0;
    virtual void setToolbarBGColor(std::optional<ui::Color> normal, std::optional<ui::Color> focus) = 0;
    virtual void setCellBorderColor(std::optional<ui::Color> color) = 0;
    virtual void setToolbarTextColor(std::optional<ui::Color> color) = 0;
    virtual void setToolbarTextFont(std::optional<ui::Font> font) = 0;
    virtual void setPlayWinBGColor(std::optional<ui::Color> color) = 0;

    // Control image strategies.
    virtual void setViewStrategyFlag(bool enable) = 0;
    virtual bool setControlBtnStrategy(std::shared_ptr<ControlImageStrategy> strategy) = 0;
    virtual bool setSurfaceStrategy(std::shared_ptr<ControlImageStrategy> strategy) = 0;
    virtual bool setToolbarBtnStrategy(std::shared_ptr<ControlImageStrategy> strategy, int button) = 0;

    // Policy and listener.
    virtual void setWindowPolicy(std::shared_ptr<IWindowPolicy> policy) = 0;
    // The grid keeps only a weak hold on the listener, so the screen must keep its own reference
    // for as long as it wants callbacks.
    virtual void setWindowListener(std::shared_ptr<IEventListener> listener) = 0;
};

}  // namespace Mobile
}  // namespace Talvo
