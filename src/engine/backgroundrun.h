#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include "core/canceltoken.h"
#include "core/errortrap.h"
#include "engine/dedupcopy.h"

class QThread;

// Runs BuildDeduplicatedCopy on a thread and a connection of its own, so that the thread that starts it (the
// user interface's) stays free. Progress arrives there as a signal; each failure is reported there through
// the reporter while the run waits; finished() comes once the run is over and its connection is closed.
// cancel() may be called at any time from the starting thread. One run per object; deleting it cancels the
// run and waits for its end.
class BackgroundRun : public QObject
{
    Q_OBJECT
public:
    // askToReplace, where given, is asked on the starting thread while the run waits (see
    // BuildDeduplicatedCopy), like the reporter.
    BackgroundRun(DedupRequest request, QString tag, ErrorReporter reporter, ReplaceQuestionFn askToReplace = {},
                  QObject* parent = nullptr);
    ~BackgroundRun() override;

    void start();
    void cancel();
    bool isRunning() const;
    bool isCancelling() const { return m_cancel.isCancelled(); }
    // The outcome once finished: flags and counts. Its rows are closed (they were read on the run's
    // connection): the grid reads the new table through a connection of its own.
    const DedupResult& result() const { return m_result; }

Q_SIGNALS:
    void progressed(const DedupProgress& progress);
    void finished();

private:
    void work();
    void onProgress(const DedupProgress& progress);
    void watchServerLocks();
    void publish(const DedupProgress& progress);
    void reportAndWait(const QString& description, const QString& tag, int line);
    bool askAndWait(const QString& table, bool removedRows);
    // Runs what on the starting thread and waits until it has run (or the object is being deleted).
    void onStartingThread(const std::function<void()>& what);

    const DedupRequest m_request;
    const QString m_tag;
    const ErrorReporter m_reporter;
    const ReplaceQuestionFn m_askToReplace;
    CancelToken m_cancel;
    std::atomic<bool> m_detached{false}; // being deleted: reports are no longer shown
    std::unique_ptr<QThread> m_thread;
    DedupResult m_result;
    qint64 m_lastPublishedMs = -1;
    DedupProgress m_lastPublished;
    // Where the server makes the run wait for a lock out of its sight, a connection of this thread looks.
    DedupProgress m_progress;
    QTimer m_lockWatch;
    DbSession m_watchSession;
    QElapsedTimer m_lockWaited;
};
