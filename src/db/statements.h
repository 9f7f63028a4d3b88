#pragma once

#include <functional>

#include <QLoggingCategory>
#include <QString>

class QSqlError;
class QSqlQuery;
class StatementSlot;

// Every statement the program sends is logged under this category (off by default:
// QT_LOGGING_RULES="verallion.sql.debug=true" turns it on), and so is every failure.
Q_DECLARE_LOGGING_CATEGORY(lcSql)

// The one place where statement texts reach a Qt driver: logs the statement, runs it, and throws DbError
// with the driver's text on failure. With a slot (ODBC), the statement is prepared first and stands in the
// slot while it runs, so another thread can cancel it. Readers that bypass Qt log through LogStatement and
// fail through ThrowStatementFailure.
void RunStatement(QSqlQuery& query, const QString& statement, StatementSlot* slot = nullptr);

void LogStatement(const QString& statement);
// A line for those who read the statements, about the statements (why a plan runs): logged and shown as
// an SQL comment, "-- " and the text. Nothing is sent.
void LogComment(const QString& text);
// Where every statement is shown as well as logged (the command line's --show-sql); called on the thread
// that sends the statement, before it is sent. Empty: nowhere. Set it before any connection is made.
void ShowStatementsTo(std::function<void(const QString& statement)> observer);
// Logs the failure and throws it as a DbError with the given text.
[[noreturn]] void ThrowStatementFailure(const QString& text);
// The database's text of a failure (the driver's where the database gave none), or the fallback.
QString DriverErrorText(const QSqlError& error, const QString& fallback);
