// Streams for the stream-input tests: H.264 and G.711 made by ffmpeg, packed
// into the maker's container by our packager (with slice, data-change and
// AES tags), MPEG-PS and MPEG-TS made by ffmpeg; hand-made container frames;
// and a recording frame sink.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "media/streampackage/StreamPackage.h"
#include "media/streamparser/StreamParser.h"
#include "play/core/NetStreamSource.h"
#include "tools/testsupport/TestSupport.h"

namespace pctest {

using Bytes = std::vector<unsigned char>;
using namespace Talvo::Play;

inline void putLE(Bytes& b, uint64_t v, int n)
{
    for (int i = 0; i < n; ++i) {
        b.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
}

inline uint32_t readLE32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

inline Bytes readBytes(const std::string& path)
{
    const std::string s = talvo::test::readFile(path);
    return Bytes(s.begin(), s.end());
}

inline Bytes pattern(size_t n, unsigned seed)
{
    Bytes b(n);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& c : b) {
        x = x * 1103515245u + 12345u;
        c = static_cast<unsigned char>(x >> 16);
    }
    return b;
}

// Layout of a container frame: 24-byte header ("QXAV", kind, sub-kind, two
// spare bytes, sequence, total length, packed date, 16-bit stamp, extension
// length, header checksum), extension tags, payload, 8-byte tail ("qxav",
// total length).
constexpr size_t kHeaderSize = 24;
constexpr size_t kTailSize = 8;
constexpr size_t kTotalLengthAt = 12;
constexpr size_t kExtLengthAt = 22;
constexpr size_t kChecksumAt = 23;
constexpr uint32_t kPackedDate = (20u << 26) | (6u << 22) | (11u << 17) | (10u << 12) | (30u << 6);

inline void sealHeader(Bytes& frame)
{
    unsigned char sum = 0;
    for (size_t i = 0; i < kChecksumAt; ++i) {
        sum = static_cast<unsigned char>(sum + frame[i]);
    }
    frame[kChecksumAt] = sum;
}

// A container frame of our own making.
inline Bytes containerFrame(unsigned char kind, uint32_t seq, const Bytes& ext, const Bytes& payload)
{
    const uint32_t total = static_cast<uint32_t>(kHeaderSize + ext.size() + payload.size() + kTailSize);
    Bytes b = {'Q', 'X', 'A', 'V', kind, 0, 0, 0};
    putLE(b, seq, 4);
    putLE(b, total, 4);
    putLE(b, kPackedDate, 4);
    putLE(b, seq * 40, 2);
    b.push_back(static_cast<unsigned char>(ext.size()));
    b.push_back(0);
    sealHeader(b);
    b.insert(b.end(), ext.begin(), ext.end());
    b.insert(b.end(), payload.begin(), payload.end());
    b.insert(b.end(), {'q', 'x', 'a', 'v'});
    putLE(b, total, 4);
    return b;
}

// The frame with tags appended to its extension area (lengths, checksum and
// tail rewritten).
inline Bytes addTags(const Bytes& frame, const Bytes& tags)
{
    const size_t ext = frame[kExtLengthAt];
    Bytes out(frame.begin(), frame.begin() + static_cast<long>(kHeaderSize + ext));
    out.insert(out.end(), tags.begin(), tags.end());
    out.insert(out.end(), frame.begin() + static_cast<long>(kHeaderSize + ext), frame.end() - kTailSize);
    const uint32_t total = static_cast<uint32_t>(out.size() + kTailSize);
    out[kExtLengthAt] = static_cast<unsigned char>(ext + tags.size());
    for (int i = 0; i < 4; ++i) {
        out[kTotalLengthAt + i] = static_cast<unsigned char>(total >> (8 * i));
    }
    sealHeader(out);
    out.insert(out.end(), {'q', 'x', 'a', 'v'});
    putLE(out, total, 4);
    return out;
}

// The pictures of a raw H.264 or H.265 stream, as the stream parser cuts
// them, every one: the last one, which waits for the start of a next one
// while the stream goes on, is handed out by its end.
struct Picture {
    Bytes data;
    bool key;
};

inline std::vector<Picture> cutPictures(const Bytes& raw)
{
    std::vector<Picture> out;
    SP_HANDLE h = SP_CreateStreamParserEx(SP_STREAM_RAW, 0);
    Bytes copy = raw;
    SP_FRAME_INFO f;
    const auto take = [&] {
        while (SP_GetOneFrame(h, &f) == SP_OK) {
            if (f.nType == SP_FRAME_TYPE_VIDEO && f.pFrameBody != nullptr) {
                out.push_back({Bytes(f.pFrameBody, f.pFrameBody + f.nFrameBodyLength), f.nSubType == 0});
            }
        }
    };
    SP_ParseData(h, copy.data(), static_cast<int>(copy.size()));
    take();
    SP_FlushBuffer(h);
    take();
    SP_Destroy(h);
    return out;
}

// Everything the packager writes, in order.
inline void collect(SGOutputData* out, void* user)
{
    auto* bytes = static_cast<Bytes*>(user);
    bytes->insert(bytes->end(), out->data, out->data + out->length);
}

// One packaged frame.
inline Bytes package(SG_HANDLE packer, SGFrameInfo& frame, Bytes& sink)
{
    sink.clear();
    SG_InputFrame(packer, &frame);
    return sink;
}

// A container packer whose output is appended to out, its header written.
inline SG_HANDLE containerPacker(Bytes& out)
{
    SGCreateParam param{};
    param.size = sizeof(param);
    param.user = &out;
    param.output = &collect;
    SG_HANDLE packer = SG_CreateHandle(SG_PACKET_DAV, &param);
    SG_CreateHeader(packer);
    return packer;
}

// Fixture picture i as the packager's frame: H.264 of 320x240 at 25 fps, 40 ms
// apart, with a packed date.
inline SGFrameInfo pictureFrame(const Picture& picture, size_t i, uint32_t date)
{
    SGFrameInfo f{};
    f.size = sizeof(f);
    f.data = const_cast<unsigned char*>(picture.data.data());
    f.length = static_cast<uint32_t>(picture.data.size());
    f.frame_type = SG_FRAME_VIDEO;
    f.sub_type = picture.key ? 0 : 1;
    f.encode_type = SG_ENC_H264;
    f.timestamp = static_cast<uint32_t>(i * 40);
    f.dav_time = date;
    f.width = 320;
    f.height = 240;
    f.frame_rate = 25;
    return f;
}

struct ContainerStream {
    Bytes bytes;
    // Payload regions (offset into bytes, length) that were AES-encrypted,
    // and their clear bytes.
    std::vector<std::pair<size_t, size_t>> encrypted;
    std::vector<Bytes> clear;
    Bytes key;
};

// AES-128-ECB encryption of whole blocks through openssl (false when it
// cannot run).
inline bool opensslEncrypt(const Bytes& key, Bytes& data)
{
    talvo::test::TempDir dir("pcaes");
    const std::string in = dir.file("in"), out = dir.file("out");
    talvo::test::writeFile(in, std::string(data.begin(), data.end()));
    std::string hex;
    char two[3];
    for (unsigned char c : key) {
        std::snprintf(two, sizeof(two), "%02x", c);
        hex += two;
    }
    const auto r =
        talvo::test::runCommand("openssl enc -aes-128-ecb -nopad -K " + hex + " -in " + in + " -out " + out, true);
    const Bytes result = readBytes(out);
    if (r.status != 0 || result.size() != data.size()) {
        return false;
    }
    data = result;
    return true;
}

// The fixture clip packed by the container packager: H.264 pictures (every
// fifth with a slice tag of 3 columns by 1 row), G.711 A-law audio blocks of
// 40 ms between them; every seventh video frame carries a data-change tag and
// every eleventh an AES tag over its payload's whole blocks, which are then
// encrypted with openssl. Empty when ffmpeg or openssl is missing.
inline ContainerStream packedContainerStream()
{
    ContainerStream cs;
    const std::string video = talvo::test::mediaFixture(
        "pc_video_320x240.h264", "-f lavfi -i testsrc2=size=320x240:rate=25 -t 4 -c:v libx264 -preset ultrafast "
                                 "-g 25 -bf 0 -pix_fmt yuv420p -f h264");
    const std::string audio =
        talvo::test::mediaFixture("pc_audio_8k.alaw", "-f lavfi -i sine=frequency=440:sample_rate=8000 -t 4 -f alaw");
    if (video.empty() || audio.empty() || !talvo::test::haveProgram("openssl")) {
        return cs;
    }
    const std::vector<Picture> pictures = cutPictures(readBytes(video));
    const Bytes alaw = readBytes(audio);

    Bytes out;
    SG_HANDLE packer = containerPacker(out);
    unsigned char slices[3 * 16] = {};
    cs.key = pattern(16, 99);
    Bytes regions;  // the regions to encrypt, one after the other
    constexpr size_t kAudioBlock = 320;
    for (size_t i = 0; i < pictures.size(); ++i) {
        SGFrameInfo f = pictureFrame(pictures[i], i, kPackedDate);
        if (i % 5 == 0) {
            f.split_flag = 1;
            f.split_dim1 = 3;
            f.split_dim2 = 1;
            f.split_data = slices;
        }
        Bytes frame = package(packer, f, out);
        if (i % 7 == 3) {
            frame = addTags(frame, {0x85, 1, 4, 3});
        }
        if (i % 11 == 5 && f.length >= 32) {
            const uint32_t length = f.length / 16 * 16;
            Bytes tag = {0x95, 0, 0, 0};
            putLE(tag, length, 4);
            frame = addTags(frame, tag);
            const size_t payloadAt = kHeaderSize + frame[kExtLengthAt];
            cs.encrypted.push_back({cs.bytes.size() + payloadAt, length});
            regions.insert(regions.end(), frame.begin() + static_cast<long>(payloadAt),
                         frame.begin() + static_cast<long>(payloadAt + length));
        }
        cs.bytes.insert(cs.bytes.end(), frame.begin(), frame.end());

        const size_t at = i * kAudioBlock;
        if (at + kAudioBlock <= alaw.size()) {
            SGFrameInfo a{};
            a.size = sizeof(a);
            a.data = const_cast<unsigned char*>(alaw.data() + at);
            a.length = kAudioBlock;
            a.frame_type = SG_FRAME_AUDIO;
            a.encode_type = SG_ENC_G711A;
            a.timestamp = static_cast<uint32_t>(i * 40);
            a.dav_time = kPackedDate;
            a.sample_rate = 8000;
            a.bits_per_sample = 16;
            a.channels = 1;
            const Bytes block = package(packer, a, out);
            cs.bytes.insert(cs.bytes.end(), block.begin(), block.end());
        }
    }
    SG_DestroyHandle(packer);
    if (!opensslEncrypt(cs.key, regions)) {
        cs.bytes.clear();
        return cs;
    }
    size_t from = 0;
    for (const auto& [offset, length] : cs.encrypted) {
        cs.clear.emplace_back(cs.bytes.begin() + static_cast<long>(offset),
                              cs.bytes.begin() + static_cast<long>(offset + length));
        std::memcpy(cs.bytes.data() + offset, regions.data() + from, length);
        from += length;
    }
    return cs;
}

// One frame as a sink or the bare parser loop sees it.
struct SeenFrame {
    int type = 0;
    int subType = 0;
    int streamType = 0;
    uint32_t seq = 0;
    uint32_t stamp = 0;
    uint32_t error = 0;
    int encrypt = 0;
    int sliceRows = 0;
    int sliceColumns = 0;
    int dataChange = 0;
    Bytes frame;    // the whole frame (transport streams: the payload)
    Bytes payload;  // the coded data
    bool operator==(const SeenFrame&) const = default;
};

inline SeenFrame seen(const __SF_FRAME_INFO& f)
{
    SeenFrame s;
    s.type = f.nFrameType;
    s.subType = f.nFrameSubType;
    s.streamType = f.nStreamType;
    s.seq = f.nFrameSeq;
    s.stamp = f.nTimeStamp;
    s.error = f.nFrameError;
    s.encrypt = f.nEncryptType;
    s.sliceRows = f.nSliceRows;
    s.sliceColumns = f.nSliceColumns;
    s.dataChange = f.nDataChangeFlag;
    if (f.pHeader != nullptr) {
        s.frame.assign(f.pHeader, f.pHeader + f.nFrameLength);
    }
    if (f.pContent != nullptr) {
        s.payload.assign(f.pContent, f.pContent + f.nFrameBodyLength);
    }
    return s;
}

// What the stream source should hand on for a frame of the bare loop.
inline SeenFrame expected(SP_FRAME_INFO& sp)
{
    __SF_FRAME_INFO f;
    std::memset(&f, 0, sizeof(f));
    ConvertToSFFrameInfo(&sp, &f);
    SeenFrame s = seen(f);
    if (f.nFrameError != 0) {
        s.frame.clear();
        s.payload.clear();
    } else if (f.nStreamType == SF_STREAM_TYPE_TS) {
        s.frame = s.payload;
    }
    return s;
}

// A frame sink that keeps a copy of everything it is handed.
class RecordingSink : public INetFrame {
public:
    int onNetFrame(__SF_PLAY_DIRECTION, __SF_FRAME_INFO* frame) override
    {
        SeenFrame s = seen(*frame);
        std::lock_guard<std::mutex> g(m_lock);
        m_frames.push_back(std::move(s));
        ++m_count;
        return 0;
    }
    int onNetData(unsigned char*, unsigned int length, int psOrTs) override
    {
        m_dataBytes += length;
        m_psOrTs = psOrTs;
        return 0;
    }

    int count() const { return m_count; }
    std::vector<SeenFrame> frames()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_frames;
    }
    uint64_t dataBytes() const { return m_dataBytes; }
    int psOrTs() const { return m_psOrTs; }

private:
    std::mutex m_lock;
    std::vector<SeenFrame> m_frames;
    std::atomic<int> m_count{0};
    std::atomic<uint64_t> m_dataBytes{0};
    std::atomic<int> m_psOrTs{0};
};

}  // namespace pctest
