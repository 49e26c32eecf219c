/*
 * Plays picture files as if a camera saw them. While a CaptureSession runs, its timer calls
 * deliver, which picks the next picture of the process-wide feed, has frameFor render it into a
 * landscape buffer and posts it to the queue of each video output. A busy flag per output admits
 * one frame at a time and turns the others into counted drops. The camera input and the frame
 * interval are looked up only in startRunning, so both need to be in place before it is called.
 */
#include "platform/media/Camera.h"

#include <algorithm>
#include <cairo.h>
#include <cstring>

#include "platform/foundation/Permissions.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/MediaInternal.h"

namespace talvo::platform::media {

namespace fd = foundation;

namespace {

// One lock covers the list and both counters. Functions that take it must not call each other
// while holding it, as it is not recursive.
struct FeedState {
    std::mutex lock;
    std::vector<std::string> pictures;
    int delivered = 0;
    int dropped = 0;
};

FeedState& feed()
{
    static FeedState state;
    return state;
}

void resetFeed()
{
    FeedState& f = feed();
    std::lock_guard<std::mutex> guard(f.lock);
    f.pictures.clear();
    f.delivered = f.dropped = 0;
}

void registerFeed() { detail::registerReset(resetFeed); }

constexpr char kCameraId[] = "com.talvo.camera.back";
constexpr char kCameraName[] = "Back Camera";

// Landscape frame sizes of the presets.
struct PresetSize {
    const char* preset;
    int width, height;
};
// The first entry doubles as the fallback for an unknown preset name, so its position matters.
constexpr PresetSize kPresetSizes[] = {
    {AVCaptureSessionPresetHigh, 1280, 720},
    {AVCaptureSessionPresetMedium, 480, 360},
    {AVCaptureSessionPresetLow, 192, 144},
};

// The scene in portrait (height x width of the frame): the picture fitted
// in the middle on white paper.
std::shared_ptr<ui::Bitmap> scene(const std::string& path, int width, int height)
{
    auto bitmap = std::make_shared<ui::Bitmap>(width, height);
    cairo_t* cr = cairo_create(bitmap->surface());
    // White goes down first: it forms the margins, and it is the whole scene when the picture
    // cannot be loaded.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    auto picture = ui::Image::imageWithContentsOfFile(path);
    auto pixels = picture ? picture->uprightBitmap() : nullptr;
    if (pixels) {
        // The smaller ratio makes the whole picture fit. A 1000 x 1000 picture in a 720 x 1280
        // scene gets min(0.72, 1.28) = 0.72, becoming 720 x 720 with 280 free above and below.
        const double fit = std::min(static_cast<double>(width) / pixels->width(),
                                    static_cast<double>(height) / pixels->height());
        // Moving before scaling keeps the offsets in scene pixels; in the other order they would
        // be scaled too.
        cairo_translate(cr, (width - pixels->width() * fit) / 2, (height - pixels->height() * fit) / 2);
        cairo_scale(cr, fit, fit);
        cairo_set_source_surface(cr, pixels->surface(), 0, 0);
        // The filter belongs to the source pattern, which the preceding call has just replaced, so
        // it must be set after it.
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
        cairo_paint(cr);
    }
    cairo_destroy(cr);
    bitmap->markDirty();
    return bitmap;
}

}  // namespace

// --- the feed ------------------------------------------------------------------

void CameraFeed::setPictures(std::vector<std::string> paths)
{
    // The counters keep running when the pictures change, and a running session picks up the new
    // list at its next frame.
    registerFeed();
    std::lock_guard<std::mutex> guard(feed().lock);
    feed().pictures = std::move(paths);
}

std::vector<std::string> CameraFeed::pictures()
{
    std::lock_guard<std::mutex> guard(feed().lock);
    return feed().pictures;
}

bool CameraFeed::hasCamera() { return !pictures().empty(); }

int CameraFeed::deliveredFrames()
{
    std::lock_guard<std::mutex> guard(feed().lock);
    return feed().delivered;
}

int CameraFeed::droppedFrames()
{
    std::lock_guard<std::mutex> guard(feed().lock);
    return feed().dropped;
}

// --- buffers -------------------------------------------------------------------

PixelBuffer::PixelBuffer(int width, int height)
    : m_width(std::max(width, 1)), m_height(std::max(height, 1)),
      m_pixels(static_cast<size_t>(m_width) * m_height * 4)
{
}

// Locks are counted, so nested pairs work and several readers can share one buffer. The count is
// mutable so that a const buffer can be locked.
void PixelBuffer::lockBaseAddress() const { ++m_locks; }

void PixelBuffer::unlockBaseAddress() const
{
    // An unlock without a lock is ignored; a negative count would make the next lock ineffective.
    if (m_locks > 0) --m_locks;
}

const uint8_t* PixelBuffer::baseAddress() const { return m_locks > 0 ? m_pixels.data() : nullptr; }

std::shared_ptr<ui::Image> imageFromPixelBuffer(const PixelBuffer& buffer, double scale,
                                                ui::ImageOrientation orientation)
{
    // Without this lock baseAddress() may return null and the copy below would read from it.
    buffer.lockBaseAddress();
    auto bitmap = std::make_shared<ui::Bitmap>(buffer.width(), buffer.height());
    uint8_t* out = bitmap->data();
    // Goes row by row because the bitmap's stride need not equal the buffer's row length. The
    // image owns its copy and does not depend on the buffer afterwards.
    for (int y = 0; y < buffer.height(); ++y)
        std::memcpy(out + static_cast<size_t>(y) * bitmap->stride(), buffer.baseAddress() + y * buffer.bytesPerRow(),
                    buffer.bytesPerRow());
    bitmap->markDirty();
    buffer.unlockBaseAddress();
    return ui::Image::withBitmap(std::move(bitmap), scale, orientation);
}

// --- devices -------------------------------------------------------------------

std::shared_ptr<CaptureDevice> CaptureDevice::defaultDeviceWithMediaType(const std::string& mediaType)
{
    if (mediaType != AVMediaTypeVideo || !CameraFeed::hasCamera()) return nullptr;
    // Each call makes a new object with the same identifier, so devices should be compared by
    // uniqueID, not by pointer.
    return std::make_shared<CaptureDevice>(kCameraId, kCameraName);
}

std::shared_ptr<CaptureDeviceInput> CaptureDeviceInput::deviceInputWithDevice(std::shared_ptr<CaptureDevice> device,
                                                                              std::string* error)
{
    auto fail = [error](const char* reason) -> std::shared_ptr<CaptureDeviceInput> {
        if (error) *error = reason;
        return nullptr;
    };
    if (!device) return fail("Cannot use a missing device");
    const auto status = fd::Permissions::status(fd::Permission::Camera);
    // An undecided permission passes, and it is not asked for here.
    if (status == fd::AuthorizationStatus::Denied || status == fd::AuthorizationStatus::Restricted)
        return fail("Cannot use Back Camera: the app is not authorized to use it");
    return std::make_shared<CaptureDeviceInput>(std::move(device));
}

// --- output --------------------------------------------------------------------

void CaptureVideoDataOutput::setSampleBufferDelegate(ui::WeakRef<CaptureVideoDataOutputSampleBufferDelegate> delegate,
                                                     std::shared_ptr<fd::DispatchQueue> queue)
{
    // The queue is as necessary as the delegate: deliver skips an output that has none.
    m_delegate = delegate;
    m_queue = std::move(queue);
}

bool CaptureVideoDataOutput::setVideoSettings(const VideoSettings& settings)
{
    // A rejected request leaves the earlier settings in force. Zero is valid for either dimension
    // and is replaced by the preset's value on its own.
    if (settings.pixelFormatType != kCVPixelFormatType_32BGRA || settings.width < 0 || settings.height < 0)
        return false;
    m_settings = settings;
    return true;
}

// --- session -------------------------------------------------------------------

CaptureSession::CaptureSession() { registerFeed(); }

CaptureSession::~CaptureSession()
{
    // The timer callback holds the session only weakly, so the session can be destroyed while
    // running and has to stop its timer here.
    if (m_timer) m_timer->invalidate();
}

bool CaptureSession::canAddInput(const std::shared_ptr<CaptureInput>& input) const
{
    // Duplicates are recognised by pointer. addInput silently ignores whatever this refuses.
    return input && std::find(m_inputs.begin(), m_inputs.end(), input) == m_inputs.end();
}

void CaptureSession::addInput(std::shared_ptr<CaptureInput> input)
{
    if (canAddInput(input)) m_inputs.push_back(std::move(input));
}

bool CaptureSession::canAddOutput(const std::shared_ptr<CaptureOutput>& output) const
{
    return output && std::find(m_outputs.begin(), m_outputs.end(), output) == m_outputs.end();
}

void CaptureSession::addOutput(std::shared_ptr<CaptureOutput> output)
{
    if (canAddOutput(output)) m_outputs.push_back(std::move(output));
}

ui::Size CaptureSession::presetSize() const
{
    for (const auto& p : kPresetSizes)
        if (m_preset == p.preset) return {static_cast<double>(p.width), static_cast<double>(p.height)};
    return {static_cast<double>(kPresetSizes[0].width), static_cast<double>(kPresetSizes[0].height)};
}

void CaptureSession::startRunning()
{
    fd::checkMainThread("CaptureSession::startRunning");
    if (m_running) return;
    // Set before the camera check, so isRunning() is true even without a camera input, though no
    // timer starts then. A camera added later takes effect after a stop and a new start.
    m_running = true;
    bool camera = false;
    for (const auto& in : m_inputs) camera = camera || dynamic_cast<CaptureDeviceInput*>(in.get());
    // The slowest output paces them all: with minimum durations of 1/30 and 0.1 seconds the timer
    // fires every 0.1. Starting from the camera's own rate means a shorter duration cannot speed
    // it up.
    double interval = CaptureVideoDataOutput::kCameraFrameDuration;
    for (const auto& out : m_outputs)
        if (auto* video = dynamic_cast<CaptureVideoDataOutput*>(out.get()))
            interval = std::max(interval, video->minFrameDuration());
    if (!camera) return;
    // The session owns the timer, so a strong pointer in the callback would form a cycle and keep
    // both alive.
    std::weak_ptr<CaptureSession> weak = weak_from_this();
    m_timer = fd::Timer::scheduled(interval, true, fd::Value(), [weak](fd::Timer&) {
        if (auto self = weak.lock()) self->deliver();
    });
}

// Frames already queued still reach their delegate. The frame count, the cache and the last
// picture stay, so a restart carries on with the next picture.
void CaptureSession::stopRunning()
{
    if (m_timer) m_timer->invalidate();
    m_timer.reset();
    m_running = false;
}

std::shared_ptr<PixelBuffer> CaptureSession::frameFor(const std::string& path, int width, int height)
{
    // Each path and size is rendered once in the session's life; repeated frames share that
    // buffer.
    for (const auto& c : m_cache)
        if (c.path == path && c.width == width && c.height == height) return c.pixels;
    // The portrait scene turned a quarter left into the landscape buffer.
    auto turned = ui::Image::withBitmap(scene(path, height, width), 1, ui::ImageOrientation::Left)->uprightBitmap();
    // For a 1280 x 720 frame the scene was drawn 720 wide and 1280 high, and the quarter turn
    // gives it the buffer's shape.
    auto pixels = std::make_shared<PixelBuffer>(width, height);
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels->mutableBaseAddress() + y * pixels->bytesPerRow(),
                    turned->data() + static_cast<size_t>(y) * turned->stride(), pixels->bytesPerRow());
    m_cache.push_back({path, width, height, pixels});
    return pixels;
}

void CaptureSession::deliver()
{
    // Works on a copy, so the driver can replace the list during delivery; the path below refers
    // into this copy.
    const auto pictures = CameraFeed::pictures();
    if (pictures.empty()) return;
    // The index wraps around: frame 5 of three pictures shows index 2.
    const std::string& path = pictures[static_cast<size_t>(m_frames) % pictures.size()];
    // Counted per timer tick, not per delivery, so a delegate sees a gap in the numbers where a
    // frame was dropped.
    const long number = m_frames++;
    const double time = fd::now().since1970;
    const ui::Size preset = presetSize();
    for (const auto& out : m_outputs) {
        auto video = std::dynamic_pointer_cast<CaptureVideoDataOutput>(out);
        if (!video || !video->m_queue) continue;
        const int w = video->m_settings.width > 0 ? video->m_settings.width : static_cast<int>(preset.width);
        const int h = video->m_settings.height > 0 ? video->m_settings.height : static_cast<int>(preset.height);
        auto pixels = frameFor(path, w, h);
        {
            std::lock_guard<std::mutex> guard(m_lastLock);
            // Stored before the busy check, so lastPicture() moves on even when the output drops
            // the frame. With several outputs the last one in the list wins.
            m_last = pixels;
        }
        // Tests and claims the output in one atomic step. A true result means the earlier frame is
        // still queued or being handled, and the flag is left for that frame's block to clear.
        if (video->m_busy->exchange(true)) {
            std::lock_guard<std::mutex> guard(feed().lock);
            ++feed().dropped;
            continue;
        }
        {
            std::lock_guard<std::mutex> guard(feed().lock);
            ++feed().delivered;
        }
        SampleBuffer sample(pixels, time, number);
        // The captures keep the output and the pixels alive until the block has run.
        video->m_queue->async([video, sample] {
            if (auto* delegate = video->m_delegate.get())
                delegate->captureOutput_didOutputSampleBuffer_fromConnection(*video, sample, nullptr);
            // Cleared only after the delegate returns, and also when the delegate is gone;
            // otherwise every later frame would be dropped.
            video->m_busy->store(false);
        });
    }
}

std::shared_ptr<ui::Image> CaptureSession::lastPicture() const
{
    std::shared_ptr<PixelBuffer> last;
    {
        // Only the pointer is copied under the lock, so building the image does not hold up
        // deliver.
        std::lock_guard<std::mutex> guard(m_lastLock);
        last = m_last;
    }
    return last ? imageFromPixelBuffer(*last, 1, ui::ImageOrientation::Right) : nullptr;
}

std::shared_ptr<CaptureVideoPreviewLayer> CaptureVideoPreviewLayer::layerWithSession(
    std::shared_ptr<CaptureSession> session)
{
    auto layer = std::make_shared<CaptureVideoPreviewLayer>();
    // The layer shares ownership, so the session lives at least as long as the layer.
    layer->m_session = std::move(session);
    return layer;
}

}  // namespace talvo::platform::media
