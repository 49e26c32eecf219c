// Pieces shared by the container file readers (MP4, ASF, AVI, MKV): reads at
// a file position, the frame list kept for frame requests, start-code
// conversion of length-prefixed H.264/H.265 units and the AAC ADTS header.
#pragma once
#ifndef TALVO_INSIDE_media_streamparser
#error "media_streamparser keeps this header to itself: include media/streamparser/StreamParser.h"
#endif

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "media/streamparser/FileAccess.h"
#include "media/streamparser/FileAnalyzer.h"
#include "media/streamparser/SPUtils.h"
#include "media/streamparser/StreamParser.h"

namespace Talvo::StreamParser {

// The indexing pass's view of a file: reads at a position.
class CFileParseContext {
public:
    explicit CFileParseContext(CSPSmartPtr<IFileManipulate> file)
        : m_file(std::move(file))
    {
    }
    // Bytes read at `offset` (fewer at the end of the file).
    unsigned ReadAt(long long offset, void* buffer, unsigned length);
    // All `length` bytes or false.
    bool ReadExact(long long offset, void* buffer, unsigned length)
    {
        return ReadAt(offset, buffer, length) == length;
    }
    IFileManipulate* file() const { return m_file.get(); }

    // Little-endian values at the running position, which moves on by the
    // bytes read; bytes that cannot be read count as 0 (all of them without
    // a file).
    uint8_t ReadInt8() { return static_cast<uint8_t>(ReadIntLE(1)); }
    uint16_t ReadInt16() { return static_cast<uint16_t>(ReadIntLE(2)); }
    uint32_t ReadInt32() { return ReadIntLE(4); }
    long long Position() const { return m_position; }
    void SetPosition(long long position) { m_position = position; }

private:
    uint32_t ReadIntLE(unsigned size);

    CSPSmartPtr<IFileManipulate> m_file;
    long long m_position = 0;
};

// Sequential reads of an index pass through a window of the file: frames
// that lie in the window are served from memory, others refill it.
class CReadWindow {
public:
    CReadWindow(CFileParseContext& context, unsigned windowSize)
        : m_context(context)
        , m_windowSize(windowSize)
    {
    }
    // The `length` bytes at `offset`, valid until the next call; null when
    // they cannot be read. May throw bad_alloc.
    const unsigned char* Get(long long offset, unsigned length);

private:
    CFileParseContext& m_context;
    unsigned m_windowSize;
    std::vector<unsigned char> m_buffer;
    long long m_start = -1;
    unsigned m_filled = 0;
};

// A second handle on the same file for frame requests; every seek and read
// pair runs under the handle's lock, so the index pass and callers of
// GetFrameByIndex never interleave on it.
class CFrameFile {
public:
    // Opens `name` for reading: false when it does not open.
    bool Open(const char* name);
    bool IsOpen() const { return m_file && m_file->IsOpen(); }
    bool ReadExact(long long offset, void* buffer, unsigned length);

private:
    CSPMutex m_lock;
    CSPSmartPtr<IFileManipulate> m_file;
    long long m_position = -1;  // where the file stands after the last read, -1 unknown
};

// Appends the units of a sample whose units carry `lengthSize`-byte
// big-endian lengths (1 to 4) to `out`, each behind 00 00 00 01. A length
// that runs past the sample ends the walk (the rest is appended as it is); false then.
bool AppendAnnexB(const unsigned char* data, size_t length, int lengthSize, std::vector<unsigned char>& out);

// The length AppendAnnexB gives for the sample, without copying it.
size_t AnnexBLength(const unsigned char* data, size_t length, int lengthSize);

// The type of the first unit of a length-prefixed sample (H.264: low 5 bits of
// the unit header; H.265: bits 1-6), -1 when there is none.
int FirstUnitType(const unsigned char* data, size_t length, int lengthSize, bool hevc);
// True when any unit of the sample has one of the types (up to 4 listed).
bool HasUnitType(const unsigned char* data, size_t length, int lengthSize, bool hevc, std::initializer_list<int> types);

// The 7-byte ADTS header: MPEG-4, no CRC, `profile` (object type - 1),
// sampling frequency index, channel configuration and frame length
// (payload + 7), buffer fullness 0x7FF.
void MakeAdtsHeader(unsigned char out[7], int profile, int frequencyIndex, int channels, unsigned payloadLength);

// Sampling rate of an AAC sampling frequency index, 0 for an index outside
// the table.
int AacSampleRate(int frequencyIndex);

// Parameter sets read from an avcC or hvcC record, each behind 00 00 00 01,
// and the unit length size the samples use.
struct CodecConfig {
    std::vector<unsigned char> parameterSets;   // all sets, start codes in front
    std::vector<unsigned char> firstSps;        // start code + first SPS
    std::vector<unsigned char> firstPps;        // start code + first PPS
    int lengthSize = 4;
};
// false for a record too short or whose counts run past it.
bool ParseAvcC(const unsigned char* data, size_t length, CodecConfig& config);
bool ParseHvcC(const unsigned char* data, size_t length, CodecConfig& config);

// The part of a frame record the readers keep for each indexed frame, so a
// frame request depends on the reader's own knowledge, not on the caller's copy.
struct StoredFrame {
    int64_t offset = 0;    // frame offset (the index key)
    uint32_t size = 0;     // bytes stored at the offset
    uint32_t extra = 0;    // reader's own value (track, payload-list key...)
    int32_t kind = 0;      // reader's own coding kind
    uint8_t type = 0;      // 1 video, 2 audio
    uint8_t key = 0;
};

// The stored frame at `offset` in a list sorted by offset, null when absent.
const StoredFrame* FindStored(const std::vector<StoredFrame>& list, int64_t offset);

// Adds a frame to a list sorted by offset (appending in the common case);
// an offset already present keeps its first entry. May throw bad_alloc.
void InsertStored(std::vector<StoredFrame>& list, const StoredFrame& frame);

// Sets both data pointers and lengths of `frame` to `bytes`.
void PointFrameAt(SP_FRAME_INFO& frame, std::vector<unsigned char>& bytes);

// What every container reader keeps: the progress and stop request of its
// index pass, its second handle for frame requests and the buffers of both.
class CContainerFile : public IFileAnalzyer {
public:
    int ParseSlice(CSPSmartPtr<IFileManipulate>&, IIndexCallBack*, long long, long long) override { return 0; }
    int GetProcess(int* percent) override;
    // Ends the index pass before its next step.
    int StopParse() override
    {
        m_stop = true;
        return 0;
    }

protected:
    CContainerFile() = default;

    std::atomic<bool> m_stop{false};
    std::atomic<int> m_progress{0};
    CFrameFile m_frameFile;
    std::vector<unsigned char> m_indexBytes;
    CSPMutex m_requestLock;  // one frame request at a time
    std::vector<unsigned char> m_requestBytes;
};

// A container reader that keeps a StoredFrame per indexed frame.
class CStoredFrameFile : public CContainerFile {
protected:
    // The stored frame a request names: 0, or SP_ERR_ARGUMENT for a null
    // argument or a frame never indexed.
    int FindRequested(const SP_INDEX_INFO* index, const SP_FRAME_INFO* frame, StoredFrame& out);

    CSPMutex m_listLock;  // the index pass appends while requests look up
    std::vector<StoredFrame> m_frames;
};

}  // namespace Talvo::StreamParser
