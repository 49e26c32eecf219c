// Who learns the text a QR scan read: the scanner holds its delegate weakly
// and tells it at most once per page, on the camera's queue.
#pragma once
#ifndef TALVO_INSIDE_app_door
#error "app_door keeps this header to itself: include app/door/DoorMode.h"
#endif

#include <string>

namespace talvo::app {

class DoorScannerViewControllerDelegate {
public:
    virtual ~DoorScannerViewControllerDelegate() = default;
    virtual void scannerFinishResult(const std::string& text) = 0;
};

}  // namespace talvo::app
