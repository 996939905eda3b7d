/*
 * Lets tests cut the update short at a named point. The variable is read only once, and a detached
 * thread sends SIGKILL to the whole process group after the requested delay.
 */
#include "db/update/KillPoint.h"

#include <QtGlobal>

#include <chrono>
#include <csignal>
#include <thread>

namespace db::update {

void killPoint(const QString& point)
{
    static const QString wanted = qEnvironmentVariable("ORVEL_UPDATE_KILL_AT");
    if (wanted.isEmpty())
        return;
    const qsizetype at = wanted.indexOf(u'@');
    if (wanted.left(at) != point)
        return;
    // Without '@', left(-1) yields the whole variable, so "FIX100" matches exactly and the delay
    // is 0.
    const int delayMs = at < 0 ? 0 : wanted.mid(at + 1).toInt();
    std::thread([delayMs] {
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        ::kill(0, SIGKILL);
    }).detach();
    // With no delay, the caller waits here so that no further work runs before the kill lands.
    if (delayMs == 0)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

} // namespace db::update
