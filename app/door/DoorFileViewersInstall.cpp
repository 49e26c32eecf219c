// The door mode's media viewer and file player lent to the camera mode's
// local files page (declared in app/shell/LocalFileViewers.h).
#include "app/core/QXPubfun.h"
#include "app/door/DoorMediaScrollViewController.h"
#include "app/door/DoorPhoto.h"
#include "app/door/DoorPlaybackVideoController.h"
#include "app/shell/LocalFileViewers.h"

namespace talvo::app {

// Registers two factories that build a new controller on each call. They capture nothing, so they
// can run long after this function has returned.
void installDoorFileViewers()
{
    LocalFileViewers viewers;
    viewers.makePictureViewer = [](const std::vector<std::string>& paths,
                                   size_t index) -> std::shared_ptr<platform::ui::ViewController> {
        std::vector<std::shared_ptr<DoorPhoto>> photos;
        // Each path becomes a photo with just its picPath set. The order is kept and no path is
        // skipped, so index still points at the same file in the new list; it is passed on without
        // a range check.
        for (const std::string& path : paths) {
            auto photo = std::make_shared<DoorPhoto>();
            photo->picPath = path;
            photos.push_back(std::move(photo));
        }
        auto viewer = std::make_shared<DoorMediaScrollViewController>(std::move(photos), index);
        viewer->setTitle(QXPubfun::DPLocalizedString("image"));
        return viewer;
    };
    viewers.makeVideoPlayer = [](const std::string& path) -> std::shared_ptr<platform::ui::ViewController> {
        // The player gets its title and file path before the caller receives it.
        auto player = std::make_shared<DoorPlaybackVideoController>();
        player->setTitle(QXPubfun::DPLocalizedString("video"));
        player->setMFileUrl(path);
        return player;
    };
    setLocalFileViewers(std::move(viewers));
}

}  // namespace talvo::app
