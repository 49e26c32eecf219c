#include "media/streampackage/Mp4Packet.h"

#include <cstring>

#include "media/streampackage/Mp4Box.h"

namespace Talvo {
namespace StreamPackage {

namespace {

// First byte of the next 00 00 01 at or after p, or end.
const uint8_t* nextStartCode(const uint8_t* p, const uint8_t* end)
{
    while (end - p >= 3) {
        const auto* q = static_cast<const uint8_t*>(std::memchr(p + 2, 1, static_cast<size_t>(end - p - 2)));
        if (q == nullptr) return end;
        if (q[-1] == 0 && q[-2] == 0) return q - 2;
        p = q - 1;
    }
    return end;
}

bool emitNal(const uint8_t* s, const uint8_t* e, uint8_t* out, size_t capacity, size_t& pos)
{
    while (e > s && e[-1] == 0) --e;  // zero bytes belong to the next start code
    if (e == s) return true;
    const size_t n = static_cast<size_t>(e - s);
    if (n > 0xFFFFFFFFu || capacity - pos < n + 4) return false;
    MSB_uint32_to_memory(out + pos, static_cast<uint32_t>(n));
    std::memcpy(out + pos + 4, s, n);
    pos += n + 4;
    return true;
}

}  // namespace

long AnnexBToLengthPrefixed(const uint8_t* data, size_t length, uint8_t* out, size_t capacity)
{
    const uint8_t* end = data + length;
    size_t pos = 0;
    const uint8_t* sc = nextStartCode(data, end);
    if (!emitNal(data, sc, out, capacity, pos)) return -1;
    while (sc < end) {
        const uint8_t* nal = sc + 3;
        const uint8_t* next = nextStartCode(nal, end);
        if (!emitNal(nal, next, out, capacity, pos)) return -1;
        sc = next;
    }
    return static_cast<long>(pos);
}

CMp4Packet::CMp4Packet(uint32_t type, const SGCreateParam* param)
    : CPackage(type, param), m_perSample(type == SG_PACKET_MP4_FRAGMENT)
{
    m_work.setFunctions(m_alloc, m_release);
    m_backup.setFunctions(m_alloc, m_release);
    m_work.take(kWorkBufferSize);
}

CMp4Packet::~CMp4Packet() = default;

int CMp4Packet::Init()
{
    if (!m_ftyp) m_ftyp.reset(new CBox_ftyp);
    if (!m_free) m_free.reset(new CBox_free);
    if (!m_moov) m_moov.reset(new CBox_moov);
    if (!m_mdat) m_mdat.reset(new CBox_mdat(m_perSample));
    return 0;
}

int CMp4Packet::Deinit()
{
    CSGAutoMutexLock lock(m_lock);
    m_hasVideo = m_hasAudio = m_hasExt = false;
    m_ftyp.reset();
    m_free.reset();
    m_moov.reset();
    m_mdat.reset();
    return 0;
}

int CMp4Packet::CreateHeader(SGHeaderInfo*, unsigned)
{
    CSGAutoMutexLock lock(m_lock);
    if (!m_ftyp || !m_free || !m_mdat || !m_work.valid()) return SG_ERR_PARAM;
    uint8_t* buf = m_work.data();
    ByteWriter w(buf, m_work.size());
    m_ftyp->Write(w);
    OutputAppend(buf, w.pos());
    ByteWriter f(buf, m_work.size());
    m_free->Write(f);
    OutputAppend(buf, f.pos());
    if (!m_perSample) {
        m_mdatOffset = m_offset;
        const uint32_t n = m_mdat->WriteHeader(buf);
        OutputAppend(buf, n);
    }
    return 0;
}

int CMp4Packet::InputData(SGFrameInfo* frame, unsigned)
{
    CSGAutoMutexLock lock(m_lock);
    if (frame == nullptr || frame->data == nullptr || frame->length == 0 || !m_work.valid()) return SG_ERR_PARAM;
    // A frame the tracks do not take is skipped: the result stays 0. A
    // sample too large for the work buffer is refused with 3 (reported as 0
    // it was lost unnoticed).
    m_tooLarge = false;
    switch (frame->frame_type) {
    case SG_FRAME_VIDEO: InputVideoData(frame); break;
    case SG_FRAME_AUDIO: InputAudioData(frame); break;
    case SG_FRAME_EXT: InputExtData(frame); break;
    default: return SG_ERR_PARAM;
    }
    return m_tooLarge ? SG_ERR_PARAM : 0;
}

namespace {
bool isH264(uint32_t e)
{
    return e == SG_ENC_H264 || e == SG_ENC_H264_EX;
}
}  // namespace

int CMp4Packet::InputVideoData(SGFrameInfo* frame)
{
    if (!m_moov || !m_mdat) return SG_ERR_PARAM;
    if (!m_hasVideo) {
        if (frame->sub_type != 0) return 0;  // waiting for the first I-frame
        if (frame->encode_type < SG_ENC_MPEG4 || frame->encode_type > SG_ENC_H264_EX) {
            // No sample entry could describe it: a track with an empty sample
            // description made a file no player opens.
            return SG_ERR_PARAM;
        }
        Mp4VideoDesc d{frame->width, frame->height, frame->frame_rate != 0 ? frame->frame_rate : 25,
                       frame->encode_type};
        m_moov->Init(MP4_KIND_VIDEO, &d);
        m_hasVideo = true;
        m_videoCodec = frame->encode_type;
    } else if (frame->encode_type != m_videoCodec) {
        return SG_ERR_PARAM;  // the track holds the first I-frame's coding only
    }
    return WriteSample(MP4_KIND_VIDEO, frame, isH264(m_videoCodec));
}

int CMp4Packet::InputAudioData(SGFrameInfo* frame)
{
    if (!m_moov || !m_mdat) return SG_ERR_PARAM;
    if (frame->encode_type != SG_ENC_AAC && frame->encode_type != SG_ENC_MP2) return SG_ERR_PARAM;
    if (!m_hasVideo) return 0;  // nothing before the first video I-frame
    if (!m_hasAudio) {
        Mp4AudioDesc d{frame->encode_type, frame->channels, frame->bits_per_sample, frame->sample_rate};
        m_moov->Init(MP4_KIND_AUDIO, &d);
        m_hasAudio = true;
        m_audioCodec = frame->encode_type;
    } else if (frame->encode_type != m_audioCodec) {
        return SG_ERR_PARAM;
    }
    return WriteSample(MP4_KIND_AUDIO, frame, false);
}

int CMp4Packet::InputExtData(SGFrameInfo* frame)
{
    if (!m_moov || !m_mdat) return SG_ERR_PARAM;
    if (!m_hasVideo) return 0;
    if (!m_hasExt) {
        m_moov->Init(MP4_KIND_EXT, nullptr);
        m_hasExt = true;
    }
    return WriteSample(MP4_KIND_EXT, frame, false);
}

int CMp4Packet::WriteSample(unsigned kind, const SGFrameInfo* frame, bool annexB)
{
    const size_t headerRoom = m_perSample ? 8 : 0;
    uint8_t* dst = m_work.data() + headerRoom;
    const size_t capacity = m_work.size() - headerRoom;

    Mp4SampleRecord rec{frame->data, frame->length, frame->sub_type, 0, m_offset + headerRoom};
    bool copied = false;
    if (annexB) {
        // The sample is rewritten into length-prefixed form in the work
        // buffer, at 3- and 4-byte start codes alike: overwriting only the
        // 4-byte ones in the caller's frame changed the caller's data and
        // left every NAL unit behind a 3-byte start code undecodable.
        const long n = AnnexBToLengthPrefixed(frame->data, frame->length, dst, capacity);
        if (n <= 0) {
            m_tooLarge = n < 0;  // too large for the work buffer (or empty)
            return SG_ERR_PARAM;
        }
        rec.data = dst;
        rec.length = static_cast<uint32_t>(n);
        copied = true;
    } else if (frame->length > capacity) {
        m_tooLarge = true;
        return SG_ERR_PARAM;
    }
    m_moov->InputData(kind, &rec);
    if (rec.length == 0) return 0;
    if (!copied) std::memcpy(dst, rec.data, rec.length);
    m_mdat->AddSample(rec.length);

    if (m_perSample) {
        m_mdat->WriteHeader(m_work.data());
        OutputAppend(m_work.data(), rec.length + 8);
    } else {
        uint8_t header[16];
        const uint32_t n = m_mdat->WriteHeader(header);
        // Past 4 GiB the header takes the large-size form and starts on the
        // 8-byte `free` box just before it; the data start stays put.
        Output(header, n, 0, n == 8 ? m_mdatOffset : m_mdatOffset - 8);
        OutputAppend(dst, rec.length);
    }
    return 0;
}

int CMp4Packet::CreateTailer(SGTailerInfo*, unsigned)
{
    CSGAutoMutexLock lock(m_lock);
    if (!m_moov || !m_work.valid()) return SG_ERR_PARAM;
    m_moov->Update();
    const uint32_t size = m_moov->Size();
    // The movie box grows with the recording; a long one gets its own buffer.
    CWorkBuffer big;
    big.setFunctions(m_alloc, m_release);
    uint8_t* buf = m_work.data();
    uint32_t cap = m_work.size();
    if (size > cap) {
        if (!big.take(size)) return SG_ERR_PARAM;
        buf = big.data();
        cap = big.size();
    }
    ByteWriter w(buf, cap);
    m_moov->Write(w);
    if (!w.ok()) return SG_ERR_PARAM;
    OutputAppend(buf, w.pos());
    return 0;
}

int CMp4Packet::GetFileHeader(SGOutputData* out)
{
    CSGAutoMutexLock lock(m_lock);
    if (!m_moov) {
        return CPackage::GetFileHeader(out);
    }
    // The movie box cannot be described through a null pointer (it was
    // written through it): refused.
    if (out == nullptr) return SG_ERR_PARAM;
    m_moov->Update();
    const uint32_t size = m_moov->Size();
    if (size > kWorkBufferSize) return 0;  // beyond the backup buffer: none, out untouched
    if (!m_backup.take(kWorkBufferSize)) return SG_ERR_PARAM;
    ByteWriter w(m_backup.data(), m_backup.size());
    m_moov->Write(w);
    if (!w.ok()) return SG_ERR_PARAM;
    out->size = sizeof(SGOutputData);
    out->data = m_backup.data();
    out->length = static_cast<uint32_t>(w.pos());
    out->mode = 0;
    out->offset = static_cast<uint32_t>(m_offset);
    out->offset_high = static_cast<uint32_t>(m_offset >> 32);
    return static_cast<int>(w.pos());
}

void CMp4Packet::SetAudioEdit(uint32_t skip, uint64_t shown)
{
    CSGAutoMutexLock lock(m_lock);
    if (m_moov) m_moov->SetEdit(MP4_KIND_AUDIO, skip, shown);
}

int SetMp4AudioEdit(void* handle, uint32_t skip, uint64_t shown)
{
    auto* packer = dynamic_cast<CMp4Packet*>(static_cast<CPackage*>(handle));
    if (packer == nullptr) return SG_ERR_HANDLE;
    packer->SetAudioEdit(skip, shown);
    return SG_OK;
}

void CMp4Packet::SkipMediaDataForTest(uint64_t bytes)
{
    CSGAutoMutexLock lock(m_lock);
    if (m_mdat && !m_perSample) {
        m_mdat->AddSample(static_cast<uint32_t>(0));
        // Count the skipped bytes as media data.
        uint64_t left = bytes;
        while (left > 0) {
            const uint32_t step = left > 0x40000000u ? 0x40000000u : static_cast<uint32_t>(left);
            m_mdat->AddSample(step);
            left -= step;
        }
    }
    m_offset += bytes;
}

}  // namespace StreamPackage
}  // namespace Talvo
