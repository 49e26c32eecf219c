// The app's folders: Documents for the user's content (captures, videos),
// Library/Support for the app's own files. Content folders are made on the
// first request; the support folder itself is made by the settings store.
#pragma once

#include <string>

namespace talvo::app {

class QXFolderPath {
public:
    static std::string documentFolder();
    // Documents/<name>, made when nothing is there yet (without intermediate
    // folders, failures ignored).
    static std::string folderPathInDocuments(const std::string& name);
    static std::string capturesFolder();
    static std::string videosFolder();
    // Library/Support; never made here.
    static std::string supportFolder();
    // Library/Support/<name>, made when nothing is there yet.
    static std::string folderPathInSupport(const std::string& name);
    static std::string eMapsFolder();
    static std::string thumbsFolder();
};

}  // namespace talvo::app
