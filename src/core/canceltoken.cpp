/*
 * cancel sets the flag, then calls the registered interrupt under the mutex, so setInterrupt
 * cannot replace it mid-call.
 */
#include "core/canceltoken.h"

void CancelToken::cancel()
{
    m_cancelled = true;
    const std::lock_guard lock(m_mutex);
    if (m_interrupt)
        m_interrupt();
}

void CancelToken::setInterrupt(std::function<void()> interrupt)
{
    const std::lock_guard lock(m_mutex);
    m_interrupt = std::move(interrupt);
}

void CancelToken::check() const
{
    if (m_cancelled)
        throw RunCancelled();
}
