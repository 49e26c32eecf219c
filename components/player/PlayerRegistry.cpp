#include "components/player/PlayerRegistry.h"

#include <mutex>
#include <set>

#include "components/player/PlayerLog.h"

namespace pc {
namespace global {

// The registry and its lock are never destroyed: a task thread may still
// remove a player while the program exits.
namespace {
std::set<void*>& playerSet()
{
    static std::set<void*>* g_playerSet = new std::set<void*>;
    return *g_playerSet;
}
}  // namespace

std::mutex& getMutex()
{
    static std::mutex* g_setMutex = new std::mutex;
    return *g_setMutex;
}

void addPlayer(void* player)
{
    std::lock_guard<std::mutex> lock(getMutex());
    playerSet().insert(player);
}

void removePlayer(void* player)
{
    std::lock_guard<std::mutex> lock(getMutex());
    playerSet().erase(player);
}

bool containPlayer(void* player)
{
    return playerSet().count(player) != 0;
}

void printSize()
{
    std::lock_guard<std::mutex> lock(getMutex());
    PLAYER_LOG("Global", "player set size is:%d\n", static_cast<int>(playerSet().size()));
}

}  // namespace global
}  // namespace pc
