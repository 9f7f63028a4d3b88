#include "engine/backgroundrun.h"

#include <future>

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>

namespace {

// Progress reaches the user interface at most this often, besides every change of stage.
constexpr qint64 kPublishIntervalMs = 50;

} // namespace

BackgroundRun::BackgroundRun(DedupRequest request, QString tag, ErrorReporter reporter, ReplaceQuestionFn askToReplace,
                             QObject* parent)
    : QObject(parent), m_request(std::move(request)), m_tag(std::move(tag)), m_reporter(std::move(reporter)),
      m_askToReplace(std::move(askToReplace))
{
    m_lockWatch.setInterval(500);
    connect(&m_lockWatch, &QTimer::timeout, this, &BackgroundRun::watchServerLocks);
    connect(this, &BackgroundRun::finished, &m_lockWatch, &QTimer::stop);
}

BackgroundRun::~BackgroundRun()
{
    if (!m_thread)
        return;
    m_detached = true;
    m_cancel.cancel();
    // A report the run is waiting on is delivered (and skipped) here, so the run can end.
    while (!m_thread->wait(20))
        QCoreApplication::sendPostedEvents(this);
}

void BackgroundRun::start()
{
    m_thread.reset(QThread::create([this] { work(); }));
    connect(m_thread.get(), &QThread::finished, this, &BackgroundRun::finished, Qt::QueuedConnection);
    m_thread->start();
}

void BackgroundRun::cancel()
{
    m_cancel.cancel();
}

bool BackgroundRun::isRunning() const
{
    return m_thread && m_thread->isRunning();
}

// The run's thread.
void BackgroundRun::work()
{
    ErrorTrap trap(m_tag, [this](const QString& description, const QString& tag, int line) {
        reportAndWait(description, tag, line);
    });
    ReplaceQuestionFn ask;
    if (m_askToReplace)
        ask = [this](const QString& table, bool removedRows) { return askAndWait(table, removedRows); };
    DedupResult result = BuildDeduplicatedCopy(
        m_request, trap, [this](const DedupProgress& progress) { publish(progress); }, &m_cancel, ask);
    // The rows and their connection belong to this thread: both go here.
    result.rows = DbResultSet();
    m_result = std::move(result);
}

// The run's thread: a change of stage at once, anything else at most every few tens of milliseconds.
void BackgroundRun::publish(const DedupProgress& progress)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const bool news = progress.stage != m_lastPublished.stage ||
                      progress.serverProcessId != m_lastPublished.serverProcessId || m_lastPublishedMs < 0;
    if (!news && now - m_lastPublishedMs < kPublishIntervalMs)
        return;
    m_lastPublishedMs = now;
    m_lastPublished = progress;
    QMetaObject::invokeMethod(
        this, [this, progress] { onProgress(progress); }, Qt::QueuedConnection);
}

void BackgroundRun::onProgress(const DedupProgress& progress)
{
    if (progress.stage != m_progress.stage)
        m_lockWaited.invalidate();
    m_progress = progress;
    if (progress.serverProcessId > 0 && !m_lockWatch.isActive() && isRunning())
        m_lockWatch.start();
    if (m_lockWaited.isValid())
        m_progress.lockWaitMs = std::max(m_progress.lockWaitMs, m_lockWaited.elapsed());
    Q_EMIT progressed(m_progress);
}

// Asks the server, on a connection of this thread, whether the run's process waits for a lock.
void BackgroundRun::watchServerLocks()
{
    try {
        if (!m_watchSession.isOpen())
            m_watchSession.Open(BuildConnectionString(m_request.settings));
        if (!m_watchSession.dialect().supports(Capability::SeesLockWaitsOfOthers)) {
            m_lockWatch.stop();
            return;
        }
        DbResultSet waiting;
        waiting.setCounted(false); // one row, asked several times a second
        waiting.Open(m_watchSession.dialect().lockWaitOf(m_progress.serverProcessId), m_watchSession);
        if (!waiting.Eof() && waiting.Fields(0).Value().toInt() > 0) {
            if (!m_lockWaited.isValid())
                m_lockWaited.start();
            m_progress.lockWaitMs = std::max<qint64>(m_lockWaited.elapsed(), 1);
            Q_EMIT progressed(m_progress);
        } else if (m_lockWaited.isValid()) {
            m_lockWaited.invalidate();
            m_progress.lockWaitMs = 0;
            Q_EMIT progressed(m_progress);
        }
    } catch (const DbError&) {
        m_lockWatch.stop(); // only a view of the run: it goes on without one
    }
}

// The run's thread: the report is shown on the starting thread, one at a time, and the run goes on when it
// has been seen.
void BackgroundRun::reportAndWait(const QString& description, const QString& tag, int line)
{
    onStartingThread([&] {
        if (m_reporter)
            m_reporter(description, tag, line);
    });
}

// The run's thread: no answer (the object is going) replaces nothing.
bool BackgroundRun::askAndWait(const QString& table, bool removedRows)
{
    bool replace = false;
    onStartingThread([&] { replace = m_askToReplace(table, removedRows); });
    return replace && !m_cancel.isCancelled();
}

void BackgroundRun::onStartingThread(const std::function<void()>& what)
{
    std::promise<void> seen;
    std::future<void> done = seen.get_future();
    QMetaObject::invokeMethod(
        this,
        [&] {
            if (!m_detached)
                what();
            seen.set_value();
        },
        Qt::QueuedConnection);
    done.wait();
}
