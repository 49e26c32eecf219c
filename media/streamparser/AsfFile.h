// ASF file reader: reads the Header Object's stream descriptions, walks the
// Data Object's packets payload by payload and joins the payloads of each
// media object (video and audio) into one frame.
#pragma once
#ifndef TALVO_INSIDE_media_streamparser
#error "media_streamparser keeps this header to itself: include media/streamparser/StreamParser.h"
#endif

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "media/streamparser/ESParser.h"
#include "media/streamparser/FileAnalyzer.h"
#include "media/streamparser/FileReaderCommon.h"

namespace Talvo::StreamParser {

// One payload of a data packet.
struct ASF_PAYLOAD_INFO {
    int64_t offset = 0;        // file offset of the payload data
    int32_t presentationTime = 0;
    int32_t mediaObject = 0;
    int32_t objectOffset = 0;
    int32_t replicatedLength = 0;
    int32_t length = 0;
    int32_t stream = 0;
    int32_t key = 0;
    int32_t reserved = 0;
};

// The payload parsing information at the head of a data packet.
struct ASF_PAYLOAD_PARSE_INFO {
    uint32_t packetLength = 0;
    uint32_t sequence = 0;
    uint32_t paddingLength = 0;
    uint32_t sendTime = 0;  // ms
    uint16_t duration = 0;  // ms
    bool multiplePayloads = false;
    uint32_t length = 0;  // its own bytes: two flag bytes, the three fields, send time, duration
};

// What the Header Object says of the streams.
struct CAsfHeaderObject {
    uint32_t packetSize = 0;
    uint64_t preroll = 0;          // ms
    int videoStream = -1;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t compression = 0;      // BITMAPINFOHEADER four-character code
    std::vector<unsigned char> codecData;
    int audioStream = -1;
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint16_t bitsPerSample = 0;
};

// Reads a whole Header Object (GUID first). False when it is not one.
bool ParseAsfHeader(const unsigned char* data, size_t length, CAsfHeaderObject& info);

// Walks one data packet; calls `sink` for each payload. False for a packet
// whose fields do not fit it (the payloads found before stay reported).
// `parseInfo`, when given, receives the packet's payload parsing information.
bool ParseAsfPacket(const unsigned char* packet, uint32_t packetSize, int64_t fileOffset,
                    const std::function<void(const ASF_PAYLOAD_INFO&)>& sink,
                    ASF_PAYLOAD_PARSE_INFO* parseInfo = nullptr);

class CASFFile : public CStoredFrameFile {
public:
    CASFFile() = default;
    ~CASFFile() override = default;
    CASFFile(const CASFFile&) = delete;
    CASFFile& operator=(const CASFFile&) = delete;

    // 0; 6 no file; 11 second handle not opened; 9 no Data Object; 13 no memory.
    int ParseFile(CSPSmartPtr<IFileManipulate>& file, IIndexCallBack* callback) override;
    // 0; 6 null argument or a frame never indexed; 13 not read.
    int GetFrameByIndex(const SP_INDEX_INFO* index, SP_FRAME_INFO* frame) override;

    // The packet parser's listener entry: one payload, gathered into the
    // frame of its media object.
    void OnASFPayloadInfo(const ASF_PAYLOAD_INFO& p);

    static constexpr uint32_t kMaxHeader = 16u * 1024 * 1024;

private:
    struct Piece {
        int64_t offset;
        uint32_t length;
    };
    // The media object being gathered, per kind.
    struct Gather {
        bool have = false;
        int32_t object = -1;
        int32_t time = 0;
        bool key = false;
        std::vector<Piece> pieces;
    };
    int emit(Gather& g, int type);
    // The frame rate a video frame's own headers give (25 when they give none).
    int headerFrameRate(std::vector<unsigned char>& bytes);
    // Frame bytes of frame `number` (its pieces) into `out`.
    bool readFrame(uint32_t number, int type, bool key, std::vector<unsigned char>& out);

    CAsfHeaderObject m_header;
    int m_videoType = 0;
    int m_audioType = 0;
    IIndexCallBack* m_callback = nullptr;
    uint32_t m_audioCount = 0;
    uint32_t m_videoCount = 0;
    int m_frameRate = -1;
    Gather m_video;
    Gather m_audio;
    int m_result = 0;

    // The H.264 parameter-set frame (a key frame of at most 99 bytes) and
    // its frame number, -1 until one is seen.
    static constexpr size_t kParameterSetFrameMax = 99;
    int64_t m_parameterSetFrame = -1;
    std::vector<unsigned char> m_parameterSets;

    std::unique_ptr<CH264ESParser> m_h264;  // reads key frames' rates while none is known

    std::vector<uint32_t> m_pieceStart;  // per frame: first piece in m_pieces
    std::vector<Piece> m_pieces;
};

}  // namespace Talvo::StreamParser
