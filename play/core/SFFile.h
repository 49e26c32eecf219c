// The play engine's file access: a buffered file with 64-bit sizes and seeks,
// path helpers (status, access, folder creation, free space), and a block of
// memory that is either backed by a file of its own (mapped) or by the heap.
#pragma once

#include <sys/stat.h>

#include <cstdint>

namespace Talvo::Play {

// Desired-access values of CSFFile::SFCreateFile.
enum SFFileAccess : unsigned {
    SF_GENERIC_READ = 0x80000000u,
    SF_GENERIC_WRITE = 0x40000000u,
};

// Creation dispositions of CSFFile::SFCreateFile.
enum SFFileDisposition : unsigned {
    SF_CREATE_ALWAYS = 2,
    SF_OPEN_EXISTING = 3,
};

// Share modes and flags: kept for the callers' argument shapes, not used.
enum : unsigned {
    SF_FILE_SHARE_READ = 1,
    SF_FILE_SHARE_WRITE = 2,
    SF_FILE_ATTRIBUTE_NORMAL = 0x80,
};

// Origins of CSFFile::SeekFile.
enum SFSeekOrigin : int {
    SF_SEEK_BEGIN = 0,
    SF_SEEK_CURRENT = 1,
    SF_SEEK_END = 2,  // the offset counts backwards from the end
};

// Longest path (terminator included) that a folder or a mapping's backing
// file may have.
constexpr unsigned kSFMaxPath = 256;

struct SFFileHolder;

class CSFFile {
public:
    CSFFile();
    virtual ~CSFFile();  // closes a stream that is still open
    CSFFile(const CSFFile&) = delete;
    CSFFile& operator=(const CSFFile&) = delete;

    // Opens path as a binary stream: "rb" for read access, "wb" for write
    // access or SF_CREATE_ALWAYS, "a+b" otherwise. 1 when it opened, 0
    // otherwise (also when a stream is still open).
    int SFCreateFile(const char* path, unsigned desiredAccess, unsigned shareMode, unsigned disposition,
                     unsigned flags);
    // Closes the stream; the result of closing (0 when none was open).
    int CloseFile();
    bool IsOpen() const;
    // Bytes read (0 when no stream is open).
    unsigned ReadFile(void* buffer, unsigned length);
    // Bytes written (0 when no stream is open).
    unsigned WriteFile(const void* data, unsigned length);
    // Moves the stream (SFSeekOrigin). 1 when it moved, 0 when the move
    // failed or no stream is open (reported as 1, a failed move had the next
    // read take the bytes at the old place as the frame asked for).
    int SeekFile(uint64_t offset, int origin);
    // Moves the stream to its end and stores the size there: its high 32 bits
    // through high (when given) and its low 32 bits through low (with the low
    // part alone, a file above 4 GiB came out as its size modulo 4 GiB and
    // its tail was never read). 1 on success, 0 without a stream.
    int SFGetFileSize(unsigned* high, unsigned* low);
    // The 64-bit size by the same move; -1 without a stream.
    int64_t SFGetFileSize64();

    // stat(2) of the path; 0 on success.
    static int SFGetFileStateInfo(const char* path, struct stat* status);
    // access(2) of the path with mode 0 (exists), 2 (write) or 4 (read).
    static bool SFAccess(const char* path, int mode);
    // Makes one folder level with mkdir(2). 1 when the folder was made or
    // already exists, 0 for a null or over-long path or a failure.
    static int SFCreateDirectory(const char* path);
    // Free bytes for an unprivileged user on the file system of the folder of
    // path (the text up to its last '/'; "." when it holds none). False and
    // freeBytes unchanged when the folder cannot be measured.
    static bool SFGetDiskFreeSpace(const char* path, uint64_t& freeBytes);

private:
    SFFileHolder* m_holder;
};

struct SFMappingRecord;

// One block of memory. Memory-backed: a heap block made at the first
// MapViewOfFile and kept until DestroyMapping. File-backed: views mapped from
// a file of its own that DestroyMapping deletes.
class CSFFileMemory {
public:
    CSFFileMemory();
    virtual ~CSFFileMemory();  // DestroyMapping
    CSFFileMemory(const CSFFileMemory&) = delete;
    CSFFileMemory& operator=(const CSFFileMemory&) = delete;

    // memoryOnly non-zero: returns 1 at once. Otherwise opens or creates path
    // for reading and writing and writes size bytes into it, so the file has
    // room for the whole block. 0 when the path is null or over-long, or the
    // file cannot be opened or filled.
    int CreateMapping(unsigned size, const char* path, int memoryOnly);
    // Memory-backed: the block (made with length bytes on the first call).
    // File-backed: length bytes of the file from offset, mapped shared.
    // Null on failure.
    void* MapViewOfFile(unsigned offset, unsigned length);
    // Unmaps a file-backed view; a memory-backed block is kept. 1 on success.
    int UnmapViewOfFile(void* address, unsigned length);
    // Closes and deletes the backing file (unlink(2)), frees the block.
    int DestroyMapping();

    // Bytes of the memory-backed block (0 before the first view).
    unsigned GetBlockSize() const;

private:
    SFMappingRecord* m_record = nullptr;
};

}  // namespace Talvo::Play
