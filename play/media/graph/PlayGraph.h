// The engine behind one play port: the stream source that parses pushed
// bytes or the file source that reads a recorded file, the decoders, the
// play method that paces decoded pictures and audio on the render timer, the
// video and audio renders, the callback manager and the picture algorithms.
// The graph is the listener all of them call back.
//
// Threads: the control operations run on the caller's thread under the
// port's lock; the frame path (onNetFrame, onFileFrame and below) on the
// stream source's frame thread or the file source's read thread; the file
// events on the file source's threads; the IPlayMethod operations on a
// render timer thread; the render-window operations on any thread without
// the port lock. The parts keep their own locks; the timing members are
// touched only by the frame thread, except that Play resets them before the
// frame thread gets frames and a file seek forgets the last sequence.
#pragma once
#ifndef TALVO_INSIDE_play_media
#error "play_media keeps this header to itself: include play/media/graph/PlayApi.h"
#endif

#include <atomic>
#include <memory>

#include "play/core/PlayCore.h"
#include "play/media/PlayMedia.h"
#include "play/media/audio/PlayAudio.h"
#include "play/media/graph/CallBackManager.h"
#include "play/media/graph/FileStreamSource.h"
#include "play/media/graph/IvsDrawer.h"
#include "play/media/graph/MotionDetect.h"
#include "play/media/graph/PlayApi.h"

namespace Talvo::Play {

// Stream open modes.
enum SFStreamOpenMode : int {
    SF_STREAM_REAL_TIME = 0,
    SF_STREAM_FILE_LIKE = 1,
    SF_STREAM_FILE = 2,
};

// Buffer types of ResetBuffer.
enum SFBufferType : unsigned {
    SF_BUFFER_STREAM = 1,
    SF_BUFFER_NONE = 2,
    SF_BUFFER_PLAY = 3,
    SF_BUFFER_AUDIO = 4,
};

// Real-time buffering defaults (microseconds).
constexpr int kDefaultStartTimeUs = 120000;
constexpr int kDefaultFastTimeUs = 240000;
// The last sequence before any video frame was timed.
constexpr uint32_t kNoSequence = 0xFFFFFFFFu;
// Encode type of SVAC frames; no decoder exists for them.
constexpr uint8_t kEncodeTypeSvac = 11;
// Pictures a decoder may hold back at the end of the data, at most.
constexpr int kMaxDrainedPictures = 64;
// A view value that means "no view, no window check".
inline void* const kNoWindowView = reinterpret_cast<void*>(static_cast<uintptr_t>(0xFFFFFFFFu));

// A speed within a millionth of 1.
bool IsNormalSpeed(float speed);
// Interlace mode 0 means "two fields" only for the containers that carry it.
bool IsInterlaced(const __SF_FRAME_INFO* frame);

class CPlayGraph : public INetFrame,
                   public ISFDataCallback,
                   public ISFFileSourceListener,
                   public IPlayMethod,
                   public IRecordEventListener,
                   public ISFFileFrameInfoListener,
                   public IMultiVideoDecode {
public:
    explicit CPlayGraph(int port);
    ~CPlayGraph() override;
    CPlayGraph(const CPlayGraph&) = delete;
    CPlayGraph& operator=(const CPlayGraph&) = delete;

    static int Startup();
    static int Cleanup();
    static int OpenAudioRecord(fAudioRecordFun callback, int bits, int sampleRate, int blockLength, int unused,
                               void* user);
    static int CloseAudioRecord();

    // ---- control ----
    int OpenStream(unsigned int poolSize);
    int CloseStream();
    int OpenFile(const char* path);
    int CloseFile();
    int SetStreamOpenMode(unsigned int mode);
    int SetPlayMethod(int startMs, int slowMs, int fastMs, int failedMs);
    int Play(void* view);
    int Stop();
    int Pause(unsigned int pause);
    int OneByOne();
    int SetPlaySpeed(float speed);
    int SetPlayPos(float position);
    // A file to a play time in milliseconds, on the span the file source
    // holds at the moment of the seek; a time past the end is the end.
    int SetPlayTime(unsigned milliseconds);
    // Whole seconds and video frames of the open file.
    int GetFileTime();
    int GetFileTotalFrames();
    int PlaySound();
    int StopSound();
    int InputData(unsigned char* buffer, unsigned int size);
    int ResetBuffer(unsigned int type);
    int RefreshPlay();
    int SetMemMinimized();
    int EnableLargePicAdjustment(int mode);
    int SurfaceChange(void* view);
    int Scale(float factor, int index);
    int Translate(float x, float y, int index);
    int SetIdentity(int index);
    int CleanScreen(float red, float green, float blue, float alpha, int index);
    int ViewResolutionChanged(int width, int height, int index);
    float GetScale(int index);
    float GetTranslateX(int index);
    float GetTranslateY(int index);
    CCallBackManager& Callbacks() { return m_callback; }

    // Supplies the AES key of encrypted payloads (16, 24 or 32 bytes); 1, or
    // 0 for another length. A null key removes it.
    int SetDecryptKey(const unsigned char* key, unsigned int length);

    // ---- snapshots, queries, fisheye ----
    int CatchPicEx(const char* path, int format);
    int QueryInfo(int type, char* buffer, int size, int* returned);
    int StartFisheye();
    int OptFisheyeParams(char operation, FISHEYE_OptParam* options);
    int FisheyeEptzUpdate(FISHEYE_EPtzParam* command, int selector);
    int StopFisheye();
    static void GetImageTypeAndQuality(int format, __SF_IMAGE_TYPE& type, int& quality);
    static int GetBmpType(int format);
    static __SF_IMAGE_TYPE GetImageType(int bmpKind);
    // The snapshot writers: the picture (in the source layout of
    // CImageConvert) encoded into a file at path, whose missing folders are
    // made; 1, or 0 when the folders, the free space (width x height x 5
    // bytes), the encoding or the file fail.
    static int ConvertToJpegFile(unsigned char* data, int width, int height, int sourceFormat, int quality,
                                 const char* path);
    static int ConvertToTiffFile(unsigned char* data, int size, int width, int height, int sourceFormat,
                                 const char* path);
    static int ConvertToBmpFileEx(unsigned char* data, int size, int width, int height, int sourceFormat,
                                  const char* path, int bmpKind);

    // ---- frame path ----
    int onNetFrame(__SF_PLAY_DIRECTION direction, __SF_FRAME_INFO* frame) override;
    int onNetData(unsigned char*, unsigned int, int) override { return 0; }
    int onFileFrame(__SF_PLAY_DIRECTION direction, __SF_AVINDEX_INFO* entry, int mark) override;
    int onFileData(unsigned char*, unsigned int) override { return 0; }
    int onFinished(__SF_PLAY_DIRECTION direction, __SF_AVINDEX_INFO* entry) override;
    int DealFrame(__SF_PLAY_DIRECTION direction, __SF_AVINDEX_INFO* entry, int mark);

    // ---- file events ----
    int OnIndexFinished(int indexed, int firstTime) override;
    int OnFileTime(unsigned int start, unsigned int end) override;
    int OnIndexInfo(__SF_AVINDEX_INFO* entry, int last) override;
    int OnFileSeek() override;
    int OnFileIndexProgress(float fraction) override;
    // No search condition is ever given, so nothing is searched for.
    int OnFileInfoFrame(__FILE_INFO_FRAME*) override { return 0; }
    int OnMultiVideoDecodeFinished(__SF_PLAY_DIRECTION direction, __SF_AVINDEX_INFO* entry,
                                   DEC_OUTPUT_PARAM* picture) override;

    // ---- output ----
    int OnPlayVideo(DEC_OUTPUT_PARAM* picture, __SF_FRAME_INFO* frame, int skip) override;
    int OnPlayLastVideo(DEC_OUTPUT_PARAM* picture, __SF_FRAME_INFO* frame, int refresh) override;
    int OnPlayAudio(__SF_AUDIO_DECODE* audio, __SF_FRAME_INFO* frame, int skip) override;
    int OnPlayFinished(__SF_PLAY_DIRECTION direction) override;

    // ---- IRecordEventListener: the recording's writers ----
    // To the callback manager's conversion callback (kind 1 and 2) and its
    // recording-error callback.
    int OnFrameRateChanged(unsigned int before, unsigned int after, int* result, char* text) override;
    int OnResolutionChanged(unsigned int width, unsigned int height, unsigned int rate, int* result,
                            char* text) override;
    int OnRecordOccurError() override;

    // Pieces of the frame path, open for tests.
    int ProcessAes(__SF_FRAME_INFO* frame);
    static int ProcessCustomDataChange(__SF_FRAME_INFO* frame);
    int ThrowFrame(__SF_PLAY_DIRECTION direction, __SF_FRAME_INFO* frame);
    int CheckFrame(__SF_FRAME_INFO* frame);
    int GetFrameCostTime(__SF_FRAME_INFO* frame);
    int ProcessSVC(__SF_FRAME_INFO* frame);
    static bool IsSVC(const __SF_FRAME_INFO* frame);
    static bool IsSVAC(const __SF_FRAME_INFO* frame);
    int ProcessYuvData(int used, __SF_FRAME_INFO* frame, DEC_INPUT_PARAM* input, DEC_OUTPUT_PARAM* raw,
                       DEC_OUTPUT_PARAM* output);

    // State, for tests.
    int StartTime() const { return m_startTime; }
    int SlowTime() const { return m_slowTime; }
    int FastTime() const { return m_fastTime; }
    int FailedTime() const { return m_failedTime; }
    float PlaySpeed() const { return m_playSpeed.load(); }
    int StreamOpenMode() const { return m_streamOpenMode; }
    void SetLastFrameRate(int rate) { m_lastFrameRate.store(rate); }
    void SetPlaySpeedValue(float speed) { m_playSpeed.store(speed); }
    void SetLastSequence(uint32_t sequence) { m_lastSeq = sequence; }
    CPlayMethod& PlayMethod() { return m_playMethod; }
    CVideoAlgorithmProc& Algorithms() { return m_algorithms; }
    CNetStreamSource& StreamSource() { return m_streamSource; }
    CFileStreamSource& FileSource() { return m_fileSource; }

private:
    int DecodeVideo(__SF_PLAY_DIRECTION direction, __SF_AVINDEX_INFO* entry, int mark);
    int DecodeAudio(__SF_PLAY_DIRECTION direction, __SF_FRAME_INFO* frame, int mark);
    int DecodeData(__SF_PLAY_DIRECTION direction, __SF_FRAME_INFO* frame, int mark);
    // Takes the samples still to be left out (the encoder's priming) off the
    // front of a decoded block (frame thread).
    void DropSkippedSamples(__SF_AUDIO_DECODE& block);
    int Decode(__SF_FRAME_INFO* frame, DEC_OUTPUT_PARAM* output);
    int DecodeNormalVideo(__SF_FRAME_INFO* frame, DEC_OUTPUT_PARAM* output);
    // Sizes the reference frames for the frame's pictures: the stated size,
    // or the larger coded size its pictures were found to have.
    void ResetPictureSize(const __SF_FRAME_INFO* frame, int scale);
    int DecodeSvacVideo(__SF_FRAME_INFO* frame, DEC_OUTPUT_PARAM* output);
    int DecodeOneFrame(__SF_FRAME_INFO* frame, DEC_INPUT_PARAM* input, DEC_OUTPUT_PARAM* output, int layer);
    void FillInput(DEC_INPUT_PARAM& input, DEC_REF_FRAME* reference, unsigned char* data, int length) const;
    int ProcessMultiDecode(__SF_PLAY_DIRECTION direction, __SF_AVINDEX_INFO* entry, DEC_REF_FRAME* reference);
    void QueueEmpty(__SF_PLAY_DIRECTION direction, __SF_AVINDEX_INFO* entry, int cost);
    // Queues the pictures the decoder still holds, with the last video
    // frame's record (frame thread).
    void DrainVideo(__SF_PLAY_DIRECTION direction);
    // Takes the pictures the decoder still holds out, unshown (a seek).
    void DropHeldPictures();
    // The file source's read hook (read thread): the play method learns the
    // seek generation of the frame being read.
    void OnFrameRead(int mark);

    int GetProcessFrame(DEC_OUTPUT_PARAM* picture);
    int DoubleDecodeAndDeinterlace(int used, __SF_FRAME_INFO* frame, DEC_INPUT_PARAM* input, DEC_OUTPUT_PARAM* raw,
                                   DEC_OUTPUT_PARAM* result);
    int Deinterlace(__SF_FRAME_INFO* frame, DEC_OUTPUT_PARAM* input, DEC_OUTPUT_PARAM* output);
    int RotateAngle(DEC_OUTPUT_PARAM* input, DEC_OUTPUT_PARAM* output);
    int LumaStretch(DEC_OUTPUT_PARAM* input, DEC_OUTPUT_PARAM* output);
    int AdjustColor(DEC_OUTPUT_PARAM* input, DEC_OUTPUT_PARAM* output);
    void ResetVideoAlgorithm(__SF_FRAME_INFO* frame, int lumaStride);
    void ChangeRealStreamPlaySpeed();
    int BufferedDelay();
    // Starts the file source in file mode; 1.
    int StartFile();

    CFileStreamSource m_fileSource;
    CNetStreamSource m_streamSource;
    CVideoDecode m_videoDecode;
    CAudioDecode m_audioDecode;
    CPlayMethod m_playMethod;
    CVideoRender m_videoRender;
    CAudioRender m_audioRender;
    std::atomic<int> m_streamOpenMode{SF_STREAM_REAL_TIME};
    void* m_view = nullptr;
    std::atomic<int> m_stopped{0};
    int m_paused = 0;
    // Read by the render thread's speed control, written by the caller's
    // and the frame thread.
    std::atomic<int> m_startTime{kDefaultStartTimeUs};
    std::atomic<int> m_slowTime{0};
    std::atomic<int> m_fastTime{kDefaultFastTimeUs};
    std::atomic<int> m_failedTime{0};
    std::atomic<int> m_lastFrameRate{0};
    std::atomic<float> m_lastExactFrameRate{0.0f};
    int m_port;
    CCallBackManager m_callback;
    uint32_t m_keyWidth = 0;
    uint32_t m_keyHeight = 0;
    uint32_t m_keyStride = 0;
    // Written by the file source's seek notice on the caller's thread too.
    std::atomic<uint32_t> m_lastSeq{kNoSequence};
    std::atomic<uint32_t> m_lastSubType{SF_FRAME_SUB_TYPE_P};
    std::atomic<float> m_playSpeed{1.0f};
    int m_largePicAdjustment = 1;
    int m_lumaStretch = 0;
    int m_rotation = SF_ROTATE_NONE;
    int m_luminanceOffset = kNeutralBrightness;
    int m_luminanceGain = kNeutralContrast;
    int m_saturation = kNeutralSaturation;
    int m_hue = kNeutralHue;
    CSFMutex m_aesLock;
    aes_ctx_t* m_aesContext = nullptr;
    std::unique_ptr<CMultiDecode> m_multiDecode;
    int m_svacLayer = 0;
    CIvsDrawer m_ivsDrawer;
    int m_memMinimized = 0;
    CVideoAlgorithmProc m_algorithms;
    uint32_t m_svcSynchronised = 0;
    uint32_t m_lastBaseSeq = 0xFFFFFFFFu;
    // The last video frame decoded and whether the decoder may hold pictures
    // back since (frame thread only).
    alignas(8) __SF_AVINDEX_INFO m_lastVideo{};
    bool m_drainPending = false;
    // Set by a seek: the held pictures are dropped before the next key frame.
    std::atomic<int> m_seekFlush{0};
    // The frames decoded since the first one at a place sought all lie
    // before the picture sought; a place sought waits for its first key
    // frame (frame thread only).
    bool m_decodingToTarget = false;
    bool m_awaitingKey = false;
    // The picture size the frames state (times the SVAC scale), the coded
    // size of pictures found larger than that (0: none), and the size of the
    // picture the decoder last refused for want of room (frame thread only).
    int m_statedWidth = 0;
    int m_statedHeight = 0;
    int m_codedWidth = 0;
    int m_codedHeight = 0;
    int m_neededWidth = 0;
    int m_neededHeight = 0;
    // Pictures still to come out of the decoder that lie before the one
    // sought (frame thread only): one per frame decoded before the target,
    // less those that came out already. A decoder that reorders (B-frames)
    // gives them out later than their frames, up to after the target's.
    int m_picturesBeforeTarget = 0;
    // Samples of decoded sound still to be left out: the priming a file's
    // first audio frame names, counted down over the blocks decoded from it;
    // a seek forgets what is left.
    std::atomic<unsigned> m_audioSkipLeft{0};
    // The frame thread's extra decoder information.
    std::unique_ptr<DEC_EXT_INFO> m_extInfo{new DEC_EXT_INFO{}};
};

}  // namespace Talvo::Play
