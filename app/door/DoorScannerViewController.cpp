/*
 * Carries camera frames through a QR decoder to a single result. The capture session is built when
 * the view loads, runs while the page is visible, and is released when the page goes away. Frames
 * arrive on a serial queue, and each one gets its own decoder, which reports back to this object.
 * The atomic scanning flag links the two callbacks: the first result clears it, after which later
 * frames and results are ignored. The page then closes itself from the main queue.
 */
#include "app/door/DoorScannerViewController.h"

#include "app/core/Palette.h"
#include "app/core/QXPubfun.h"
#include "base/Log/MobileLog.h"
#include "platform/foundation/Audio.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"

namespace talvo::app {

namespace fd = platform::foundation;
namespace md = platform::media;
namespace ui = platform::ui;

void DoorScannerViewController::viewDidLoad()
{
    MMViewController::viewDidLoad();
    // Comes first so that the preview layer lies below the back button, the title and the scan
    // line added afterwards.
    setupCaptureSession();
    initUI();
    view().setBackgroundColor(ui::Color::clearColor());
    // The sound is optional: when the file is not found, scanSound stays empty and the result is
    // handled silently.
    if (auto path = fd::Bundle::main().pathForResource("beep-beep", "aiff"))
        scanSound = fd::AudioPlayer::withContentsOfFile(*path);
    m_resultSN.clear();
    scanline = std::make_shared<ui::ImageView>(ui::Rect{31, 400, 255, 28});
    scanline->setImage(ui::Image::imageNamed("equipment_scanning_line_n"));
    view().addSubview(scanline);
    qrReader = {std::make_shared<md::QRCodeReader>()};
    m_scanning = true;
}

void DoorScannerViewController::setupCaptureSession()
{
    auto session = std::make_shared<md::CaptureSession>();
    session->setSessionPreset(md::AVCaptureSessionPresetHigh);
    auto device = md::CaptureDevice::defaultDeviceWithMediaType(md::AVMediaTypeVideo);
    auto input = device ? md::CaptureDeviceInput::deviceInputWithDevice(device) : nullptr;
    if (!input) return;  // no camera: no picture; the back button still works
    session->addInput(input);
    auto output = std::make_shared<md::CaptureVideoDataOutput>();
    // A serial queue hands over one frame at a time, away from the main thread, so decoding does
    // not hold up the interface.
    output->setSampleBufferDelegate(this, fd::DispatchQueue::serial("myQueue"));
    output->setVideoSettings({md::kCVPixelFormatType_32BGRA, 320, 240});
    // At least 1/15 s, about 67 ms, between frames limits the decoding work.
    output->setMinFrameDuration(1.0 / 15);
    session->addOutput(output);
    auto preview = md::CaptureVideoPreviewLayer::layerWithSession(session);
    preview->setFrame(view().bounds());
    preview->setBackgroundColor(ui::Color::blackColor());
    view().layer().addSublayer(preview);
    // Stored only once input, output and preview are in place. Without a camera it stays null,
    // which is why the appear and disappear methods check it.
    captureSession = session;
}

void DoorScannerViewController::initUI()
{
    auto backButton = std::make_shared<ui::Button>(ui::Rect{15, 26, 32, 32});
    backButton->setImage(ui::Image::imageNamed("common_nav_back_n"), ui::kControlStateNormal);
    backButton->setImage(ui::Image::imageNamed("common_nav_back_h"), ui::kControlStateHighlighted);
    backButton->addTarget([this](ui::Control&) { back(); }, ui::kControlEventTouchUpInside);
    view().addSubview(backButton);
    auto title = std::make_shared<ui::Label>(ui::Rect{63, 26, 195, 32});
    title->setTextAlignment(ui::TextAlignment::Center);
    title->setBackgroundColor(ui::Color::clearColor());
    title->setText(QXPubfun::DPLocalizedString("dev_scan"));
    title->setTextColor(HexColor::common_title_text24_white());
    title->setFont(ui::Font::systemFontOfSize(20));
    view().addSubview(title);
}

void DoorScannerViewController::viewWillAppear(bool animated)
{
    MMViewController::viewWillAppear(animated);
    if (captureSession) captureSession->startRunning();
    // Moves the line's layer upwards from y 400 to y 30 in 3 seconds; the view's own frame stays
    // as it was set.
    ui::LayerAnimation sweep;
    sweep.keyPath = "position.y";
    sweep.fromValue = "400";
    sweep.toValue = "30";
    sweep.duration = 3;
    if (scanline) scanline->layer().addAnimation(sweep, "scan");
}

void DoorScannerViewController::viewWillDisappear(bool animated)
{
    MMViewController::viewWillDisappear(animated);
    if (captureSession) captureSession->stopRunning();
    // The session is built only in viewDidLoad, so after this a page has no camera any more; each
    // scan needs a new page.
    captureSession.reset();
    qrReader.clear();
}

void DoorScannerViewController::back()
{
    dismissViewControllerAnimated(true);
}

void DoorScannerViewController::captureOutput_didOutputSampleBuffer_fromConnection(md::CaptureOutput&,
                                                                                   const md::SampleBuffer& sample,
                                                                                   md::CaptureConnection*)
{
    // Frames keep coming during the half second before the page closes; they are dropped here
    // without being decoded.
    if (!m_scanning) return;
    // Camera buffers come in the sensor's landscape layout; the Right orientation marks the
    // picture as turned for a page held upright.
    auto picture = md::imageFromPixelBuffer(sample.imageBuffer(), 1, ui::ImageOrientation::Right);
    auto decoder = std::make_shared<md::Decoder>();
    decoder->setReaders({std::make_shared<md::QRCodeReader>()});
    decoder->setDelegate(this);
    // The outcome comes back through the decoder callback below, not as a return value.
    decoder->decodeImage(picture);
}

void DoorScannerViewController::decoder_didDecodeImage_usingSubset_withResult(md::Decoder&, const ui::Image&,
                                                                              const ui::Image&,
                                                                              const md::TwoDDecoderResult& result)
{
    MobileLogPrintFull(nullptr, 0, nullptr, Talvo::Mobile::LOG_LEVEL_DEBUG, "DoorScannerViewController", "%s",
                       result.text.c_str());
    // Checked again because a result may arrive after another one has already been accepted.
    // Clearing the flag before the sound and the delegate call keeps the delegate from being told
    // twice.
    if (!m_scanning) return;
    m_scanning = false;
    if (scanSound) scanSound->play();
    // Stored before the delegate is called, so a delegate that reads ResultSN already finds the
    // new text.
    m_resultSN = result.text;
    // Called directly on the thread the decoder reports on; only the closing below is moved to the
    // main queue.
    if (auto delegate = m_delegate.lock()) delegate->scannerFinishResult(result.text);
    // The user may leave with the back button within the half second; the weak pointer keeps the
    // delayed call from extending the page's life.
    std::weak_ptr<DoorScannerViewController> weak = self<DoorScannerViewController>();
    fd::dispatchAfterMain(0.5, [weak] {
        if (auto self = weak.lock()) self->back();
    });
}

}  // namespace talvo::app
