/*
 * Keeps one shared player: playSound splits the file name, builds a player and swaps it in under
 * the mutex, while stop and NotificationSound work on a copy of the pointer. Calls into a player
 * happen outside the lock.
 */
#include "app/core/MMAudioPlayer.h"

#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Platform.h"

namespace talvo::app {

namespace fd = platform::foundation;

MMAudioPlayer::MMAudioPlayer()
{
    // A new start of the platform (a new run of the app) has played nothing.
    fd::Platform::addResetHook([this] {
        std::lock_guard lk(m_mutex);
        m_notificationSound.reset();
    });
}

// Never deleted, so the `this` held by the reset hook stays valid for the whole process.
MMAudioPlayer& MMAudioPlayer::shareInstance()
{
    static MMAudioPlayer* instance = new MMAudioPlayer();
    return *instance;
}

void MMAudioPlayer::playSound(const std::string& fileName, std::weak_ptr<fd::AudioPlayerDelegate> delegate)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        size_t dot = fileName.find('.', start);
        // At the last piece `dot` is npos, and substr cuts the huge count to what remains:
        // "ring.caf" gives "ring" (0 to 4), then "caf" from 5.
        pieces.push_back(fileName.substr(start, dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    if (pieces.size() != 2) return;
    fd::AudioSession::shared().setCategory(fd::AudioCategory::Playback);
    std::shared_ptr<fd::AudioPlayer> player;
    if (auto path = fd::Bundle::main().pathForResource(pieces[0], pieces[1]))
        player = fd::AudioPlayer::withContentsOfFile(*path);
    std::shared_ptr<fd::AudioPlayer> previous;
    {
        std::lock_guard lk(m_mutex);
        // A resource that isn't found leaves `player` null, which still replaces the previous one.
        previous = std::move(m_notificationSound);
        m_notificationSound = player;
    }
    previous.reset();  // ends its sound
    if (player) {
        player->setDelegate(std::move(delegate));
        player->play();
    }
}

void MMAudioPlayer::stop()
{
    fd::AudioSession::shared().setCategory(fd::AudioCategory::PlayAndRecord, fd::kAudioCategoryOptionDefaultToSpeaker);
    auto player = NotificationSound();
    if (player) player->stop();
}

std::shared_ptr<fd::AudioPlayer> MMAudioPlayer::NotificationSound() const
{
    std::lock_guard lk(m_mutex);
    return m_notificationSound;
}

}  // namespace talvo::app
