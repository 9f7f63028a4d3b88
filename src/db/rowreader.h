#pragma once

#include <memory>
#include <vector>

#include <QString>
#include <QVariant>

#include "db/storedvalue.h"

class QSqlDatabase;
class StatementSlot;

// One way of reading the rows of a query forwards, first to last. A DbResultSet holds one; the session
// whose connection it reads keeps track of it (weakly), to let it know when another statement is about to
// run on the connection and when the connection closes. Used on the thread of its session.
class RowReader
{
public:
    virtual ~RowReader() = default;

    // Moves to the first row, then to each next one; false once there are no more. Throws DbError.
    virtual bool next() = 0;
    // The number of columns, known once next() has been called.
    virtual int fieldCount() const = 0;
    // A column of the current row as its engine's driver gives it; a database null is a null value.
    virtual QVariant value(int index) const = 0;
    // A column of the current row as the database stores it (see StoredValue); its bytes are valid until
    // the next call of next().
    virtual StoredValue stored(int index) const = 0;
    // Every column of the current row at once (values[i] for column i); the same as stored() column by
    // column, which readers may do faster.
    virtual void storedRow(std::vector<StoredValue>& values) const;
    // False once the reader has let go of the connection (detach).
    virtual bool isOpen() const = 0;
    // Whether the rows can no longer be read although the reader is open, and why.
    virtual bool givenUp() const { return false; }
    virtual QString whyGivenUp() const { return {}; }

    // Another statement is about to run on the same connection; a reader that holds the connection
    // until its last row gives the rest of its rows up here.
    virtual void yieldConnection() {}
    // The connection is closing: everything of it is released, and the reader reads as closed.
    virtual void detach() = 0;
};

// Rows read through Qt's own driver: every connection whose engine has no faster way (Oracle, anything through
// ODBC). With an ODBC slot, a statement under way can be cancelled from another thread (see RunStatement).
// Logs the query; throws DbError.
std::shared_ptr<RowReader> OpenQtRowReader(const QSqlDatabase& db, const QString& query, StatementSlot* odbcSlot);
