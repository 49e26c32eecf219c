// MP4 packer (packet types 0 and 12): file header boxes, the samples, and the
// movie box written at the end (or on request as a backup).
#pragma once

#include <cstdint>
#include <memory>

#include "media/streampackage/Package.h"

namespace Talvo {
namespace StreamPackage {

class CBox_ftyp;
class CBox_free;
class CBox_moov;
class CBox_mdat;

// CMp4Packet::SetAudioEdit on a packer handle; SG_ERR_HANDLE when the handle
// is not an MP4 packer's.
int SetMp4AudioEdit(void* handle, uint32_t skip, uint64_t shown);

// Converts an Annex B frame (3- or 4-byte start codes) into 4-byte
// length-prefixed NAL units at `out`. Returns the bytes written, or -1 when
// they do not fit in `capacity`. A frame without start codes is one NAL unit.
long AnnexBToLengthPrefixed(const uint8_t* data, size_t length, uint8_t* out, size_t capacity);

class CMp4Packet : public CPackage {
public:
    CMp4Packet(uint32_t type, const SGCreateParam* param);
    ~CMp4Packet() override;

    int Init() override;
    int Deinit() override;
    int CreateHeader(SGHeaderInfo* info, unsigned flags) override;
    int InputData(SGFrameInfo* frame, unsigned flags) override;
    int CreateTailer(SGTailerInfo* info, unsigned flags) override;
    int GetFileHeader(SGOutputData* out) override;

    // The audio samples shown: from `skip` on (an encoder's priming), `shown`
    // of them (0: to the end); written as the audio track's edit list.
    void SetAudioEdit(uint32_t skip, uint64_t shown);

    // For tests and diagnostics.
    CBox_moov* Moov() const { return m_moov.get(); }
    uint64_t RunningOffset() const { return m_offset; }
    // Pretends that `bytes` more bytes of media data were delivered (tests of
    // the 4 GiB boundary without writing 4 GiB).
    void SkipMediaDataForTest(uint64_t bytes);

private:
    int InputVideoData(SGFrameInfo* frame);
    int InputAudioData(SGFrameInfo* frame);
    int InputExtData(SGFrameInfo* frame);
    // Records the sample in kind's track and delivers it.
    int WriteSample(unsigned kind, const SGFrameInfo* frame, bool annexB);

    CSGMutex m_lock;
    CWorkBuffer m_work;
    CWorkBuffer m_backup;
    bool m_perSample;
    bool m_tooLarge = false;  // the last sample did not fit the work buffer
    uint64_t m_mdatOffset = 0;  // where the media-data header is

    bool m_hasVideo = false;
    uint32_t m_videoCodec = 0;
    bool m_hasAudio = false;
    uint32_t m_audioCodec = 0;
    bool m_hasExt = false;

    std::unique_ptr<CBox_ftyp> m_ftyp;
    std::unique_ptr<CBox_free> m_free;
    std::unique_ptr<CBox_moov> m_moov;
    std::unique_ptr<CBox_mdat> m_mdat;
};

}  // namespace StreamPackage
}  // namespace Talvo
