// The play graph's snapshots, information queries, file events and fisheye
// control.
#include <cstdint>
#include <cstring>

#include "play/media/graph/PlayGraph.h"

namespace Talvo::Play {

namespace {

// Free space a snapshot needs per pixel.
constexpr unsigned long long kSnapshotBytesPerPixel = 5;
// The packed picture layout the encoders read (planar YUV 4:2:0).
constexpr int kPackedYuvLayout = 3;
// Six 32-bit values of 4 bytes each, 6 * 4 = 24; the media information answer has the same size.
constexpr int kQueryTimeBytes = 24;
constexpr int kQueryIntBytes = 4;
// Room for fourteen 32-bit values, of which QueryInfo fills the first six (24 bytes) and leaves
// the other 32 bytes zero.
constexpr int kQueryRenderTimeBytes = 56;

// Ties one caller-facing picture format to the encoder's image type and quality, so that the JPEG
// formats can share a type and differ in quality alone.
struct FormatRow {
    int format;
    __SF_IMAGE_TYPE type;
    int quality;
};
constexpr FormatRow kFormats[] = {
    {PicFormat_BMP, SF_IMAGE_BMP32, 100},    {PicFormat_JPEG, SF_IMAGE_JPEG, 100},
    {PicFormat_JPEG_70, SF_IMAGE_JPEG, 70},  {PicFormat_JPEG_50, SF_IMAGE_JPEG, 50},
    {PicFormat_JPEG_30, SF_IMAGE_JPEG, 30},  {PicFormat_JPEG_10, SF_IMAGE_JPEG, 10},
    {PicFormat_BMP24, SF_IMAGE_BMP24, 100},  {PicFormat_TIFF, SF_IMAGE_TIFF, 100},
};

// Creates or overwrites the file and returns 1 only when every byte was written and the close
// succeeded, otherwise 0. A file cut short is left on disk; the caller learns of it from the
// result.
int SaveDataToFile(const char* path, const unsigned char* data, int size)
{
    CSFFile file;
    if (file.SFCreateFile(path, SF_GENERIC_WRITE, 0, SF_CREATE_ALWAYS, SF_FILE_ATTRIBUTE_NORMAL) == 0)
        return 0;
    // A write that did not take every byte, or a close that failed, is a
    // failure too: reported as written, a snapshot cut short on a full disk
    // was kept as a broken picture.
    const bool whole = file.WriteFile(data, static_cast<unsigned>(size)) == static_cast<unsigned>(size);
    // The close stands first in the condition so that it runs after a short write too; with the
    // operands swapped, a failed write would skip it.
    return file.CloseFile() == 0 && whole ? 1 : 0;
}

// Folders, free space, encoding and the file, as every snapshot writer does.
int WriteSnapshot(unsigned char* data, int size, int width, int height, int sourceFormat, __SF_IMAGE_TYPE type,
                  int quality, const char* path)
{
    if (!CDirectoryHelper::CreateAllDirectory(path))
        return 0;
    // The cast comes first so that the whole product is computed in 64 bits. A 1920 x 1080 picture
    // asks for 1920 * 1080 * 5 = 10,368,000 bytes.
    if (!CDirectoryHelper::IsDiskFreeSpaceEnough(
            path, static_cast<unsigned long long>(width) * height * kSnapshotBytesPerPixel))
        return 0;
    CImageConvert converter;
    if (!converter.Convert(data, size, width, height, sourceFormat, type, quality))
        return 0;
    // The encoded image is read from the converter's own buffer, so it has to be saved before the
    // converter goes out of scope.
    return SaveDataToFile(path, converter.GetImageBuffer(), converter.GetImageSize());
}

// The index counts 32-bit values, not bytes: index 3 writes bytes 12 to 15. Copying with memcpy
// lets the caller's buffer have any alignment.
void PutInt(char* buffer, int index, int32_t value) { std::memcpy(buffer + 4 * index, &value, sizeof(value)); }

}  // namespace

// The outputs are set before the search, so a format without a row in the table gives a 32-bit
// bitmap of quality 100 instead of an error.
void CPlayGraph::GetImageTypeAndQuality(int format, __SF_IMAGE_TYPE& type, int& quality)
{
    type = SF_IMAGE_BMP32;
    quality = 100;
    for (const FormatRow& row : kFormats) {
        if (row.format == format) {
            type = row.type;
            quality = row.quality;
        }
    }
}

// Gives the bitmap kind that GetImageType turns back into an image type: 1 for 24 bits, 0 for 32
// bits and for every other format.
int CPlayGraph::GetBmpType(int format) { return format == PicFormat_BMP24 ? 1 : 0; }

__SF_IMAGE_TYPE CPlayGraph::GetImageType(int bmpKind) { return bmpKind == 1 ? SF_IMAGE_BMP24 : SF_IMAGE_BMP32; }

// Saves the last picture as a file and returns 1, or 0 when there is no path, no picture yet, or a
// step of the writing fails.
int CPlayGraph::CatchPicEx(const char* path, int format)
{
    if (path == nullptr)
        return 0;
    CYuvConvert picture;
    if (m_playMethod.GetLastFrame(picture) <= 0 || picture.GetData() == nullptr)
        return 0;
    __SF_IMAGE_TYPE type = SF_IMAGE_BMP32;
    int quality = 100;
    GetImageTypeAndQuality(format, type, quality);
    const int w = picture.GetWidth();
    const int h = picture.GetHeight();
    switch (type) {
    case SF_IMAGE_JPEG: return ConvertToJpegFile(picture.GetData(), w, h, kPackedYuvLayout, quality, path);
    case SF_IMAGE_TIFF:
        return ConvertToTiffFile(picture.GetData(), picture.GetSize(), w, h, kPackedYuvLayout, path);
    // Both bitmap types and unknown formats arrive here; the depth is taken from the format again,
    // as ConvertToBmpFileEx expects a kind and not an image type.
    default:
        return ConvertToBmpFileEx(picture.GetData(), picture.GetSize(), w, h, kPackedYuvLayout, path,
                                  GetBmpType(format));
    }
}

int CPlayGraph::ConvertToJpegFile(unsigned char* data, int width, int height, int sourceFormat, int quality,
                                  const char* path)
{
    // No size is passed in, so it is derived from the 4:2:0 layout: a full luma plane and two
    // quarter chroma planes make 1.5 bytes per pixel, 3,110,400 for 1920 x 1080.
    return WriteSnapshot(data, width * height * 3 / 2, width, height, sourceFormat, SF_IMAGE_JPEG, quality, path);
}

int CPlayGraph::ConvertToTiffFile(unsigned char* data, int size, int width, int height, int sourceFormat,
                                  const char* path)
{
    return WriteSnapshot(data, size, width, height, sourceFormat, SF_IMAGE_TIFF, 0, path);
}

int CPlayGraph::ConvertToBmpFileEx(unsigned char* data, int size, int width, int height, int sourceFormat,
                                   const char* path, int bmpKind)
{
    return WriteSnapshot(data, size, width, height, sourceFormat, GetImageType(bmpKind), 0, path);
}

// Answers from the last frame's information, as 32-bit values packed into the caller's buffer. It
// returns 1 when the answer was written and 0 for an unknown type, a missing or short buffer, or,
// except for the media information, when no frame has been shown.
int CPlayGraph::QueryInfo(int type, char* buffer, int size, int* returned)
{
    __SF_FRAME_INFO frame{};
    const bool shown = m_playMethod.GetLastFrameInfo(frame) != 0;
    auto setReturned = [returned](int value) {
        if (returned != nullptr)
            *returned = value;
    };
    switch (type) {
    case PLAY_QUERY_FRAME_TIME:
        // The needed size is reported before the buffer is checked, so a caller can learn it from
        // a call that returns 0.
        setReturned(kQueryTimeBytes);
        if (buffer == nullptr || size < kQueryTimeBytes)
            return 0;
        // The whole buffer is cleared, not just the 24 bytes used, and a caller asking before the
        // first picture gets zeros along with the 0 result.
        std::memset(buffer, 0, static_cast<size_t>(size));
        if (!shown)
            return 0;
        PutInt(buffer, 0, frame.nYear);
        PutInt(buffer, 1, frame.nMonth);
        PutInt(buffer, 2, frame.nDay);
        PutInt(buffer, 3, frame.nHour);
        PutInt(buffer, 4, frame.nMinute);
        PutInt(buffer, 5, frame.nSecond);
        return 1;
    case PLAY_QUERY_FILE_RATE:
        setReturned(kQueryIntBytes);
        if (buffer == nullptr || size < kQueryIntBytes || !shown)
            return 0;
        PutInt(buffer, 0, frame.nFrameRate);
        return 1;
    // Picture and sound are filled in independently and the result is 1 even if neither is there:
    // a stream without sound leaves values 3 to 5 zero.
    case PLAY_QUERY_MEDIA_INFO: {
        if (buffer == nullptr || size < kQueryTimeBytes)
            return 0;
        std::memset(buffer, 0, static_cast<size_t>(size));
        if (shown) {
            PutInt(buffer, 0, frame.nWidth);
            PutInt(buffer, 1, frame.nHeight);
            PutInt(buffer, 2, frame.nFrameRate);
        }
        __SF_AUDIO_DECODE audio{};
        unsigned int number = 0;
        if (m_playMethod.GetLastAudioInfo(audio, number) != 0) {
            PutInt(buffer, 3, static_cast<int32_t>(audio.nChannels));
            PutInt(buffer, 4, static_cast<int32_t>(audio.nBitsPerSample));
            PutInt(buffer, 5, static_cast<int32_t>(audio.nSamplesPerSec));
        }
        setReturned(kQueryTimeBytes);
        return 1;
    }
    case PLAY_QUERY_RENDER_NUM:
        if (buffer == nullptr || size < kQueryIntBytes)
            return 0;
        std::memset(buffer, 0, static_cast<size_t>(size));
        if (!shown)
            return 0;
        PutInt(buffer, 0, static_cast<int32_t>(frame.nFrameSeq));
        return 1;
    case PLAY_QUERY_RENDER_TIME:
        if (buffer == nullptr || size < kQueryRenderTimeBytes || !shown)
            return 0;
        // Only the 56 bytes of the answer are cleared, whatever the buffer's size. The values run
        // from second up to year, the reverse of the frame time query.
        std::memset(buffer, 0, kQueryRenderTimeBytes);
        PutInt(buffer, 0, frame.nSecond);
        PutInt(buffer, 1, frame.nMinute);
        PutInt(buffer, 2, frame.nHour);
        PutInt(buffer, 3, frame.nDay);
        PutInt(buffer, 4, frame.nMonth);
        PutInt(buffer, 5, frame.nYear);
        setReturned(kQueryRenderTimeBytes);
        return 1;
    case PLAY_QUERY_SOURCE_TIME:
        if (buffer == nullptr || size < kQueryIntBytes || !shown)
            return 0;
        PutInt(buffer, 0,
               static_cast<int32_t>(MakeTime(frame.nYear, frame.nMonth, frame.nDay, frame.nHour, frame.nMinute,
                                             frame.nSecond)));
        setReturned(kQueryIntBytes);
        return 1;
    default: return 0;
    }
}

// Passes on the time of each indexed video frame; other entries return 0 without a callback. The
// callback gets a pointer into a local structure, which is valid only until it returns.
int CPlayGraph::OnIndexInfo(__SF_AVINDEX_INFO* entry, int)
{
    if (entry == nullptr || entry->frame.nFrameType != SF_FRAME_TYPE_VIDEO)
        return 0;
    const __SF_FRAME_INFO& f = entry->frame;
    const __DATETIME_INFO when{f.nYear, f.nMonth, f.nDay, f.nHour, f.nMinute, f.nSecond, f.nMilliSecond};
    return m_callback.OnAnalyzePositionCallback(&when.year);
}

// Reports the finished index first and then full progress, whose callback result becomes the
// return value.
int CPlayGraph::OnIndexFinished(int indexed, int)
{
    m_callback.OnFileRefCallBackFunc(indexed);
    return OnFileIndexProgress(1.0f);
}

int CPlayGraph::OnFileTime(unsigned int start, unsigned int end) { return m_callback.OnFileTimeDoneCallBack(start, end); }

int CPlayGraph::OnFileIndexProgress(float fraction) { return m_callback.OnFileIndexProgressCallBack(fraction); }

// Drops the pictures and sound queued from the old position and resets the remembered sequence
// number and frame sub type, so that playback state from before the seek is not carried over to
// the new position.
int CPlayGraph::OnFileSeek()
{
    m_seekFlush.store(1);
    m_audioSkipLeft.store(0);
    m_playMethod.Clear();
    m_audioRender.Clean();
    m_lastSeq.store(kNoSequence);
    m_lastSubType.store(SF_FRAME_SUB_TYPE_P);
    return 1;
}

// Starts with the size of the last key frame, as noted by ResetVideoAlgorithm, which also resets
// the algorithms when a later key frame has another size. The algorithms' 0 for success becomes 1
// here.
int CPlayGraph::StartFisheye()
{
    return m_algorithms.Start(SF_ALGORITHM_FISHEYE, static_cast<int>(m_keyWidth), static_cast<int>(m_keyHeight), 0,
                              nullptr) == 0
               ? 1
               : 0;
}

int CPlayGraph::OptFisheyeParams(char operation, FISHEYE_OptParam* options)
{
    return m_algorithms.OptFisheyeParams(operation, options) == 0 ? 1 : 0;
}

// Only selector 0 is accepted; any other value returns 0 before the command is looked at.
int CPlayGraph::FisheyeEptzUpdate(FISHEYE_EPtzParam* command, int selector)
{
    if (selector != 0)
        return 0;
    return m_algorithms.EptzUpdateMap(command) == 0 ? 1 : 0;
}

// Any result that is not negative counts as stopped, whereas StartFisheye accepts 0 alone.
int CPlayGraph::StopFisheye() { return m_algorithms.Stop(SF_ALGORITHM_FISHEYE) < 0 ? 0 : 1; }

}  // namespace Talvo::Play
