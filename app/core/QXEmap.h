// An e-map: a picture with channel markers (`QXEmapChannel`) placed on it by
// fractions of the picture's width and height.
#pragma once

#include <memory>
#include <vector>

#include "app/core/Models.h"

namespace talvo::app {

class QXEmap {
public:
    int32_t nMapID = 0;  // 0: a working copy not saved yet
    FixedText<80> szName;
    FixedText<256> szImagePath;  // empty: no picture
    std::vector<std::shared_ptr<QXEmapChannel>> pChannels;
};

}  // namespace talvo::app
