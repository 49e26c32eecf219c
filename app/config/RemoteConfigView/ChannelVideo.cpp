/*
 * Holds one maker for the process in a function-local static; it starts empty, so makeChannelVideo
 * gives null until one is set, and setting again replaces it.
 */
#include "app/config/RemoteConfigView/ChannelVideo.h"

#include <utility>

namespace talvo::app {

namespace {

ChannelVideoMaker& registeredChannelVideoMaker()
{
    static ChannelVideoMaker maker;
    return maker;
}

}  // namespace

void setChannelVideoMaker(ChannelVideoMaker maker)
{
    registeredChannelVideoMaker() = std::move(maker);
}

std::shared_ptr<ChannelVideo> makeChannelVideo()
{
    const ChannelVideoMaker& maker = registeredChannelVideoMaker();
    return maker ? maker() : nullptr;
}

}  // namespace talvo::app
