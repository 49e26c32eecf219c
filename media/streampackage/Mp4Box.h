// MP4 box tree: every box knows its payload size, writes its header and
// payload big-endian, passes track descriptions and sample records down to
// the boxes that record them and recomputes its size from its children.
#pragma once
#ifndef TALVO_INSIDE_media_streampackage
#error "media_streampackage keeps this header to itself: include a door of media/streampackage"
#endif

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "media/streampackage/Package.h"

namespace Talvo {
namespace StreamPackage {

class H264PictureOrder;
class CompositionOrder;

enum eBoxType {
    BOX_free = 0, BOX_ftyp, BOX_mdat, BOX_moov, BOX_free2, BOX_skip, BOX_mvhd, BOX_trak, BOX_tkhd,
    BOX_mdia, BOX_mdhd, BOX_hdlr, BOX_minf, BOX_vmhd, BOX_smhd, BOX_dinf, BOX_stbl, BOX_stsd,
    BOX_stts, BOX_stsz, BOX_stsc, BOX_stss, BOX_stco, BOX_dref, BOX_url, BOX_urn, BOX_avc1,
    BOX_avcC, BOX_mp4v, BOX_mp4a, BOX_esds, BOX_QXAV, BOX_jpeg, BOX_wave, BOX_frma,
    BOX_co64,  // 64-bit chunk offsets, used once the file passes 4 GiB
    BOX_ctts,  // composition offsets, only for tracks whose pictures are reordered
    BOX_edts   // the edit list, only for a track whose first samples are not shown
};
const char* BoxTypeName(eBoxType type);

// Track kinds.
enum { MP4_KIND_VIDEO = 1, MP4_KIND_AUDIO = 2, MP4_KIND_EXT = 3 };

struct Mp4VideoDesc {
    uint32_t width;
    uint32_t height;
    uint32_t frame_rate;
    uint32_t encode_type;
};

struct Mp4AudioDesc {
    uint32_t encode_type;
    uint32_t channels;
    uint32_t bits_per_sample;
    uint32_t sample_rate;
};

// One sample handed to the tree. The boxes may move `data` and shorten
// `length` (configuration headers, ADTS headers); they never write to it.
struct Mp4SampleRecord {
    const uint8_t* data;
    uint32_t length;
    uint32_t sub_type;
    uint32_t reserved;
    uint64_t chunk_offset;  // file offset of the sample's bytes
};

struct Catom {
    uint32_t size = 8;
    eBoxType type;
    void Write(ByteWriter& w) const;
    void Update(uint32_t payload)
    {
        if (payload != 0) size = payload + 8;
    }
};

class CBox {
public:
    CBox(eBoxType type, const char* name) : m_name(name) { m_atom.type = type; }
    virtual ~CBox() = default;
    CBox(const CBox&) = delete;
    CBox& operator=(const CBox&) = delete;

    virtual int Init(unsigned kind, void* description);
    virtual int InputData(unsigned kind, void* sample);
    // Recomputes the payload size from the box's own fields and its children.
    virtual void Update();
    // Header and payload; returns the bytes written.
    uint32_t Write(ByteWriter& w);
    uint32_t Size() const { return m_atom.size; }
    virtual void WriteAtom(ByteWriter& w) { m_atom.Write(w); }
    virtual void WriteData(ByteWriter& w);

protected:
    virtual uint32_t OwnSize() const { return 0; }
    virtual void WriteOwn(ByteWriter&) {}
    CBox* AddChild(CBox* child);

    Catom m_atom;
    bool m_initialised = false;
    uint32_t m_payload = 0;
    const char* m_name;
    std::vector<std::unique_ptr<CBox>> m_children;
};

class CBox_ftyp : public CBox {
public:
    CBox_ftyp() : CBox(BOX_ftyp, "CBox_ftyp") { Update(); }
protected:
    uint32_t OwnSize() const override { return 12; }
    void WriteOwn(ByteWriter& w) override;
};

class CBox_free : public CBox {
public:
    CBox_free() : CBox(BOX_free, "CBox_free") {}
};

// The media-data header. Its payload is counted by the packer.
class CBox_mdat : public CBox {
public:
    explicit CBox_mdat(bool perSample) : CBox(BOX_mdat, "CBox_mdat"), m_perSample(perSample) {}
    void AddSample(uint32_t length)
    {
        if (m_perSample) m_data = length;
        else m_data += length;
    }
    uint64_t DataSize() const { return m_data; }
    bool PerSample() const { return m_perSample; }
    // The header for the current size: 8 bytes, or 16 (large size) when the
    // box passes 4 GiB. Returns its length.
    uint32_t WriteHeader(uint8_t* out) const;
private:
    bool m_perSample;
    uint64_t m_data = 0;
};

class CBox_mvhd : public CBox {
public:
    CBox_mvhd();
    uint32_t m_creation;
    uint32_t m_duration = 0;
    uint32_t m_nextTrack = 1;
protected:
    uint32_t OwnSize() const override { return 100; }
    void WriteOwn(ByteWriter& w) override;
};

class CBox_trak;

class CBox_moov : public CBox {
public:
    CBox_moov();
    ~CBox_moov() override;
    int Init(unsigned kind, void* description) override;
    int InputData(unsigned kind, void* sample) override;
    void Update() override;
    void WriteData(ByteWriter& w) override;
    CBox_trak* Track(unsigned kind) const;
    uint32_t TrackCount() const;
    // The samples of kind's track that are shown: from `skip` on, `shown` of
    // them (0: to the end). Written as the track's edit list; nothing is
    // written while both are 0.
    void SetEdit(unsigned kind, uint32_t skip, uint64_t shown);
private:
    std::unique_ptr<CBox_mvhd> m_mvhd;
    std::unique_ptr<CBox_trak> m_trak[3];
    std::pair<uint32_t, uint64_t> m_edits[3] = {};
};

class CBox_tkhd : public CBox {
public:
    explicit CBox_tkhd(unsigned kind);
    unsigned m_kind;
    uint32_t m_creation;
    uint32_t m_duration = 0;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
protected:
    uint32_t OwnSize() const override { return 84; }
    void WriteOwn(ByteWriter& w) override;
};

class CBox_mdhd : public CBox {
public:
    CBox_mdhd();
    uint32_t m_creation;
    uint32_t m_timescale = 0;
    uint64_t m_duration = 0;
protected:
    uint32_t OwnSize() const override { return m_duration > 0xFFFFFFFFull ? 36 : 24; }
    void WriteOwn(ByteWriter& w) override;
};

class CBox_hdlr : public CBox {
public:
    explicit CBox_hdlr(unsigned kind) : CBox(BOX_hdlr, "CBox_hdlr"), m_kind(kind) {}
protected:
    uint32_t OwnSize() const override;
    void WriteOwn(ByteWriter& w) override;
private:
    unsigned m_kind;
};

class CBox_vmhd : public CBox {
public:
    CBox_vmhd() : CBox(BOX_vmhd, "CBox_vmhd") {}
protected:
    uint32_t OwnSize() const override { return 12; }
    void WriteOwn(ByteWriter& w) override;
};

class CBox_smhd : public CBox {
public:
    CBox_smhd() : CBox(BOX_smhd, "CBox_smhd") {}
protected:
    uint32_t OwnSize() const override { return 8; }
    void WriteOwn(ByteWriter& w) override { w.zeros(8); }
};

class CBox_url : public CBox {
public:
    CBox_url() : CBox(BOX_url, "CBox_url") {}
protected:
    uint32_t OwnSize() const override { return 4; }
    void WriteOwn(ByteWriter& w) override { w.be32(1); }
};

class CBox_dref : public CBox {
public:
    CBox_dref() : CBox(BOX_dref, "CBox_dref") { AddChild(new CBox_url); }
protected:
    uint32_t OwnSize() const override { return 8; }
    void WriteOwn(ByteWriter& w) override
    {
        w.be32(0);
        w.be32(1);
    }
};

class CBox_dinf : public CBox {
public:
    CBox_dinf() : CBox(BOX_dinf, "CBox_dinf") { AddChild(new CBox_dref); }
};

class CBox_stts : public CBox {
public:
    CBox_stts() : CBox(BOX_stts, "CBox_stts") {}
    uint32_t m_count = 0;
    uint32_t m_delta = 0;
    uint64_t Total() const { return static_cast<uint64_t>(m_count) * m_delta; }
protected:
    uint32_t OwnSize() const override { return 16; }
    void WriteOwn(ByteWriter& w) override;
};

// Composition offsets as runs of (sample count, offset in time units);
// version 1 (signed offsets) when a picture is shown before it is decoded
// in the writer's timing, which starts presentation at the first picture.
class CBox_ctts : public CBox {
public:
    CBox_ctts() : CBox(BOX_ctts, "CBox_ctts") {}
    // Run-length codes the per-sample offsets (frames) scaled by delta.
    void Set(const std::vector<int32_t>& frames, uint32_t delta);
    std::vector<std::pair<uint32_t, int32_t>> m_runs;
    bool m_signed = false;
protected:
    uint32_t OwnSize() const override { return 8 + 8 * static_cast<uint32_t>(m_runs.size()); }
    void WriteOwn(ByteWriter& w) override;
};

class CBox_stss : public CBox {
public:
    CBox_stss() : CBox(BOX_stss, "CBox_stss") { m_entries.reserve(2048); }
    std::vector<uint32_t> m_entries;
protected:
    uint32_t OwnSize() const override { return 8 + 4 * static_cast<uint32_t>(m_entries.size()); }
    void WriteOwn(ByteWriter& w) override;
};

class CBox_stsc : public CBox {
public:
    CBox_stsc() : CBox(BOX_stsc, "CBox_stsc") {}
protected:
    uint32_t OwnSize() const override { return 20; }
    void WriteOwn(ByteWriter& w) override;
};

class CBox_stsz : public CBox {
public:
    CBox_stsz() : CBox(BOX_stsz, "CBox_stsz") { m_sizes.reserve(2048); }
    std::vector<uint32_t> m_sizes;
protected:
    uint32_t OwnSize() const override { return 12 + 4 * static_cast<uint32_t>(m_sizes.size()); }
    void WriteOwn(ByteWriter& w) override;
};

// Chunk offsets: written as `stco` while every offset fits in 32 bits, as
// `co64` otherwise.
class CBox_stco : public CBox {
public:
    CBox_stco() : CBox(BOX_stco, "CBox_stco") { m_offsets.reserve(2048); }
    void Add(uint64_t offset);
    void Update() override;
    std::vector<uint64_t> m_offsets;
    bool m_wide = false;
protected:
    uint32_t OwnSize() const override { return 8 + (m_wide ? 8 : 4) * static_cast<uint32_t>(m_offsets.size()); }
    void WriteOwn(ByteWriter& w) override;
};

class CBox_avcC : public CBox {
public:
    CBox_avcC() : CBox(BOX_avcC, "CBox_avcC") {}
    // Captures parameter sets from a sample in length-prefixed form.
    int InputData(unsigned kind, void* sample) override;
    const std::vector<uint8_t>& Sps() const { return m_sps; }
    const std::vector<uint8_t>& Pps() const { return m_pps; }
protected:
    uint32_t OwnSize() const override;
    void WriteOwn(ByteWriter& w) override;
private:
    std::vector<uint8_t> m_sps;
    std::vector<uint8_t> m_pps;
};

class CBox_esds : public CBox {
public:
    // kind 1 video (MPEG-4 Visual), 2 audio.
    CBox_esds(unsigned kind, uint32_t encodeType, uint32_t sampleRate, uint32_t channels);
    int InputData(unsigned kind, void* sample) override;
    const std::vector<uint8_t>& DecoderInfo() const { return m_dsi; }
protected:
    uint32_t OwnSize() const override;
    void WriteOwn(ByteWriter& w) override;
private:
    unsigned m_kind;
    uint8_t m_objectType;
    std::vector<uint8_t> m_dsi;
};

// Visual sample entries (avc1, mp4v, jpeg, QXAV) share the 78-byte layout.
class CBox_visual : public CBox {
public:
    CBox_visual(eBoxType type, const char* name, uint32_t width, uint32_t height)
        : CBox(type, name), m_width(width), m_height(height)
    {
    }
    int InputData(unsigned kind, void* sample) override;
protected:
    uint32_t OwnSize() const override { return m_atom.type == BOX_QXAV ? 77 : 78; }
    void WriteOwn(ByteWriter& w) override;
    uint32_t m_width;
    uint32_t m_height;
};

class CBox_avc1 : public CBox_visual {
public:
    CBox_avc1(uint32_t w, uint32_t h) : CBox_visual(BOX_avc1, "CBox_avc1", w, h) { m_avcC = new CBox_avcC; AddChild(m_avcC); }
    CBox_avcC* avcC() const { return m_avcC; }
private:
    CBox_avcC* m_avcC;
};

class CBox_mp4v : public CBox_visual {
public:
    CBox_mp4v(uint32_t w, uint32_t h) : CBox_visual(BOX_mp4v, "CBox_mp4v", w, h)
    {
        AddChild(new CBox_esds(MP4_KIND_VIDEO, SG_ENC_MPEG4, 0, 0));
    }
};

class CBox_jpeg : public CBox_visual {
public:
    CBox_jpeg(uint32_t w, uint32_t h) : CBox_visual(BOX_jpeg, "CBox_jpeg", w, h) {}
};

class CBox_qxav : public CBox_visual {
public:
    CBox_qxav() : CBox_visual(BOX_QXAV, "CBox_qxav", 0, 0) {}
};

class CBox_frma : public CBox {
public:
    CBox_frma() : CBox(BOX_frma, "CBox_frma") {}
protected:
    uint32_t OwnSize() const override { return 4; }
    void WriteOwn(ByteWriter& w) override { w.fourcc("mp4a"); }
};

// The inner `mp4a` of `wave`: four zero bytes.
class CBox_mp4a_inner : public CBox {
public:
    CBox_mp4a_inner() : CBox(BOX_mp4a, "CBox_mp4a") {}
protected:
    uint32_t OwnSize() const override { return 4; }
    void WriteOwn(ByteWriter& w) override { w.zeros(4); }
};

class CBox_wave : public CBox {
public:
    explicit CBox_wave(const Mp4AudioDesc& d);
};

class CBox_mp4a : public CBox {
public:
    explicit CBox_mp4a(const Mp4AudioDesc& d);
protected:
    uint32_t OwnSize() const override { return 44; }
    void WriteOwn(ByteWriter& w) override;
private:
    Mp4AudioDesc m_desc;
};

class CBox_stsd : public CBox {
public:
    CBox_stsd() : CBox(BOX_stsd, "CBox_stsd") {}
    int Init(unsigned kind, void* description) override;
    int InputData(unsigned kind, void* sample) override;
    CBox* Entry() const { return m_entry; }
protected:
    uint32_t OwnSize() const override { return 8; }
    void WriteOwn(ByteWriter& w) override;
private:
    CBox* m_entry = nullptr;
};

class CBox_stbl : public CBox {
public:
    explicit CBox_stbl(unsigned kind);
    ~CBox_stbl() override;
    int Init(unsigned kind, void* description) override;
    int InputData(unsigned kind, void* sample) override;
    // Adds the composition offsets (after `stts`) once H.264 pictures come
    // out of decode order; tracks without reordering keep their tables as
    // they were.
    void Update() override;
    void WriteData(ByteWriter& w) override;
    CBox_stsd* m_stsd;
    CBox_stts* m_stts;
    CBox_stss* m_stss = nullptr;
    CBox_stsz* m_stsz;
    CBox_stco* m_stco;
    // Null while the track needs none.
    const CBox_ctts* Ctts() const { return m_cttsActive ? m_ctts.get() : nullptr; }
private:
    uint32_t m_sampleNumber = 1;
    std::unique_ptr<H264PictureOrder> m_order;  // H.264 tracks only
    std::unique_ptr<CompositionOrder> m_composition;
    std::unique_ptr<CBox_ctts> m_ctts;
    bool m_cttsActive = false;
};

class CBox_minf : public CBox {
public:
    explicit CBox_minf(unsigned kind);
    int Init(unsigned kind, void* description) override { return m_stbl->Init(kind, description); }
    int InputData(unsigned kind, void* sample) override { return m_stbl->InputData(kind, sample); }
    CBox_stbl* m_stbl;
};

class CBox_mdia : public CBox {
public:
    explicit CBox_mdia(unsigned kind);
    int Init(unsigned kind, void* description) override;
    int InputData(unsigned kind, void* sample) override { return m_minf->InputData(kind, sample); }
    CBox_mdhd* m_mdhd;
    CBox_minf* m_minf;
};

class CBox_trak : public CBox {
public:
    explicit CBox_trak(unsigned kind);
    int Init(unsigned kind, void* description) override;
    int InputData(unsigned kind, void* sample) override;
    void Update() override;
    unsigned Kind() const { return m_kind; }
    uint32_t TrackId() const { return m_kind; }
    // Track duration in milliseconds (0 for a track without time scale).
    uint32_t DurationMs() const;
    uint32_t SampleCount() const { return m_mdia->m_minf->m_stbl->m_stts->m_count; }
    // See CBox_moov::SetEdit.
    void SetEdit(uint32_t skip, uint64_t shown)
    {
        m_editSkip = skip;
        m_editShown = shown;
    }
    void WriteData(ByteWriter& w) override;
    CBox_stbl* Stbl() const { return m_mdia->m_minf->m_stbl; }
    CBox_mdhd* Mdhd() const { return m_mdia->m_mdhd; }
private:
    unsigned m_kind;
    uint32_t m_encodeType = 0;
    uint32_t m_editSkip = 0;
    uint64_t m_editShown = 0;
    bool HasEdit() const { return m_editSkip != 0 || m_editShown != 0; }
    // The edit list's shown span in the track's units.
    uint64_t EditSpan() const;
    CBox_tkhd* m_tkhd;
    CBox_mdia* m_mdia;
};

// Removes an ADTS header from an AAC sample record; true when one was found.
bool StripAdtsHeader(Mp4SampleRecord& rec);

}  // namespace StreamPackage
}  // namespace Talvo
