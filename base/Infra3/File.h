// Buffered files with their own position and length bookkeeping, and the
// file-system operations they go through.
//
// Every file operation of CFile goes through an IFileSystem chosen by the
// path's prefix (_findOpts); paths that match no registered prefix use
// FileDefaultOpt, which maps onto the C library.
//
// Lengths and positions are 64-bit everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace Talvo {
namespace Infra {

// One buffer of a gathered write.
struct io_vec {
    const void* base;
    size_t len;
};

// What stat, findfirst and findnext report about a file.
struct FileInfo {
    char name[260];       // zero-terminated
    uint32_t attrib;      // stat: raw mode bits; findfirst/findnext: 0x10 directory, 0x01 read-only
    int64_t time_create;  // status change time, seconds
    int64_t time_access;  // seconds
    int64_t time_write;   // modification time, seconds
    uint64_t size;        // bytes
};
static_assert(sizeof(FileInfo) == 296, "FileInfo layout");
static_assert(offsetof(FileInfo, attrib) == 260, "FileInfo layout");
static_assert(offsetof(FileInfo, time_create) == 264, "FileInfo layout");
static_assert(offsetof(FileInfo, time_access) == 272, "FileInfo layout");
static_assert(offsetof(FileInfo, time_write) == 280, "FileInfo layout");
static_assert(offsetof(FileInfo, size) == 288, "FileInfo layout");

// Attribute bits reported by findfirst/findnext.
enum : uint32_t {
    fileAttribReadOnly = 0x01,
    fileAttribDirectory = 0x10,
};

// Handle of a directory walk (findfirst/findnext/findclose); -1 is "none".
using FindHandle = long;

// The operations of one file system. Results follow the C library functions of
// the same names unless noted.
class IFileSystem {
public:
    virtual ~IFileSystem();

    virtual FILE* fopen(const char* path, const char* mode) = 0;
    virtual int fclose(FILE* stream) = 0;
    virtual size_t fread(void* data, size_t size, size_t count, FILE* stream) = 0;
    virtual size_t fwrite(const void* data, size_t size, size_t count, FILE* stream) = 0;
    // Flushes the stream and forces its data to the device.
    virtual int fflush(FILE* stream) = 0;
    virtual int fseek(FILE* stream, int64_t offset, int whence) = 0;
    virtual int64_t ftell(FILE* stream) = 0;
    virtual char* fgets(char* buffer, int size, FILE* stream) = 0;
    virtual int fputs(const char* text, FILE* stream) = 0;
    virtual int rename(const char* oldPath, const char* newPath) = 0;
    virtual int remove(const char* path) = 0;
    // Walks a directory: pattern is the directory, optionally followed by one
    // "*". Returns the handle with the first entry in info, or -1.
    virtual FindHandle findfirst(const char* pattern, FileInfo* info) = 0;
    // Next entry: 0, or -1 at the end.
    virtual int findnext(FindHandle handle, FileInfo* info) = 0;
    virtual int findclose(FindHandle handle) = 0;
    virtual int mkdir(const char* path) = 0;
    virtual int rmdir(const char* path) = 0;
    // Byte counts available to unprivileged users, in total and free.
    virtual int statfs(const char* path, uint64_t* available, uint64_t* total, uint64_t* free) = 0;
    virtual int access(const char* path, int mode) = 0;
    // 0 and info filled, or the platform's failure result with info untouched.
    virtual int stat(const char* path, FileInfo* info) = 0;
    // Gathered write on a descriptor; -1 when not supported.
    virtual long writev(int fd, const io_vec* vectors, int count) = 0;
};

// The operations of the platform's C library.
class FileDefaultOpt : public IFileSystem {
public:
    // The shared, stateless default operations. Never destroyed, so files used
    // during process exit still have them.
    static FileDefaultOpt* instance();

    FileDefaultOpt() = default;
    ~FileDefaultOpt() override;

    // Streams are opened close-on-exec with a fully buffered 16 KiB buffer.
    // The open flags come from the letters of mode ("r", "w", "a", "+").
    // A null or empty mode is a fatal assertion.
    FILE* fopen(const char* path, const char* mode) override;
    int fclose(FILE* stream) override;
    size_t fread(void* data, size_t size, size_t count, FILE* stream) override;
    size_t fwrite(const void* data, size_t size, size_t count, FILE* stream) override;
    int fflush(FILE* stream) override;
    int fseek(FILE* stream, int64_t offset, int whence) override;
    int64_t ftell(FILE* stream) override;
    char* fgets(char* buffer, int size, FILE* stream) override;
    int fputs(const char* text, FILE* stream) override;
    int rename(const char* oldPath, const char* newPath) override;
    int remove(const char* path) override;
    FindHandle findfirst(const char* pattern, FileInfo* info) override;
    int findnext(FindHandle handle, FileInfo* info) override;
    int findclose(FindHandle handle) override;
    int mkdir(const char* path) override;  // permissions 0777 less the creation mask
    int rmdir(const char* path) override;
    int statfs(const char* path, uint64_t* available, uint64_t* total, uint64_t* free) override;
    int access(const char* path, int mode) override;
    int stat(const char* path, FileInfo* info) override;
    long writev(int fd, const io_vec* vectors, int count) override;  // not supported: -1
};

// The operations for a path: the first registered prefix that matches, else
// FileDefaultOpt::instance().
IFileSystem* _findOpts(const char* path);

// A buffered file. Not thread-safe: one thread at a time per object.
class CFile {
public:
    enum SeekPosition {
        begin = 0,
        current = 1,
        end = 2,
    };

    // Flags of open(): the low four bits are the access, the others modify it.
    //   access 0 (read)            -> "rb"
    //   access 1 (write)           -> "wb", with modeNoTruncate "ab"
    //   access 2 (read and write)  -> "rb+", with modeCreate "wb+",
    //                                 with modeCreate|modeNoTruncate "ab+"
    // Any other access value is refused.
    enum OpenFlags : unsigned int {
        modeRead = 0x0,
        modeWrite = 0x1,
        modeReadWrite = 0x2,
        modeAccessMask = 0xF,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
    };

    CFile();
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Opens name (closing what was open first). The length is taken from the
    // file system unless the flags create a new file (modeCreate without
    // modeNoTruncate), in which case it starts at 0 and is measured on demand.
    virtual bool open(const char* name, unsigned int flags);
    virtual void close();
    // Opens name for reading and returns its whole content, owned by this
    // object until unload() or close(). Null when it cannot be opened, is empty
    // (the file then stays open) or cannot be read completely (then closed).
    virtual unsigned char* load(const char* name);
    virtual void unload();
    // Byte count, or -1 when not open.
    virtual long read(void* data, size_t len);
    virtual long write(const void* data, size_t len);
    // Flushes and forces the data to the device (costly).
    virtual bool flush();
    // The new position; 0 when not open or when the move fails.
    virtual uint64_t seek(int64_t offset, SeekPosition whence);
    virtual uint64_t getPosition();
    virtual uint64_t getLength();
    // Reads one line (fgets); null at the end or when not open.
    virtual char* gets(char* buffer, size_t size);
    // Writes text (fputs); false on failure or when not open.
    virtual bool puts(const char* text);
    virtual bool isOpen();
    // Gathered write through the file system; -1 when not open or unsupported.
    virtual long writev(const io_vec* vectors, int count);

    // True when the file system of path reports the access as possible.
    static bool access(const char* path, int mode);

private:
    struct Internal;
    Internal* m_internal;
};

}  // namespace Infra
}  // namespace Talvo
