// Plays one sound of the app's bundle at a time (the door-station ring, the
// sound an incoming call names).
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/Audio.h"

namespace talvo::app {

class MMAudioPlayer {
public:
    static MMAudioPlayer& shareInstance();

    // "name.ext" of a bundle resource: the audio session goes to playback and
    // the sound starts once, in place of the one playing; the delegate hears
    // its end. A name without exactly one "." does nothing.
    void playSound(const std::string& fileName, std::weak_ptr<platform::foundation::AudioPlayerDelegate> delegate);
    // The audio session goes to play-and-record (speaker by default) and the
    // sound stops; the player stays.
    void stop();

    // The player of the last sound started (nullptr before the first).
    std::shared_ptr<platform::foundation::AudioPlayer> NotificationSound() const;

private:
    MMAudioPlayer();
    mutable std::mutex m_mutex;
    std::shared_ptr<platform::foundation::AudioPlayer> m_notificationSound;
};

}  // namespace talvo::app
