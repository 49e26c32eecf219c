// The photo-album picker: a navigation screen listing the pictures of the
// album (the PNG and JPEG files of a folder, by name) with a cancel button.
// A tap on a picture hands it to the delegate; the delegate dismisses the
// picker. The album folder stands for the phone's photo library; a driver
// sets it (by default "PhotoLibrary" beside the sandbox's home folder).
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/Navigation.h"

namespace talvo::platform::ui {

class ImagePickerController;

enum class ImagePickerSourceType { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };

inline constexpr char kImagePickerMediaType[] = "UIImagePickerControllerMediaType";
inline constexpr char kImagePickerOriginalImage[] = "UIImagePickerControllerOriginalImage";
inline constexpr char kImagePickerReferenceUrl[] = "UIImagePickerControllerReferenceURL";
inline constexpr char kMediaTypeImage[] = "public.image";

// Every operation is optional.
class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    // The information holds the media type, the picture (an object: a
    // shared Image) and its file's address.
    virtual void imagePickerController_didFinishPickingMediaWithInfo(ImagePickerController&, const foundation::Value&) {}
    virtual void imagePickerControllerDidCancel(ImagePickerController&) {}
};

class ImagePickerController : public NavigationController {
public:
    ImagePickerController();

    // The album is there; the picker offers no camera (a page that scans
    // runs the media layer's capture session itself).
    static bool isSourceTypeAvailable(ImagePickerSourceType type);
    ImagePickerSourceType sourceType() const { return m_source; }
    void setSourceType(ImagePickerSourceType type) { m_source = type; }
    bool allowsEditing() const { return m_allowsEditing; }
    void setAllowsEditing(bool on) { m_allowsEditing = on; }
    // Also the navigation delegate when it is one.
    void setPickerDelegate(ImagePickerControllerDelegate* delegate);
    ImagePickerControllerDelegate* pickerDelegate() const { return m_pickerDelegate.get(); }

    static std::string albumFolder();
    static void setAlbumFolder(std::string path);

    // The picker's own steps (its list calls them).
    void pick(const std::string& path);
    void cancel();

private:
    ImagePickerSourceType m_source = ImagePickerSourceType::PhotoLibrary;
    bool m_allowsEditing = false;
    WeakRef<ImagePickerControllerDelegate> m_pickerDelegate;
};

}  // namespace talvo::platform::ui
