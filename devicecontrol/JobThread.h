#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace devicecontrol {

// One thread that runs jobs one after another in the order they were posted:
// the editor page's previews, so that the controller's replies and pauses are
// waited for off the GUI thread. A job shares state with other threads only
// through what it was given (copies, the link's hold).
class JobThread {
public:
    JobThread();
    // Runs the jobs still queued, then ends the thread.
    ~JobThread();
    JobThread(const JobThread&) = delete;
    JobThread& operator=(const JobThread&) = delete;

    void post(std::function<void()> job);

private:
    void loop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;  // guarded by m_mutex
    bool m_stopping = false;                   // guarded by m_mutex
    std::thread m_thread;                      // last: it starts once the members above exist
};

}  // namespace devicecontrol
