/*
 * Indexes the frames of an ASF file and reads them back from the byte ranges it noted. ParseFile
 * loads the Header Object, then steps through the equally sized data packets; ParseAsfPacket hands
 * payloads to OnASFPayloadInfo, which gathers those of one media object per kind, and emit closes
 * a frame once another object of that kind begins. The header has to be read first, because stream
 * numbers, encode types, preroll and packet size come from m_header. emit and GetFrameByIndex both
 * rebuild a frame's bytes through readFrame, so the piece lists and the kept parameter sets they
 * share are guarded by m_listLock.
 */
#include "media/streamparser/AsfFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "media/streamparser/CodecTags.h"

namespace Talvo::StreamParser {

namespace {

// The GUIDs stand in the byte order the file stores, so a plain memcmp against file bytes is
// enough.
const unsigned char asf_guid_head_object[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                         0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
const unsigned char asf_guid_data_object[16] = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                       0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
const unsigned char asf_file_properties_head[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                           0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
const unsigned char asf_guid_stream_properties_object[16] = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                             0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
const unsigned char asf_guid_stream_vedio[16] = {0xC0, 0xEF, 0x19, 0xBC, 0x4D, 0x5B, 0xCF, 0x11,
                                       0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
const unsigned char asf_guid_stream_audio[16] = {0x40, 0x9E, 0x69, 0xF8, 0x4D, 0x5B, 0xCF, 0x11,
                                       0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};

uint64_t le64(const unsigned char* p)
{
    return static_cast<uint64_t>(ReadLE32(p)) | (static_cast<uint64_t>(ReadLE32(p + 4)) << 32);
}


// ASF files report H.264 as the elementary-stream coding (4).
int videoEncodeType(uint32_t c)
{
    return AsfVideoEncodeTypeOfCode(c);
}

// Reads fields of the widths the packet flags give, inside one packet.
struct FieldReader {
    // pos stays at or below size, so size - pos cannot wrap. Once ok is false it stays false and
    // further reads give 0, which lets a caller make a run of reads and test ok once at the end.
    const unsigned char* p;
    uint32_t size;
    uint32_t pos = 0;
    bool ok = true;

    // type is a two-bit width code: 0, 1 and 2 mean that many bytes, 3 means four. Width 0 is an
    // absent field; it gives 0 and does not move pos. Bytes are joined lowest first, so 0x34 0x12
    // gives 0x1234.
    uint32_t read(int type)
    {
        const uint32_t width = type == 3 ? 4 : static_cast<uint32_t>(type);
        if (!ok || width > size - pos) {
            ok = false;
            return 0;
        }
        uint32_t v = 0;
        for (uint32_t i = 0; i < width; ++i) {
            v |= static_cast<uint32_t>(p[pos + i]) << (8 * i);
        }
        pos += width;
        return v;
    }
    bool skip(uint32_t n)
    {
        if (!ok || n > size - pos) {
            ok = false;
            return false;
        }
        pos += n;
        return true;
    }
};

}  // namespace

// Steps from object to object by their stated sizes and picks out the file properties and the
// stream properties. info is reset first, so a rejected header leaves the defaults, with both
// stream numbers at -1.
bool ParseAsfHeader(const unsigned char* data, size_t length, CAsfHeaderObject& info)
{
    info = CAsfHeaderObject();
    if (length < 30 || std::memcmp(data, asf_guid_head_object, 16) != 0) {
        return false;
    }
    // The stated size is cut to the bytes at hand; the bounds below rest on this smaller value.
    // The 30 bytes passed over are GUID, size, object count and two reserved bytes.
    const uint64_t size = std::min<uint64_t>(le64(data + 16), length);
    size_t pos = 30;
    while (pos + 24 <= size) {
        const unsigned char* o = data + pos;
        const uint64_t objectSize = le64(o + 16);
        // A size below the 24 bytes of GUID and size field could stop the walk from advancing (0
        // would loop forever), and one past the end would let the field reads leave the buffer.
        // What was found before the break is kept.
        if (objectSize < 24 || objectSize > size - pos) {
            break;
        }
        // Offsets count from the object's GUID; 104 bytes is the full fixed layout, so the fields
        // at 80 and 92 lie inside it.
        if (std::memcmp(o, asf_file_properties_head, 16) == 0 && objectSize >= 104) {
            info.preroll = le64(o + 80);
            info.packetSize = ReadLE32(o + 92);
        } else if (std::memcmp(o, asf_guid_stream_properties_object, 16) == 0 && objectSize >= 78) {
            const uint32_t specific = ReadLE32(o + 64);
            // The low seven bits of the flags are the stream number, the same number the payloads
            // carry.
            const int stream = ReadLE16(o + 72) & 0x7F;
            const unsigned char* s = o + 78;
            const size_t available = static_cast<size_t>(objectSize - 78);
            // The type-specific length is a claim of the file, so it is bounded by what the object
            // really holds after its 78 fixed bytes.
            const size_t n = std::min<size_t>(specific, available);
            // Video data has 11 bytes in front of a 40-byte BITMAPINFOHEADER. Bytes from 51 on are
            // the codec configuration: with n = 90, codecData gets 39 bytes.
            if (std::memcmp(o + 24, asf_guid_stream_vedio, 16) == 0 && n >= 11 + 40) {
                // The first video stream described wins; payloads of further ones match no number
                // and are passed over. Audio below works the same way.
                if (info.videoStream < 0) {
                    info.videoStream = stream;
                    info.width = ReadLE32(s + 11 + 4);
                    info.height = ReadLE32(s + 11 + 8);
                    info.compression = ReadLE32(s + 11 + 16);
                    if (n > 51) {
                        info.codecData.assign(s + 51, s + n);
                    }
                }
            } else if (std::memcmp(o + 24, asf_guid_stream_audio, 16) == 0 && n >= 16) {
                if (info.audioStream < 0) {
                    info.audioStream = stream;
                    info.formatTag = ReadLE16(s);
                    info.channels = ReadLE16(s + 2);
                    info.samplesPerSec = ReadLE32(s + 4);
                    info.bitsPerSample = ReadLE16(s + 14);
                }
            }
        }
        pos += static_cast<size_t>(objectSize);
    }
    return true;
}

// Two flag bytes at the head tell how wide the following fields are, so the fields have to be read
// strictly in this order. Payload offsets are reported as file offsets, which lets a frame be read
// again without parsing its packet.
bool ParseAsfPacket(const unsigned char* packet, uint32_t packetSize, int64_t fileOffset,
                    const std::function<void(const ASF_PAYLOAD_INFO&)>& sink, ASF_PAYLOAD_PARSE_INFO* parseInfo)
{
    FieldReader r{packet, packetSize};
    if (packetSize == 0) {
        return false;
    }
    // Error correction data.
    const unsigned char ec = packet[0];
    // A set high bit marks error correction data, whose byte count is in the low four bits: 0x82
    // skips 1 + 2 = 3 bytes. With a length type other than 0, or a count of 0, just the flag byte
    // is passed.
    if (ec & 0x80) {
        if ((ec & 0x60) != 0 || (ec & 0x0F) == 0) {
            r.skip(1);
        } else {
            r.skip(1 + (ec & 0x0F));
        }
    }
    const uint32_t infoStart = r.pos;
    ASF_PAYLOAD_PARSE_INFO info;
    const uint32_t flags = r.read(1);
    const uint32_t properties = r.read(1);
    // Flags hold two-bit width codes: bits 5-6 packet length, 1-2 sequence, 3-4 padding. Flags of
    // 0x11 mean no packet length, no sequence, a two-byte padding length and, from bit 0, several
    // payloads.
    info.packetLength = r.read((flags >> 5) & 3);
    info.sequence = r.read((flags >> 1) & 3);
    info.paddingLength = r.read((flags >> 3) & 3);
    info.sendTime = r.read(3);  // 4 bytes
    info.duration = static_cast<uint16_t>(r.read(2));
    info.multiplePayloads = (flags & 1) != 0;
    info.length = r.pos - infoStart;
    // One test covers the reads above, because a failed read leaves ok false.
    if (!r.ok) {
        return false;
    }
    if (parseInfo != nullptr) {
        *parseInfo = info;
    }
    uint32_t packetLength = info.packetLength;
    const uint32_t padding = info.paddingLength;
    // An absent length reads as 0 and means the packet fills its whole fixed size; a length beyond
    // the buffer is treated alike.
    if (packetLength == 0 || packetLength > packetSize) {
        packetLength = packetSize;
    }
    // Without this test the subtraction below would wrap to a huge end.
    if (padding > packetLength) {
        return false;
    }
    const uint32_t end = packetLength - padding;
    uint32_t count = 1;
    int lengthType = 0;
    const bool multiple = info.multiplePayloads;
    if (multiple) {
        // The low six bits count the payloads, the top two give the width code of their length
        // fields: 0x82 is two payloads with two-byte lengths. A packet with a single payload has
        // no such byte.
        const uint32_t payloadFlags = r.read(1);
        count = payloadFlags & 0x3F;
        lengthType = static_cast<int>(payloadFlags >> 6);
    }
    for (uint32_t i = 0; i < count && r.ok; ++i) {
        ASF_PAYLOAD_INFO p;
        const uint32_t streamByte = r.read(1);
        p.stream = static_cast<int32_t>(streamByte & 0x7F);
        p.key = (streamByte & 0x80) ? 1 : 0;
        // The property byte holds width codes as well: 0x5D gives a one-byte object number, a
        // four-byte offset into the object and a one-byte replicated length.
        p.mediaObject = static_cast<int32_t>(r.read((properties >> 4) & 3));
        p.objectOffset = static_cast<int32_t>(r.read((properties >> 2) & 3));
        p.replicatedLength = static_cast<int32_t>(r.read(properties & 3));
        if (!r.ok) {
            return false;
        }
        const uint32_t replicated = static_cast<uint32_t>(p.replicatedLength);
        // Replicated data of eight bytes or more begins with the object size and then the
        // presentation time, hence the + 4. The bound is tested before the read; shorter data
        // leaves the time at 0.
        if (replicated >= 8 && replicated <= packetSize - r.pos) {
            p.presentationTime = static_cast<int32_t>(ReadLE32(packet + r.pos + 4));
        }
        if (!r.skip(replicated)) {
            return false;
        }
        uint32_t length;
        if (multiple) {
            length = r.read(lengthType);
        } else {
            // A lone payload states no length and runs up to the padding: size 3200, padding 100
            // and a head ending at 30 give 3100 - 30 = 3070 bytes.
            length = end > r.pos ? end - r.pos : 0;
        }
        if (!r.ok || length > packetLength - r.pos) {
            return false;
        }
        p.offset = fileOffset + r.pos;
        p.length = static_cast<int32_t>(length);
        r.skip(length);
        // Compressed payloads (replicated length 1) hold several small
        // objects with their own sizes: not indexed.
        if (replicated != 1 && length > 0) {
            sink(p);
        }
    }
    return r.ok;
}

// Adds a payload to the open frame of its kind, or closes that frame and opens the next. Video and
// audio have separate gatherers because their payloads may alternate within a packet.
void CASFFile::OnASFPayloadInfo(const ASF_PAYLOAD_INFO& p)
{
    int type = 0;
    if (p.stream == m_header.videoStream) {
        type = 1;
    } else if (p.stream == m_header.audioStream) {
        type = 2;
    } else {
        return;  // streams not described in the header
    }
    Gather& g = type == 1 ? m_video : m_audio;
    // Payloads of one media object form one frame, audio too: a sound frame
    // the writer cut into several payloads (every 2,048 bytes) reached the
    // decoder in pieces, one "frame" per piece.
    if (g.have && p.mediaObject == g.object && p.objectOffset != 0) {
        g.pieces.push_back({p.offset, static_cast<uint32_t>(p.length)});
        return;
    }
    if (g.have) {
        // Times are in milliseconds, so 40 between two pictures gives 1000 / 40 = 25. Equal times
        // are left out to avoid dividing by 0. The rate is set ahead of emit so that the frame
        // being closed already carries it.
        if (type == 1 && p.presentationTime != g.time) {
            const uint32_t diff = static_cast<uint32_t>(p.presentationTime - g.time);
            m_frameRate = CSPMath::Round(1000.0 / diff);
        }
        // emit reads g.pieces, so it has to run before the gatherer is refilled below.
        emit(g, type);
    }
    g.have = true;
    g.object = p.mediaObject;
    g.time = p.presentationTime;
    g.key = p.key != 0;
    g.pieces.clear();
    g.pieces.push_back({p.offset, static_cast<uint32_t>(p.length)});
}

// Joins the pieces of a stored frame and, for video key frames lacking it, puts the decoder
// configuration in front. False means an unknown number or a piece that could not be read; out is
// then not usable.
bool CASFFile::readFrame(uint32_t number, int type, bool key, std::vector<unsigned char>& out)
{
    std::vector<Piece> pieces;
    {
        // The piece range is copied under the lock, since indexing may grow both lists during a
        // request; the slower file reads then run without it.
        CSPAutoMutexLock lock(m_listLock);
        if (number >= m_pieceStart.size()) {
            return false;
        }
        // A frame's pieces end where the next frame's begin, or at the end of the list for the
        // last one. With starts 0 and 3 and five pieces, frame 0 has pieces 0 to 2 and frame 1 has
        // 3 and 4.
        const uint32_t from = m_pieceStart[number];
        const uint32_t to = number + 1 < m_pieceStart.size() ? m_pieceStart[number + 1]
                                                             : static_cast<uint32_t>(m_pieces.size());
        pieces.assign(m_pieces.begin() + from, m_pieces.begin() + to);
    }
    uint64_t total = 0;
    for (const Piece& p : pieces) {
        total += p.length;
    }
    out.clear();
    std::vector<unsigned char> body(static_cast<size_t>(total));
    size_t at = 0;
    for (const Piece& p : pieces) {
        if (!m_frameFile.ReadExact(p.offset, body.data() + at, p.length)) {
            return false;
        }
        at += p.length;
    }
    // Recognises a body that opens with its own configuration: an MPEG-4 sequence or object start
    // code, or an H.264 sequence parameter set (type 7, e.g. 0x67 & 0x1F) after a three- or
    // four-byte start code. The size test keeps body[4] inside the buffer.
    const bool startsWithConfig =
        body.size() > 4 && body[0] == 0 && body[1] == 0 &&
        ((body[2] == 1 && (body[3] == 0xB0 || body[3] == 0x00)) ||
         (body[2] == 0 && body[3] == 1 && (body[4] & 0x1F) == 7) || (body[2] == 1 && (body[3] & 0x1F) == 7));
    // An H.264 key frame of at most 99 bytes carries only the parameter sets:
    // the first one is kept, and every later key frame without its own
    // configuration gets it in front.
    if (type == 1 && key && m_videoType == 4 && m_header.codecData.empty()) {
        // Indexing and requests both reach this state, and a request's own lock does not cover
        // indexing.
        CSPAutoMutexLock lock(m_listLock);
        if (body.size() <= kParameterSetFrameMax) {
            if (m_parameterSetFrame < 0) {
                m_parameterSetFrame = static_cast<int64_t>(number);
                m_parameterSets = body;
            }
        } else if (m_parameterSetFrame >= 0 && static_cast<int64_t>(number) > m_parameterSetFrame &&
                   !startsWithConfig) {
            out.insert(out.end(), m_parameterSets.begin(), m_parameterSets.end());
        }
    }
    // Key frames get the stream's configuration in front when they do not
    // carry their own. Other pictures are left as they are: their fourth
    // byte (the last byte of a four-byte start code) set to 0x61 broke the
    // start code of every such picture.
    if (type == 1 && key && !m_header.codecData.empty()) {
        if (m_videoType == 1 && !startsWithConfig) {
            out.insert(out.end(), m_header.codecData.begin(), m_header.codecData.end());
        } else if (m_videoType == 4 && !startsWithConfig) {
            CodecConfig config;
            // A first byte of 1 marks an avcC record, whose parameter sets need converting by
            // ParseAvcC; a first byte of 0 is taken as start-code form and copied unchanged. With
            // other values nothing is put in front.
            if (m_header.codecData[0] == 1 && ParseAvcC(m_header.codecData.data(), m_header.codecData.size(), config)) {
                out.insert(out.end(), config.parameterSets.begin(), config.parameterSets.end());
            } else if (m_header.codecData[0] == 0) {
                out.insert(out.end(), m_header.codecData.begin(), m_header.codecData.end());
            }
        }
    }
    out.insert(out.end(), body.begin(), body.end());
    return true;
}

int CASFFile::headerFrameRate(std::vector<unsigned char>& bytes)
{
    SP_FRAME_INFO scratch;
    std::memset(&scratch, 0, sizeof(scratch));
    scratch.nFrameRate = 25;  // what the headers do not tell stays the default
    if (bytes.empty()) {
        return scratch.nFrameRate;
    }
    if (m_videoType == 4) {
        if (!m_h264) {
            m_h264 = std::make_unique<CH264ESParser>();
        }
        m_h264->Parse(bytes.data(), static_cast<unsigned>(bytes.size()), scratch);
    } else if (m_videoType == 1) {
        CMPEG4ESParser mpeg4;
        mpeg4.Parse(bytes.data(), static_cast<unsigned>(std::min<size_t>(bytes.size(), 100)), scratch);
    }
    return scratch.nFrameRate;
}

// Stores the gathered frame first and reports it second, because readFrame finds the pieces by
// frame number. A failure to store sets m_result, which ends the packet loop; a failed file read
// still reports the frame, without its bytes.
int CASFFile::emit(Gather& g, int type)
{
    g.have = false;
    const uint32_t number = static_cast<uint32_t>(m_pieceStart.size());
    StoredFrame s;
    s.offset = g.pieces.front().offset;
    s.type = static_cast<uint8_t>(type);
    s.key = g.key ? 1 : 0;
    // The position in m_pieceStart is the frame's number; GetFrameByIndex hands it back to
    // readFrame.
    s.extra = number;
    for (const Piece& p : g.pieces) {
        s.size += p.length;
    }
    try {
        CSPAutoMutexLock lock(m_listLock);
        // The start has to be noted before the pieces are appended, while the list's size is still
        // the index of the first of them.
        m_pieceStart.push_back(static_cast<uint32_t>(m_pieces.size()));
        m_pieces.insert(m_pieces.end(), g.pieces.begin(), g.pieces.end());
        InsertStored(m_frames, s);
    } catch (const std::bad_alloc&) {
        m_result = SP_ERR_MEMORY;
        return SP_ERR_MEMORY;
    }
    SP_FRAME_INFO frame;
    std::memset(&frame, 0, sizeof(frame));
    frame.nType = type;
    frame.nStreamType = SP_STREAM_ASF;
    // Presentation times in the file include the preroll: 5000 with a preroll of 3000 is reported
    // as 2000 ms.
    frame.nTimeStamp = static_cast<int32_t>(g.time - static_cast<int64_t>(m_header.preroll));
    if (type == 1) {
        frame.nSubType = g.key ? 0 : 1;
        frame.nEncodeType = m_videoType;
        frame.nWidth = static_cast<int32_t>(m_header.width);
        frame.nHeight = static_cast<int32_t>(m_header.height);
        frame.nScanMode = 2;
        frame.nFrameSeq = static_cast<int32_t>(++m_videoCount);
        frame.nFrameRate = m_frameRate > 0 ? m_frameRate : 25;
    } else {
        frame.nEncodeType = m_audioType;
        frame.nChannels = m_header.channels;
        frame.nSamplesPerSec = static_cast<int32_t>(m_header.samplesPerSec);
        frame.nBitsPerSample = m_header.bitsPerSample == 0 ? 16 : m_header.bitsPerSample;
        frame.nFrameSeq = static_cast<int32_t>(++m_audioCount);
    }
    bool read = false;
    try {
        read = readFrame(number, type, g.key, m_indexBytes);
    } catch (const std::bad_alloc&) {
        return SP_ERR_MEMORY;  // this frame is not reported; indexing goes on
    }
    if (read) {
        // m_indexBytes is refilled for the next frame, so the bytes last no longer than the
        // callback.
        PointFrameAt(frame, m_indexBytes);
        if (type == 1 && g.key && m_frameRate <= 0) {
            // While no second frame time gave the rate, a key frame takes the
            // one its own headers carry.
            frame.nFrameRate = headerFrameRate(m_indexBytes);
        }
    } else {
        // The size is still known from the pieces, so the frame stays in the index and may be
        // requested later.
        frame.nLength = frame.nFrameBodyLength = s.size;
    }
    SP_INDEX_INFO index;
    std::memset(&index, 0, sizeof(index));
    // The first piece's offset stands for the whole frame, even when its pieces lie in several
    // packets.
    index.nBodyOffset = index.nFrameOffset = s.offset;
    if (m_callback != nullptr) {
        m_callback->OnIndex(&index, &frame);
    }
    return 0;
}

int CASFFile::ParseFile(CSPSmartPtr<IFileManipulate>& file, IIndexCallBack* callback)
{
    if (!file || !file->IsOpen()) {
        return SP_ERR_ARGUMENT;
    }
    m_callback = callback;
    const long long fileSize = file->GetSize();
    // Frame bytes are read through a second handle, apart from the context that walks the packets.
    if (!m_frameFile.Open(file->GetFileName())) {
        return SP_ERR_FILE_OPEN;
    }
    CFileParseContext ctx(file);
    try {
        unsigned char head[30];
        long long dataAt = 0;
        if (ctx.ReadExact(0, head, 30) && std::memcmp(head, asf_guid_head_object, 16) == 0) {
            const uint64_t size = le64(head + 16);
            // A header outside these bounds is not loaded. m_header then keeps packet size 0, and
            // the run ends with 9 further down.
            if (size >= 30 && size <= static_cast<uint64_t>(fileSize) && size <= kMaxHeader) {
                std::vector<unsigned char> header(static_cast<size_t>(size));
                if (ctx.ReadExact(0, header.data(), static_cast<unsigned>(size))) {
                    ParseAsfHeader(header.data(), header.size(), m_header);
                }
            }
            // The minimum is taken unsigned, so a size too large for long long cannot turn
            // negative in the cast.
            dataAt = static_cast<long long>(std::min<uint64_t>(size, static_cast<uint64_t>(fileSize)));
        }
        m_videoType = videoEncodeType(m_header.compression);
        m_audioType = CSPConvert::WaveFormatToEncodeType(m_header.formatTag);
        unsigned char data[50];
        // The Data Object's fixed part is 50 bytes: GUID, size at 16, file id, packet count at 40
        // and two reserved bytes. Packets start right behind it.
        if (!ctx.ReadExact(dataAt, data, 50) || std::memcmp(data, asf_guid_data_object, 16) != 0) {
            m_progress = 100;
            return 9;
        }
        const uint64_t dataSize = le64(data + 16);
        const uint64_t packets = le64(data + 40);
        const uint32_t packetSize = m_header.packetSize;
        const long long first = dataAt + 50;
        // A stated size below 50, such as 0, is taken as unknown and the data runs to the end of
        // the file; a larger one is cut to the file.
        const long long dataEnd =
            std::min<long long>(fileSize, dataSize >= 50 ? dataAt + static_cast<long long>(std::min<uint64_t>(
                                                               dataSize, static_cast<uint64_t>(fileSize)))
                                                         : fileSize);
        // Size 0 would put every packet at the same offset, and the 1 MiB limit bounds the buffer
        // below.
        if (packetSize == 0 || packetSize > 1024 * 1024) {
            m_progress = 100;
            return 9;
        }
        std::vector<unsigned char> packet(packetSize);
        const auto sink = [this](const ASF_PAYLOAD_INFO& p) { OnASFPayloadInfo(p); };
        for (uint64_t i = 0; !m_stop && m_result == 0; ++i) {
            // A packet count of 0 means not stated; the end of the data then stops the loop.
            if (packets != 0 && i >= packets) {
                break;
            }
            const long long at = first + static_cast<long long>(i) * packetSize;
            if (at + packetSize > dataEnd || !ctx.ReadExact(at, packet.data(), packetSize)) {
                break;
            }
            // The result is left unused: the next packet's place follows from its number, not from
            // this one's contents, so a damaged packet costs just the payloads it could not give.
            ParseAsfPacket(packet.data(), packetSize, at, sink);
            if (fileSize > 0) {
                m_progress = static_cast<int>(at * 100 / fileSize);
            }
        }
        // The last frames have no successor to close them: they end here
        // (left out, every file lost its last picture).
        if (m_result == 0 && !m_stop) {
            if (m_video.have) {
                emit(m_video, 1);
            }
            if (m_audio.have) {
                emit(m_audio, 2);
            }
        }
    } catch (const std::bad_alloc&) {
        m_result = SP_ERR_MEMORY;
    }
    m_progress = 100;
    return m_result;
}

// FindRequested supplies the stored entry, and readFrame rebuilds the bytes the same way as during
// indexing.
int CASFFile::GetFrameByIndex(const SP_INDEX_INFO* index, SP_FRAME_INFO* frame)
{
    StoredFrame s;
    if (FindRequested(index, frame, s) != 0) {
        return SP_ERR_ARGUMENT;
    }
    // Requests share m_requestBytes, so they run one at a time, and a later request replaces the
    // bytes of an earlier one.
    CSPAutoMutexLock lock(m_requestLock);
    bool ok = false;
    try {
        ok = readFrame(s.extra, s.type, s.key != 0, m_requestBytes);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    // A frame that could not be read again is reported (13, no bytes), not
    // handed out as read.
    if (!ok) {
        frame->pHeader = frame->pFrameBody = nullptr;
        return SP_ERR_MEMORY;
    }
    PointFrameAt(*frame, m_requestBytes);
    return 0;
}

}  // namespace Talvo::StreamParser
