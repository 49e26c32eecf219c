// The grid's appearance store: tool bar sizes, image names, colours and the
// tool bar font. The play window writes it; the cells, tool bars, render
// areas and the page read it through IPlayWindowConfig. Images are named,
// not held: an empty name stands for none and the readers load the bundle
// image of a name. Main thread only.
#pragma once
#ifndef TALVO_INSIDE_components_video
#error "components_video keeps this header to itself: include components/video/PlayWindow.h"
#endif

#include <map>
#include <optional>
#include <string>

#include "components/video/GestureDirection.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

namespace Talvo {
namespace Mobile {

namespace ui = ::talvo::platform::ui;

class IPlayWindowConfig {
public:
    virtual ~IPlayWindowConfig() = default;

    virtual int getBarHeight() const = 0;
    virtual int getBtnWidth() const = 0;
    virtual int getBtnMargin() const = 0;
    virtual int getBtnGap() const = 0;
    // Period of the tool bar buttons' flash timers, in seconds.
    virtual double getBtnSnapTime() const = 0;
    // How long a PTZ arrow stays on a cell, in seconds.
    virtual double getCloudSnapTime() const = 0;
    // A key (empty: none) wins over the button index 0, 1 or 2.
    virtual std::string getBtnNormalImage(int index, const std::string& key) const = 0;
    virtual std::string getBtnFocusImage(int index, const std::string& key) const = 0;
    // Zoom code 0 in, 1 out.
    virtual std::string getZoomImage(int zoom) const = 0;
    // Direction code 1 to 8.
    virtual std::string getCloudImage(int direction) const = 0;
    virtual std::string getRefreshImage() const = 0;
    // The words under the refresh button (none by default).
    virtual std::string getRefreshText() const { return {}; }
    virtual std::string getOpenImage() const = 0;
    virtual std::string getReplayImage() const = 0;
    virtual std::string getSurfaceFocusImage() const = 0;
    virtual std::string getToolbarFocusImage() const = 0;
    virtual std::optional<ui::Color> getSurfaceFocusColor() const = 0;
    virtual std::optional<ui::Color> getToolbarFocusColor() const = 0;
    virtual ui::Color getSurfaceNormalColor() const = 0;
    virtual ui::Color getToolbarNormalColor() const = 0;
    virtual ui::Color getCellBorderColor() const = 0;
    virtual ui::Color getToolbarTextColor() const = 0;
    virtual ui::Font getToolbarTextFont() const = 0;
};

class PlayWindowResource : public IPlayWindowConfig {
public:
    int getBarHeight() const override { return mToolbarHeight; }
    int getBtnWidth() const override { return mBtnWidth; }
    int getBtnMargin() const override { return mBtnMargin; }
    int getBtnGap() const override { return mBtnGap; }
    double getBtnSnapTime() const override { return 0.5; }
    double getCloudSnapTime() const override { return 0.5; }
    std::string getBtnNormalImage(int index, const std::string& key) const override;
    std::string getBtnFocusImage(int index, const std::string& key) const override;
    std::string getZoomImage(int zoom) const override;
    std::string getCloudImage(int direction) const override;
    std::string getRefreshImage() const override { return mRefreshImage; }
    std::string getRefreshText() const override { return mRefreshText; }
    std::string getOpenImage() const override { return mOpenImage; }
    std::string getReplayImage() const override { return mReplayImage; }
    std::string getSurfaceFocusImage() const override { return mFocusSurfaceImage; }
    std::string getToolbarFocusImage() const override { return mFocusToolbarImage; }
    std::optional<ui::Color> getSurfaceFocusColor() const override { return mSurfaceBGFocusColor; }
    std::optional<ui::Color> getToolbarFocusColor() const override { return mToolbarBGFocusColor; }
    ui::Color getSurfaceNormalColor() const override;
    ui::Color getToolbarNormalColor() const override;
    ui::Color getCellBorderColor() const override;
    ui::Color getToolbarTextColor() const override;
    ui::Font getToolbarTextFont() const override;
    ui::Color getPlayWinBackcolor() const;

    void setToolbarHeight(int height) { mToolbarHeight = height; }
    void setBtnWidth(int width) { mBtnWidth = width; }
    void setBtnWithMargin(int margin, int gap);
    // Index 0, 1 or 2; an empty name removes that picture.
    void setToolbarBtnImage(int index, const std::string& normal, const std::string& focus);
    // A screen's own key; an empty key is ignored, an empty name removes it.
    void setToolbarImage(const std::string& key, const std::string& image);
    void setZoomImage(int zoom, const std::string& image);
    void setCloudImage(int direction, const std::string& image);
    void setRefreshImage(const std::string& image) { mRefreshImage = image; }
    void setRefreshText(const std::string& text) { mRefreshText = text; }
    void setOpenImage(const std::string& image) { mOpenImage = image; }
    void setReplayImage(const std::string& image) { mReplayImage = image; }
    void setFocusImage(const std::string& surface, const std::string& toolbar);
    void setSurfaceBGColor(std::optional<ui::Color> normal, std::optional<ui::Color> focus);
    void setToolbarBGColor(std::optional<ui::Color> normal, std::optional<ui::Color> focus);
    void setPlayWinBackcolor(std::optional<ui::Color> color) { mPlayWinBackColor = std::move(color); }
    void setCellBorderColor(std::optional<ui::Color> color) { mCellBGColor = std::move(color); }
    void setToolbarTextColor(std::optional<ui::Color> color) { mToolbarTextColor = std::move(color); }
    void setToolbarTextFont(std::optional<ui::Font> font) { mToolbarTextFont = std::move(font); }

    // The tool bar button keys of index 0, 1 and 2.
    static const char* const kNormalKeys[3];
    static const char* const kFocusKeys[3];

private:
    // The picture field of a direction code; none for another code.
    std::string* cloudImage(int direction);
    void store(const std::string& key, const std::string& image);
    std::string lookup(const std::string& key) const;

    int mToolbarHeight = 16;
    int mBtnWidth = 16;
    int mBtnMargin = 5;
    int mBtnGap = 3;
    std::map<std::string, std::string> mBtnImage;
    std::string mImageZoomIn, mImageZoomOut;
    // The PTZ move pictures, one per direction code.
    std::string mImageLeft, mImageRight, mImageUp, mImageDown;
    std::string mImageLeftUp, mImageRightUp, mImageLeftDown, mImageRightDown;
    std::string mRefreshImage, mOpenImage, mReplayImage;
    std::string mRefreshText;
    std::string mFocusSurfaceImage, mFocusToolbarImage;
    std::optional<ui::Color> mSurfaceBGNormalColor, mSurfaceBGFocusColor;
    std::optional<ui::Color> mToolbarBGNormalColor, mToolbarBGFocusColor;
    std::optional<ui::Color> mPlayWinBackColor;
    std::optional<ui::Color> mCellBGColor;
    std::optional<ui::Font> mToolbarTextFont;
    std::optional<ui::Color> mToolbarTextColor;
};

}  // namespace Mobile
}  // namespace Talvo
