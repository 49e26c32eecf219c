/*
 * Keeps the names, colours and font the grid is drawn with, and fills in a default when an
 * optional colour or font was never set. Button pictures share one map, in which the three tool
 * bar buttons have fixed keys and a screen may add its own; zoom and PTZ pictures have fields of
 * their own, chosen by code. Setters with an unknown index or code change nothing, and the
 * matching getters answer an empty name. Nothing here notifies the readers, so a change shows once
 * they ask again.
 */
#include "components/video/PlayWindowResource.h"

#include "components/video/GestureDirection.h"
#include "components/video/VideoLog.h"

namespace Talvo {
namespace Mobile {

using detail::videoPrint;

// The position is the button index, and kFocusKeys must keep the same order so that one index
// finds both pictures of a button.
const char* const PlayWindowResource::kNormalKeys[3] = {"QX_ImageBtn1_Normal", "QX_ImageBtn2_Normal",
                                                        "QX_ImageBtn3_Normal"};
const char* const PlayWindowResource::kFocusKeys[3] = {"QX_ImageBtn1_Focus", "QX_ImageBtn2_Focus",
                                                       "QX_ImageBtn3_Focus"};

namespace {
// Guards the two key arrays of three entries: any index outside 0 to 2 would read past them.
bool resourceButton(int index)
{
    return index >= 0 && index <= 2;
}
}  // namespace

// Keeps the map free of empty keys and empty names, so an empty answer from lookup means the key
// isn't there.
void PlayWindowResource::store(const std::string& key, const std::string& image)
{
    if (key.empty()) return;
    if (image.empty()) mBtnImage.erase(key);
    else mBtnImage[key] = image;
}

std::string PlayWindowResource::lookup(const std::string& key) const
{
    // Uses find because operator[] would insert the missing key and can't be called in a const
    // method.
    auto it = mBtnImage.find(key);
    return it == mBtnImage.end() ? std::string() : it->second;
}

std::string PlayWindowResource::getBtnNormalImage(int index, const std::string& key) const
{
    // With a key given, the index isn't looked at, even one out of range. A key that isn't stored
    // gives an empty name and does not fall back to the button's own picture.
    if (!key.empty()) return lookup(key);
    if (!resourceButton(index)) {
        videoPrint("getBtnNormalImage error");
        return {};
    }
    return lookup(kNormalKeys[index]);
}

std::string PlayWindowResource::getBtnFocusImage(int index, const std::string& key) const
{
    if (!key.empty()) return lookup(key);
    if (!resourceButton(index)) {
        videoPrint("getBtnFocusImage error");
        return {};
    }
    return lookup(kFocusKeys[index]);
}

std::string PlayWindowResource::getZoomImage(int zoom) const
{
    if (zoom == 0) return mImageZoomIn;
    if (zoom == 1) return mImageZoomOut;
    return {};
}

// Getter and setter both go through this one switch, so a direction can't be read from one field
// and written to another.
std::string* PlayWindowResource::cloudImage(int direction)
{
    switch (direction) {
    case kDirectionLeft: return &mImageLeft;
    case kDirectionRight: return &mImageRight;
    case kDirectionUp: return &mImageUp;
    case kDirectionDown: return &mImageDown;
    case kDirectionLeftUp: return &mImageLeftUp;
    case kDirectionRightUp: return &mImageRightUp;
    case kDirectionLeftDown: return &mImageLeftDown;
    case kDirectionRightDown: return &mImageRightDown;
    default: return nullptr;
    }
}

std::string PlayWindowResource::getCloudImage(int direction) const
{
    // The cast only lets a const getter reuse the switch; the field is read and copied, not
    // written.
    const std::string* image = const_cast<PlayWindowResource*>(this)->cloudImage(direction);
    return image ? *image : std::string();
}

ui::Color PlayWindowResource::getSurfaceNormalColor() const
{
    // The default is applied on reading and not stored, so setting the colour to nullopt later
    // brings it back. The other value_or getters work the same way.
    return mSurfaceBGNormalColor.value_or(ui::Color::grayColor());
}

ui::Color PlayWindowResource::getToolbarNormalColor() const
{
    return mToolbarBGNormalColor.value_or(ui::Color(1, 1, 0, 1));
}

ui::Color PlayWindowResource::getCellBorderColor() const
{
    return mCellBGColor.value_or(ui::Color::redColor());
}

ui::Color PlayWindowResource::getToolbarTextColor() const
{
    return mToolbarTextColor.value_or(ui::Color::blackColor());
}

ui::Font PlayWindowResource::getToolbarTextFont() const
{
    return mToolbarTextFont.value_or(ui::Font::fontWithName("Arial", 14));
}

ui::Color PlayWindowResource::getPlayWinBackcolor() const
{
    return mPlayWinBackColor.value_or(ui::Color::lightGrayColor());
}

void PlayWindowResource::setBtnWithMargin(int margin, int gap)
{
    mBtnMargin = margin;
    mBtnGap = gap;
}

void PlayWindowResource::setToolbarBtnImage(int index, const std::string& normal, const std::string& focus)
{
    if (!resourceButton(index)) {
        videoPrint("setToolbarBtnImage error");
        return;
    }
    // Each picture is stored on its own: index 1 with "a" and an empty focus sets
    // QX_ImageBtn2_Normal and erases QX_ImageBtn2_Focus.
    store(kNormalKeys[index], normal);
    store(kFocusKeys[index], focus);
}

void PlayWindowResource::setToolbarImage(const std::string& key, const std::string& image)
{
    // Shares the map with the fixed button keys, so a screen key equal to one of them replaces
    // that button's picture.
    store(key, image);
}

void PlayWindowResource::setZoomImage(int zoom, const std::string& image)
{
    if (zoom == 0) mImageZoomIn = image;
    else if (zoom == 1) mImageZoomOut = image;
}

void PlayWindowResource::setCloudImage(int direction, const std::string& image)
{
    if (std::string* field = cloudImage(direction)) *field = image;
}

void PlayWindowResource::setFocusImage(const std::string& surface, const std::string& toolbar)
{
    mFocusSurfaceImage = surface;
    mFocusToolbarImage = toolbar;
}

void PlayWindowResource::setSurfaceBGColor(std::optional<ui::Color> normal, std::optional<ui::Color> focus)
{
    // Both colours are overwritten, so nullopt for one clears it. A cleared normal colour falls
    // back to grey, while a cleared focus colour reaches the reader as nullopt.
    mSurfaceBGNormalColor = std::move(normal);
    mSurfaceBGFocusColor = std::move(focus);
}

void PlayWindowResource::setToolbarBGColor(std::optional<ui::Color> normal, std::optional<ui::Color> focus)
{
    mToolbarBGNormalColor = std::move(normal);
    mToolbarBGFocusColor = std::move(focus);
}

}  // namespace Mobile
}  // namespace Talvo
