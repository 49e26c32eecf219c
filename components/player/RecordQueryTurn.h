// Record queries of one device take turns. The device layer keeps one
// record query of a kind open per device and refuses a second one at once
// ("Channel is already open"), and the record stream a query searches is a
// mode of the whole login: a playback start or a record search that met
// another's on the same recorder failed, or searched the other's stream.
// The playback players start in turn; any other search of a device's
// records (the live page's fast replay) runs its mode setting and its query
// in the same turn. Queries on other devices run side by side.
#pragma once

#include <cstdint>
#include <functional>

namespace Talvo {
namespace Mobile {

// Runs `query` on the calling thread once no other record query of the
// login's device runs (any thread; waits for its turn).
void inRecordQueryTurn(int64_t login, const std::function<void()>& query);

}  // namespace Mobile
}  // namespace Talvo
