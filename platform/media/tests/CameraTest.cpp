// The camera fed from picture files: frames of the asked size and format at
// most at the asked rate on the output's queue, late frames dropped, no
// camera or no permission; qrencode's codes read back through a scanner
// page built as the app's QR scanner is (first code only, results on the
// main thread).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/foundation/Permissions.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/tests/MediaTestSupport.h"

namespace talvo::platform::media::test {
namespace {

// The counts in the tests below follow from this: one second holds 15 frames, and a delegate that
// takes 0.2 s per frame is busy for three frame durations.
constexpr double kFrameDuration = 1.0 / 15;

// A QR code PNG made by qrencode.
std::string makeCode(const talvo::test::TempDir& dir, const std::string& name, const std::string& text)
{
    const std::string path = dir.file(name);
    // The text sits between single quotes, so spaces, ? and & reach qrencode untouched; a text
    // passed here must not hold a single quote itself, which would end the quoting. The path is
    // not quoted and must hold no spaces. A margin of 4 modules gives the reader the blank edge a
    // QR code needs.
    auto r = talvo::test::runCommand("qrencode -s 4 -m 4 -o " + path + " '" + text + "'", true);
    // An EXPECT and not an ASSERT, because the ASSERT macros return without a value and cannot
    // stand in a function that returns a string. On failure the path is still returned, and the
    // caller's decoding fails as well.
    EXPECT_EQ(r.status, 0) << r.output;
    return path;
}

// A scanner page as the app builds one: a session with the default camera
// and a 320 x 240 BGRA output at 15 frames a second on "myQueue"; each frame
// turned into a picture (orientation right) and handed to a decoder with a
// QR code reader; the first decoded text counts.
class Scanner : public CaptureVideoDataOutputSampleBufferDelegate,
                public DecoderDelegate,
                public std::enable_shared_from_this<Scanner> {
public:
    // Returns false when no input can be made, for which the reason goes to error. The session is
    // null after that, so callers must check the result before they start it.
    bool setUp()
    {
        session = std::make_shared<CaptureSession>();
        session->setSessionPreset(AVCaptureSessionPresetHigh);
        auto device = CaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo);
        auto input = CaptureDeviceInput::deviceInputWithDevice(device, &error);
        if (!input) {
            session.reset();
            return false;
        }
        session->addInput(input);
        auto output = std::make_shared<CaptureVideoDataOutput>();
        // Frames come in on this serial queue and not on the main thread. That is why frames has a
        // mutex and scanning is atomic. The delegate is handed over as a plain pointer to this
        // object.
        output->setSampleBufferDelegate(this, fd::DispatchQueue::serial("myQueue"));
        output->setVideoSettings({kCVPixelFormatType_32BGRA, 320, 240});
        output->setMinFrameDuration(kFrameDuration);
        session->addOutput(output);
        return true;
    }

    void captureOutput_didOutputSampleBuffer_fromConnection(CaptureOutput&, const SampleBuffer& sample,
                                                            CaptureConnection*) override
    {
        // Once a code has counted, later frames leave here unrecorded. They are still delivered,
        // so the feed can count 15 frames while the frames list holds fewer.
        if (!scanning) return;
        const PixelBuffer& pixels = sample.imageBuffer();
        {
            // The lock covers only the push; it is released before the picture is made and
            // decoded, so the slow part does not hold it.
            std::lock_guard<std::mutex> lock(m);
            frames.push_back({pixels.width(), pixels.height(), pixels.bytesPerRow(), pixels.pixelFormatType(),
                              fd::isMainThread()});
        }
        auto picture = imageFromPixelBuffer(pixels, 1, ui::ImageOrientation::Right);
        // Each frame gets a decoder of its own, whose report comes later on the main loop. Further
        // frames can therefore be handed to decoders before the first result turns scanning off.
        auto decoder = std::make_shared<Decoder>();
        decoder->setReaders({std::make_shared<QRCodeReader>()});
        decoder->setDelegate(this);
        decoder->decodeImage(picture);
    }

    void decoder_didDecodeImage_usingSubset_withResult(Decoder&, const ui::Image&, const ui::Image&,
                                                       const TwoDDecoderResult& result) override
    {
        // Recorded before the flag is looked at, so results that were already on their way when
        // the first one counted show up in decoded but not in counted.
        decoded.push_back(result.text);
        resultsOnMain = resultsOnMain && fd::isMainThread();
        if (!scanning) return;
        // The test of the flag and this store are two separate steps. That works because results
        // arrive one after another on the main thread; from two threads, both could pass the test
        // and count.
        scanning = false;
        counted.push_back(result.text);
    }

    // The buffer's properties are copied out, so the test can check them after the run without
    // holding on to any pixel buffer.
    struct Frame {
        int width, height;
        size_t bytesPerRow;
        uint32_t format;
        bool onMain;
    };
    std::shared_ptr<CaptureSession> session;
    std::string error;
    // Cleared on the main thread by the first result and read on the capture queue by the frame
    // callback.
    std::atomic<bool> scanning{true};
    // Guards frames, which the capture queue fills and the test reads. The lists of results are
    // touched on the main thread and need no lock.
    std::mutex m;
    std::vector<Frame> frames;
    std::vector<std::string> decoded;  // every result (main thread)
    std::vector<std::string> counted;  // the ones the page took
    // Each result is and-ed in, so one report off the main thread leaves it false for good. It
    // also stays true when there was no result, so the test first makes sure that decoded is not
    // empty.
    bool resultsOnMain = true;
};

using Camera = MediaAppTest;

TEST_F(Camera, QrencodeCodesReachTheScannerFirstCodeOnly)
{
    REQUIRE_PROGRAM("qrencode");
    talvo::test::TempDir dir("media-qr");
    const std::string first = "3J04C11PAZ00123";
    const std::string second = "https://door.invalid/second?code=7";
    const std::string code1 = makeCode(dir, "first.png", first);
    const std::string code2 = makeCode(dir, "second.png", second);
    run("camera " + code1 + " " + code2);

    auto scanner = std::make_shared<Scanner>();
    ASSERT_TRUE(scanner->setUp()) << scanner->error;
    scanner->session->startRunning();
    // Nothing before the first frame duration.
    fd::MainLoop::advance(kFrameDuration / 2);
    EXPECT_EQ(CameraFeed::deliveredFrames(), 0);
    // Together with the half frame duration above this makes exactly one second: 1/30 s and then
    // 29/30 s.
    fd::MainLoop::advance(1.0 - kFrameDuration / 2);
    scanner->session->stopRunning();

    EXPECT_EQ(CameraFeed::deliveredFrames(), 15) << "15 a second";
    {
        std::lock_guard<std::mutex> lock(scanner->m);
        // Frames after the first result are not decoded.
        ASSERT_GE(scanner->frames.size(), 1u);
        // The list must not be empty here, or the loop would pass without checking a single frame.
        for (const auto& f : scanner->frames) {
            EXPECT_EQ(f.width, 320);
            EXPECT_EQ(f.height, 240);
            // 320 pixels of 4 bytes each, so the rows carry no padding.
            EXPECT_EQ(f.bytesPerRow, 1280u);
            EXPECT_EQ(f.format, kCVPixelFormatType_32BGRA);
            EXPECT_FALSE(f.onMain);
        }
    }
    // The whole list is compared, so a second entry fails the test even if it repeats the first
    // code.
    ASSERT_EQ(scanner->counted, std::vector<std::string>{first});
    ASSERT_FALSE(scanner->decoded.empty());
    EXPECT_EQ(scanner->decoded.front(), first);
    EXPECT_TRUE(scanner->resultsOnMain);

    // The second picture holds the second code: only the page's flag kept
    // it from counting.
    TwoDDecoderResult other;
    ASSERT_TRUE(Decoder::decode(*ui::Image::imageWithContentsOfFile(code2), {std::make_shared<QRCodeReader>()}, other));
    EXPECT_EQ(other.text, second);
}

TEST_F(Camera, OnePictureWithTwoCodesGivesOneResult)
{
    REQUIRE_PROGRAM("qrencode");
    REQUIRE_PROGRAM("convert");
    talvo::test::TempDir dir("media-qr2");
    const std::string a = makeCode(dir, "a.png", "FIRST-CODE");
    const std::string b = makeCode(dir, "b.png", "SECOND-CODE");
    // With +append the pictures are joined side by side, so both codes lie in one image.
    auto r = talvo::test::runCommand("convert " + a + " " + b + " +append " + dir.file("both.png"), true);
    ASSERT_EQ(r.status, 0) << r.output;
    auto both = ui::Image::imageWithContentsOfFile(dir.file("both.png"));
    ASSERT_TRUE(both);
    TwoDDecoderResult result;
    ASSERT_TRUE(Decoder::decode(*both, {std::make_shared<QRCodeReader>()}, result));
    // Either code will do: the test fixes that one result comes back, not which of the two is
    // found.
    EXPECT_TRUE(result.text == "FIRST-CODE" || result.text == "SECOND-CODE") << result.text;
    EXPECT_EQ(result.points.size(), 4u);

    // Through the decoder object: one report on the main thread.
    struct Counter : DecoderDelegate {
        int decoded = 0, failed = 0;
        std::string reason;
        void decoder_didDecodeImage_usingSubset_withResult(Decoder&, const ui::Image&, const ui::Image&,
                                                           const TwoDDecoderResult&) override
        {
            ++decoded;
        }
        void decoder_failedToDecodeImage_usingSubset_reason(Decoder&, const ui::Image&, const ui::Image&,
                                                            const std::string& why) override
        {
            ++failed;
            reason = why;
        }
    } counter;
    auto decoder = std::make_shared<Decoder>();
    decoder->setReaders({std::make_shared<QRCodeReader>()});
    decoder->setDelegate(&counter);
    // The return value tells at once whether a code was found; the delegate hears of it only when
    // the main loop runs.
    EXPECT_TRUE(decoder->decodeImage(both));
    // A picture without a code fails.
    auto blank = ui::Image::withBitmap(std::make_shared<ui::Bitmap>(64, 64), 1);
    EXPECT_FALSE(decoder->decodeImage(blank));
    // Checked as a sum before the loop has run: neither the success nor the failure may have been
    // reported from inside decodeImage.
    EXPECT_EQ(counter.decoded + counter.failed, 0) << "reports come on the main loop";
    fd::MainLoop::settle();
    // One report for the picture with two codes, and below one failure for the blank picture.
    EXPECT_EQ(counter.decoded, 1);
    EXPECT_EQ(counter.failed, 1);
    EXPECT_EQ(counter.reason, kNoCodeFound);
    // Without readers nothing is decoded.
    EXPECT_FALSE(Decoder::decode(*both, {}, result));
}

TEST_F(Camera, AnyTextComesBackUnchanged)
{
    REQUIRE_PROGRAM("qrencode");
    talvo::test::TempDir dir("media-qr3");
    // The texts cover URL punctuation, spaces at both ends that must not be trimmed, and bytes
    // outside ASCII. The space before 42 also ends the hex escape, which would otherwise take in
    // the digits that follow.
    for (const std::string text : {"https://example.invalid/a?b=c&d=e", "  spaces  ", "\xe9\x97\xa8\xe7\xa6\x81 42"}) {
        // Each round overwrites the same file, which is fine because the picture is decoded before
        // the next code is made.
        const std::string path = makeCode(dir, "t.png", text);
        TwoDDecoderResult result;
        ASSERT_TRUE(Decoder::decode(*ui::Image::imageWithContentsOfFile(path), {std::make_shared<QRCodeReader>()},
                                    result));
        EXPECT_EQ(result.text, text);
    }
}

TEST_F(Camera, LateFramesAreDropped)
{
    talvo::test::TempDir dir("media-late");
    auto picture = ui::Image::withBitmap(std::make_shared<ui::Bitmap>(40, 30), 1);
    ASSERT_TRUE(writePictureFile(*picture, dir.file("p.png")));
    run("camera " + dir.file("p.png"));
    struct Slow : CaptureVideoDataOutputSampleBufferDelegate {
        // Raised on the capture queue and read by the test's own thread, hence atomic.
        std::atomic<int> handled{0};
        void captureOutput_didOutputSampleBuffer_fromConnection(CaptureOutput&, const SampleBuffer&,
                                                                CaptureConnection*) override
        {
            // While one frame is handled, about two more fall due and find the delegate busy. Of
            // 15 frames roughly 5 are handled and 10 dropped, so the limit of 8 below leaves some
            // room.
            fd::sleepFor(0.2);  // three frame durations
            ++handled;
        }
    } slow;
    auto session = std::make_shared<CaptureSession>();
    session->addInput(CaptureDeviceInput::deviceInputWithDevice(CaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo)));
    auto output = std::make_shared<CaptureVideoDataOutput>();
    output->setSampleBufferDelegate(&slow, fd::DispatchQueue::serial("myQueue"));
    output->setMinFrameDuration(kFrameDuration);
    session->addOutput(output);
    session->startRunning();
    fd::MainLoop::advance(1.0);
    session->stopRunning();
    // Longer than one 0.2 s call, so a frame still being handled when the session stopped is
    // finished before the counts are compared.
    fd::MainLoop::advance(0.5);
    // Each frame that falls due is either delivered or dropped, so the two counts add up to one
    // second's 15 whatever the split.
    EXPECT_EQ(CameraFeed::deliveredFrames() + CameraFeed::droppedFrames(), 15);
    EXPECT_GE(CameraFeed::droppedFrames(), 8);
    // Every delivered frame must have reached the delegate and come back from it: dropped frames
    // never get that far.
    EXPECT_EQ(slow.handled.load(), CameraFeed::deliveredFrames());
    // The preset's size without video settings.
    auto last = session->lastPicture();
    ASSERT_TRUE(last);
    // The session was given no preset and the output no size, so this portrait size is the default
    // one. It does not follow the source picture, which is 40 x 30.
    EXPECT_EQ(last->size().width, 720);
    EXPECT_EQ(last->size().height, 1280);
}

TEST_F(Camera, NoCameraOrNoPermissionGivesNoInput)
{
    EXPECT_EQ(CaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo), nullptr) << "no pictures: no camera";
    talvo::test::TempDir dir("media-nocam");
    auto picture = ui::Image::withBitmap(std::make_shared<ui::Bitmap>(8, 8), 1);
    ASSERT_TRUE(writePictureFile(*picture, dir.file("p.jpg")));
    run("camera " + dir.file("p.jpg"));
    // A camera picture brings a video device only; asking for audio still gives none.
    EXPECT_EQ(CaptureDevice::defaultDeviceWithMediaType(AVMediaTypeAudio), nullptr);
    auto device = CaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo);
    ASSERT_TRUE(device);
    // Both refusing states must give no input and a reason, although the device itself can still
    // be found.
    for (auto status : {fd::AuthorizationStatus::Denied, fd::AuthorizationStatus::Restricted}) {
        fd::Permissions::setStatus(fd::Permission::Camera, status);
        std::string error;
        EXPECT_EQ(CaptureDeviceInput::deviceInputWithDevice(device, &error), nullptr);
        EXPECT_FALSE(error.empty());
    }
    // Not having been asked yet is no refusal: the input is made. The call also shows that the
    // error argument can be left out.
    fd::Permissions::setStatus(fd::Permission::Camera, fd::AuthorizationStatus::NotDetermined);
    EXPECT_NE(CaptureDeviceInput::deviceInputWithDevice(device), nullptr);
    EXPECT_FALSE(driver.execute("camera " + dir.file("missing.png")).ok);
    // Takes the pictures away again, which brings back the state the test began with: no device at
    // all.
    run("camera none");
    EXPECT_EQ(CaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo), nullptr);
}

// A camera frame turned right shows upright: the scene's top-left corner is
// the buffer's bottom-left.
TEST_F(Camera, FramesTurnedRightAreUpright)
{
    talvo::test::TempDir dir("media-turn");
    // A 24 x 32 portrait scene: red top half, blue bottom half.
    auto scene = std::make_shared<ui::Bitmap>(24, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 24; ++x) {
            uint32_t v = y < 16 ? 0xffff0000u : 0xff0000ffu;
            // Rows are found through the stride, which may be larger than 24 x 4 bytes. The copy
            // writes the pixel without treating the byte pointer as a pointer to integers.
            std::memcpy(scene->data() + y * scene->stride() + x * 4, &v, 4);
        }
    // The pixels were written straight through data(), so the bitmap has to be told that they
    // changed.
    scene->markDirty();
    ASSERT_TRUE(writeBitmapFile(*scene, dir.file("scene.png")));
    run("camera " + dir.file("scene.png"));
    auto session = std::make_shared<CaptureSession>();
    session->addInput(CaptureDeviceInput::deviceInputWithDevice(CaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo)));
    // Each frame replaces the pictures of the one before, and the test reads them only after the
    // session has stopped.
    struct Keep : CaptureVideoDataOutputSampleBufferDelegate {
        std::shared_ptr<ui::Image> turned;
        std::shared_ptr<ui::Image> raw;
        void captureOutput_didOutputSampleBuffer_fromConnection(CaptureOutput&, const SampleBuffer& s,
                                                                CaptureConnection*) override
        {
            raw = imageFromPixelBuffer(s.imageBuffer(), 1, ui::ImageOrientation::Up);
            turned = imageFromPixelBuffer(s.imageBuffer(), 1, ui::ImageOrientation::Right);
        }
    } keep;
    auto output = std::make_shared<CaptureVideoDataOutput>();
    output->setSampleBufferDelegate(&keep, fd::DispatchQueue::serial("myQueue"));
    // The scene's 24 x 32 with its sides swapped, so the turned scene fills the buffer without
    // scaling or cropping.
    output->setVideoSettings({kCVPixelFormatType_32BGRA, 32, 24});
    session->addOutput(output);
    session->startRunning();
    // One and a half frame durations at 15 a second, enough for a first frame.
    fd::MainLoop::advance(0.1);
    session->stopRunning();
    ASSERT_TRUE(keep.turned);
    EXPECT_EQ(keep.raw->size().width, 32);
    EXPECT_EQ(keep.turned->size().width, 24);
    EXPECT_EQ(keep.turned->size().height, 32);
    auto upright = keep.turned->uprightBitmap();
    // Both samples lie a few pixels inside opposite corners: row 2 is in the red half (rows 0 to
    // 15) and row 29 in the blue one.
    EXPECT_EQ(upright->pixel(2, 2), 0xffff0000u);
    EXPECT_EQ(upright->pixel(21, 29), 0xff0000ffu);
    // In the landscape buffer the scene's top is on the left.
    auto raw = keep.raw->uprightBitmap();
    // A scene point (x, y) lies at (y, 23 - x) in the buffer, so buffer column 2 holds scene row
    // 2, which is red, and column 29 holds row 29, which is blue.
    EXPECT_EQ(raw->pixel(2, 2), 0xffff0000u);
    EXPECT_EQ(raw->pixel(29, 21), 0xff0000ffu);
}

}  // namespace
}  // namespace talvo::platform::media::test
