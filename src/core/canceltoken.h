#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <mutex>

// A request to stop a run, made on one thread (the user interface's) and seen on another (the run's). The
// run registers how to interrupt the statement it has under way; cancel() sets the request and calls that.
class CancelToken
{
public:
    // Any thread; any number of times.
    void cancel();
    bool isCancelled() const { return m_cancelled.load(); }
    // The run's thread: how to interrupt its statement under way, empty when nothing may be interrupted any
    // more (before its connection closes, or while it cleans up).
    void setInterrupt(std::function<void()> interrupt);
    // Throws RunCancelled when the run is to stop.
    void check() const;

private:
    std::atomic<bool> m_cancelled{false};
    std::mutex m_mutex;
    std::function<void()> m_interrupt;
};

// What a run throws where it sees that it is to stop.
class RunCancelled : public std::exception
{
public:
    const char* what() const noexcept override { return "Cancelled."; }
};
