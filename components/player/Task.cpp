#include "components/player/Task.h"

#include "base/Infra3/Thread.h"
#include "components/player/IVideoAdapter.h"
#include "components/player/PlayerLog.h"
#include "components/player/StreamPlayer.h"
#include "components/player/TaskThreadPool.h"
#include "components/player/WindowBinder.h"

namespace Talvo {
namespace Mobile {

namespace {

int threadId()
{
    return Infra::CThread::getCurrentThreadID();
}

// The stream player behind the task's player, none for other players.
StreamPlayer* streamOf(IPlayer* player)
{
    return dynamic_cast<StreamPlayer*>(player);
}

}  // namespace

void Task::bind(const Memory::TSharedPtr<IPlayer>& player, const std::string& key, void* parameter, bool notify)
{
    m_player = player;
    m_key = key;
    m_parameter = parameter;
    m_notify = notify;
    m_bindWork = WindowBinder::instance().lastQueued();
}

void Task::execute()
{
    // The window's port is bound and let go on the window binder: the
    // device work starts on the port asked for before it, and a stop
    // follows the detach asked with it. Work asked after the task is not
    // waited for: flips asked one after another would otherwise start a
    // stream on the port of a later attach and stop it there, so that the
    // next start reaches a port that played another stream. The work asked
    // before is waited for well past the synchronous callers' bound: a
    // process's first windows make their renders there, one at a time,
    // which on a loaded machine took more than half a minute, and a stream
    // started before its port was bound lost its data until then. Bind work
    // stuck beyond that (an engine call that never returns) ends the task in
    // a failure the window shows, rather than holding its task thread and
    // its later tasks silently for ever.
    int result = 0;
    const int bound = WindowBinder::taskWaitMs();
    if (m_player && !WindowBinder::instance().waitFor(m_player.get(), bound, m_bindWork)) {
        PLAYER_LOG("Task", "bind work of %s did not end in %d ms (%s)\n", m_player->toString().c_str(), bound,
                   getResultSourceDes());
        result = bindStuck();
    } else {
        result = executeInside(m_parameter);
    }
    if (!m_notify || !m_player || m_player->isAsyncPlayer()) return;
    if (m_player->getListener() == nullptr) return;
    PLAYER_LOG("Task", "onPlayerResult, ret=%d, source=%d(%s), %s\n", result, getResultSource(), getResultSourceDes(),
               m_player->toString().c_str());
    m_player->notifyPlayerResult(result, getResultSource());
}

int Task::bindStuck()
{
    return kBindStuck;
}

int PlayTask::bindStuck()
{
    m_player->setPlayerStatus(PLAYER_FAILED);
    return kBindStuck;
}

int SeekTask::bindStuck()
{
    m_player->setPlayerStatus(PLAYER_FAILED);
    return kBindStuck;
}

int StopTask::bindStuck()
{
    // The stream and the login are given back all the same: a window being
    // stopped must not keep the device's stream.
    return executeInside(m_parameter);
}

int PlayTask::executeInside(void*)
{
    PLAYER_LOG("Task", "execute play. ThreadID:%d, %s\n", threadId(), m_player->toString().c_str());
    m_player->setDoByTask(true);
    const int result = m_player->play();
    m_player->setPlayerStatus(result == 1 ? PLAYER_PLAYING : PLAYER_FAILED);
    return result;
}

int StopTask::executeInside(void*)
{
    PLAYER_LOG("Task", "execute stop. ThreadID:%d, %s\n", threadId(), m_player->toString().c_str());
    const int result = m_player->stop();
    m_player->setPlayerStatus(PLAYER_STOPPED);
    return result;
}

// The parameters are freed with the task, so that a task dropped unrun (an
// outdated seek, a retired worker's queue) does not leak its value.
PauseTask::~PauseTask()
{
    delete static_cast<bool*>(m_parameter);
}
ResumeTask::~ResumeTask()
{
    delete static_cast<bool*>(m_parameter);
}
SeekTask::~SeekTask()
{
    delete static_cast<int64_t*>(m_parameter);
}

int PauseTask::executeInside(void* parameter)
{
    PLAYER_LOG("Task", "execute pause. ThreadID:%d, %s\n", threadId(), m_player->toString().c_str());
    const bool stream = parameter != nullptr && *static_cast<bool*>(parameter);
    StreamPlayer* s = streamOf(m_player.get());
    return stream && s != nullptr ? s->pauseStream() : m_player->pause();
}

int ResumeTask::executeInside(void* parameter)
{
    PLAYER_LOG("Task", "execute resume. ThreadID:%d, %s\n", threadId(), m_player->toString().c_str());
    const bool stream = parameter != nullptr && *static_cast<bool*>(parameter);
    StreamPlayer* s = streamOf(m_player.get());
    return stream && s != nullptr ? s->resumeStream() : m_player->resume();
}

int SeekTask::executeInside(void* parameter)
{
    PLAYER_LOG("Task", "execute seek. ThreadID:%d, %s\n", threadId(), m_player->toString().c_str());
    const int64_t time = parameter != nullptr ? *static_cast<int64_t*>(parameter) : 0;
    const int result = m_player->seekByTime(time);
    m_player->setPlayerStatus(result == 1 ? PLAYER_PLAYING : PLAYER_FAILED);
    return result;
}

void TaskProcessCenter::addTask(Task* task)
{
    CTaskThreadPool::instance()->addTask(task);
}

}  // namespace Mobile
}  // namespace Talvo
