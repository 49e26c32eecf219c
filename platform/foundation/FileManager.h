// Files of the app's sandbox: the home folder given at the platform's start
// holds "Documents" and "Library"; the bundle is a separate folder. Paths
// are plain strings, as the platform hands them out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace talvo::platform::foundation {

enum class SearchPathDirectory { Documents, Library };

// The user-domain folder of that kind: one entry, "~/Documents" style unless
// the tilde is expanded.
std::vector<std::string> searchPathForDirectories(SearchPathDirectory directory, bool expandTilde);
std::string homeDirectory();
// A leading "~" (alone or before "/") becomes the home folder.
std::string expandTildeInPath(const std::string& path);

// Path text operations, as the platform's string type offers them.
std::string appendingPathComponent(const std::string& base, const std::string& component);
std::string lastPathComponent(const std::string& path);
std::string deletingLastPathComponent(const std::string& path);
std::string pathExtension(const std::string& path);
std::string deletingPathExtension(const std::string& path);

struct FileAttributes {
    uint64_t size = 0;
    Date modificationDate;
    bool directory = false;
};

struct FileSystemAttributes {
    uint64_t size = 0;      // bytes of the file system
    uint64_t freeSize = 0;  // bytes available to the app
};

class FileManager {
public:
    static FileManager& defaultManager();

    bool fileExists(const std::string& path, bool* isDirectory = nullptr) const;
    // Without intermediates the parent must exist and the folder must not
    // (an existing folder is an error); with them, existing folders are fine.
    bool createDirectory(const std::string& path, bool withIntermediates, std::string* error = nullptr) const;
    // The entry names of a folder (hidden ones included), sorted.
    std::optional<std::vector<std::string>> contentsOfDirectory(const std::string& path,
                                                                std::string* error = nullptr) const;
    // Removes a file or a folder with everything in it.
    bool removeItem(const std::string& path, std::string* error = nullptr) const;
    // Fails when the destination exists.
    bool moveItem(const std::string& from, const std::string& to, std::string* error = nullptr) const;
    // Writes a file atomically, replacing one that exists.
    bool createFile(const std::string& path, const Bytes& contents) const;
    std::optional<Bytes> contents(const std::string& path) const;
    std::optional<FileAttributes> attributesOfItem(const std::string& path, std::string* error = nullptr) const;
    // Size and free space of the file system that holds the path (statfs).
    std::optional<FileSystemAttributes> attributesOfFileSystem(const std::string& path,
                                                               std::string* error = nullptr) const;
};

}  // namespace talvo::platform::foundation
