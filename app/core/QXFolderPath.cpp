/*
 * Turns the platform's Documents and Library search paths into the app's folder paths. Named
 * subfolders of either go through one helper that looks on disk at each call and creates what is
 * missing, so no path is cached here.
 */
#include "app/core/QXFolderPath.h"

#include "platform/foundation/FileManager.h"

namespace talvo::app {

namespace fd = platform::foundation;

namespace {

std::string firstOf(fd::SearchPathDirectory directory)
{
    auto paths = fd::searchPathForDirectories(directory, true);
    // With no search path the result is an empty string; front() on an empty list would be
    // undefined.
    return paths.empty() ? std::string() : paths.front();
}

std::string folderOnRequest(const std::string& base, const std::string& name)
{
    std::string path = fd::appendingPathComponent(base, name);
    auto& files = fd::FileManager::defaultManager();
    // No parent is made, so until Library/Support exists a subfolder of it isn't created, yet its
    // path is returned.
    if (!files.fileExists(path)) files.createDirectory(path, false);
    return path;
}

}  // namespace

std::string QXFolderPath::documentFolder()
{
    return firstOf(fd::SearchPathDirectory::Documents);
}

std::string QXFolderPath::folderPathInDocuments(const std::string& name)
{
    return folderOnRequest(documentFolder(), name);
}

std::string QXFolderPath::capturesFolder()
{
    return folderPathInDocuments("Captures");
}

std::string QXFolderPath::videosFolder()
{
    return folderPathInDocuments("Videos");
}

std::string QXFolderPath::supportFolder()
{
    return fd::appendingPathComponent(firstOf(fd::SearchPathDirectory::Library), "Support");
}

std::string QXFolderPath::folderPathInSupport(const std::string& name)
{
    return folderOnRequest(supportFolder(), name);
}

std::string QXFolderPath::eMapsFolder()
{
    return folderPathInSupport("EMaps");
}

std::string QXFolderPath::thumbsFolder()
{
    return folderPathInSupport("Thumbs");
}

}  // namespace talvo::app
