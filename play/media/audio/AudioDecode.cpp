#include "play/media/audio/AudioDecode.h"

#include <cmath>
#include <cstring>
#include <new>

#include "play/core/SFUtils.h"
#include "play/media/audio/FramedCodecs.h"
#include "play/media/audio/LibraryCodecs.h"
#include "play/media/audio/SimpleCodecs.h"

namespace Talvo::Play {

namespace {

constexpr float kGainTolerance = 0.000001f;

// Stream types that the file readers give their frames (ASF, AVI, MP4 and
// WAV files). There encode type 13 is the WAVE format's own ADPCM, not the
// device's single-predictor one: decoded as the device's it plays as noise,
// so such frames are refused.
constexpr uint8_t kFileReaderStreamTypes[] = {9, 14, 15, 17};

bool fromFileReader(const __SF_FRAME_INFO* frame)
{
    for (uint8_t t : kFileReaderStreamTypes)
        if (frame->nStreamType == t) return true;
    return false;
}

}  // namespace

std::unique_ptr<ISFAudioDecode> MakeAudioCodec(int encodeType)
{
    switch (encodeType) {
    case SF_AUDIO_PCM8: return std::make_unique<CPCM8>();
    case SF_AUDIO_IMA_ADPCM: return std::make_unique<CIMA>();
    case SF_AUDIO_G711U:
    case SF_AUDIO_G711U_B: return std::make_unique<CG711u>();
    case SF_AUDIO_PCM16:
    case SF_AUDIO_PCM16_B: return std::make_unique<CPCM16>();
    case SF_AUDIO_ADPCM: return std::make_unique<CMSAdpcm>();
    case SF_AUDIO_G711A: return std::make_unique<CG711a>();
    case SF_AUDIO_MPEG: return std::make_unique<CMpegAudio>();
    case SF_AUDIO_TALK:
    case SF_AUDIO_TALK_B: return std::make_unique<CTalkAudio>();
    case SF_AUDIO_AMR:
    case SF_AUDIO_AMR_B: return std::make_unique<CAMR>();
    case SF_AUDIO_AAC: return std::make_unique<CAAC>();
    case SF_AUDIO_OGG: return std::make_unique<COGG>();
    case SF_AUDIO_MP3: return std::make_unique<CMP3>();
    case SF_AUDIO_G723_1: return std::make_unique<CG723_1>();
    case SF_AUDIO_MP2: return std::make_unique<CMP2>();
    default: return nullptr;
    }
}

int PCMDataScaling(unsigned char* data, int length, int bits, float factor)
{
    if (!data) return 0;
    if (bits == 16) {
        for (int i = 0; i + 1 < length; i += 2) {
            const int16_t s = int16_t(data[i] | data[i + 1] << 8);
            const auto v = uint16_t(int32_t(std::trunc(float(s) * factor)));
            data[i] = uint8_t(v);
            data[i + 1] = uint8_t(v >> 8);
        }
    } else if (bits == 8) {
        for (int i = 0; i < length; ++i) data[i] = uint8_t(int32_t(std::trunc(float(data[i]) * factor)));
    }
    return 0;
}

CAudioDecode::CAudioDecode() : m_encodeType(SF_AUDIO_NONE), m_gain(1.0f) { Open(); }

CAudioDecode::~CAudioDecode() { Close(); }

int CAudioDecode::Open() { return Close(); }

int CAudioDecode::Close()
{
    if (m_decoder) {
        m_decoder->Close();
        m_decoder.reset();
    }
    m_encodeType = SF_AUDIO_NONE;
    m_gain = 1.0f;
    return 0;
}

int CAudioDecode::CreateDecode(int encodeType)
{
    if (!m_pcm) {
        m_pcm.reset(new (std::nothrow) unsigned char[kSFAudioDecodeBufferSize]);
        if (!m_pcm) return 0;
    }
    m_decoder.reset();
    auto decoder = MakeAudioCodec(encodeType);
    if (!decoder || decoder->Open() < 0) return 0;
    m_decoder = std::move(decoder);
    return 1;
}

int CAudioDecode::Decode(__SF_FRAME_INFO* frame, __SF_AUDIO_DECODE* block)
{
    if (!frame || !block) return SF_AUDIO_DECODE_FAILED;
    if (frame->nStreamType == SF_STREAM_TYPE_PS && frame->nEncodeType == kSFAudioUnknownInPs)
        return SF_AUDIO_DECODE_FAILED;
    if (frame->nEncodeType == SF_AUDIO_ADPCM && fromFileReader(frame)) {
        SF_TRACE(SF_TRACE_REFUSED, "WAVE ADPCM from stream type %d is not decoded\n", frame->nStreamType);
        return SF_AUDIO_DECODE_FAILED;
    }
    if (frame->nEncodeType != m_encodeType) {
        if (!CreateDecode(frame->nEncodeType)) {
            m_encodeType = SF_AUDIO_NONE;
            return SF_AUDIO_DECODE_FAILED;
        }
        m_encodeType = frame->nEncodeType;
    }
    if (!m_decoder) return SF_AUDIO_DECODE_FAILED;
    block->nSamplesPerSec = frame->nSamplesPerSec;
    // The frame's bits; a codec then states the width of the PCM it wrote
    // (16 for G.711, ADPCM and the library codecs, 8 for 8-bit PCM). Left at
    // the frame's, G.711 declared with its coded 8 bits (WAV, AVI, MKV) and
    // ADPCM with its 4 played as noise at twice or four times its speed.
    block->nBitsPerSample = frame->nBitsPerSample;
    block->nChannels = frame->nChannels;
    block->pPcmData = m_pcm.get();
    block->nBufferSize = kSFAudioDecodeBufferSize;
    block->nPcmLength = 0;
    int result;
    try {
        result = m_decoder->Decode(frame, block);
    } catch (...) {
        return SF_AUDIO_DECODE_FAILED;
    }
    if (result <= 0) return SF_AUDIO_DECODE_NO_PCM;
    if (std::fabs(m_gain - 1.0f) > kGainTolerance)
        PCMDataScaling(block->pPcmData, int(block->nPcmLength), int(block->nBitsPerSample), m_gain);
    return SF_AUDIO_DECODE_OK;
}

}  // namespace Talvo::Play
