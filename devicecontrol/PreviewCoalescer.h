#pragma once

#include <functional>

// Edits can come faster than a controller takes previews (a slider or colour
// drag). Each edit asks for a preview; the newest state goes out once the one
// being sent has gone, and the states in between are never sent.
namespace devicecontrol {

class PreviewCoalescer {
public:
    // `send` writes the current state; `schedule` arranges one later call of
    // run() on the same thread (a zero timer, a queued call).
    PreviewCoalescer(std::function<void()> send, std::function<void()> schedule);

    void request();
    // The scheduled call: sends when something is pending and no send runs.
    void run();
    // Sends a pending preview at once, for writes that must follow it.
    void flush();

    // Called by `send` when its preview goes out on another thread: it counts
    // as being sent until finished() is called, on this thread, once it has gone.
    void continuesElsewhere() { m_continues = true; }
    void finished();
    // Whether `send` runs for flush(): that preview must have gone when flush() returns.
    bool flushing() const { return m_flushing; }

    bool pending() const { return m_pending; }
    bool scheduled() const { return m_scheduled; }
    bool sending() const { return m_sending; }
    // Nothing waits and nothing is on its way.
    bool idle() const { return !m_pending && !m_scheduled && !m_sending; }
    int sent() const { return m_sent; }

private:
    void sendNow();

    std::function<void()> m_send;
    std::function<void()> m_schedule;
    bool m_pending = false;
    bool m_scheduled = false;
    bool m_sending = false;
    bool m_continues = false;
    bool m_flushing = false;
    int m_sent = 0;
};

}  // namespace devicecontrol
