/*
 * Takes paths apart and joins them as text, and works on the files they name. The path functions
 * do not look at the disk; those that split a path drop trailing slashes first but keep a lone
 * "/". The FileManager methods hold no state and turn system calls into a bool or an optional.
 * Where a method takes an error pointer, failWith() fills it with the action, the path and the
 * reason.
 */
#include "platform/foundation/FileManager.h"

#include <sys/stat.h>
#include <sys/statfs.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/foundation/Data.h"
#include "platform/foundation/Platform.h"

namespace talvo::platform::foundation {

namespace fs = std::filesystem;

namespace {

// Returns false every time, so a caller can write "return ok || failWith(...)" and have the
// message built only on failure. A null error pointer just drops the message.
bool failWith(std::string* error, const std::string& what, const std::string& path, const std::string& reason)
{
    if (error) *error = what + " \"" + path + "\": " + reason;
    return false;
}

}  // namespace

std::string homeDirectory() { return Platform::config().home; }

std::string expandTildeInPath(const std::string& path)
{
    if (path == "~") return homeDirectory();
    // substr(1) keeps the slash, so "~/a" becomes the home folder plus "/a". A form such as
    // "~name/a" does not match and comes back unchanged.
    if (path.rfind("~/", 0) == 0) return homeDirectory() + path.substr(1);
    return path;
}

std::vector<std::string> searchPathForDirectories(SearchPathDirectory directory, bool expandTilde)
{
    std::string p = directory == SearchPathDirectory::Documents ? "~/Documents" : "~/Library";
    return {expandTilde ? expandTildeInPath(p) : p};
}

// One slash joins the parts: "a/" and "/b" give "a/b", and "/" and "b" give "/b". An empty base
// returns the component untouched, leading slashes included; a component of slashes alone adds
// nothing.
std::string appendingPathComponent(const std::string& base, const std::string& component)
{
    if (base.empty()) return component;
    std::string b = base;
    while (b.size() > 1 && b.back() == '/') b.pop_back();
    size_t start = component.find_first_not_of('/');
    std::string c = start == std::string::npos ? "" : component.substr(start);
    if (c.empty()) return b;
    return b == "/" ? "/" + c : b + "/" + c;
}

std::string lastPathComponent(const std::string& path)
{
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    size_t slash = p.rfind('/');
    return slash == std::string::npos || p == "/" ? p : p.substr(slash + 1);
}

// "a/b/" gives "a", "/a" gives "/", and a single name without a slash gives empty text.
std::string deletingLastPathComponent(const std::string& path)
{
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    size_t slash = p.rfind('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : p.substr(0, slash);
}

std::string pathExtension(const std::string& path)
{
    std::string last = lastPathComponent(path);
    size_t dot = last.rfind('.');
    // A dot in first place belongs to a hidden name and starts no extension: ".profile" gives
    // nothing, while "a.tar.gz" gives "gz".
    return dot == std::string::npos || dot == 0 ? "" : last.substr(dot + 1);
}

std::string deletingPathExtension(const std::string& path)
{
    std::string ext = pathExtension(path);
    if (ext.empty()) return path;
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    // The trailing slashes had to go first, because pathExtension() ignores them and the count
    // from the end would otherwise be off. "dir/a.txt/" shrinks to 9 characters; taking off 3 and
    // the dot leaves "dir/a".
    return p.substr(0, p.size() - ext.size() - 1);
}

FileManager& FileManager::defaultManager()
{
    static FileManager manager;
    return manager;
}

bool FileManager::fileExists(const std::string& path, bool* isDirectory) const
{
    struct stat st {};
    // stat follows symbolic links, so a link to nothing counts as missing. isDirectory is left as
    // it was in that case.
    if (::stat(path.c_str(), &st) != 0) return false;
    if (isDirectory) *isDirectory = S_ISDIR(st.st_mode);
    return true;
}

bool FileManager::createDirectory(const std::string& path, bool withIntermediates, std::string* error) const
{
    std::error_code ec;
    if (withIntermediates) {
        bool dir = false;
        if (fileExists(path, &dir)) return dir || failWith(error, "create folder", path, "a file is in the way");
        fs::create_directories(path, ec);
        return !ec || failWith(error, "create folder", path, ec.message());
    }
    if (::mkdir(path.c_str(), 0755) != 0) return failWith(error, "create folder", path, std::strerror(errno));
    return true;
}

std::optional<std::vector<std::string>> FileManager::contentsOfDirectory(const std::string& path,
                                                                         std::string* error) const
{
    std::error_code ec;
    std::vector<std::string> names;
    // A failed open or step sets ec and ends the loop; names gathered so far are then dropped in
    // favour of the error.
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    if (ec) {
        failWith(error, "list folder", path, ec.message());
        return std::nullopt;
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool FileManager::removeItem(const std::string& path, std::string* error) const
{
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is gone can still be
    // removed.
    if (!fs::exists(fs::symlink_status(path, ec))) return failWith(error, "remove", path, "no such file");
    fs::remove_all(path, ec);
    return !ec || failWith(error, "remove", path, ec.message());
}

bool FileManager::moveItem(const std::string& from, const std::string& to, std::string* error) const
{
    struct stat st {};
    // rename would silently replace an existing file, hence this test; with lstat even a dangling
    // link counts as existing.
    if (::lstat(to.c_str(), &st) == 0) return failWith(error, "move to", to, "the destination exists");
    if (::rename(from.c_str(), to.c_str()) != 0) return failWith(error, "move", from, std::strerror(errno));
    return true;
}

bool FileManager::createFile(const std::string& path, const Bytes& data) const
{
    return writeFileBytes(path, data, true);
}

std::optional<Bytes> FileManager::contents(const std::string& path) const { return readFileBytes(path); }

std::optional<FileAttributes> FileManager::attributesOfItem(const std::string& path, std::string* error) const
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        failWith(error, "attributes of", path, std::strerror(errno));
        return std::nullopt;
    }
    FileAttributes a;
    a.size = static_cast<uint64_t>(st.st_size);
    a.modificationDate = Date{static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9};
    a.directory = S_ISDIR(st.st_mode);
    return a;
}

std::optional<FileSystemAttributes> FileManager::attributesOfFileSystem(const std::string& path,
                                                                        std::string* error) const
{
    struct statfs sf {};
    if (::statfs(path.c_str(), &sf) != 0) {
        failWith(error, "file system of", path, std::strerror(errno));
        return std::nullopt;
    }
    FileSystemAttributes a;
    // Block counts are in fragment-size units (the same as the block size on
    // most file systems).
    auto unit = static_cast<uint64_t>(sf.f_frsize ? sf.f_frsize : sf.f_bsize);
    a.size = static_cast<uint64_t>(sf.f_blocks) * unit;
    // f_bavail leaves out blocks reserved for the superuser, so this can be less than all unused
    // space. 1000 blocks of 4096 bytes give 4096000.
    a.freeSize = static_cast<uint64_t>(sf.f_bavail) * unit;
    return a;
}

}  // namespace talvo::platform::foundation
