#include "media/streamparser/FLVStream.h"

#include <cstring>

namespace Talvo::StreamParser {

namespace {

// Scan mode of the pictures this reader hands out: shown as decoded (these
// streams carry no field information).
constexpr int32_t kProgressive = 2;

const unsigned char kStartCode[4] = {0, 0, 0, 1};
const int kAacRates[12] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000};

inline uint32_t be16(const unsigned char* p)
{
    return (static_cast<uint32_t>(p[0]) << 8) | p[1];
}

}  // namespace

AUDIOSPECONFIG ReadAudioSpecConfig(const unsigned char* data)
{
    const uint32_t bits = be16(data);
    AUDIOSPECONFIG config{};
    config.audioObjectType = (bits >> 11) & 0x1F;
    config.samplingFrequencyIndex = (bits >> 7) & 0x0F;
    config.channelConfiguration = (bits >> 3) & 0x0F;
    config.frameLengthFlag = (bits >> 2) & 1;
    config.dependsOnCoreCoder = (bits >> 1) & 1;
    config.extensionFlag = bits & 1;
    return config;
}

CFlvStream::CFlvStream() = default;
CFlvStream::~CFlvStream() = default;

bool CFlvStream::CheckFrameID(int code)
{
    const auto c = static_cast<uint32_t>(code);
    const uint32_t first = c >> 24;
    return (first == 8 || first == 9) && (c & 0xFFFFFFu) != 0;
}

int CFlvStream::ParseData(CLogicData* data, IFrameCallBack* callback)
{
    if (data == nullptr || callback == nullptr) {
        return SP_ERR_ARGUMENT;
    }
    m_callback = callback;
    m_delivered.Clear();
    const int size = data->Size();
    uint32_t code = 0xFFFFFFFFu;
    int lastExamined = -1;
    SP_FRAME_INFO frame;
    for (int i = 0; i < size; ++i) {
        lastExamined = i;
        code = (code << 8) | data->GetByte(i);
        const int start = i - 3;
        if (start < 0 || !CheckFrameID(static_cast<int>(code))) {
            continue;
        }
        if (start + 11 > size) {
            return data->SetCurParseIndex(start);
        }
        if (data->GetByte(start + 8) != 0 || data->GetByte(start + 9) != 0 || data->GetByte(start + 10) != 0) {
            continue;
        }
        std::memset(&frame, 0, sizeof(frame));
        if (!BuildFrame(data, start, frame)) {
            if (m_wait && size - start <= m_maxPending) {
                return data->SetCurParseIndex(start);
            }
            continue;  // not a tag after all: resynchronise on the next byte
        }
        const long long payloadOffset = frame.pFrameBody != nullptr && frame.pHeader != nullptr
                                            ? frame.pFrameBody - frame.pHeader
                                            : 0;
        const int dataSize = static_cast<int>(code & 0xFFFFFFu);
        NoteFrameAt(data, start, dataSize + 15);
        data->SetKeyPos(start + static_cast<int>(payloadOffset), start);
        if (frame.nType == SP_FRAME_TYPE_AUDIO || (frame.nType == SP_FRAME_TYPE_VIDEO && m_avcPacketType == 1)) {
            if (frame.pFrameBody != nullptr && frame.nFrameBodyLength > 0) {
                DoCallBack(&frame);
            }
        }
        i = start + dataSize + 15 - 1;
        lastExamined = i;
        code = 0xFFFFFFFFu;
    }
    if (lastExamined < 0) {
        return data->SetCurParseIndex(0);
    }
    const int keep = lastExamined - 3;
    return data->SetCurParseIndex(keep < 0 ? 0 : keep);
}

bool CFlvStream::BuildFrame(CLogicData* data, int start, SP_FRAME_INFO& frame)
{
    m_wait = false;
    m_frame.Clear();
    const int size = data->Size();
    const int dataSize = static_cast<int>((data->GetByte(start + 1) << 16) | (data->GetByte(start + 2) << 8) |
                                          data->GetByte(start + 3));
    const int tagLength = dataSize + 11;
    if (size - start < tagLength + 4) {
        m_wait = true;
        return false;
    }
    // The PreviousTagSize after the tag must repeat its length; when it does
    // not, this was no tag.
    const uint32_t previous = (static_cast<uint32_t>(data->GetByte(start + tagLength)) << 24) |
                              (static_cast<uint32_t>(data->GetByte(start + tagLength + 1)) << 16) |
                              (static_cast<uint32_t>(data->GetByte(start + tagLength + 2)) << 8) |
                              data->GetByte(start + tagLength + 3);
    if (previous != static_cast<uint32_t>(tagLength)) {
        frame.nFrameError = SP_FRAME_ERR_BORDER;
        return false;
    }
    unsigned char* tag = data->GetData(start, tagLength);
    if (tag == nullptr) {
        m_wait = true;
        return false;
    }
    frame.nStreamType = SP_STREAM_FLV;
    frame.pHeader = tag;
    frame.nLength = static_cast<uint32_t>(tagLength);
    frame.pFrameBody = tag + 11;
    frame.nFrameBodyLength = static_cast<uint32_t>(dataSize);
    if (tag[0] == 8) {
        frame.nType = SP_FRAME_TYPE_AUDIO;
        parseaudio(frame, tag + 11, dataSize);
    } else {
        frame.nType = SP_FRAME_TYPE_VIDEO;
        frame.nScanMode = kProgressive;
        parsevideotag(frame, tag + 11, dataSize);
    }
    return true;
}

void CFlvStream::parsevideotag(SP_FRAME_INFO& frame, const unsigned char* body, int n)
{
    m_avcPacketType = n >= 2 ? body[1] : 0xFF;
    if (n < 1) {
        return;
    }
    const int frameType = body[0] >> 4;
    const int codec = body[0] & 0x0F;
    if (frameType == 1) {
        frame.nSubType = 0;
    } else if (frameType == 2) {
        frame.nSubType = 1;
    }
    if (codec == 2) {
        frame.nEncodeType = SP_ENCODE_VIDEO_H263;
        return;
    }
    if (codec != 7) {
        return;
    }
    frame.nEncodeType = SP_ENCODE_VIDEO_H264_ES;
    if (n < 5) {
        return;  // no room for the packet's header: nothing to read
    }
    if (m_avcPacketType == 0) {
        parseAvcDecodeConfig(body + 5, n - 5);
    } else if (m_avcPacketType == 1) {
        parseNalu(frame, body + 5, n - 5);
        frame.nFrameSeq = ++m_helper.m_counter;
    }
}

void CFlvStream::parseAvcDecodeConfig(const unsigned char* r, int n)
{
    // AVCDecoderConfigurationRecord: one SPS and one PPS are taken; every
    // length is checked against the record.
    if (n < 8) {
        return;
    }
    const int spsLength = static_cast<int>(be16(r + 6));
    if (8 + spsLength + 3 > n) {
        return;
    }
    const unsigned char* sps = r + 8;
    const unsigned char* p = sps + spsLength;
    const int ppsLength = static_cast<int>(be16(p + 1));
    if (8 + spsLength + 3 + ppsLength > n) {
        return;
    }
    // Kept raw and with their start codes (copies: the caller's bytes are
    // never written).
    m_rawSps.Init(kParameterSetRoom);
    m_rawSps.SetData(sps, static_cast<unsigned>(spsLength));
    m_rawPps.Init(kParameterSetRoom);
    m_rawPps.SetData(p + 3, static_cast<unsigned>(ppsLength));
    m_sps.Clear();
    m_sps.AppendBuffer(kStartCode, 4);
    m_sps.AppendBuffer(sps, static_cast<unsigned>(spsLength));
    m_pps.Clear();
    m_pps.AppendBuffer(kStartCode, 4);
    m_pps.AppendBuffer(p + 3, static_cast<unsigned>(ppsLength));
}

void CFlvStream::parseNalu(SP_FRAME_INFO& frame, const unsigned char* units, int n)
{
    m_frame.Clear();
    if (frame.nSubType == 0) {
        if (m_sps.Length() > 0) {
            m_frame.AppendBuffer(m_sps.Data(), m_sps.Length());
        }
        if (m_pps.Length() > 0) {
            m_frame.AppendBuffer(m_pps.Data(), m_pps.Length());
        }
    }
    int pos = 0;
    while (pos + 4 <= n) {
        const uint32_t length = (be16(units + pos) << 16) | be16(units + pos + 2);
        pos += 4;
        if (length > static_cast<uint32_t>(n - pos)) {
            // A unit that runs past the tag stops the assembly: the tag body
            // goes on as it stands. (Its length is checked against the tag,
            // not the window: the bytes after the tag are the next tag's.)
            m_frame.Clear();
            return;
        }
        m_frame.AppendBuffer(kStartCode, 4);
        m_frame.AppendBuffer(units + pos, length);
        pos += static_cast<int>(length);
    }
    if (m_frame.Length() == 0) {
        return;
    }
    frame.nLength = m_frame.Length();
    frame.nFrameBodyLength = m_frame.Length();
    const int declared = frame.nSubType;
    m_parser.Parse(m_frame.Data(), m_frame.Length(), frame);
    if (frame.nSubType < 0) {
        frame.nSubType = declared;
    }
    m_helper.fillPFrameByKeyFrameInfo(frame);
    unsigned char* copy = m_delivered.InsertBuffer(m_frame.Data(), m_frame.Length());
    frame.pHeader = copy;
    frame.pFrameBody = copy;
    if (copy == nullptr) {
        frame.nLength = 0;
        frame.nFrameBodyLength = 0;
    }
}

void CFlvStream::parseaudio(SP_FRAME_INFO& frame, const unsigned char* body, int n)
{
    frame.nType = SP_FRAME_TYPE_AUDIO;
    if (n < 1) {
        frame.nFrameBodyLength = 0;
        return;
    }
    static const int kRates[4] = {5500, 11000, 22000, 44000};
    const int format = body[0] >> 4;
    frame.nSamplesPerSec = kRates[(body[0] >> 2) & 3];
    frame.nBitsPerSample = (body[0] & 0x02) ? 16 : 8;
    frame.nChannels = (body[0] & 0x01) ? 2 : 1;
    switch (format) {
    case 0: frame.nEncodeType = SP_ENCODE_AUDIO_PCM16; break;
    case 1: frame.nEncodeType = SP_ENCODE_AUDIO_MS_ADPCM; break;
    case 3: frame.nEncodeType = frame.nBitsPerSample == 16 ? SP_ENCODE_AUDIO_PCM16 : SP_ENCODE_AUDIO_PCM8; break;
    case 7: frame.nEncodeType = SP_ENCODE_AUDIO_G711A; break;
    case 8: frame.nEncodeType = SP_ENCODE_AUDIO_G711U; break;
    case 10: frame.nEncodeType = SP_ENCODE_AUDIO_AAC; break;
    default: break;
    }
    if (format != 10) {
        // The sound data: the tag body after its one-byte audio header.
        frame.nFrameSeq = ++m_audioCounter;
        frame.pFrameBody = const_cast<unsigned char*>(body + 1);
        frame.nFrameBodyLength = static_cast<uint32_t>(n - 1);
        return;
    }
    if (n < 2) {
        // No AAC packet type in the tag: nothing is delivered (the byte
        // after the tag is not read as one).
        frame.nFrameBodyLength = 0;
        return;
    }
    if (body[1] == 0) {
        // AudioSpecificConfig: kept for the ADTS headers of the frames, and
        // handed on as it is, without a sequence number.
        if (n >= 4) {
            m_aacConfig = ReadAudioSpecConfig(body + 2);
        }
        if (m_aacConfig.samplingFrequencyIndex < 12) {
            frame.nSamplesPerSec = kAacRates[m_aacConfig.samplingFrequencyIndex];
        }
        frame.pFrameBody = const_cast<unsigned char*>(body + 2);
        frame.nFrameBodyLength = static_cast<uint32_t>(n - 2);
        return;
    }
    if (body[1] != 1) {
        return;
    }
    const int rawLength = n - 2;
    const int objectType = m_aacConfig.audioObjectType;
    const int index = m_aacConfig.samplingFrequencyIndex;
    const int channels = m_aacConfig.channelConfiguration;
    const int frameLength = (rawLength + 7) & 0x1FFF;
    // The ADTS header is built in the reader's own buffer in front of a copy
    // of the raw data.
    const unsigned char adts[7] = {
        0xFF,
        0xF1,
        static_cast<unsigned char>((((objectType - 1) & 3) << 6) | (index << 2) | ((channels >> 2) & 1)),
        static_cast<unsigned char>(((channels & 3) << 6) | ((frameLength >> 11) & 3)),
        static_cast<unsigned char>((frameLength >> 3) & 0xFF),
        static_cast<unsigned char>(((frameLength & 7) << 5) | 0x1F),
        0xFC};
    m_frame.Clear();
    m_frame.AppendBuffer(adts, 7);
    m_frame.AppendBuffer(body + 2, static_cast<unsigned>(rawLength));
    unsigned char* copy = m_delivered.InsertBuffer(m_frame.Data(), m_frame.Length());
    frame.pHeader = copy;
    frame.pFrameBody = copy;
    frame.nLength = copy != nullptr ? m_frame.Length() : 0;
    frame.nFrameBodyLength = frame.nLength;
    if (index < 12) {
        frame.nSamplesPerSec = kAacRates[index];
    }
    frame.nFrameSeq = ++m_audioCounter;
}

}  // namespace Talvo::StreamParser
