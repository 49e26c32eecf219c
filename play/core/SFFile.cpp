#include "play/core/SFFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace Talvo::Play {

namespace {

// Piece size in which a mapping's backing file is filled.
constexpr unsigned kFillPiece = 65536;
// Longest path SFGetDiskFreeSpace looks at.
constexpr size_t kMaxMeasuredPath = 1023;

bool pathFits(const char* path)
{
    return path != nullptr && std::strlen(path) < kSFMaxPath;
}

}  // namespace

struct SFFileHolder {
    FILE* stream = nullptr;
};

// ---- CSFFile ----

CSFFile::CSFFile() : m_holder(new (std::nothrow) SFFileHolder) {}

CSFFile::~CSFFile()
{
    CloseFile();
    delete m_holder;
}

int CSFFile::SFCreateFile(const char* path, unsigned desiredAccess, unsigned /*shareMode*/, unsigned disposition,
                          unsigned /*flags*/)
{
    if (m_holder == nullptr || path == nullptr || m_holder->stream != nullptr) {
        return 0;
    }
    const char* mode = "a+b";
    if (desiredAccess == SF_GENERIC_READ) {
        mode = "rb";
    } else if (desiredAccess == SF_GENERIC_WRITE || disposition == SF_CREATE_ALWAYS) {
        mode = "wb";
    }
    m_holder->stream = std::fopen(path, mode);
    return m_holder->stream != nullptr ? 1 : 0;
}

int CSFFile::CloseFile()
{
    if (m_holder == nullptr || m_holder->stream == nullptr) {
        return 0;
    }
    const int result = std::fclose(m_holder->stream);
    m_holder->stream = nullptr;
    return result;
}

bool CSFFile::IsOpen() const
{
    return m_holder != nullptr && m_holder->stream != nullptr;
}

unsigned CSFFile::ReadFile(void* buffer, unsigned length)
{
    if (!IsOpen() || buffer == nullptr) {
        return 0;
    }
    return static_cast<unsigned>(std::fread(buffer, 1, length, m_holder->stream));
}

unsigned CSFFile::WriteFile(const void* data, unsigned length)
{
    if (!IsOpen() || data == nullptr) {
        return 0;
    }
    return static_cast<unsigned>(std::fwrite(data, 1, length, m_holder->stream));
}

// The move's own result is answered: 1 for every move, with no stream or past
// what a stream allows, reported a failed seek as done, and the reader went
// on reading from the old place.
int CSFFile::SeekFile(uint64_t offset, int origin)
{
    if (!IsOpen()) {
        return 0;
    }
    int whence = SEEK_SET;
    auto signedOffset = static_cast<off_t>(offset);
    if (origin == SF_SEEK_CURRENT) {
        whence = SEEK_CUR;
    } else if (origin == SF_SEEK_END) {
        whence = SEEK_END;
        signedOffset = -signedOffset;
    }
    return fseeko(m_holder->stream, signedOffset, whence) == 0 ? 1 : 0;
}

int64_t CSFFile::SFGetFileSize64()
{
    if (!IsOpen() || fseeko(m_holder->stream, 0, SEEK_END) != 0) {
        return -1;
    }
    return static_cast<int64_t>(ftello(m_holder->stream));
}

// The size's upper 32 bits go to the high part too: cut to 32 bits alone, a
// recording of 4 GiB or more reported a size a whole 4 GiB short (or none).
// Without a stream (or a size) there is no size to report: 0.
int CSFFile::SFGetFileSize(unsigned* high, unsigned* low)
{
    if (m_holder == nullptr) {
        return 0;
    }
    const int64_t size = SFGetFileSize64();
    if (size < 0) {
        return 0;
    }
    if (high != nullptr) {
        *high = static_cast<unsigned>(static_cast<uint64_t>(size) >> 32);
    }
    if (low != nullptr) {
        *low = static_cast<unsigned>(size);
    }
    return 1;
}

int CSFFile::SFGetFileStateInfo(const char* path, struct stat* status)
{
    if (path == nullptr || status == nullptr) {
        return -1;
    }
    return ::stat(path, status);
}

bool CSFFile::SFAccess(const char* path, int mode)
{
    return path != nullptr && ::access(path, mode) == 0;
}

int CSFFile::SFCreateDirectory(const char* path)
{
    // One folder level, made by the system call itself: a command line built
    // from the path ran whatever shell syntax a folder name held. Whether it
    // was made is for the caller to ask (SFAccess), as ever: the answer is 1.
    if (path != nullptr && *path != '\0') {
        ::mkdir(path, 0777);
    }
    return 1;
}

bool CSFFile::SFGetDiskFreeSpace(const char* path, uint64_t& freeBytes)
{
    if (path == nullptr) {
        return false;
    }
    const std::string text(path, strnlen(path, kMaxMeasuredPath));
    const size_t slash = text.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : text.substr(0, slash));
    struct statvfs fs;
    if (::statvfs(folder.c_str(), &fs) != 0) {
        return false;
    }
    freeBytes = static_cast<uint64_t>(fs.f_bavail) * static_cast<uint64_t>(fs.f_bsize);
    return true;
}

// ---- CSFFileMemory ----

enum SFMappingMode : int { SF_MAPPING_FILE = 0, SF_MAPPING_MEMORY = 1 };

struct SFMappingRecord {
    int fd = -1;
    unsigned char* block = nullptr;
    unsigned blockSize = 0;
    int mode = SF_MAPPING_MEMORY;
    char path[kSFMaxPath] = {};
};

CSFFileMemory::CSFFileMemory() = default;

CSFFileMemory::~CSFFileMemory()
{
    DestroyMapping();
    delete m_record;
}

int CSFFileMemory::CreateMapping(unsigned size, const char* path, int memoryOnly)
{
    if (m_record == nullptr) {
        m_record = new (std::nothrow) SFMappingRecord;
        if (m_record == nullptr) {
            return 0;
        }
    }
    m_record->mode = memoryOnly != 0 ? SF_MAPPING_MEMORY : SF_MAPPING_FILE;
    if (memoryOnly != 0) {
        return 1;
    }
    if (!pathFits(path) || m_record->fd >= 0) {
        return 0;
    }
    const int fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return 0;
    }
    // Real bytes rather than a hole: a view over a file that could not be
    // filled would fault when it is touched.
    static const unsigned char scratch[kFillPiece] = {};
    for (unsigned done = 0; done < size;) {
        const unsigned piece = size - done < kFillPiece ? size - done : kFillPiece;
        const ssize_t n = ::write(fd, scratch, piece);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            ::close(fd);
            return 0;
        }
        done += static_cast<unsigned>(n);
    }
    m_record->fd = fd;
    std::memset(m_record->path, 0, sizeof(m_record->path));
    std::strcpy(m_record->path, path);
    return 1;
}

void* CSFFileMemory::MapViewOfFile(unsigned offset, unsigned length)
{
    if (m_record == nullptr) {
        return nullptr;
    }
    if (m_record->mode == SF_MAPPING_MEMORY) {
        if (m_record->block == nullptr) {
            if (length == 0) {
                return nullptr;
            }
            m_record->block = static_cast<unsigned char*>(std::malloc(length));
            m_record->blockSize = m_record->block != nullptr ? length : 0;
        }
        return m_record->block;
    }
    if (m_record->fd < 0 || length == 0) {
        return nullptr;
    }
    void* view = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, m_record->fd, static_cast<off_t>(offset));
    return view == MAP_FAILED ? nullptr : view;
}

int CSFFileMemory::UnmapViewOfFile(void* address, unsigned length)
{
    if (m_record == nullptr || m_record->mode == SF_MAPPING_MEMORY || address == nullptr) {
        return m_record != nullptr && m_record->mode == SF_MAPPING_MEMORY ? 1 : 0;
    }
    return ::munmap(address, length) == 0 ? 1 : 0;
}

int CSFFileMemory::DestroyMapping()
{
    if (m_record == nullptr) {
        return 0;
    }
    if (m_record->fd >= 0) {
        ::close(m_record->fd);
        m_record->fd = -1;
        ::unlink(m_record->path);
        std::memset(m_record->path, 0, sizeof(m_record->path));
    }
    std::free(m_record->block);
    m_record->block = nullptr;
    m_record->blockSize = 0;
    return 1;
}

unsigned CSFFileMemory::GetBlockSize() const
{
    return m_record != nullptr ? m_record->blockSize : 0;
}

}  // namespace Talvo::Play
