#pragma once

#include <mutex>

// Where another thread finds the ODBC statement that a connection is executing: ODBC cancels statements,
// not connections. The connection's thread sets it around each execution (RunStatement); cancel() may be
// called from any thread, and the statement is not freed while it runs.
class StatementSlot
{
public:
    void set(void* statement);
    void clear() { set(nullptr); }
    void cancel();

private:
    std::mutex m_mutex;
    void* m_statement = nullptr;
};
