/*
 * Saves pictures and videos into the album folder and copies files into a folder per application
 * below the outbox. Album saves pass through withPhotosAccess, which runs the actual save as a
 * callback once the permission is settled and reports an error text, empty for success. Both album
 * saves and the "open in" hand-over end in record, which writes a line to the record file and
 * keeps a copy in memory. The outbox folder, the records and the application list live in one
 * process-wide State behind a single mutex.
 */
#include "platform/media/Album.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <mutex>

#include "platform/foundation/Data.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Permissions.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Url.h"
#include "platform/media/MediaInternal.h"
#include "platform/media/Pictures.h"
#include "platform/ui/ImagePicker.h"

namespace talvo::platform::media {

namespace fd = foundation;

namespace {

constexpr char kDefaultOutbox[] = "Outbox";
constexpr char kAlbumPrefix[] = "IMG_";
constexpr char kAlbumPictureExtension[] = "JPG";
constexpr char kCancelTitle[] = "Cancel";
const std::vector<std::string> kDefaultApplications{"Files", "Mail"};
const std::vector<std::string> kVideoExtensions{"mp4", "m4v", "mov"};

// The lock guards all the other fields. It is not recursive, so a function holding it must not
// call Outbox::folder(), Outbox::records() or applications(), which take it themselves. An empty
// folder stands for the default location.
struct State {
    std::mutex lock;
    std::string folder;
    std::vector<OutboxRecord> records;
    std::vector<std::string> applications = kDefaultApplications;
};

State& state()
{
    static State s;
    return s;
}

// Only memory goes back to its defaults; copied files and the record file on disk stay.
void resetState()
{
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.folder.clear();
    s.records.clear();
    s.applications = kDefaultApplications;
}

// Runs each time from the functions that change the state, so registerReset is handed the same
// function repeatedly.
void registerState() { detail::registerReset(resetState); }

std::string lower(std::string s)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char may hold for non-ASCII bytes.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Callers pass 0 as the time, since it is stamped here. The file line and the memory entry are
// independent: if the file cannot be opened, the entry is still added to the list.
void record(OutboxRecord r)
{
    registerState();
    r.time = fd::now().since1970;
    fd::Value line = fd::Value::dictionary({{"kind", r.kind},
                                            {"source", r.source},
                                            {"file", r.file},
                                            {"application", r.application},
                                            {"uti", r.uti},
                                            {"time", r.time}});
    // Outbox::folder() locks the state, so it has to finish before the guard below is taken;
    // calling it under that guard would deadlock.
    const std::string root = Outbox::folder();
    fd::FileManager::defaultManager().createDirectory(root, true);
    if (auto text = fd::jsonText(line, fd::JsonStyle::Compact)) {
        // Append mode keeps the lines of earlier saves, including those from before a reset.
        if (FILE* f = std::fopen(fd::appendingPathComponent(root, kOutboxRecordFile).c_str(), "a")) {
            std::fprintf(f, "%s\n", text->c_str());
            std::fclose(f);
        }
    }
    std::lock_guard<std::mutex> guard(state().lock);
    state().records.push_back(std::move(r));
}

// The album's next free "IMG_NNNN" name with the extension.
std::string nextAlbumPath(const std::string& extension)
{
    const std::string folder = ui::ImagePickerController::albumFolder();
    fd::FileManager::defaultManager().createDirectory(folder, true);
    // One numbering serves pictures and videos, and gaps are not filled: with IMG_0003.JPG and
    // IMG_0010.mov present, the next name gets 0011. An empty or unreadable folder leaves 0, so
    // numbering starts at 0001.
    int highest = 0;
    for (const auto& name : fd::FileManager::defaultManager().contentsOfDirectory(folder).value_or(
             std::vector<std::string>{})) {
        int n = 0;
        // sizeof counts the terminating zero, so 5 - 1 skips the four prefix characters. sscanf
        // stops at the dot, reading 7 from "IMG_0007.mov"; names without a number there are passed
        // over.
        if (name.rfind(kAlbumPrefix, 0) == 0 && std::sscanf(name.c_str() + sizeof kAlbumPrefix - 1, "%d", &n) == 1)
            highest = std::max(highest, n);
    }
    char file[32];
    // The width of four is a minimum, so 10000 simply takes five digits. The buffer suits the
    // three-letter extensions passed here; snprintf would cut a much longer one short.
    std::snprintf(file, sizeof file, "%s%04d.%s", kAlbumPrefix, highest + 1, extension.c_str());
    return fd::appendingPathComponent(folder, file);
}

// A path in the folder not taken yet: the name, or the name with "-2",
// "-3", ... before its extension.
std::string freePath(const std::string& folder, const std::string& name)
{
    std::string path = fd::appendingPathComponent(folder, name);
    const std::string stem = fd::deletingPathExtension(name);
    const std::string ext = fd::pathExtension(name);
    // Each try starts again from the stem, so suffixes do not pile up: "a.pdf", "a-2.pdf",
    // "a-3.pdf". A name without an extension gets no trailing dot.
    for (int n = 2; fd::FileManager::defaultManager().fileExists(path); ++n)
        path = fd::appendingPathComponent(folder, stem + "-" + std::to_string(n) + (ext.empty() ? "" : "." + ext));
    return path;
}

// Holds the whole file in memory while copying. If the read fails, nothing is written.
bool copyFile(const std::string& from, const std::string& to)
{
    auto bytes = fd::readFileBytes(from);
    return bytes && fd::writeFileBytes(to, *bytes, true);
}

// Runs `save` once the photos permission allows it, then tells the
// completion (on a later turn).
void withPhotosAccess(std::function<std::string()> save, SaveCompletion completion)
{
    // Owns both callbacks, so it can outlive this call while the permission question is open. The
    // save runs only when access was granted; a missing completion is allowed.
    auto finish = [save = std::move(save), completion = std::move(completion)](bool granted) {
        std::string error = granted ? save() : std::string(kAlbumAccessDenied);
        if (completion) fd::dispatchAsyncMain([completion, error] { completion(error); });
    };
    if (fd::Permissions::status(fd::Permission::Photos) == fd::AuthorizationStatus::NotDetermined) {
        // finish has been moved away here, so the return is needed: running on would call an
        // emptied closure.
        fd::Permissions::request(fd::Permission::Photos, std::move(finish));
        return;
    }
    // With the permission already settled, the save runs before this function returns and only the
    // completion is deferred. Denied and Restricted both count as refused.
    finish(fd::Permissions::status(fd::Permission::Photos) == fd::AuthorizationStatus::Authorized);
}

}  // namespace

// --- outbox --------------------------------------------------------------------

std::string Outbox::folder()
{
    registerState();
    {
        std::lock_guard<std::mutex> guard(state().lock);
        // The string is copied out while the lock is held. Setting an empty path therefore brings
        // the default folder back.
        if (!state().folder.empty()) return state().folder;
    }
    return fd::appendingPathComponent(fd::deletingLastPathComponent(fd::homeDirectory()), kDefaultOutbox);
}

void Outbox::setFolder(std::string path)
{
    registerState();
    std::lock_guard<std::mutex> guard(state().lock);
    state().folder = std::move(path);
}

// Hands out a copy, so callers can walk it while further saves add records. It covers memory only
// and does not read the record file.
std::vector<OutboxRecord> Outbox::records()
{
    std::lock_guard<std::mutex> guard(state().lock);
    return state().records;
}

// --- album ---------------------------------------------------------------------

void imageWriteToSavedPhotosAlbum(std::shared_ptr<const ui::Image> image, SaveCompletion completion)
{
    if (!image) {
        if (fd::Permissions::status(fd::Permission::Photos) == fd::AuthorizationStatus::NotDetermined)
            fd::Permissions::request(fd::Permission::Photos, [](bool) {});
        return;
    }
    withPhotosAccess(
        [image] {
            // The name is picked inside the callback, after permission is granted, so no number is
            // chosen while the question is still open. The captured pointer keeps the image alive
            // until then.
            const std::string path = nextAlbumPath(kAlbumPictureExtension);
            if (!writePictureFile(*image, path)) return std::string("The picture could not be written");
            record({kRecordAlbumImage, "", path, "", "", 0});
            return std::string();
        },
        std::move(completion));
}

bool videoAtPathIsCompatibleWithSavedPhotosAlbum(const std::string& path)
{
    // Lower-casing lets "CLIP.MOV" through. The decision rests on the extension and on the file
    // existing; the content is not opened.
    const std::string ext = lower(fd::pathExtension(path));
    return std::find(kVideoExtensions.begin(), kVideoExtensions.end(), ext) != kVideoExtensions.end() &&
           fd::FileManager::defaultManager().fileExists(path);
}

void saveVideoAtPathToSavedPhotosAlbum(const std::string& path, SaveCompletion completion)
{
    withPhotosAccess(
        [path] {
            // Checked only after access is granted, so a refused permission is reported before an
            // unsuitable file is.
            if (!videoAtPathIsCompatibleWithSavedPhotosAlbum(path))
                return std::string("The video is not compatible with the album");
            // The source's extension keeps its case: "clip.MOV" may become "IMG_0001.MOV".
            const std::string to = nextAlbumPath(fd::pathExtension(path));
            if (!copyFile(path, to)) return std::string("The video could not be copied");
            record({kRecordAlbumVideo, path, to, "", "", 0});
            return std::string();
        },
        std::move(completion));
}

// --- open in -------------------------------------------------------------------

std::shared_ptr<DocumentInteractionController> DocumentInteractionController::interactionControllerWithURL(
    const std::string& url)
{
    auto controller = std::make_shared<DocumentInteractionController>();
    auto parsed = fd::Url::fromString(url);
    // A file address is reduced to its path; anything else, a plain path included, is taken as it
    // stands.
    controller->m_path = parsed && parsed->isFileUrl() ? parsed->path() : url;
    controller->m_name = fd::lastPathComponent(controller->m_path);
    return controller;
}

bool DocumentInteractionController::presentOpenInMenuFromRect_inView_animated(const ui::Rect&, ui::View*, bool)
{
    // A snapshot of the list, because the button handler turns a button index back into a name and
    // setApplications may change the shared list meanwhile.
    m_shownApplications = applications();
    if (m_shownApplications.empty() || !fd::FileManager::defaultManager().fileExists(m_path)) return false;
    dismissMenuAnimated(false);
    m_sheet = std::make_shared<ui::ActionSheet>("", this, std::string(kCancelTitle), std::nullopt, m_shownApplications);
    m_sheet->showInView(nullptr);
    return true;
}

void DocumentInteractionController::dismissMenuAnimated(bool animated)
{
    if (m_sheet && m_sheet->isVisible()) m_sheet->dismissWithClickedButtonIndex(m_sheet->cancelButtonIndex(), animated);
}

void DocumentInteractionController::actionSheet_clickedButtonAtIndex(ui::ActionSheet& sheet, long index)
{
    const long first = sheet.firstOtherButtonIndex();
    // Lets through only application buttons. With the first one at 0 and two applications, 0 and 1
    // pass, while 2, the Cancel button, returns here.
    if (first < 0 || index < first || index >= first + static_cast<long>(m_shownApplications.size())) return;
    // Copied rather than referenced, since a delegate that presents the menu again would replace
    // the list.
    const std::string application = m_shownApplications[static_cast<size_t>(index - first)];
    // Keeps the controller alive if a delegate call drops the last outside reference. It requires
    // that a shared_ptr owns the controller, as the factory arranges.
    auto self = shared_from_this();
    if (auto* d = m_delegate.get()) d->documentInteractionController_willBeginSendingToApplication(*this, application);
    const std::string folder = fd::appendingPathComponent(Outbox::folder(), application);
    fd::FileManager::defaultManager().createDirectory(folder, true);
    const std::string to = freePath(folder, m_name.empty() ? fd::lastPathComponent(m_path) : m_name);
    // Only a copy that succeeded leaves a record.
    if (copyFile(m_path, to)) record({kRecordOpenIn, m_path, to, application, m_uti, 0});
    if (auto* d = m_delegate.get()) d->documentInteractionController_didEndSendingToApplication(*this, application);
}

void DocumentInteractionController::actionSheet_didDismissWithButtonIndex(ui::ActionSheet&, long)
{
    auto self = shared_from_this();
    // Cleared before the delegate hears of it, so a new menu presented from that callback is not
    // wiped out afterwards.
    m_sheet.reset();
    if (auto* d = m_delegate.get()) d->documentInteractionControllerDidDismissOpenInMenu(*this);
}

// The list is shared by all controllers. An empty one makes presenting return false; a menu
// already showing keeps its own snapshot.
void DocumentInteractionController::setApplications(std::vector<std::string> applications)
{
    registerState();
    std::lock_guard<std::mutex> guard(state().lock);
    state().applications = std::move(applications);
}

std::vector<std::string> DocumentInteractionController::applications()
{
    std::lock_guard<std::mutex> guard(state().lock);
    return state().applications;
}

}  // namespace talvo::platform::media
