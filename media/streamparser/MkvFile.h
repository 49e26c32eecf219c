// Matroska (MKV) file reader: EBML element decoding, the cluster walker that
// lists the frames of a Cluster's blocks, and the file reader that indexes
// every video and audio block and reads it back as the decoders take it
// (H.264/H.265 with start codes and parameter sets in front of key frames,
// MPEG-4 Part 2 key frames behind the track's configuration, AAC with ADTS).
#pragma once
#ifndef TALVO_INSIDE_media_streamparser
#error "media_streamparser keeps this header to itself: include media/streamparser/StreamParser.h"
#endif

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "media/streamparser/FileAnalyzer.h"
#include "media/streamparser/FileReaderCommon.h"

namespace Talvo::StreamParser {

class CEBMLAnaly {
public:
    // Element id with its length marker kept; 0 for null data, an invalid
    // first byte, an id longer than 4 bytes or one that runs past `length`.
    static uint32_t GetID(const unsigned char* data, size_t length, int* idLength = nullptr);
    // Unsigned variable-length integer: its length (1 to 8) and the value
    // without the marker; 0 for null data, an invalid first byte or too few
    // bytes.
    static int Getvint(const unsigned char* data, uint64_t& value, size_t length);
    // Signed variable-length integer (EBML lace size differences).
    static int Getsvint(const unsigned char* data, int64_t& value, size_t length);
    // True when a size of `length` bytes holds the "unknown size" marker.
    static bool IsUnknownSize(uint64_t value, int length);
};

// One frame found in a cluster.
struct Rawdata {
    int32_t reserved = 0;
    int32_t timecode = 0;   // the block's relative timecode
    uint32_t track = 0;
    int32_t size = 0;
    int64_t position = 0;   // from the start of the cluster payload
    bool key = false;       // SimpleBlock key flag
    int32_t lace = 0;       // the frame's place in its block's lace
};

class CMKVClustersObject {
public:
    // Lists the frames of the cluster payload data[0, length). Blocks and
    // lace headers are read only inside the payload; a block whose frames
    // would run past it adds nothing. 0, or 13 out of memory.
    int Parse(const unsigned char* data, size_t length);
    int ParseSimpBlock(const unsigned char* data, size_t size, int64_t position, bool simple);
    int ParseBlockGroup(const unsigned char* data, size_t size, int64_t position);

    uint32_t Timecode() const { return m_timecode; }
    // Where the walk of the last Parse ended: the payload's length, or the
    // start of an element that cannot belong to a cluster (the end of a
    // cluster written with unknown size).
    size_t Consumed() const { return m_consumed; }
    // True when the walk ended at bytes that are no element of a cluster.
    bool Damaged() const { return m_damaged; }
    const std::vector<Rawdata>& Frames() const { return m_frames; }

private:
    uint32_t m_timecode = 0;
    size_t m_consumed = 0;
    bool m_damaged = false;
    std::vector<Rawdata> m_frames;
};

// One track of the file (a TrackEntry), as the frame records need it.
struct Track_INFO {
    uint64_t number = 0;
    int type = 0;        // 1 video, 2 audio
    int encode = 0;
    int width = 0;
    int height = 0;
    double sampleRate = 8000;
    int channels = 1;
    int bits = 0;
    uint64_t defaultDuration = 0;  // ns
    std::string codec;
    std::vector<unsigned char> codecPrivate;
    CodecConfig units;   // H.264 / H.265 parameter sets and length size
    int aacFrequency = -1;
    int aacChannels = 0;
};

class CMKVFile : public CStoredFrameFile {
public:
    CMKVFile() = default;
    ~CMKVFile() override = default;
    CMKVFile(const CMKVFile&) = delete;
    CMKVFile& operator=(const CMKVFile&) = delete;

    // 0; 6 no file; 11 own file not opened; 8 no EBML header; 9 the structure
    // does not span the file (what was indexed stays usable); 13 no memory.
    int ParseFile(CSPSmartPtr<IFileManipulate>& file, IIndexCallBack* callback) override;
    // 0; 6 null argument or a frame never indexed; 13 not rebuilt.
    int GetFrameByIndex(const SP_INDEX_INFO* index, SP_FRAME_INFO* frame) override;

    // Largest cluster read whole; blocks beyond it are not indexed.
    static constexpr uint32_t kMaxCluster = 64u * 1024 * 1024;

    // Tracks read so far (for tests and tools).
    const std::vector<Track_INFO>& Tracks() const { return m_tracks; }

private:
    long long findEbmlHeader(CFileParseContext& ctx, long long fileSize);
    // The place of the first cluster ID in [from, end), or -1.
    long long findCluster(CFileParseContext& ctx, long long from, long long end);
    bool readHeader(CFileParseContext& ctx, long long pos, long long end, uint32_t& id, uint64_t& size,
                    int& headerLength, bool& unknown);
    void parseTracks(CFileParseContext& ctx, long long payload, uint64_t size);
    void parseInfo(CFileParseContext& ctx, long long payload, uint64_t size);
    // `size` is updated to the cluster's real length when it was unknown.
    int parseCluster(CFileParseContext& ctx, long long payload, uint64_t& size, bool unknown,
                     IIndexCallBack* callback);
    const Track_INFO* track(uint64_t number) const;
    // Frame record and data of one block's frame.
    // The frame as handed out (start codes, configuration in front of key
    // pictures, ADTS headers) into `out` when `copy`; its length.
    uint32_t assemble(const Track_INFO& t, const unsigned char* data, size_t size, bool blockKey, SP_FRAME_INFO& frame,
                      std::vector<unsigned char>& out, bool copy) const;
    bool m_indexWantsBytes = true;              // the index callback takes frame bytes
    std::vector<unsigned char> m_requestBlock;  // a block read back for a request

    std::vector<Track_INFO> m_tracks;
    bool m_tracksParsed = false;
    uint64_t m_timecodeScale = 1000000;
    uint32_t m_videoCount = 0;
    uint32_t m_audioCount = 0;
    CMKVClustersObject m_clusters;
    std::vector<unsigned char> m_clusterBuffer;
};

}  // namespace Talvo::StreamParser
