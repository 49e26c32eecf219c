#include "media/streamparser/WAVStream.h"

#include <cstring>

#include "media/streamparser/SPUtils.h"

namespace Talvo::StreamParser {

int CWavStream::PrevParse(CLogicData* data)
{
    if (data->Size() < 36) {
        return 1;
    }
    for (int k = 0; k < 20; ++k) {
        m_format[k] = data->GetByte(16 + k);
    }
    if (ReadLE16(m_format + 4) == 0x11) {
        // IMA ADPCM goes block by block. A block align of 0 keeps the 4,096
        // bytes: frames of no bytes delivered nothing and held the whole data
        // chunk in memory.
        const int align = ReadLE16(m_format + 16);
        m_frameSize = align > 0 ? align : 4096;
    }
    m_headerRead = true;
    return 0;
}

int CWavStream::SearchToDataBlock(CLogicData* data)
{
    const int size = data->Size();
    uint32_t code = 0xFFFFFFFFu;
    for (int i = 0; i < size; ++i) {
        code = (code << 8) | data->GetByte(i);
        if (code != 0x64617461u || i < 3) {  // "data"
            continue;
        }
        const int pos = i - 3;
        if (pos + 8 > size) {
            // Its size has not arrived yet: the window is kept. (Dropped, the
            // next block no longer held the chunk's code, and none of the
            // file's sound was ever delivered.)
            return 1;
        }
        m_dataStart = pos + 8;
        // The size is unsigned: a writer that cannot come back to it leaves
        // 0xFFFFFFFF, which read as a signed -1 delivered no frame at all.
        m_dataSize = static_cast<int64_t>(data->GetByte(pos + 4)) | (static_cast<int64_t>(data->GetByte(pos + 5)) << 8) |
                     (static_cast<int64_t>(data->GetByte(pos + 6)) << 16) |
                     (static_cast<int64_t>(data->GetByte(pos + 7)) << 24);
        m_dataFound = true;
        return 0;
    }
    return 1;
}

int CWavStream::NormalParse(CLogicData* data, IFrameCallBack* callback)
{
    int pos = m_firstCall ? m_dataStart : 0;
    m_firstCall = false;
    const int size = data->Size();
    const int tag = ReadLE16(m_format + 4);
    const int channels = ReadLE16(m_format + 6);
    const int rate = static_cast<int>(ReadLE32(m_format + 8));
    const int bits = ReadLE16(m_format + 18);
    for (;;) {
        int64_t length = m_frameSize;
        if (m_dataSize >= 0 && m_dataSize - m_consumed < length) {
            length = m_dataSize - m_consumed;
        }
        if (length <= 0 || size - pos < length) {
            // Past the data chunk nothing more is read; the window from here
            // is kept.
            return pos < size ? data->SetCurParseIndex(pos) : SP_OK;
        }
        unsigned char* p = data->GetData(pos, static_cast<int>(length));
        if (p == nullptr) {
            return SP_ERR_MEMORY;
        }
        SP_FRAME_INFO frame;
        std::memset(&frame, 0, sizeof(frame));
        frame.nType = SP_FRAME_TYPE_AUDIO;
        frame.nStreamType = SP_STREAM_WAV;
        switch (tag) {
        case 0x11: frame.nEncodeType = SP_ENCODE_AUDIO_IMA_ADPCM; break;
        case 1: frame.nEncodeType = SP_ENCODE_AUDIO_PCM16; break;
        // G.711 A-law and mu-law get their codings: with encode type 0 the
        // player could neither time nor play such a file.
        case 6: frame.nEncodeType = SP_ENCODE_AUDIO_G711A; break;
        case 7: frame.nEncodeType = SP_ENCODE_AUDIO_G711U_WAVE; break;
        default: break;
        }
        frame.nChannels = channels;
        frame.nSamplesPerSec = rate;
        frame.nBitsPerSample = bits == 8 ? 8 : 16;
        frame.nFrameSeq = ++m_counter;
        frame.pHeader = p;
        frame.pFrameBody = p;
        frame.nLength = static_cast<uint32_t>(length);
        frame.nFrameBodyLength = static_cast<uint32_t>(length);
        m_consumed += length;
        data->SetKeyPos(pos, pos);
        callback->OnFrame(&frame);
        pos += static_cast<int>(length);
    }
}

int CWavStream::ParseData(CLogicData* data, IFrameCallBack* callback)
{
    if (data == nullptr || callback == nullptr) {
        return SP_ERR_ARGUMENT;
    }
    if (data->Size() == 0) {
        return SP_OK;
    }
    if (!m_headerRead && PrevParse(data) != 0) {
        return data->SetCurParseIndex(0);
    }
    if (!m_dataFound && SearchToDataBlock(data) != 0) {
        // Kept whole: the data chunk's code or its size is still to come.
        return data->SetCurParseIndex(0);
    }
    return NormalParse(data, callback);
}

}  // namespace Talvo::StreamParser
