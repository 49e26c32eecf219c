/*
 * Gives buffered file access through a table of operations that is chosen by path. CFile::open
 * picks an IFileSystem from the path prefix and sends the later stream calls through it;
 * FileDefaultOpt carries them out with the C library and POSIX. CFile keeps position, length and
 * last direction beside the stream, so each call that moves the stream has to update them too.
 * Directory walks go from findfirst through findnext to findclose, and the handle is the address
 * of a heap object that findclose frees.
 */
#include "base/Infra3/File.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

#include "base/Infra3/Error.h"
#include "base/Infra3/PrintLog.h"
#include "base/Infra3/SystemCall.h"

namespace Talvo {
namespace Infra {

namespace {

constexpr size_t kStreamBufferSize = 16384;

// Stream buffers handed to setvbuf, freed after the stream is closed.
std::mutex g_bufferMutex;
// The map is never destroyed, so files closed while the process is exiting can still look up their
// buffer. Callers must hold g_bufferMutex.
std::unordered_map<FILE*, std::unique_ptr<char[]>>& streamBuffers() {
    static auto* buffers = new std::unordered_map<FILE*, std::unique_ptr<char[]>>();
    return *buffers;
}

// Registered file systems by path prefix; entry 0 is never used.
struct FileSystemEntry {
    char prefix[256];
    IFileSystem* ops;
};
// Static storage starts out zeroed, so an unused slot has an empty prefix and null operations,
// which _findOpts skips.
FileSystemEntry g_fileSystems[32];

// State of a directory walk.
struct FindState {
    DIR* dir;
    // The directory as it was opened, needed to build the full path that stat takes for each
    // entry.
    std::string path;
};

// Cuts the name to fit and always terminates it: of a 300-character source, 259 characters and the
// final zero are stored.
void copyName(char (&dst)[260], const char* src) {
    size_t n = std::min(std::strlen(src), sizeof dst - 1);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

}  // namespace

IFileSystem::~IFileSystem() = default;

FileDefaultOpt::~FileDefaultOpt() = default;

FileDefaultOpt* FileDefaultOpt::instance() {
    // Stateless and used by files that may live until the very end of the
    // process, so it is made once and never destroyed.
    static FileDefaultOpt* const s_instance = new FileDefaultOpt();
    return s_instance;
}

// Turns the mode string into open flags itself, so that the descriptor can be opened with
// O_CLOEXEC. A missing or empty mode is a programming error and fatal, while a null path is
// reported through errno. For example, "rb+" gives O_RDWR without O_CREAT, so the file must exist;
// "ab" gives O_CREAT, O_APPEND and O_WRONLY.
FILE* FileDefaultOpt::fopen(const char* path, const char* mode) {
    INFRA_ASSERT(mode != NULL);
    size_t len = std::strlen(mode);
    INFRA_ASSERT(len > 0);
    if (path == nullptr) {
        errno = EINVAL;
        return nullptr;
    }

    const bool r = std::strchr(mode, 'r') != nullptr;
    const bool w = std::strchr(mode, 'w') != nullptr;
    const bool a = std::strchr(mode, 'a') != nullptr;
    const bool plus = std::strchr(mode, '+') != nullptr;

    // Close-on-exec keeps the descriptor from leaking into programs that the process starts.
    int flags = O_CLOEXEC;
    if (!r) flags |= O_CREAT;
    if (a) flags |= O_APPEND;
    if (w) flags |= O_TRUNC;
    if (plus) {
        flags |= O_RDWR;
    } else if ((w && !r) || (a && !r && !w)) {
        flags |= O_WRONLY;
    } else {
        flags |= O_RDONLY;
    }

    int fd = ::open(path, flags, 0666);
    if (fd < 0) return nullptr;
    FILE* stream = ::fdopen(fd, mode);
    // When fdopen fails the descriptor still belongs to this function and has to be closed. The
    // close may change errno, so the reason for the failure is put back afterwards.
    if (stream == nullptr) {
        int saved = errno;
        ::close(fd);
        errno = saved;
        return nullptr;
    }
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kStreamBufferSize]);
    // setvbuf has to come before any other operation on the stream. The stream only borrows the
    // buffer, so the map keeps it alive until fclose. If the allocation or setvbuf fails, the
    // stream goes on with its default buffering.
    if (buffer && ::setvbuf(stream, buffer.get(), _IOFBF, kStreamBufferSize) == 0) {
        std::lock_guard<std::mutex> lock(g_bufferMutex);
        streamBuffers()[stream] = std::move(buffer);
    }
    return stream;
}

int FileDefaultOpt::fclose(FILE* stream) {
    if (stream == nullptr) return EOF;
    // Take the buffer out before closing: once the stream is closed its
    // address may be handed to another thread's stream.
    std::unique_ptr<char[]> buffer;
    {
        std::lock_guard<std::mutex> lock(g_bufferMutex);
        auto it = streamBuffers().find(stream);
        if (it != streamBuffers().end()) {
            buffer = std::move(it->second);
            streamBuffers().erase(it);
        }
    }
    // Closing still writes out data from the buffer. The local owner frees it only when the
    // function returns, after this call is done.
    return ::fclose(stream);
}

size_t FileDefaultOpt::fread(void* data, size_t size, size_t count, FILE* stream) {
    return ::fread(data, size, count, stream);
}

size_t FileDefaultOpt::fwrite(const void* data, size_t size, size_t count, FILE* stream) {
    return ::fwrite(data, size, count, stream);
}

// Flushing the stream only hands the data to the kernel; fsync then waits until it reaches the
// device. Zero means both steps worked. On a descriptor that cannot be synced, such as a pipe, the
// result is a failure even though the data was passed on.
int FileDefaultOpt::fflush(FILE* stream) {
    int ret = ::fflush(stream);
    if (ret != 0) return ret;
    return ::fsync(::fileno(stream));
}

int FileDefaultOpt::fseek(FILE* stream, int64_t offset, int whence) {
    return ::fseeko(stream, static_cast<off_t>(offset), whence);
}

int64_t FileDefaultOpt::ftell(FILE* stream) { return static_cast<int64_t>(::ftello(stream)); }

char* FileDefaultOpt::fgets(char* buffer, int size, FILE* stream) { return ::fgets(buffer, size, stream); }

int FileDefaultOpt::fputs(const char* text, FILE* stream) { return ::fputs(text, stream); }

int FileDefaultOpt::rename(const char* oldPath, const char* newPath) { return ::rename(oldPath, newPath); }

int FileDefaultOpt::remove(const char* path) { return ::remove(path); }

FindHandle FileDefaultOpt::findfirst(const char* pattern, FileInfo* info) {
    if (pattern == nullptr || info == nullptr) return -1;
    std::string dir(pattern, std::min<size_t>(std::strlen(pattern), 127));
    if (!dir.empty() && dir.back() == '*') dir.pop_back();
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return -1;
    auto* state = new FindState{d, dir};
    FindHandle handle = reinterpret_cast<FindHandle>(state);
    if (findnext(handle, info) != 0) {
        findclose(handle);
        return -1;
    }
    return handle;
}

// Fills info with the next entry in the order readdir gives. The end of the directory and a read
// error both return -1, and the handle stays open until findclose.
int FileDefaultOpt::findnext(FindHandle handle, FileInfo* info) {
    if (handle == -1 || handle == 0 || info == nullptr) return -1;
    auto* state = reinterpret_cast<FindState*>(handle);
    for (;;) {
        struct dirent* entry = ::readdir(state->dir);
        if (entry == nullptr) return -1;
        // A name that does not fit is passed over rather than cut, since a shortened name would
        // refer to no file or to a different one.
        if (std::strlen(entry->d_name) >= sizeof info->name) continue;
        copyName(info->name, entry->d_name);
        std::string full = state->path + "/" + entry->d_name;
        struct stat st;
        // stat follows symbolic links, so a link to a directory is reported with the directory
        // attribute and with the data of its target.
        if (::stat(full.c_str(), &st) == 0) {
            // POSIX defines st_ctime as the last change of the file's status, so a chmod moves
            // this value too.
            info->time_create = static_cast<int64_t>(st.st_ctime);
            info->time_access = static_cast<int64_t>(st.st_atime);
            info->time_write = static_cast<int64_t>(st.st_mtime);
            info->size = static_cast<uint64_t>(st.st_size);
            uint32_t attrib = 0;
            if (S_ISDIR(st.st_mode)) attrib |= fileAttribDirectory;
            // Only the write bit of the owner counts here, not whether the calling process may
            // write.
            if ((st.st_mode & S_IWUSR) == 0) attrib |= fileAttribReadOnly;
            info->attrib = attrib;
        } else {
            // A dangling link or an entry that vanished: the name only.
            info->time_create = info->time_access = info->time_write = 0;
            info->size = 0;
            info->attrib = 0;
        }
        return 0;
    }
}

// Frees the state as well as closing the directory, so the handle must not be used again, whatever
// the return value.
int FileDefaultOpt::findclose(FindHandle handle) {
    if (handle == -1 || handle == 0) return -1;
    auto* state = reinterpret_cast<FindState*>(handle);
    int ret = ::closedir(state->dir);
    delete state;
    return ret;
}

int FileDefaultOpt::mkdir(const char* path) { return ::mkdir(path, 0777); }

int FileDefaultOpt::rmdir(const char* path) { return ::rmdir(path); }

// Each output pointer may be null, and on failure the others receive 0. f_bavail counts the blocks
// open to ordinary users, while f_bfree also includes those reserved for the superuser. With a
// unit of 4096 and 1000 available blocks, available becomes 4096000 bytes.
int FileDefaultOpt::statfs(const char* path, uint64_t* available, uint64_t* total, uint64_t* free) {
    struct statvfs sv;
    int ret = path != nullptr ? ::statvfs(path, &sv) : -1;
    uint64_t a = 0, t = 0, f = 0;
    if (ret == 0) {
        // Block counts are in units of the fragment size.
        const uint64_t unit = sv.f_frsize != 0 ? sv.f_frsize : sv.f_bsize;
        a = unit * static_cast<uint64_t>(sv.f_bavail);
        t = unit * static_cast<uint64_t>(sv.f_blocks);
        f = unit * static_cast<uint64_t>(sv.f_bfree);
    }
    if (available != nullptr) *available = a;
    if (total != nullptr) *total = t;
    if (free != nullptr) *free = f;
    return ret;
}

int FileDefaultOpt::access(const char* path, int mode) { return ::access(path, mode); }

int FileDefaultOpt::stat(const char* path, FileInfo* info) {
    if (path == nullptr || info == nullptr) return -1;
    struct stat st;
    int ret = ::stat(path, &st);
    if (ret != 0) return ret;
    // The name is the path as passed in, not just its last part, and attrib below holds the raw
    // st_mode bits, whereas findnext builds attribute flags.
    copyName(info->name, path);
    info->attrib = static_cast<uint32_t>(st.st_mode);
    info->time_create = static_cast<int64_t>(st.st_ctime);
    info->time_access = static_cast<int64_t>(st.st_atime);
    info->time_write = static_cast<int64_t>(st.st_mtime);
    info->size = static_cast<uint64_t>(st.st_size);
    return 0;
}

long FileDefaultOpt::writev(int, const io_vec*, int) { return -1; }

// The lowest matching slot wins, not the longest prefix: with "/a" in slot 1 and "/a/b" in slot 2,
// the path "/a/b/c" goes to slot 1. A null path or one without a match gets the default
// operations, so the result is never null.
IFileSystem* _findOpts(const char* path) {
    if (path != nullptr) {
        for (int i = 1; i < 32; ++i) {
            const FileSystemEntry& e = g_fileSystems[i];
            if (e.prefix[0] == '\0' || e.ops == nullptr) continue;
            if (std::strncmp(path, e.prefix, std::strlen(e.prefix)) == 0) return e.ops;
        }
    }
    return FileDefaultOpt::instance();
}

// ---------------------------------------------------------------------------

struct CFile::Internal {
    FILE* m_file = nullptr;
    // Contents returned by load. This object owns them and frees them in close, so the caller's
    // pointer ends there.
    unsigned char* m_buffer = nullptr;
    uint64_t m_length = 0;
    uint64_t m_position = 0;
    IFileSystem* m_ops = FileDefaultOpt::instance();
    // Last stream direction; C streams need a positioning call between a read
    // and a following write (and the other way round).
    enum Direction { none, reading, writing } m_direction = none;
    // A read gave fewer bytes than asked (the end of the file, a failed
    // read): the stream keeps that state until it is moved, so a move to the
    // place it is at is made all the same, or a read there would fail again
    // although the file has the bytes by now.
    bool m_readShort = false;

    void switchTo(Direction d) {
        // A seek by 0 from the current place moves nothing, but it counts as the positioning call
        // that C requires between the two directions.
        if (m_direction != none && m_direction != d) m_ops->fseek(m_file, 0, SEEK_CUR);
        m_direction = d;
    }
    uint64_t streamPosition() {
        int64_t pos = m_ops->ftell(m_file);
        return pos < 0 ? 0 : static_cast<uint64_t>(pos);
    }
    // Length by seeking to the end and back; 0 when that fails.
    uint64_t measureLength() {
        int64_t pos = m_ops->ftell(m_file);
        if (pos < 0 || m_ops->fseek(m_file, 0, SEEK_END) != 0) return 0;
        int64_t len = m_ops->ftell(m_file);
        m_ops->fseek(m_file, pos, SEEK_SET);
        // The seeks just made count as positioning calls, so either a read or a write may follow
        // directly.
        m_direction = none;
        return len < 0 ? 0 : static_cast<uint64_t>(len);
    }
};

CFile::CFile() : m_internal(new Internal) {}

CFile::~CFile() {
    close();
    delete m_internal;
}

// A file or buffer held from before is closed first, even if the new open then fails. The members
// are filled in only after fopen has succeeded, so a failed open leaves the object closed.
bool CFile::open(const char* name, unsigned int flags) {
    if (m_internal->m_file != nullptr || m_internal->m_buffer != nullptr) close();
    if (name == nullptr) return false;

    const char* mode = nullptr;
    switch (flags & modeAccessMask) {
    case modeRead:
        mode = "rb";
        break;
    case modeWrite:
        mode = (flags & modeNoTruncate) ? "ab" : "wb";
        break;
    // Without modeCreate the file has to exist already, as "rb+" does not create it. With
    // modeCreate, modeNoTruncate decides between keeping the contents and appending, or starting
    // with an empty file.
    case modeReadWrite:
        if ((flags & modeCreate) == 0) {
            mode = "rb+";
        } else {
            mode = (flags & modeNoTruncate) ? "ab+" : "wb+";
        }
        break;
    default:
        // No mode string for this access value.
        errno = EINVAL;
        return false;
    }

    IFileSystem* ops = _findOpts(name);
    FILE* file = ops->fopen(name, mode);
    if (file == nullptr) return false;

    Internal& in = *m_internal;
    in.m_ops = ops;
    in.m_file = file;
    in.m_direction = Internal::none;
    // The stream is asked instead of assuming 0, because a stream in append mode may start at the
    // end.
    in.m_position = in.streamPosition();
    // Creating without modeNoTruncate means a newly emptied file, so no stat is needed. A length
    // of 0 is not final in any case: getLength measures again when it finds 0.
    if ((flags & (modeCreate | modeNoTruncate)) == modeCreate) {
        in.m_length = 0;
    } else {
        FileInfo info;
        in.m_length = ops->stat(name, &info) == 0 ? info.size : 0;
    }
    return true;
}

void CFile::close() {
    Internal& in = *m_internal;
    if (in.m_file != nullptr) {
        // Has to go through the operations that opened the stream, so m_ops is set back to the
        // default only at the end. A second close finds null members and does nothing.
        in.m_ops->fclose(in.m_file);
        in.m_file = nullptr;
    }
    in.m_length = 0;
    in.m_position = 0;
    in.m_direction = Internal::none;
    delete[] in.m_buffer;
    in.m_buffer = nullptr;
    in.m_ops = FileDefaultOpt::instance();
}

// Reads the whole file into a buffer that stays owned by this object. Calling it again while a
// buffer is held is fatal, so unload has to come in between. Null is returned for an empty file as
// well as for a failure.
unsigned char* CFile::load(const char* name) {
    INFRA_ASSERT(!m_internal->m_buffer);
    if (!open(name, modeNoTruncate)) return nullptr;
    Internal& in = *m_internal;
    // A size of 0 can also mean that stat failed or that the file system reports none, so the
    // length is measured by seeking before the file is taken as empty.
    if (in.m_length == 0) in.m_length = in.measureLength();
    const uint64_t length = in.m_length;
    if (length == 0) return nullptr;

    // The first test matters where size_t has 32 bits: a length of 5 GiB would turn into 1 GiB in
    // the cast, and the buffer would be too small for the length used later.
    if (length > static_cast<uint64_t>(SIZE_MAX) ||
        (in.m_buffer = new (std::nothrow) unsigned char[static_cast<size_t>(length)]) == nullptr) {
        logError("CFile::load(): filename(%s), length(%llu), no memory\n", name,
                 static_cast<unsigned long long>(length));
        close();
        return nullptr;
    }
    seek(0, begin);
    // Cleared so that a read which simply meets the end of the file does not log an older error.
    // The value is saved right after the read, before other calls can change it.
    errno = 0;
    long got = read(in.m_buffer, static_cast<size_t>(length));
    if (got >= 0 && static_cast<uint64_t>(got) == length) return in.m_buffer;

    // Short read: show what the descriptor refers to, then say what was read.
    const int err = errno;
    const std::string command = "ls -lh /proc/" + std::to_string(static_cast<int>(::syscall(SYS_gettid))) + "/fd/" +
                                std::to_string(::fileno(in.m_file));
    systemCall(command.c_str());
    logError("CFile::load(): filename(%s), length(%llu), ret(%ld), %s\n", name,
             static_cast<unsigned long long>(length), got, std::strerror(err));
    // Comes last, because the listing above needs the descriptor to be still open.
    unload();
    return nullptr;
}

void CFile::unload() {
    close();
    delete[] m_internal->m_buffer;
    m_internal->m_buffer = nullptr;
}

// Returns the number of bytes read, which may be less than asked. The end of the file and a read
// error both show as a short count; -1 means only that no file is open.
long CFile::read(void* data, size_t len) {
    Internal& in = *m_internal;
    if (in.m_file == nullptr) return -1;
    in.switchTo(Internal::reading);
    size_t n = in.m_ops->fread(data, 1, len, in.m_file);
    in.m_position += n;
    if (n < len) in.m_readShort = true;
    return static_cast<long>(n);
}

long CFile::write(const void* data, size_t len) {
    Internal& in = *m_internal;
    if (in.m_file == nullptr) return -1;
    in.switchTo(Internal::writing);
    size_t n = in.m_ops->fwrite(data, 1, len, in.m_file);
    // The position is taken from the stream rather than added up, because in append mode the data
    // goes to the end wherever the position was before.
    in.m_position = in.streamPosition();
    // Overwriting inside the file must not shrink the length: with length 100, writing 10 bytes at
    // 20 gives position 30 and keeps 100.
    in.m_length = std::max(in.m_length, in.m_position);
    return static_cast<long>(n);
}

bool CFile::flush() {
    Internal& in = *m_internal;
    if (in.m_file == nullptr) return false;
    int ret = in.m_ops->fflush(in.m_file);
    in.m_position = in.streamPosition();
    in.m_length = std::max(in.m_length, in.m_position);
    return ret == 0;
}

// Returns the new position, or 0 on failure, so a result of 0 alone does not tell a failure from a
// move to the start. Moves from the current place are turned into absolute ones: position 100 and
// offset -30 give a seek to 70.
uint64_t CFile::seek(int64_t offset, SeekPosition whence) {
    Internal& in = *m_internal;
    if (in.m_file == nullptr) return 0;
    int ret;
    if (whence == begin || whence == current) {
        int64_t target;
        if (whence == begin) {
            target = offset;
        } else if (__builtin_add_overflow(static_cast<int64_t>(in.m_position), offset, &target)) {
            return 0;
        }
        // The stream is already there, so the call is saved. The direction is left as it was, and
        // switchTo still makes its positioning call if the next operation goes the other way.
        if (target >= 0 && static_cast<uint64_t>(target) == in.m_position && !in.m_readShort) return in.m_position;
        if (target < 0) return 0;
        ret = in.m_ops->fseek(in.m_file, target, SEEK_SET);
    } else if (whence == end) {
        ret = in.m_ops->fseek(in.m_file, offset, SEEK_END);
    } else {
        return 0;
    }
    if (ret != 0) return 0;
    in.m_direction = Internal::none;
    in.m_readShort = false;
    // Read back from the stream, since for a move from the end the resulting position is not known
    // beforehand.
    in.m_position = in.streamPosition();
    return in.m_position;
}

uint64_t CFile::getPosition() { return m_internal->m_file != nullptr ? m_internal->m_position : 0; }

uint64_t CFile::getLength() {
    Internal& in = *m_internal;
    if (in.m_file == nullptr) return 0;
    // Zero stands for both unknown and empty, so an empty file is measured on each call. A length
    // other than 0 is kept, and growth caused by another writer does not show here.
    if (in.m_length != 0) return in.m_length;
    in.m_length = in.measureLength();
    return in.m_length;
}

char* CFile::gets(char* buffer, size_t size) {
    Internal& in = *m_internal;
    if (in.m_file == nullptr || buffer == nullptr || size == 0) return nullptr;
    in.switchTo(Internal::reading);
    // fgets takes an int, so larger sizes are capped at INT_MAX. The size includes the final zero:
    // with 6, reading from "hello world" gives "hello" and moves the position by 5.
    int n = size > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
    char* ret = in.m_ops->fgets(buffer, n, in.m_file);
    if (ret != nullptr) in.m_position += std::strlen(ret);
    return ret;
}

// Writes the text as it is, without adding a line end, and returns false for a null text or when
// no file is open.
bool CFile::puts(const char* text) {
    Internal& in = *m_internal;
    if (in.m_file == nullptr || text == nullptr) return false;
    in.switchTo(Internal::writing);
    if (in.m_ops->fputs(text, in.m_file) < 0) return false;
    in.m_position += std::strlen(text);
    in.m_length = std::max(in.m_length, in.m_position);
    return true;
}

bool CFile::isOpen() { return m_internal->m_file != nullptr; }

long CFile::writev(const io_vec* vectors, int count) {
    Internal& in = *m_internal;
    if (in.m_file == nullptr) return -1;
    long n = in.m_ops->writev(::fileno(in.m_file), vectors, count);
    // A failed or empty write leaves position and length as they were.
    if (n > 0) {
        in.m_position += static_cast<uint64_t>(n);
        in.m_length = std::max(in.m_length, in.m_position);
    }
    return n;
}

// Needs no open file. The path is matched against the registered prefixes just as in open, so both
// ask the same file system.
bool CFile::access(const char* path, int mode) {
    if (path == nullptr) return false;
    return _findOpts(path)->access(path, mode) == 0;
}

}  // namespace Infra
}  // namespace Talvo
