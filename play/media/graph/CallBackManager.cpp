/*
 * Turns play graph events into calls on caller-set functions, feeds IVS data to an overlay drawer,
 * and prepares folders and checks disk space for file paths. A typical event handler checks its
 * arguments, copies the stored function and user pointer under the pair lock, fills zeroed records
 * on its own stack and calls the function with the lock released, so a callback may set callbacks
 * again without deadlock. IVS data takes another path: a data frame goes to the drawer directly or
 * through the IVS parser, tagged with the current video sequence, and is painted when the renderer
 * calls back. The drawer and the sequence must therefore be set before data frames arrive.
 */
#include "play/media/graph/CallBackManager.h"

#include <cstring>
#include <thread>

namespace Talvo::Play {

// Like the other setters, this replaces function and user together and returns 1. A null function
// switches the event off, because the handlers test for null before calling.
int CCallBackManager::SetFileEndCallBack(fFileEndCBFun callback, void* user)
{
    return Write(m_fileEnd, callback, user);
}
int CCallBackManager::SetDemuxCallBack(fDemuxCBFun callback, void* user) { return Write(m_demux, callback, user); }
int CCallBackManager::SetVisibleDecodeCallBack(fVisibleDecodeCBFun callback, void* user)
{
    return Write(m_visibleDecode, callback, user);
}
int CCallBackManager::SetFileTimeDoneCallBackFunc(fFileTimeDoneCBFun callback, void* user)
{
    return Write(m_fileTime, callback, user);
}
int CCallBackManager::SetFishEyeInfoCallback(fFishEyeInfoFun callback, void* user)
{
    return Write(m_fishEye, callback, user);
}

int CCallBackManager::OnDisplayVideoCallBack(__SF_FRAME_INFO* frame, DEC_OUTPUT_PARAM* picture, DEC_OUTPUT_PARAM*,
                                             unsigned int delay)
{
    // An empty picture is refused with 0 before the callback is looked up. A valid picture gives 1
    // even when no callback is set, so 1 does not prove that anyone received it.
    if (frame == nullptr || picture == nullptr || picture->nYWidth < 1 || picture->nYHeight < 1 ||
        frame->nFrameType != SF_FRAME_TYPE_VIDEO)
        return 0;
    const auto pair = Read(m_visibleDecode);
    if (pair.function == nullptr)
        return 1;
    FRAME_DECODE_INFO decode{};
    // Pictures and sound share the visible-decode callback: type 0 here and 1 in the audio
    // handler, in both records, tell the receiver which fields are filled.
    decode.nType = 0;
    decode.pVideoData[0] = picture->pY;
    decode.pVideoData[1] = picture->pU;
    decode.pVideoData[2] = picture->pV;
    const int32_t strides[3] = {picture->nYStride, picture->nUStride, picture->nVStride};
    const int32_t widths[3] = {picture->nYWidth, picture->nUWidth, picture->nVWidth};
    const int32_t heights[3] = {picture->nYHeight, picture->nUHeight, picture->nVHeight};
    for (int p = 0; p < 3; ++p) {
        decode.nStride[p] = strides[p];
        decode.nWidth[p] = widths[p];
        decode.nHeight[p] = heights[p];
    }
    FRAME_INFO_EX info{};
    info.nFrameType = 0;
    info.nFrameSeq = static_cast<int32_t>(frame->nFrameSeq);
    info.nStamp = static_cast<int32_t>(frame->nTimeStamp);
    info.nWidth = picture->nYWidth;
    info.nHeight = picture->nYHeight;
    info.nFrameRate = frame->nFrameRate;
    info.nDelay = static_cast<int32_t>(delay);
    info.nYear = frame->nYear;
    info.nMonth = frame->nMonth;
    info.nDay = frame->nDay;
    info.nHour = frame->nHour;
    info.nMinute = frame->nMinute;
    info.nSecond = frame->nSecond;
    // Both records live on this stack and the plane pointers are the picture's own, uncopied. A
    // callback that needs them after it returns has to copy them.
    pair.function(m_port, &decode, &info, pair.user);
    return 1;
}

int CCallBackManager::OnDisplayAudioCallBack(__SF_FRAME_INFO* frame, __SF_AUDIO_DECODE* audio)
{
    if (frame == nullptr || audio == nullptr || frame->nFrameType != SF_FRAME_TYPE_AUDIO)
        return 0;
    const auto pair = Read(m_visibleDecode);
    if (pair.function == nullptr)
        return 1;
    // Zeroing leaves the plane pointers null and the picture sizes 0 for sound, so only the audio
    // fields carry values.
    FRAME_DECODE_INFO decode{};
    decode.nType = 1;
    decode.pAudioData = audio->pPcmData;
    decode.nAudioDataLen = static_cast<int32_t>(audio->nPcmLength);
    FRAME_INFO_EX info{};
    info.nFrameType = 1;
    info.nFrameSeq = static_cast<int32_t>(frame->nFrameSeq);
    info.nStamp = static_cast<int32_t>(frame->nTimeStamp);
    info.nChannels = frame->nChannels;
    info.nBitsPerSample = frame->nBitsPerSample;
    info.nSamplesPerSec = static_cast<int32_t>(frame->nSamplesPerSec);
    pair.function(m_port, &decode, &info, pair.user);
    return 1;
}

int CCallBackManager::OnDemuxCallBackFunc(__SF_FRAME_INFO* frame)
{
    if (frame == nullptr)
        return 0;
    const auto pair = Read(m_demux);
    if (pair.function == nullptr)
        return 1;
    DEMUX_FRAME_DESCRIPTION description{};
    description.nFrameType = frame->nFrameType;
    // The caller's numbering starts one higher than the internal one: sub-type 0 is reported as 1
    // and 1 as 2. A stand-alone key frame is the exception and is reported as 1, the same as
    // sub-type 0.
    description.nFrameSubType =
        frame->nFrameSubType == SF_FRAME_SUB_TYPE_KEY_ALONE ? 1u : frame->nFrameSubType + 1u;
    description.nEncodeType = frame->nEncodeType;
    description.nFrameSeq = frame->nFrameSeq;
    description.nWidth = frame->nWidth;
    description.nHeight = frame->nHeight;
    description.nFrameRate = frame->nFrameRate;
    description.nYear = frame->nYear;
    description.nMonth = frame->nMonth;
    description.nDay = frame->nDay;
    description.nHour = frame->nHour;
    description.nMinute = frame->nMinute;
    description.nSecond = frame->nSecond;
    description.nTimeStamp = frame->nTimeStamp;
    description.nChannels = frame->nChannels;
    description.nBitsPerSample = frame->nBitsPerSample;
    description.nSamplesPerSec = frame->nSamplesPerSec;
    // The drop flag starts at 0, so a callback that ignores it keeps the frame. Only the exact
    // value 1 read back after the call makes the result 0.
    DEMUX_FRAME_DATA data{};
    data.pFrame = frame->pHeader;
    data.nFrameLength = frame->nFrameLength;
    data.pPayload = frame->pContent;
    data.nPayloadLength = frame->nFrameBodyLength;
    pair.function(m_port, reinterpret_cast<char*>(frame->pHeader), frame->nFrameLength, &description, &data,
                  pair.user);
    return data.nDrop == 1 ? 0 : 1;
}

int CCallBackManager::OnFileEndCBFunc(__SF_PLAY_DIRECTION)
{
    const auto pair = Read(m_fileEnd);
    const unsigned int port = static_cast<unsigned int>(m_port);
    try {
        // Port and pair are captured by value, so the thread touches no member and may outlive
        // this manager. The reporting thread does not wait for the callback either. The null test
        // sits inside, so a thread is started even with no callback set.
        std::thread([port, pair] {
            if (pair.function != nullptr)
                pair.function(port, pair.user);
        }).detach();
    } catch (const std::system_error&) {
        // No thread: the file end goes unreported.
    }
    return 1;
}

// The recording's notices have no setter: they deliver nothing.
int CCallBackManager::OnAVIConvertCallbackFunc(int, int*, char*) { return 1; }

int CCallBackManager::OnDataRecordOccurError() { return 1; }

int CCallBackManager::OnFileTimeDoneCallBack(unsigned int start, unsigned int end)
{
    const auto pair = Read(m_fileTime);
    if (pair.function != nullptr)
        pair.function(m_port, start, end, pair.user);
    return 1;
}

int CCallBackManager::OnFishEyeInfoCallback(unsigned char circleType, unsigned short radius, unsigned short centreX,
                                            unsigned short centreY, unsigned int displayWidth,
                                            unsigned int displayHeight, unsigned char mode1, unsigned char mode2,
                                            unsigned char mode3)
{
    const auto pair = Read(m_fishEye);
    if (pair.function != nullptr)
        pair.function(m_port, circleType, radius, centreX, centreY, displayWidth, displayHeight, mode1, mode2, mode3,
                      pair.user);
    return 1;
}

int CCallBackManager::OnDataCallBackFunc(__SF_FRAME_INFO* frame)
{
    if (frame == nullptr || m_drawer == nullptr)
        return 1;
    // Payload, length and sequence are taken once, so whichever branch runs describes the same
    // frame.
    char* payload = reinterpret_cast<char*>(frame->pContent);
    const long length = frame->nFrameBodyLength;
    const long sequence = m_videoSeq.load();
    // The kind is passed twice, as a number and as a pointer-sized value in the last argument;
    // OnIVS follows the same form.
    auto input = [&](long kind) { m_drawer->InputIVSInfo(payload, kind, length, sequence, reinterpret_cast<void*>(kind)); };
    switch (frame->nFrameSubType) {
    case SF_DATA_IVS_KIND_12: input(SF_IVS_KIND_FRAME_9); break;
    case SF_DATA_IVS_JSON: input(SF_IVS_KIND_JSON); break;
    case SF_DATA_IVS_KIND_14: input(SF_IVS_KIND_FRAME_4); break;
    case SF_DATA_IVS_TRACK:
        // Tracks need parsing first. The parser gets this object as its user pointer, and its
        // results come back through cbIVS to OnIVS, which hands them to the drawer.
        SP_ParseIVS(frame->pContent, static_cast<int>(frame->nFrameBodyLength), 1, &CCallBackManager::cbIVS, this);
        break;
    default: break;
    }
    return 1;
}

int CCallBackManager::onVideoDraw(void*, void* context, void*)
{
    if (m_drawer != nullptr)
        m_drawer->DrawIvs(context);
    return 0;
}

int CCallBackManager::OnIVS(SP_IVS_PARSE_TYPE, void* data, int length)
{
    if (m_drawer == nullptr)
        return 0;
    // Parsed objects carry the video sequence current at this moment, and the drawer's own result
    // goes back to the parser through cbIVS.
    return m_drawer->InputIVSInfo(static_cast<char*>(data), SF_IVS_KIND_TRACK, length, m_videoSeq.load(),
                                  reinterpret_cast<void*>(static_cast<long>(SF_IVS_KIND_TRACK)));
}

// A static function because the parser takes a plain function pointer; the user pointer restores
// the object. Without one, the data is skipped and 1 returned.
int CCallBackManager::cbIVS(SP_IVS_PARSE_TYPE kind, void* data, int length, void* user)
{
    if (user == nullptr)
        return 1;
    return static_cast<CCallBackManager*>(user)->OnIVS(kind, data, length);
}

int CCallBackManager::OnVideoDecodeCallBack(__SF_FRAME_INFO* frame, DEC_OUTPUT_PARAM* picture, int)
{
    // Only the arguments are judged here: 0 for a missing frame or picture or for a non-video
    // frame, with no user callback involved.
    if (frame == nullptr || picture == nullptr || frame->nFrameType != SF_FRAME_TYPE_VIDEO)
        return 0;
    return 1;
}

int CCallBackManager::OnEncTypeChangeCallBack(__SF_FRAME_INFO* frame)
{
    // Other frames leave the remembered size alone, so it stays 0 by 0 until the first key frame
    // and then holds the latest one's.
    if (frame != nullptr && frame->nFrameType == SF_FRAME_TYPE_VIDEO &&
        (frame->nFrameSubType == SF_FRAME_SUB_TYPE_I || frame->nFrameSubType == SF_FRAME_SUB_TYPE_KEY_ALONE)) {
        m_keyWidth = frame->nWidth;
        m_keyHeight = frame->nHeight;
    }
    return 1;
}

bool CDirectoryHelper::CreateAllDirectory(const char* path)
{
    if (path == nullptr)
        return false;
    const size_t length = std::strlen(path);
    // The terminator needs a place too: 1023 characters plus the zero byte fill the 1024-byte copy
    // exactly.
    if (length >= kMaxPath)
        return false;
    char copy[kMaxPath];
    std::memcpy(copy, path, length + 1);
    // Each separator is briefly replaced by a terminator, so the copy reads as the folder up to
    // there, parents before children. For "/a/b/c.jpg" the root slash is skipped, index 2 gives
    // "/a" and index 4 gives "/a/b"; no separator follows "c.jpg", so it is never made a folder.
    for (size_t i = 0; i < length; ++i) {
        if ((copy[i] != '/' && copy[i] != '\\') || (i == 0 && copy[i] == '/'))
            continue;
        const char kept = copy[i];
        copy[i] = '\0';
        // A leading backslash is not skipped above and cuts the copy to nothing, hence the test
        // for an empty name.
        if (copy[0] != '\0' && !CSFFile::SFAccess(copy, 0))
            CSFFile::SFCreateDirectory(copy);
        // The separator must be put back before the next round, or every later prefix would still
        // end at this cut.
        copy[i] = kept;
    }
    return true;
}

bool CDirectoryHelper::IsDiskFreeSpaceEnough(const char* path, unsigned long long bytes)
{
    uint64_t free = 0;
    // A failed query counts as no space, whatever the call left in the variable. A request for 0
    // bytes still passes then, and one that exactly fills the free space passes as well.
    if (!CSFFile::SFGetDiskFreeSpace(path, free))
        free = 0;
    return bytes <= free;
}

}  // namespace Talvo::Play
