// The full-screen camera page that reads a door station's serial number
// from its QR code: frames (320 x 240 BGRA, at most 15 a second) are
// decoded on the camera queue; the first code read beeps, goes to the
// delegate and closes the page half a second later.
#pragma once
#ifndef TALVO_INSIDE_app_door
#error "app_door keeps this header to itself: include app/door/DoorMode.h"
#endif

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/door/DoorScannerViewControllerDelegate.h"
#include "app/shell/MMViewController.h"
#include "platform/media/Camera.h"
#include "platform/media/QRDecoder.h"

namespace talvo::platform::foundation {
class AudioPlayer;
}
namespace talvo::platform::ui {
class ImageView;
}

namespace talvo::app {

class DoorScannerViewController : public MMViewController,
                                  public platform::media::CaptureVideoDataOutputSampleBufferDelegate,
                                  public platform::media::DecoderDelegate {
public:
    std::string className() const override { return "DoorScannerViewController"; }
    void setDelegate(std::weak_ptr<DoorScannerViewControllerDelegate> delegate) { m_delegate = std::move(delegate); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void back();

    const std::string& ResultSN() const { return m_resultSN; }
    bool scanningQR() const { return m_scanning; }

    void captureOutput_didOutputSampleBuffer_fromConnection(platform::media::CaptureOutput& output,
                                                            const platform::media::SampleBuffer& sampleBuffer,
                                                            platform::media::CaptureConnection* connection) override;
    void decoder_didDecodeImage_usingSubset_withResult(platform::media::Decoder&, const platform::ui::Image&,
                                                       const platform::ui::Image&,
                                                       const platform::media::TwoDDecoderResult& result) override;

private:
    void setupCaptureSession();
    void initUI();

    std::shared_ptr<platform::media::CaptureSession> captureSession;
    std::shared_ptr<platform::foundation::AudioPlayer> scanSound;
    std::string m_resultSN;
    std::shared_ptr<platform::ui::ImageView> scanline;
    std::atomic<bool> m_scanning{false};
    std::vector<std::shared_ptr<platform::media::FormatReader>> qrReader;
    std::weak_ptr<DoorScannerViewControllerDelegate> m_delegate;
};

}  // namespace talvo::app
