// The photo album and the outboxes. The album is the album picker's folder
// (`ui::ImagePickerController::albumFolder`): pictures and videos saved to
// it appear there. Handing a file to another app ("open in") copies it into
// that app's folder under the outbox folder. Every save and hand-over is
// recorded, in memory and as one JSON line in the outbox's "records.jsonl",
// so a test or a person can see what left the app.
//
// Saving needs the photos permission: asked when not yet determined (the
// driver's answer), refused when denied or restricted. Completions run on
// the main thread on a later turn.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Alert.h"
#include "platform/ui/Image.h"

namespace talvo::platform::media {

// Kinds of records.
inline constexpr char kRecordAlbumImage[] = "album-image";
inline constexpr char kRecordAlbumVideo[] = "album-video";
inline constexpr char kRecordOpenIn[] = "open-in";
// The record file in the outbox folder.
inline constexpr char kOutboxRecordFile[] = "records.jsonl";
// What a refused save reports.
inline constexpr char kAlbumAccessDenied[] = "User denied access";

struct OutboxRecord {
    std::string kind;         // one of the kinds above
    std::string source;       // the file handed over ("" for a picture in memory)
    std::string file;         // where it went
    std::string application;  // the receiving app ("open in" only)
    std::string uti;          // the document type given ("open in" only)
    double time = 0;          // platform clock, seconds since 1970
};

class Outbox {
public:
    // Default: "Outbox" beside the sandbox's home folder.
    static std::string folder();
    static void setFolder(std::string path);
    static std::vector<OutboxRecord> records();
};

// Empty when saved, else the reason.
using SaveCompletion = std::function<void(const std::string& error)>;

// Saves the picture to the album as "IMG_NNNN.JPG" (the next free number).
// Without a picture nothing is saved and nothing is told, but the photos
// permission is asked for when it is not yet determined.
void imageWriteToSavedPhotosAlbum(std::shared_ptr<const ui::Image> image, SaveCompletion completion = {});
// Videos the album takes: MPEG-4 and QuickTime files (".mp4", ".m4v",
// ".mov") that exist.
bool videoAtPathIsCompatibleWithSavedPhotosAlbum(const std::string& path);
// Copies the video into the album under the next free "IMG_NNNN" name.
void saveVideoAtPathToSavedPhotosAlbum(const std::string& path, SaveCompletion completion = {});

class DocumentInteractionController;

// Every operation is optional.
class DocumentInteractionControllerDelegate {
public:
    virtual ~DocumentInteractionControllerDelegate() = default;
    virtual void documentInteractionController_willBeginSendingToApplication(DocumentInteractionController&,
                                                                             const std::string& /*application*/)
    {
    }
    virtual void documentInteractionController_didEndSendingToApplication(DocumentInteractionController&,
                                                                          const std::string& /*application*/)
    {
    }
    virtual void documentInteractionControllerDidDismissOpenInMenu(DocumentInteractionController&) {}
};

// The "open in" menu: an action sheet listing the apps that take files
// (one button each, "Cancel" last). The app keeps the controller while the
// menu shows.
class DocumentInteractionController : public std::enable_shared_from_this<DocumentInteractionController>,
                                      public ui::ActionSheetDelegate {
public:
    // For a file address or path.
    static std::shared_ptr<DocumentInteractionController> interactionControllerWithURL(const std::string& url);
    const std::string& path() const { return m_path; }
    const std::string& UTI() const { return m_uti; }
    void setUTI(std::string uti) { m_uti = std::move(uti); }
    // The file's name by default.
    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }
    void setDelegate(ui::WeakRef<DocumentInteractionControllerDelegate> delegate) { m_delegate = delegate; }

    // Shows the menu; false (nothing shown) when the file is missing or no
    // app takes files.
    bool presentOpenInMenuFromRect_inView_animated(const ui::Rect& rect, ui::View* view, bool animated);
    void dismissMenuAnimated(bool animated);

    // The apps installed (driver); by default "Files" and "Mail".
    static void setApplications(std::vector<std::string> applications);
    static std::vector<std::string> applications();

    // The sheet's answers.
    void actionSheet_clickedButtonAtIndex(ui::ActionSheet& sheet, long index) override;
    void actionSheet_didDismissWithButtonIndex(ui::ActionSheet& sheet, long index) override;

private:
    std::string m_path;
    std::string m_uti;
    std::string m_name;
    ui::WeakRef<DocumentInteractionControllerDelegate> m_delegate;
    std::shared_ptr<ui::ActionSheet> m_sheet;
    std::vector<std::string> m_shownApplications;
};

}  // namespace talvo::platform::media
