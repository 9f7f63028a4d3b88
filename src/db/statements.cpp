#include "db/statements.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlResult>

#include "db/odbc/statementslot.h"

#include "db/dberror.h"

Q_LOGGING_CATEGORY(lcSql, "verallion.sql", QtInfoMsg)

namespace {

std::function<void(const QString&)>& statementObserver()
{
    static std::function<void(const QString&)> observer;
    return observer;
}

} // namespace

void ShowStatementsTo(std::function<void(const QString& statement)> observer)
{
    statementObserver() = std::move(observer);
}

void LogStatement(const QString& statement)
{
    qCDebug(lcSql).noquote() << statement;
    if (const auto& observer = statementObserver())
        observer(statement);
}

void LogComment(const QString& text)
{
    LogStatement(QStringLiteral("-- ") + text);
}

void ThrowStatementFailure(const QString& text)
{
    qCDebug(lcSql).noquote() << "  failed:" << text;
    throw DbError(text);
}

QString DriverErrorText(const QSqlError& error, const QString& fallback)
{
    // The database's own words; Qt's driver adds a sentence of its own ("Unable to execute statement")
    // that tells the user nothing, so it is used only when the database gave none.
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.driverText().trimmed();
    return text.isEmpty() ? fallback : text;
}

void RunStatement(QSqlQuery& query, const QString& statement, StatementSlot* slot)
{
    LogStatement(statement);
    // Qt would only warn on the terminal; a lost connection is a failure like any other.
    if (!query.driver() || !query.driver()->isOpen() || query.driver()->isOpenError())
        ThrowStatementFailure(QStringLiteral("The connection to the database is closed or was lost."));
    bool done = false;
    if (slot) {
        done = query.prepare(statement);
        if (done) {
            const QVariant handle = query.result()->handle();
            slot->set(handle.isValid() ? *static_cast<void* const*>(handle.constData()) : nullptr);
            done = query.exec();
            slot->clear();
        }
    } else {
        done = query.exec(statement);
    }
    if (!done)
        ThrowStatementFailure(
            DriverErrorText(query.lastError(), QStringLiteral("The database did not accept the statement.")));
}
