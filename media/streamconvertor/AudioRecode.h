// The audio recoders of the stream converter: AAC for MP4, mono 16-bit PCM at
// a fixed rate for FLV and ASF, MPEG audio Layer II at 16 kHz for the program
// and transport streams. Each decodes the source (PCM or G.711) to 16-bit PCM
// first; every buffer is checked against what a frame can produce.
#pragma once
#ifndef TALVO_INSIDE_media_streamconvertor
#error "media_streamconvertor keeps this header to itself: include media/streamconvertor/G711.h"
#endif

#include <cstdint>
#include <memory>

#include "media/streamconvertor/AudioFormat.h"
#include "media/streamparser/StreamParser.h"

namespace Talvo {
namespace StreamConvertor {

constexpr int kRecodeScratchSize = 1048576;
constexpr int kMpegAreaSize = 131072;
constexpr int kMp2BitRate = 160000;

// A byte buffer made once. Its bytes are not cleared: every user writes a
// frame's worth and reads back only what was written, and clearing the
// recoders' megabyte of scratch touched every page of it each time a
// converter was made, most of the cost of opening one.
class CAutoBuffer {
public:
    CAutoBuffer() = default;
    CAutoBuffer(const CAutoBuffer&) = delete;
    CAutoBuffer& operator=(const CAutoBuffer&) = delete;

    // -1 if already made or size is not positive; 0.
    int Init(int size);
    // Makes sure the buffer holds at least size bytes (contents not kept);
    // false when memory runs out.
    bool Reserve(int size);
    bool IsInit() const { return m_init; }
    unsigned char* Data() const { return m_data.get(); }
    int Size() const { return m_size; }

private:
    bool m_init = false;
    std::unique_ptr<unsigned char[]> m_data;
    int m_size = 0;
};

// Decodes one frame's body to 16-bit PCM. `outLen`: capacity on entry, bytes
// on return.
class IDecode {
public:
    virtual ~IDecode() = default;
    virtual int Decode(SP_FRAME_INFO* frame, unsigned char* out, int* outLen) = 0;
};

// 16-bit PCM is copied; 8-bit PCM (unsigned, offset 128) is widened.
class CPCMDecode : public IDecode {
public:
    int Decode(SP_FRAME_INFO* frame, unsigned char* out, int* outLen) override;
};

class CG711Decode : public IDecode {
public:
    int Decode(SP_FRAME_INFO* frame, unsigned char* out, int* outLen) override;
};

// The decoder for an encode type (7, 16 PCM; 14, 22 G.711), else null.
std::unique_ptr<IDecode> MakeDecoder(int encodeType);
// Bytes of 16-bit PCM a body of `length` bytes decodes to.
int64_t DecodedSize(int encodeType, int64_t length);

// Converts interleaved 16-bit samples between channel counts in place; the
// area must hold the result (2 x count samples going from 1 to 2). Returns
// the new sample count. Stereo to mono averages each pair.
unsigned Pcm16ReChannel(short* samples, unsigned count, unsigned fromChannels, int toChannels);

class CAACEncode {
public:
    CAACEncode();
    ~CAACEncode();
    CAACEncode(const CAACEncode&) = delete;
    CAACEncode& operator=(const CAACEncode&) = delete;

    int Init();
    int SetFormat(AAC_ENC_Format* format);
    // Encodes a frame into out; *outLen: capacity in, bytes out. AAC frames
    // (encode type 26) are copied unchanged.
    int Encode(SP_FRAME_INFO* frame, char* out, int* outLen);
    // The largest output of Encode for this frame (0 when it cannot encode).
    int MaxOutput(const SP_FRAME_INFO* frame) const;
    // Writes the frames still held (the staged samples as a shorter last
    // frame, then the encoder's delayed frames) at the end of a stream;
    // *outLen: capacity in, bytes out. MaxFlushOutput bytes are enough.
    int Flush(char* out, int* outLen);
    int MaxFlushOutput() const;
    // The samples of the output that stand for the input: from *skip (the
    // encoder's priming) on, *shown of them. False when the output was not
    // encoded here (AAC frames copied) or nothing was encoded.
    bool ShownSpan(uint32_t* skip, uint64_t* shown) const;
    int Close();

    void* EncoderHandle() const { return m_encoder; }

private:
    bool m_init = false;
    std::unique_ptr<IDecode> m_decoder;
    void* m_encoder = nullptr;
    PcmFrame m_pcm{};
    CAutoBuffer m_scratch;
};

class CPcmResample {
public:
    CPcmResample();
    ~CPcmResample();
    CPcmResample(const CPcmResample&) = delete;
    CPcmResample& operator=(const CPcmResample&) = delete;

    int Init();
    // The output is 16-bit PCM with format->channels channels; the input
    // is decoded to 16 bits whatever bitsPerSample says.
    int SetFormat(Pcm_Format* format);
    // *outLen: capacity in, bytes out.
    int Encode(SP_FRAME_INFO* frame, char* out, unsigned* outLen);
    int InitDecoder(SP_FRAME_INFO* frame);
    int Close();

private:
    bool m_init = false;
    std::unique_ptr<IDecode> m_decoder;
    int m_decoderType = -1;
    void* m_resampler = nullptr;
    CAutoBuffer m_scratch;
    Pcm_Format m_format{};
};

// Recodes G.711 or PCM to MPEG audio Layer II at a fixed target rate.
class CAudioToMpeg2 {
public:
    CAudioToMpeg2() = default;
    virtual ~CAudioToMpeg2();
    CAudioToMpeg2(const CAudioToMpeg2&) = delete;
    CAudioToMpeg2& operator=(const CAudioToMpeg2&) = delete;

    int Init();
    int SetResampleAttr(int encodeType, int inRate, int bits, int channels, int outRate);
    // Returns 1 with out/outLen over the encoded frames (outLen may be 0),
    // -1 on failure. An MPEG-1 Layer II source is handed back as it is (out =
    // in) with -1.
    int Convert(const unsigned char* in, int len, unsigned char*& out, int& outLen);
    int Uninit();

    // Samples per channel (at the target rate) of all frames encoded so far.
    int64_t EncodedSamples() const { return m_encodedSamples; }
    int PendingBytes() const { return m_pending; }
    int TargetRate() const { return m_outRate; }

private:
    void* m_resampler = nullptr;
    void* m_encoder = nullptr;
    int m_encodeType = 0;
    int m_inRate = 0;
    int m_bits = 0;
    int m_channels = 0;
    int m_outRate = 0;
    std::unique_ptr<unsigned char[]> m_work;
    std::unique_ptr<IDecode> m_decoder;
    int m_pending = 0;
    int64_t m_encodedSamples = 0;
};

// An SP_FRAME_INFO describing one audio body.
SP_FRAME_INFO AudioFrameRecord(int encodeType, const unsigned char* body, uint32_t length, int sampleRate, int bits,
                               int channels);

}  // namespace StreamConvertor
}  // namespace Talvo
