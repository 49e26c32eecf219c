#include "components/player/RecordQueryTurn.h"

#include <map>
#include <memory>
#include <mutex>

namespace Talvo {
namespace Mobile {

namespace {

class RecordQueryTurns {
public:
    static RecordQueryTurns& instance()
    {
        // Never destroyed: task threads may still start a playback while the
        // program exits.
        static auto* turns = new RecordQueryTurns;
        return *turns;
    }
    // The turn of the login's device, shared while someone holds it.
    std::shared_ptr<std::mutex> of(int64_t login)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_turns.begin(); it != m_turns.end();)
            it = it->second.expired() ? m_turns.erase(it) : std::next(it);
        std::shared_ptr<std::mutex> turn = m_turns[login].lock();
        if (!turn) {
            turn = std::make_shared<std::mutex>();
            m_turns[login] = turn;
        }
        return turn;
    }

private:
    std::mutex m_mutex;
    std::map<int64_t, std::weak_ptr<std::mutex>> m_turns;
};

}  // namespace

void inRecordQueryTurn(int64_t login, const std::function<void()>& query)
{
    const std::shared_ptr<std::mutex> turn = RecordQueryTurns::instance().of(login);
    std::lock_guard<std::mutex> inTurn(*turn);
    query();
}

}  // namespace Mobile
}  // namespace Talvo
