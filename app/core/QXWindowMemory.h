// One remembered window of the live grid: the channel it showed, its window
// position and the stream type it was opened with. Saved views and the
// remembered last view hold lists of them.
#pragma once

#include <memory>

#include "app/core/Models.h"

namespace talvo::app {

class QXWindowMemory : public FavorMember {
public:
    // A new entry with the same window and stream type and the same channel
    // object (the channel is not copied).
    std::shared_ptr<QXWindowMemory> copyWithZone() const
    {
        auto copy = std::make_shared<QXWindowMemory>();
        copy->pChannel = pChannel;
        copy->nWindowID = nWindowID;
        copy->nStreamType = nStreamType;
        return copy;
    }
    std::shared_ptr<FavorMember> memberForCopy() override { return copyWithZone(); }
    const QXChannel* memberChannel() const override { return pChannel.get(); }

    std::shared_ptr<QXChannel> pChannel;
    int nWindowID = 0;
    int nStreamType = 0;
};

}  // namespace talvo::app
