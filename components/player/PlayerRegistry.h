// The live player registry: the stream players that exist now. Callbacks of
// the network SDK that carry a player address take getMutex() and use the
// player only while containPlayer() says it is there.
#pragma once
#ifndef TALVO_INSIDE_components_player
#error "components_player keeps this header to itself: include a door of components/player"
#endif

#include <mutex>

namespace pc {
namespace global {

std::mutex& getMutex();
void addPlayer(void* player);
void removePlayer(void* player);
// Membership without locking: the caller holds getMutex().
bool containPlayer(void* player);
void printSize();

}  // namespace global
}  // namespace pc
