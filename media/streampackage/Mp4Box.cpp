/*
 * Builds the moov box tree and the ftyp and mdat headers of a QuickTime-style file, in big-endian
 * order. Init creates one track per kind (1 to 3); InputData then passes each sample record down
 * through trak, mdia, minf and stbl, where the sample tables grow. Output takes two passes: Update
 * computes durations and sizes from the leaves up, then Write emits each header from those stored
 * sizes. Update therefore has to run after the last sample or edit and before Write; a box whose
 * written length differs from its stored size prints an error.
 */
#include "media/streampackage/Mp4Box.h"

#include "media/streampackage/PictureOrder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace Talvo {
namespace StreamPackage {

namespace {

// Indexed by the value of eBoxType: an entry added or moved here needs the same change in the
// enum, or boxes go out under the wrong type.
const char* const kBoxNames[] = {
    "free", "ftyp", "mdat", "moov", "free", "skip", "mvhd", "trak", "tkhd", "mdia", "mdhd", "hdlr",
    "minf", "vmhd", "smhd", "dinf", "stbl", "stsd", "stts", "stsz", "stsc", "stss", "stco", "dref",
    "url ", "urn ", "avc1", "avcC", "mp4v", "mp4a", "esds", "QXAV", "jpeg", "wave", "frma", "co64", "ctts", "edts",
};

// The identity transform. The first two diagonal values are 16.16 fixed point, the last is 2.30,
// which is why its 1.0 reads 0x40000000.
const uint32_t kMatrix[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};

void writeMatrix(ByteWriter& w)
{
    for (uint32_t v : kMatrix) w.be32(v);
}

// Video time scale: a whole number of units per frame keeps every duration
// exact (30 fps is 30 fps, not 33 ms per frame).
constexpr uint32_t kVideoUnitsPerFrame = 1000;

}  // namespace

const char* BoxTypeName(eBoxType type)
{
    const size_t i = static_cast<size_t>(type);
    return i < sizeof(kBoxNames) / sizeof(kBoxNames[0]) ? kBoxNames[i] : "????";
}

void Catom::Write(ByteWriter& w) const
{
    w.be32(size);
    w.fourcc(BoxTypeName(type));
}

int CBox::Init(unsigned, void*)
{
    return 0;
}

int CBox::InputData(unsigned, void*)
{
    return 0;
}

// Children are updated first because their sizes make up this box's payload. OwnSize must return
// the number of bytes WriteOwn will write.
void CBox::Update()
{
    uint64_t payload = OwnSize();
    for (auto& c : m_children) {
        c->Update();
        payload += c->Size();
    }
    m_payload = static_cast<uint32_t>(payload);
    m_atom.Update(m_payload);
}

uint32_t CBox::Write(ByteWriter& w)
{
    const size_t start = w.pos();
    WriteAtom(w);
    WriteData(w);
    return static_cast<uint32_t>(w.pos() - start);
}

// The box's own fields come first, then the children in the order they were added. A mismatch with
// the size already written in the header is printed, and writing goes on.
void CBox::WriteData(ByteWriter& w)
{
    const size_t start = w.pos();
    WriteOwn(w);
    for (auto& c : m_children) c->Write(w);
    if (w.pos() - start != m_payload) {
        std::printf("%s:WriteData error!\n", m_name);
    }
}

// The box takes ownership of the child. The returned pointer is for callers that keep a typed
// shortcut to it, valid as long as this box holds the child.
CBox* CBox::AddChild(CBox* child)
{
    m_children.emplace_back(child);
    return child;
}

void CBox_ftyp::WriteOwn(ByteWriter& w)
{
    w.fourcc("qt  ");
    w.be32(512);
    w.fourcc("qt  ");
}

// Returns the header length, 8 or 16, so `out` needs room for 16 bytes. Up to 0xFFFFFFF7 data
// bytes the total still fits 32 bits; one byte more switches to size 1 with the real size in a
// 64-bit field after the type.
uint32_t CBox_mdat::WriteHeader(uint8_t* out) const
{
    const uint64_t total = m_data + 8;
    if (total <= 0xFFFFFFFFull) {
        MSB_uint32_to_memory(out, static_cast<uint32_t>(total));
        std::memcpy(out + 4, "mdat", 4);
        return 8;
    }
    MSB_uint32_to_memory(out, 1);
    std::memcpy(out + 4, "mdat", 4);
    MSB_uint64_to_memory(out + 8, m_data + 16);
    return 16;
}

CBox_mvhd::CBox_mvhd() : CBox(BOX_mvhd, "CBox_mvhd"), m_creation(get_current_mp4_time()) {}

void CBox_mvhd::WriteOwn(ByteWriter& w)
{
    w.be32(0);
    w.be32(m_creation);
    w.be32(m_creation);
    // Movie time scale: milliseconds. The durations in mvhd, tkhd and the edit list are in this
    // unit, so it must stay equal to kMovieUnitsPerSecond.
    w.be32(1000);
    w.be32(m_duration);
    w.be32(0x00010000);
    w.be16(0x0100);
    w.zeros(10);
    writeMatrix(w);
    w.zeros(24);
    w.be32(m_nextTrack);
}

CBox_moov::CBox_moov() : CBox(BOX_moov, "CBox_moov"), m_mvhd(new CBox_mvhd) {}

CBox_moov::~CBox_moov() = default;

// Kinds count from 1. Null for a kind out of range or a track that Init has not created.
CBox_trak* CBox_moov::Track(unsigned kind) const
{
    return (kind >= 1 && kind <= 3) ? m_trak[kind - 1].get() : nullptr;
}

uint32_t CBox_moov::TrackCount() const
{
    uint32_t n = 0;
    for (auto& t : m_trak) n += t ? 1 : 0;
    return n;
}

// A second call for the same kind keeps the existing track and its samples, and ignores the new
// description.
int CBox_moov::Init(unsigned kind, void* description)
{
    if (kind < 1 || kind > 3) {
        return -1;
    }
    if (!m_trak[kind - 1]) {
        m_trak[kind - 1].reset(new CBox_trak(kind));
        m_trak[kind - 1]->Init(kind, description);
    }
    Update();
    return 0;
}

int CBox_moov::InputData(unsigned kind, void* sample)
{
    CBox_trak* t = Track(kind);
    if (t == nullptr) {
        return -1;
    }
    return t->InputData(kind, sample);
}

// Replaces the base version because the tracks and mvhd are held outside the child list. The edit
// is handed over before a track's Update, since it changes both the track's size and its duration;
// mvhd follows the tracks because it needs the longest duration and the highest ID.
void CBox_moov::Update()
{
    uint32_t duration = 0;
    uint32_t maxId = 0;
    uint64_t payload = 0;
    for (size_t i = 0; i < std::size(m_trak); ++i) {
        auto& t = m_trak[i];
        if (!t) continue;
        t->SetEdit(m_edits[i].first, m_edits[i].second);
        t->Update();
        payload += t->Size();
        duration = std::max(duration, t->DurationMs());
        maxId = std::max(maxId, t->TrackId());
    }
    m_mvhd->m_duration = duration;
    // Greater than every track ID in use (track IDs are fixed per kind).
    m_mvhd->m_nextTrack = maxId + 1;
    m_mvhd->Update();
    payload += m_mvhd->Size();
    m_payload = static_cast<uint32_t>(payload);
    m_atom.Update(m_payload);
}

// Only stores the values; the track sees them at the next Update. They are in the track's own time
// units, and the track need not exist yet.
void CBox_moov::SetEdit(unsigned kind, uint32_t skip, uint64_t shown)
{
    if (kind >= 1 && kind <= 3) m_edits[kind - 1] = {skip, shown};
}

void CBox_moov::WriteData(ByteWriter& w)
{
    const size_t start = w.pos();
    m_mvhd->Write(w);
    for (auto& t : m_trak) {
        if (t) t->Write(w);
    }
    if (w.pos() - start != m_payload) {
        std::printf("%s:WriteData error!\n", m_name);
    }
}

CBox_tkhd::CBox_tkhd(unsigned kind) : CBox(BOX_tkhd, "CBox_tkhd"), m_kind(kind), m_creation(get_current_mp4_time()) {}

void CBox_tkhd::WriteOwn(ByteWriter& w)
{
    // The four low flags enable the track and place it in the movie, preview and poster. The
    // extension track has none, so players leave it out.
    w.be32(m_kind == MP4_KIND_EXT ? 0 : 0x00000F);
    w.be32(m_creation);
    w.be32(m_creation);
    // The kind doubles as the track ID, so an ID stays the same whichever other tracks exist.
    w.be32(m_kind);
    w.be32(0);
    w.be32(m_duration);
    w.zeros(12);
    w.be16(m_kind == MP4_KIND_AUDIO ? 0x0100 : 0);
    w.be16(0);
    writeMatrix(w);
    // 16.16 fixed point: a width of 1920 is written as 0x07800000.
    w.be32(m_width << 16);
    w.be32(m_height << 16);
}

CBox_mdhd::CBox_mdhd() : CBox(BOX_mdhd, "CBox_mdhd"), m_creation(get_current_mp4_time()) {}

void CBox_mdhd::WriteOwn(ByteWriter& w)
{
    // Version 1 with 64-bit times takes 36 bytes instead of 24, so OwnSize must switch on the same
    // condition. At 30 fps the scale is 30000 and 32 bits last for about 39.8 hours.
    if (m_duration > 0xFFFFFFFFull) {
        w.be32(0x01000000);
        w.be64(m_creation);
        w.be64(m_creation);
        w.be32(m_timescale);
        w.be64(m_duration);
    } else {
        w.be32(0);
        w.be32(m_creation);
        w.be32(m_creation);
        w.be32(m_timescale);
        w.be32(static_cast<uint32_t>(m_duration));
    }
    // The packed language code "und" (undetermined): three letters of five bits each.
    w.be16(0x55C4);
    w.be16(0);
}

namespace {
const char* handlerName(unsigned kind)
{
    return kind == MP4_KIND_VIDEO ? "VideoHandler" : (kind == MP4_KIND_AUDIO ? "SoundHandler" : "QXAVExtHandler");
}
const char* handlerType(unsigned kind)
{
    return kind == MP4_KIND_VIDEO ? "vide" : (kind == MP4_KIND_AUDIO ? "soun" : "QXAV");
}
}  // namespace

// 24 fixed bytes, the name and its terminating zero; "VideoHandler" gives 37. WriteOwn takes the
// name from the same function, which keeps the two in step.
uint32_t CBox_hdlr::OwnSize() const
{
    return 24 + static_cast<uint32_t>(std::strlen(handlerName(m_kind))) + 1;
}

void CBox_hdlr::WriteOwn(ByteWriter& w)
{
    w.be32(0);
    w.be32(0);
    w.fourcc(handlerType(m_kind));
    w.zeros(12);
    const char* name = handlerName(m_kind);
    w.bytes(name, std::strlen(name) + 1);
}

void CBox_vmhd::WriteOwn(ByteWriter& w)
{
    w.be32(1);
    w.zeros(8);
}

// A single run: each sample of the track lasts m_delta units, so uneven frame spacing is not
// recorded.
void CBox_stts::WriteOwn(ByteWriter& w)
{
    w.be32(0);
    w.be32(1);
    w.be32(m_count);
    w.be32(m_delta);
}

// Turns offsets counted in frames into time units and joins equal neighbours into runs. With delta
// 1000, the frames 1, 1, 0 become (2, 1000) and (1, 0). Rebuilt from scratch, so repeated Updates
// do not pile up runs.
void CBox_ctts::Set(const std::vector<int32_t>& frames, uint32_t delta)
{
    m_runs.clear();
    m_signed = false;
    for (int32_t f : frames) {
        const int32_t offset = static_cast<int32_t>(static_cast<int64_t>(f) * delta);
        m_signed = m_signed || offset < 0;
        if (!m_runs.empty() && m_runs.back().second == offset) {
            ++m_runs.back().first;
        } else {
            m_runs.emplace_back(1u, offset);
        }
    }
}

void CBox_ctts::WriteOwn(ByteWriter& w)
{
    // Version 0 offsets are read as unsigned, so one negative offset needs version 1 for the
    // table.
    w.be32(m_signed ? 0x01000000u : 0u);
    w.be32(static_cast<uint32_t>(m_runs.size()));
    uint8_t* p = w.take(8 * m_runs.size());
    if (p == nullptr) return;
    for (const auto& [count, offset] : m_runs) {
        p += MSB_uint32_to_memory(p, count);
        p += MSB_uint32_to_memory(p, static_cast<uint32_t>(offset));
    }
}

void CBox_stss::WriteOwn(ByteWriter& w)
{
    w.be32(0);
    w.be32(static_cast<uint32_t>(m_entries.size()));
    uint8_t* p = w.take(4 * m_entries.size());
    if (p == nullptr) return;
    for (uint32_t v : m_entries) p += MSB_uint32_to_memory(p, v);
}

// One entry that holds for the whole track: from chunk 1 on, one sample per chunk, sample
// description 1. This relies on stco receiving one offset per sample.
void CBox_stsc::WriteOwn(ByteWriter& w)
{
    w.be32(0);
    w.be32(1);
    w.be32(1);
    w.be32(1);
    w.be32(1);
}

void CBox_stsz::WriteOwn(ByteWriter& w)
{
    w.be32(0);
    // A common sample size of 0 tells the reader that a table of individual sizes follows.
    w.be32(0);
    w.be32(static_cast<uint32_t>(m_sizes.size()));
    uint8_t* p = w.take(4 * m_sizes.size());
    if (p == nullptr) return;
    for (uint32_t v : m_sizes) p += MSB_uint32_to_memory(p, v);
}

// One offset beyond 32 bits widens the whole table, since a box holds entries of one width. Update
// then changes the type from stco to co64.
void CBox_stco::Add(uint64_t offset)
{
    m_offsets.push_back(offset);
    if (offset > 0xFFFFFFFFull) m_wide = true;
}

void CBox_stco::Update()
{
    m_atom.type = m_wide ? BOX_co64 : BOX_stco;
    CBox::Update();
}

void CBox_stco::WriteOwn(ByteWriter& w)
{
    w.be32(0);
    w.be32(static_cast<uint32_t>(m_offsets.size()));
    uint8_t* p = w.take((m_wide ? 8 : 4) * m_offsets.size());
    if (p == nullptr) return;
    if (m_wide) {
        for (uint64_t v : m_offsets) p += MSB_uint64_to_memory(p, v);
    } else {
        for (uint64_t v : m_offsets) p += MSB_uint32_to_memory(p, static_cast<uint32_t>(v));
    }
}

int CBox_avcC::InputData(unsigned, void* sample)
{
    const auto* rec = static_cast<const Mp4SampleRecord*>(sample);
    // The sets are kept as they came: a High-profile picture set given a
    // byte 0x30 in place of (or after) its last byte decoded with another
    // chroma offset, or not at all. Sets above 255 bytes are kept too
    // (without them the file had no decoder configuration).
    CaptureAvcParameterSets(rec->data, rec->length, m_sps, m_pps);
    return 0;
}

uint32_t CBox_avcC::OwnSize() const
{
    // The fixed bytes are four for version, profile, compatibility and level, one for the NAL
    // length size, and a count byte plus a 16-bit length for each set. Sets of 20 and 4 bytes give
    // 35.
    return 11 + static_cast<uint32_t>(m_sps.size() + m_pps.size());
}

void CBox_avcC::WriteOwn(ByteWriter& w)
{
    const bool both = !m_sps.empty() && !m_pps.empty();
    w.be8(1);
    if (both && m_sps.size() >= 4) {
        w.be8(m_sps[1]);
        w.be8(m_sps[2]);
        w.be8(m_sps[3]);
    } else {
        // Without usable sets the record claims Main profile (77) at level 3.0 (30).
        w.be8(77);
        w.be8(64);
        w.be8(30);
    }
    WriteAvcParameterSets(w, m_sps.data(), m_sps.size(), m_pps.data(), m_pps.size());
}

namespace {
// The position in the table is the MPEG-4 sampling frequency index, so the order must not change.
// For a rate not listed, -1 leaves the descriptor without a decoder configuration.
int aacRateIndex(uint32_t rate)
{
    static const uint32_t kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                      22050, 16000, 12000, 11025, 8000,  7350};
    for (int i = 0; i < 13; ++i) {
        if (kRates[i] == rate) return i;
    }
    return -1;
}

// Position of the start code 00 00 01 <code> at or after `from`, or -1.
long findCode(const uint8_t* p, size_t len, size_t from, const uint8_t* codes, size_t ncodes)
{
    // Stops while four bytes remain, so the code after the prefix can be read; input shorter than
    // four bytes finds nothing.
    for (size_t i = from; i + 4 <= len; ++i) {
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) {
            for (size_t k = 0; k < ncodes; ++k) {
                if (p[i + 3] == codes[k]) return static_cast<long>(i);
            }
        }
    }
    return -1;
}
}  // namespace

CBox_esds::CBox_esds(unsigned kind, uint32_t encodeType, uint32_t sampleRate, uint32_t channels)
    : CBox(BOX_esds, "CBox_esds"), m_kind(kind)
{
    if (kind == MP4_KIND_VIDEO) {
        // Object types of the MPEG-4 systems standard: 0x20 is MPEG-4 video, 0x69 MPEG-2 audio and
        // 0x40 MPEG-4 audio.
        m_objectType = 0x20;
    } else if (encodeType == SG_ENC_MP2) {
        m_objectType = 0x69;
    } else {
        m_objectType = 0x40;
        const int idx = aacRateIndex(sampleRate);
        if (idx >= 0) {
            // AudioSpecificConfig: AAC LC, rate index, channel configuration.
            const uint32_t asc = (2u << 11) | (static_cast<uint32_t>(idx) << 7) | ((channels & 0x0F) << 3);
            // Example for 44100 Hz stereo: rate index 4 and two channels give 0x1000 | 0x200 |
            // 0x10, stored as the bytes 12 10.
            m_dsi = {static_cast<uint8_t>(asc >> 8), static_cast<uint8_t>(asc)};
        }
    }
}

// Takes the MPEG-4 video configuration, from the first B0 or B5 start code up to the picture code
// B6, out of samples whose sub_type is 0. A later such sample replaces the earlier configuration.
int CBox_esds::InputData(unsigned, void* sample)
{
    if (m_kind != MP4_KIND_VIDEO) return 0;
    auto* rec = static_cast<Mp4SampleRecord*>(sample);
    if (rec->sub_type != 0) return 0;
    static const uint8_t kStart[] = {0xB0, 0xB5};
    static const uint8_t kPicture[] = {0xB6};
    const long begin = findCode(rec->data, rec->length, 0, kStart, 2);
    if (begin < 0) return 0;
    const long end = findCode(rec->data, rec->length, static_cast<size_t>(begin), kPicture, 1);
    if (end < 0) return 0;
    const size_t n = static_cast<size_t>(end - begin);
    if (n == 0 || n > 256) return 0;  // too long for the descriptor: sample kept whole
    m_dsi.assign(rec->data + begin, rec->data + end);
    // Configuration at the very start is cut from the sample, as the descriptor now carries it.
    // This changes the caller's record, so the payload written to the file must use the new data
    // and length. Found further in, it stays in the sample too.
    if (begin == 0) {
        rec->data += n;
        rec->length -= static_cast<uint32_t>(n);
    }
    return 0;
}

// The configuration costs its own bytes plus five for the tag and four-byte length; without one
// the descriptor is left out.
uint32_t CBox_esds::OwnSize() const
{
    return 36 + (m_dsi.empty() ? 0 : 5 + static_cast<uint32_t>(m_dsi.size()));
}

void CBox_esds::WriteOwn(ByteWriter& w)
{
    const uint32_t n = m_dsi.empty() ? 0 : 5 + static_cast<uint32_t>(m_dsi.size());
    w.be32(0);
    uint8_t buf[4];
    w.be8(0x03);
    // Each length covers everything nested after it: 3 bytes of ES fields, 5 + 13 + n for the
    // decoder configuration and 6 for the closing descriptor make 27 + n. A two-byte configuration
    // gives n = 7, lengths 34 and 20, and a payload of 43 bytes.
    MSB_compact_int_to_memory(buf, 27 + n);
    w.bytes(buf, 4);
    w.be16(m_kind == MP4_KIND_VIDEO ? 1 : 2);
    w.be8(0x10);
    w.be8(0x04);
    MSB_compact_int_to_memory(buf, 13 + n);
    w.bytes(buf, 4);
    w.be8(m_objectType);
    // Stream type in the upper six bits, 4 for visual and 5 for audio, with the reserved low bit
    // set.
    w.be8(m_kind == MP4_KIND_VIDEO ? 0x11 : 0x15);
    w.zeros(11);
    if (!m_dsi.empty()) {
        w.be8(0x05);
        MSB_compact_int_to_memory(buf, static_cast<uint32_t>(m_dsi.size()));
        w.bytes(buf, 4);
        w.bytes(m_dsi.data(), m_dsi.size());
    }
    w.be8(0x06);
    MSB_compact_int_to_memory(buf, 1);
    w.bytes(buf, 4);
    w.be8(0x02);
}

int CBox_visual::InputData(unsigned kind, void* sample)
{
    for (auto& c : m_children) c->InputData(kind, sample);
    return 0;
}

void CBox_visual::WriteOwn(ByteWriter& w)
{
    w.zeros(6);
    w.be16(1);
    w.zeros(16);
    w.be16(m_width);
    w.be16(m_height);
    // Horizontal and vertical resolution, 72 dpi in 16.16 fixed point.
    w.be32(0x00480000);
    w.be32(0x00480000);
    w.be32(0);
    w.be16(1);
    w.zeros(32);
    w.be16(0x0018);
    // A QXAV entry ends with one byte where the others end with two, so the sizes must differ by
    // one as well.
    if (m_atom.type == BOX_QXAV) {
        w.be8(0xFF);
    } else {
        w.be16(0xFFFF);
    }
}

CBox_wave::CBox_wave(const Mp4AudioDesc& d) : CBox(BOX_wave, "CBox_wave")
{
    AddChild(new CBox_frma);
    AddChild(new CBox_mp4a_inner);
    AddChild(new CBox_esds(MP4_KIND_AUDIO, d.encode_type, d.sample_rate, d.channels));
}

CBox_mp4a::CBox_mp4a(const Mp4AudioDesc& d) : CBox(BOX_mp4a, "CBox_mp4a"), m_desc(d)
{
    AddChild(new CBox_wave(d));
}

void CBox_mp4a::WriteOwn(ByteWriter& w)
{
    w.zeros(6);
    w.be16(1);
    // Version 1 of the sound description, which adds the four 32-bit fields at the end. The
    // compression ID 0xFFFE (-2) below marks variable-rate compressed audio.
    w.be16(1);
    w.be16(0);
    w.be32(0);
    w.be16(m_desc.channels);
    w.be16(m_desc.bits_per_sample);
    w.be16(0xFFFE);
    w.be16(0);
    w.be32(m_desc.sample_rate << 16);
    w.be32(1024);
    w.be32(0);
    w.be32(0);
    w.be32(2);
}

// Creates the sample entry once, by codec. A video codec not listed leaves m_entry null: the box
// then declares zero entries, and samples pass without being inspected.
int CBox_stsd::Init(unsigned kind, void* description)
{
    if (m_initialised) return 0;
    m_initialised = true;
    if (kind == MP4_KIND_VIDEO) {
        const auto* d = static_cast<const Mp4VideoDesc*>(description);
        switch (d->encode_type) {
        case SG_ENC_MPEG4: m_entry = new CBox_mp4v(d->width, d->height); break;
        case SG_ENC_H264:
        case SG_ENC_H264_EX: m_entry = new CBox_avc1(d->width, d->height); break;
        case SG_ENC_MJPEG: m_entry = new CBox_jpeg(d->width, d->height); break;
        default: break;
        }
    } else if (kind == MP4_KIND_AUDIO) {
        m_entry = new CBox_mp4a(*static_cast<const Mp4AudioDesc*>(description));
    } else {
        m_entry = new CBox_qxav;
    }
    if (m_entry != nullptr) AddChild(m_entry);
    return 0;
}

int CBox_stsd::InputData(unsigned kind, void* sample)
{
    return m_entry != nullptr ? m_entry->InputData(kind, sample) : 0;
}

void CBox_stsd::WriteOwn(ByteWriter& w)
{
    w.be32(0);
    w.be32(m_entry != nullptr ? 1 : 0);
}

CBox_stbl::CBox_stbl(unsigned kind) : CBox(BOX_stbl, "CBox_stbl")
{
    m_stsd = static_cast<CBox_stsd*>(AddChild(new CBox_stsd));
    m_stts = static_cast<CBox_stts*>(AddChild(new CBox_stts));
    // Other kinds have no sync table and m_stss stays null, which InputData checks. The order of
    // these calls is the order in the file.
    if (kind == MP4_KIND_VIDEO) m_stss = static_cast<CBox_stss*>(AddChild(new CBox_stss));
    AddChild(new CBox_stsc);
    m_stsz = static_cast<CBox_stsz*>(AddChild(new CBox_stsz));
    m_stco = static_cast<CBox_stco*>(AddChild(new CBox_stco));
}

CBox_stbl::~CBox_stbl() = default;

int CBox_stbl::Init(unsigned kind, void* description)
{
    m_stsd->Init(kind, description);
    if (kind == MP4_KIND_VIDEO) {
        m_stts->m_delta = kVideoUnitsPerFrame;
        const uint32_t codec = static_cast<const Mp4VideoDesc*>(description)->encode_type;
        // Picture order is followed for H.264 alone; with the other codecs m_order stays null and
        // no composition offsets arise.
        if (!m_order && (codec == SG_ENC_H264 || codec == SG_ENC_H264_EX)) {
            m_order.reset(new H264PictureOrder);
            m_composition.reset(new CompositionOrder);
            m_ctts.reset(new CBox_ctts);
        }
    } else if (kind == MP4_KIND_AUDIO) {
        const auto* d = static_cast<const Mp4AudioDesc*>(description);
        // Audio samples in one coded frame: 1152 for MP2, 1024 for AAC. Each InputData call must
        // therefore bring exactly one frame, or the track's duration is wrong.
        m_stts->m_delta = d->encode_type == SG_ENC_MP2 ? 1152 : 1024;
    } else {
        m_stts->m_delta = 0;
    }
    return 0;
}

int CBox_stbl::InputData(unsigned kind, void* sample)
{
    auto* rec = static_cast<Mp4SampleRecord*>(sample);
    // Must come before the size is recorded: the esds box may shorten the record by the
    // configuration it takes out.
    m_stsd->InputData(kind, sample);
    ++m_stts->m_count;
    if (m_stss != nullptr && rec->sub_type == 0) m_stss->m_entries.push_back(m_sampleNumber);
    m_stsz->m_sizes.push_back(rec->length);
    m_stco->Add(rec->chunk_offset);
    ++m_sampleNumber;
    // The samples arrive length-prefixed (the packer converts Annex B).
    if (m_order) m_composition->Add(m_order->Feed(rec->data, rec->length));
    return 0;
}

// A track whose pictures are reordered (B-frames) carries composition
// offsets: without them its pictures were shown in decode order, jumping
// back and forth.
void CBox_stbl::Update()
{
    m_cttsActive = m_composition && m_composition->AnyReordered();
    if (m_cttsActive) m_ctts->Set(m_composition->Offsets(), m_stts->m_delta);
    CBox::Update();
    // CBox::Update has just rebuilt the payload from the child list, which does not hold ctts, so
    // its size is added afterwards. Repeated Updates thus count it once.
    if (m_cttsActive) {
        m_ctts->Update();
        m_payload += m_ctts->Size();
        m_atom.Update(m_payload);
    }
}

void CBox_stbl::WriteData(ByteWriter& w)
{
    const size_t start = w.pos();
    for (auto& c : m_children) {
        c->Write(w);
        // ctts goes directly behind stts, under the flag that Update used for the size.
        if (c.get() == m_stts && m_cttsActive) m_ctts->Write(w);
    }
    if (w.pos() - start != m_payload) {
        std::printf("%s:WriteData error!\n", m_name);
    }
}

CBox_minf::CBox_minf(unsigned kind) : CBox(BOX_minf, "CBox_minf")
{
    // The extension track gets no media header box, just dinf and stbl.
    if (kind == MP4_KIND_VIDEO) AddChild(new CBox_vmhd);
    if (kind == MP4_KIND_AUDIO) AddChild(new CBox_smhd);
    AddChild(new CBox_dinf);
    m_stbl = static_cast<CBox_stbl*>(AddChild(new CBox_stbl(kind)));
}

CBox_mdia::CBox_mdia(unsigned kind) : CBox(BOX_mdia, "CBox_mdia")
{
    m_mdhd = static_cast<CBox_mdhd*>(AddChild(new CBox_mdhd));
    AddChild(new CBox_hdlr(kind));
    m_minf = static_cast<CBox_minf*>(AddChild(new CBox_minf(kind)));
}

int CBox_mdia::Init(unsigned kind, void* description)
{
    if (kind == MP4_KIND_VIDEO) {
        const auto* d = static_cast<const Mp4VideoDesc*>(description);
        // A thousand units per frame: whole milliseconds per frame (33 at
        // 30 fps) played the video 1 % fast, drifting from the audio.
        m_mdhd->m_timescale = d->frame_rate * kVideoUnitsPerFrame;
    } else if (kind == MP4_KIND_AUDIO) {
        // One unit per audio sample, so the per-frame delta of 1024 or 1152 is exact.
        m_mdhd->m_timescale = static_cast<const Mp4AudioDesc*>(description)->sample_rate;
    } else {
        // The extension track has no clock; DurationMs and the edit code test for this zero before
        // they divide or write.
        m_mdhd->m_timescale = 0;
    }
    return m_minf->Init(kind, description);
}

CBox_trak::CBox_trak(unsigned kind) : CBox(BOX_trak, "CBox_trak"), m_kind(kind)
{
    m_tkhd = static_cast<CBox_tkhd*>(AddChild(new CBox_tkhd(kind)));
    m_mdia = static_cast<CBox_mdia*>(AddChild(new CBox_mdia(kind)));
}

int CBox_trak::Init(unsigned kind, void* description)
{
    if (m_initialised) return 0;
    m_initialised = true;
    m_tkhd->m_creation = get_current_mp4_time();
    if (kind == MP4_KIND_VIDEO) {
        const auto* d = static_cast<const Mp4VideoDesc*>(description);
        m_tkhd->m_width = d->width;
        m_tkhd->m_height = d->height;
        m_encodeType = d->encode_type;
    } else if (kind == MP4_KIND_AUDIO) {
        m_encodeType = static_cast<const Mp4AudioDesc*>(description)->encode_type;
    }
    return m_mdia->Init(kind, description);
}

// Turns an ADTS frame into a raw AAC one by moving the record's start. Returns false and leaves
// the record alone when there is no ADTS header, so raw AAC passes through.
bool StripAdtsHeader(Mp4SampleRecord& rec)
{
    // Tests the twelve sync bits and the zero layer field; the mask 0xF6 leaves out the MPEG
    // version and protection bits, which may be either.
    if (rec.length < 7 || rec.data[0] != 0xFF || (rec.data[1] & 0xF6) != 0xF0) return false;
    const uint32_t header = (rec.data[1] & 0x01) ? 7 : 9;  // protection_absent
    const uint32_t frameLength = ((rec.data[3] & 0x03u) << 11) | (static_cast<uint32_t>(rec.data[4]) << 3) |
                                 (rec.data[5] >> 5);
    if (frameLength <= header || rec.length < header) return false;
    // The frame length includes the header: 256 with a 7-byte header leaves 249. Bytes after the
    // first frame are dropped, and a truncated frame keeps what is there.
    const uint32_t total = std::min(frameLength, rec.length);
    rec.data += header;
    rec.length = total - header;
    return true;
}

int CBox_trak::InputData(unsigned kind, void* sample)
{
    auto* rec = static_cast<Mp4SampleRecord*>(sample);
    // Done before the record goes down, so that the size table counts the payload without the
    // header.
    if (kind == MP4_KIND_AUDIO && m_encodeType == SG_ENC_AAC) StripAdtsHeader(*rec);
    return m_mdia->InputData(kind, sample);
}

namespace {

// The edit box: one entry of the list (version 0), rate 1.
constexpr uint32_t kElstSize = 8 + 4 + 4 + 12;
constexpr uint32_t kEdtsSize = 8 + kElstSize;
constexpr uint32_t kMovieUnitsPerSecond = 1000;

}  // namespace

// The part of the track that is shown, in its own time units. Of 100000 units with 2000 skipped,
// 98000 remain, or 50000 if that many are asked for; a skip past the end gives 0.
uint64_t CBox_trak::EditSpan() const
{
    const uint64_t total = Stbl()->m_stts->Total();
    const uint64_t left = total > m_editSkip ? total - m_editSkip : 0;
    return m_editShown != 0 ? std::min<uint64_t>(m_editShown, left) : left;
}

// Two frames at 30 fps are 2000 units at scale 30000: 66 ms for a whole track, 67 ms as an edit's
// span.
uint32_t CBox_trak::DurationMs() const
{
    const uint32_t scale = m_mdia->m_mdhd->m_timescale;
    if (scale == 0) return 0;
    // An edit's span is rounded to the nearest millisecond; a whole track
    // counts whole milliseconds.
    const uint64_t ms = HasEdit() ? (EditSpan() * kMovieUnitsPerSecond + scale / 2) / scale
                                  : Stbl()->m_stts->Total() * kMovieUnitsPerSecond / scale;
    return ms > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(ms);
}

void CBox_trak::Update()
{
    // Durations are set before the base Update, because the mdhd layout depends on whether its
    // duration fits 32 bits.
    m_mdia->m_mdhd->m_duration = Stbl()->m_stts->Total();
    m_tkhd->m_duration = DurationMs();
    CBox::Update();
    // The edit box is not a child, so its 36 bytes are added here. WriteData must test the same
    // condition, or the stored size and the output part ways.
    if (HasEdit() && m_mdia->m_mdhd->m_timescale != 0) {
        m_payload += kEdtsSize;
        m_atom.Update(m_payload);
    }
}

void CBox_trak::WriteData(ByteWriter& w)
{
    const size_t start = w.pos();
    m_tkhd->Write(w);
    if (HasEdit() && m_mdia->m_mdhd->m_timescale != 0) {
        w.be32(kEdtsSize);
        w.fourcc(BoxTypeName(BOX_edts));
        w.be32(kElstSize);
        w.fourcc("elst");
        w.be32(0);  // version 0, no flags
        w.be32(1);  // one entry
        // The two fields use different clocks: the length shown is in movie milliseconds, the
        // start position in the track's own units.
        w.be32(DurationMs());
        w.be32(m_editSkip);
        w.be32(0x00010000);  // rate 1.0
    }
    m_mdia->Write(w);
    if (w.pos() - start != m_payload) {
        std::printf("%s:WriteData error!\n", m_name);
    }
}

}  // namespace StreamPackage
}  // namespace Talvo
