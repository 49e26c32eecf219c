// AVI file reader: indexes the video and audio chunks of a RIFF "AVI " file
// through its idx1 index, or by walking the movi list when there is none,
// and reads chunks back whole (chunk header first, payload 8 bytes in).
#pragma once
#ifndef TALVO_INSIDE_media_streamparser
#error "media_streamparser keeps this header to itself: include media/streamparser/StreamParser.h"
#endif

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "media/streamparser/FileAnalyzer.h"
#include "media/streamparser/FileReaderCommon.h"

namespace Talvo::StreamParser {

class CESParser;

// Stream description of the hdrl list.
// One entry of the idx1 index (little-endian in the file).
struct AVI_INDEX {
    uint32_t ckid;     // chunk id ("00dc", "01wb", ...)
    uint32_t flags;    // 0x10: key frame
    uint32_t offset;   // chunk position, absolute or from the "movi" code
    uint32_t size;     // chunk data size
};
static_assert(sizeof(AVI_INDEX) == 16);

// A chunk header (little-endian in the file).
struct AVI_DATASEC {
    uint32_t ckid;
    uint32_t size;
};
static_assert(sizeof(AVI_DATASEC) == 8);

// The records at p, read little-endian.
AVI_INDEX ReadAviIndex(const unsigned char* p);
AVI_DATASEC ReadAviDataSec(const unsigned char* p);

struct AVI_STREAM_INFO {
    bool present = false;
    uint32_t handler = 0;     // strh fccHandler, as stored (first character low)
    uint32_t scale = 0;
    uint32_t rate = 0;
    uint32_t sampleSize = 0;
    uint32_t compression = 0; // video: BITMAPINFOHEADER biCompression
    uint16_t formatTag = 0;   // audio: WAVEFORMATEX
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    int number = -1;          // stream number in chunk ids
    std::vector<unsigned char> extra;  // video: the format's bytes after the bitmap header
};

struct AVI_HEADER_INFO {
    uint32_t flags = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    AVI_STREAM_INFO video;
    AVI_STREAM_INFO audio;
};

// Reads the streams of an hdrl list payload (after "LIST", size, "hdrl").
// False when it holds no avih.
bool ParseAviHeaderList(const unsigned char* data, size_t length, AVI_HEADER_INFO& info);
// Encode types of the stream descriptions.
// The time in milliseconds of a chunk of a stream whose header gives `scale`,
// `rate` and `sampleSize`: from the chunks before it (a stream of whole
// frames, sample size 0) or from the bytes before it; 0 without a rate.
int32_t AviChunkTime(uint32_t scale, uint32_t rate, uint32_t sampleSize, uint64_t chunksBefore, uint64_t bytesBefore);

// The rate of the pictures of a video stream of rate / scale chunks a second
// whose chunks hold a picture `pictures` times in `chunks` (the others are
// empty): the whole frames per second, and beside them the fraction when the
// rate is not whole (30000/1001) and its reduced parts fit 16 bits each.
void SetAviPictureRate(uint64_t rate, uint64_t scale, uint64_t pictures, uint64_t chunks, SP_FRAME_INFO& frame);

// Video stored as length-prefixed units (H.264 or H.265 whose format
// carries an avcC or hvcC record after the bitmap header, as a stream copy
// from MP4 or Matroska writes it): the record's parameter sets and unit
// length. False for pictures in start-code form or another coding.
bool ReadAviUnitConfig(int encodeType, const std::vector<unsigned char>& extra, CodecConfig& config);
// A length-prefixed picture in start-code form; with withSets the stream's
// parameter sets go in front unless it carries its own.
void AviPictureToAnnexB(const CodecConfig& config, bool hevc, const unsigned char* body, size_t length, bool withSets,
                        std::vector<unsigned char>& out);

// Whether a length-prefixed picture holds a refresh (an IDR picture; in
// H.265 any random-access picture).
bool AviPictureRefreshes(const CodecConfig& config, bool hevc, const unsigned char* body, size_t length);

int GetAviVideoEncodeType(const AVI_STREAM_INFO& video);
int GetAviAudioEncodeType(const AVI_STREAM_INFO& audio);

class CAviFile : public CStoredFrameFile {
public:
    CAviFile();
    ~CAviFile() override;
    CAviFile(const CAviFile&) = delete;
    CAviFile& operator=(const CAviFile&) = delete;

    // 0; 6 no file; 11 second handle not opened; 13 out of memory; -1 not an
    // AVI file, no movi list, or stopped before it.
    int ParseFile(CSPSmartPtr<IFileManipulate>& file, IIndexCallBack* callback) override;
    // 0; 6 null argument or a chunk never indexed; 13 not read.
    int GetFrameByIndex(const SP_INDEX_INFO* index, SP_FRAME_INFO* frame) override;

private:
    // Reports the chunk at `pos` (header included) of stream kind `type`.
    int report(long long pos, uint32_t size, int type, bool key, bool keyKnown, IIndexCallBack* callback);
    // The frames through idx1; from the first entry whose chunk is not where
    // it says, through walkMovi from the last chunk found.
    int walkIndex(long long moviData, long long moviEnd, long long indexPos, uint32_t indexSize,
                  IIndexCallBack* callback);
    // The frames chunk by chunk; damage is passed over to the next stream
    // chunk that another chunk follows.
    int walkMovi(long long moviData, long long moviEnd, IIndexCallBack* callback);
    // The header at pos looks like a chunk of the movi list (id and size).
    bool plausibleChunk(long long pos, long long moviEnd, uint32_t& id, uint32_t& size);
    // A chunk (or the list's end) at pos.
    bool chunkFollows(long long pos, long long moviEnd);
    // The first stream chunk at or after from that a chunk follows, or -1.
    long long resync(long long from, long long moviEnd);
    // 1 video, 2 audio, 0 other (by stream number and the id's last two letters).
    int chunkKind(uint32_t id) const;

    long long m_fileSize = 0;
    AVI_HEADER_INFO m_info;
    int m_videoType = 0;
    int m_audioType = 0;
    uint32_t m_videoCount = 0;   // video frames (their sequence numbers)
    uint64_t m_videoChunks = 0;  // video chunks, the empty ones too (their times)
    // The index's video chunks and those of them that hold a picture.
    uint64_t m_videoChunksInIndex = 0;
    uint64_t m_pictures = 0;
    uint32_t m_audioCount = 0;
    uint64_t m_audioBytes = 0;  // audio chunk bytes indexed so far
    std::unique_ptr<CESParser> m_esParser;
    // Pictures stored as length-prefixed units: handed out in start-code
    // form (m_annexB holds the one being indexed).
    bool m_unitsPrefixed = false;
    CodecConfig m_units;
    std::vector<unsigned char> m_annexB;
    std::vector<unsigned char> m_requestSample;  // a requested picture as stored
};

}  // namespace Talvo::StreamParser
