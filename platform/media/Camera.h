// The camera, fed from picture files. The driver says what the camera sees
// (`CameraFeed`: picture files shown in turn, or no camera at all); a
// capture session with the default video device as input and a video data
// output delivers frames to the output's delegate on the output's serial
// queue while the session runs, one per minimum frame duration on the
// platform clock. A frame still being handled when the next is due makes
// the next one late: it is dropped (the output always discards late
// frames).
//
// A frame is what a sensor held in landscape sees: the picture, fitted into
// the portrait scene (white around it), turned a quarter left into the
// buffer. Turned right (`ImageOrientation::Right`) it shows upright again.
// Pixels are 32-bit BGRA (premultiplied, alpha first in little-endian
// words), rows `bytesPerRow` apart, of the size the output's video settings
// ask for (the preset's otherwise).
//
// The preview layer shows the last frame upright over its frame, filling it
// (aspect fill) on its background colour.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

namespace talvo::platform::foundation {
class DispatchQueue;
class Timer;
}  // namespace talvo::platform::foundation

namespace talvo::platform::media {

inline constexpr char AVMediaTypeVideo[] = "vide";
inline constexpr char AVMediaTypeAudio[] = "soun";
inline constexpr char AVCaptureSessionPresetHigh[] = "AVCaptureSessionPresetHigh";
inline constexpr char AVCaptureSessionPresetMedium[] = "AVCaptureSessionPresetMedium";
inline constexpr char AVCaptureSessionPresetLow[] = "AVCaptureSessionPresetLow";
inline constexpr char AVLayerVideoGravityResizeAspect[] = "AVLayerVideoGravityResizeAspect";
inline constexpr char AVLayerVideoGravityResizeAspectFill[] = "AVLayerVideoGravityResizeAspectFill";
inline constexpr char AVLayerVideoGravityResize[] = "AVLayerVideoGravityResize";

// Pixel formats by their four-character codes.
enum PixelFormatType : uint32_t {
    kCVPixelFormatType_32BGRA = 0x42475241,  // 'BGRA'
};

// What the driver puts before the camera.
class CameraFeed {
public:
    // Picture files (PNG or JPEG) shown one per frame in turn, from the
    // first again after the last. None: the device has no camera.
    static void setPictures(std::vector<std::string> paths);
    static std::vector<std::string> pictures();
    static bool hasCamera();
    // Frames delivered to outputs and frames dropped as late, since the
    // platform started.
    static int deliveredFrames();
    static int droppedFrames();
};

class PixelBuffer {
public:
    PixelBuffer(int width, int height);
    int width() const { return m_width; }
    int height() const { return m_height; }
    size_t bytesPerRow() const { return static_cast<size_t>(m_width) * 4; }
    uint32_t pixelFormatType() const { return kCVPixelFormatType_32BGRA; }
    // The pixels are readable between lock and unlock.
    void lockBaseAddress() const;
    void unlockBaseAddress() const;
    const uint8_t* baseAddress() const;
    uint8_t* mutableBaseAddress() { return m_pixels.data(); }

private:
    int m_width;
    int m_height;
    std::vector<uint8_t> m_pixels;
    mutable std::atomic<int> m_locks{0};
};

class SampleBuffer {
public:
    SampleBuffer(std::shared_ptr<PixelBuffer> pixels, double presentationTime, long frameNumber)
        : m_pixels(std::move(pixels)), m_time(presentationTime), m_number(frameNumber)
    {
    }
    const PixelBuffer& imageBuffer() const { return *m_pixels; }
    double presentationTime() const { return m_time; }
    long frameNumber() const { return m_number; }

private:
    std::shared_ptr<PixelBuffer> m_pixels;
    double m_time;
    long m_number;
};

// The picture of a BGRA buffer (drawn into a bitmap context of the
// buffer's size and row length), shown with the orientation.
std::shared_ptr<ui::Image> imageFromPixelBuffer(const PixelBuffer& buffer, double scale,
                                                ui::ImageOrientation orientation);

class CaptureDevice {
public:
    // The camera for the media type, or nullptr (no camera in the feed, or
    // a type other than video).
    static std::shared_ptr<CaptureDevice> defaultDeviceWithMediaType(const std::string& mediaType);
    const std::string& uniqueID() const { return m_id; }
    const std::string& localizedName() const { return m_name; }
    explicit CaptureDevice(std::string id, std::string name) : m_id(std::move(id)), m_name(std::move(name)) {}

private:
    std::string m_id;
    std::string m_name;
};

class CaptureInput {
public:
    virtual ~CaptureInput() = default;
};

class CaptureDeviceInput : public CaptureInput {
public:
    // Fails (nullptr and the reason) without a device or when the user
    // refused camera access.
    static std::shared_ptr<CaptureDeviceInput> deviceInputWithDevice(std::shared_ptr<CaptureDevice> device,
                                                                     std::string* error = nullptr);
    const std::shared_ptr<CaptureDevice>& device() const { return m_device; }
    explicit CaptureDeviceInput(std::shared_ptr<CaptureDevice> device) : m_device(std::move(device)) {}

private:
    std::shared_ptr<CaptureDevice> m_device;
};

class CaptureOutput {
public:
    virtual ~CaptureOutput() = default;
};

class CaptureConnection;

class CaptureVideoDataOutputSampleBufferDelegate {
public:
    virtual ~CaptureVideoDataOutputSampleBufferDelegate() = default;
    virtual void captureOutput_didOutputSampleBuffer_fromConnection(CaptureOutput& output,
                                                                    const SampleBuffer& sampleBuffer,
                                                                    CaptureConnection* connection) = 0;
};

struct VideoSettings {
    uint32_t pixelFormatType = kCVPixelFormatType_32BGRA;
    int width = 0;   // 0: the preset's
    int height = 0;
};

class CaptureVideoDataOutput : public CaptureOutput {
public:
    // The delegate is held weakly; frames reach it on the queue.
    void setSampleBufferDelegate(ui::WeakRef<CaptureVideoDataOutputSampleBufferDelegate> delegate,
                                 std::shared_ptr<foundation::DispatchQueue> queue);
    CaptureVideoDataOutputSampleBufferDelegate* sampleBufferDelegate() const { return m_delegate.get(); }
    const std::shared_ptr<foundation::DispatchQueue>& sampleBufferCallbackQueue() const { return m_queue; }
    // Only 32-bit BGRA is offered.
    bool setVideoSettings(const VideoSettings& settings);
    const VideoSettings& videoSettings() const { return m_settings; }
    // Seconds between frames at least (the camera's own rate is 30 a second).
    void setMinFrameDuration(double seconds) { m_minFrameDuration = seconds; }
    double minFrameDuration() const { return m_minFrameDuration; }
    bool alwaysDiscardsLateVideoFrames() const { return true; }

    static constexpr double kCameraFrameDuration = 1.0 / 30;

private:
    friend class CaptureSession;
    ui::WeakRef<CaptureVideoDataOutputSampleBufferDelegate> m_delegate;
    std::shared_ptr<foundation::DispatchQueue> m_queue;
    VideoSettings m_settings;
    double m_minFrameDuration = kCameraFrameDuration;
    std::shared_ptr<std::atomic<bool>> m_busy = std::make_shared<std::atomic<bool>>(false);
};

class CaptureSession : public std::enable_shared_from_this<CaptureSession> {
public:
    CaptureSession();
    ~CaptureSession();
    CaptureSession(const CaptureSession&) = delete;
    CaptureSession& operator=(const CaptureSession&) = delete;

    const std::string& sessionPreset() const { return m_preset; }
    void setSessionPreset(std::string preset) { m_preset = std::move(preset); }
    bool canAddInput(const std::shared_ptr<CaptureInput>& input) const;
    void addInput(std::shared_ptr<CaptureInput> input);
    bool canAddOutput(const std::shared_ptr<CaptureOutput>& output) const;
    void addOutput(std::shared_ptr<CaptureOutput> output);
    const std::vector<std::shared_ptr<CaptureInput>>& inputs() const { return m_inputs; }
    const std::vector<std::shared_ptr<CaptureOutput>>& outputs() const { return m_outputs; }

    // Main thread. Frames flow while running and a camera input is there.
    void startRunning();
    void stopRunning();
    bool isRunning() const { return m_running; }

    // The frame size of the preset (landscape).
    ui::Size presetSize() const;
    // The last frame delivered (nullptr before the first), upright.
    std::shared_ptr<ui::Image> lastPicture() const;

private:
    void deliver();
    std::shared_ptr<PixelBuffer> frameFor(const std::string& path, int width, int height);

    std::string m_preset = AVCaptureSessionPresetHigh;
    std::vector<std::shared_ptr<CaptureInput>> m_inputs;
    std::vector<std::shared_ptr<CaptureOutput>> m_outputs;
    bool m_running = false;
    std::shared_ptr<foundation::Timer> m_timer;
    long m_frames = 0;
    struct Cached {
        std::string path;
        int width, height;
        std::shared_ptr<PixelBuffer> pixels;
    };
    std::vector<Cached> m_cache;
    mutable std::mutex m_lastLock;
    std::shared_ptr<PixelBuffer> m_last;
};

class CaptureVideoPreviewLayer : public ui::Layer {
public:
    static std::shared_ptr<CaptureVideoPreviewLayer> layerWithSession(std::shared_ptr<CaptureSession> session);
    const std::shared_ptr<CaptureSession>& session() const { return m_session; }
    const std::string& videoGravity() const { return m_gravity; }
    void setVideoGravity(std::string gravity) { m_gravity = std::move(gravity); }

private:
    std::shared_ptr<CaptureSession> m_session;
    std::string m_gravity = AVLayerVideoGravityResizeAspect;
};

}  // namespace talvo::platform::media
