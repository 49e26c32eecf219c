// The picture viewer and the video player the local files page opens: the
// door mode's own (its media viewer and its file player), reached through
// makers so the shell does not link the door library. The door library
// registers them (installDoorFileViewers, declared here and defined with
// app/door); a program that runs the app calls it once before the launch.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace talvo::platform::ui {
class ViewController;
}

namespace talvo::app {

struct LocalFileViewers {
    // The pictures (file paths) shown from the one at `index`.
    std::function<std::shared_ptr<platform::ui::ViewController>(const std::vector<std::string>& paths, size_t index)>
        makePictureViewer;
    // The recording at the path, played.
    std::function<std::shared_ptr<platform::ui::ViewController>(const std::string& path)> makeVideoPlayer;
};

void setLocalFileViewers(LocalFileViewers viewers);
const LocalFileViewers& localFileViewers();

// Registers the door mode's viewer and player.
void installDoorFileViewers();

}  // namespace talvo::app
