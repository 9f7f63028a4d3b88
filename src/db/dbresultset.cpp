/*
 * Reads a query's rows forwards, in the manner of an ADO recordset. Open counts the rows first
 * with a separate statement, unless it was given the count or told not to count. It then opens a
 * RowReader through the session and reads the first row at once, so Eof is right straight away;
 * MoveNext reads on until the reader has no more. State lives in a shared Impl, so copies of a
 * DbResultSet share one position, and DbFields reads through its owner's Impl. Every reading call
 * first checks that a reader is open and has not given up, and throws DbError otherwise.
 */
#include "db/dbresultset.h"

#include <limits>
#include <utility>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include "db/resultmodel.h"
#include "db/rowreader.h"
#include "db/statements.h"

QVariant ValueOrDefault(const QVariant& value, const QVariant& fallback)
{
    return value.isNull() ? fallback : value;
}

struct DbResultSet::Impl
{
    DbSession session;
    QString source;
    std::shared_ptr<RowReader> reader;
    bool readOnce = false;
    bool counted = true;
    qint64 knownCount = -1; // for the next Open only
    int recordCount = 0;
    bool atEnd = true;
    int fieldCount = 0;

    bool isOpen() const { return reader && reader->isOpen(); }
    void requireOpen() const
    {
        if (!isOpen())
            throw DbError(QStringLiteral("The result set is not open."));
        if (reader->givenUp())
            throw DbError(reader->whyGivenUp());
    }
    void requireRow() const
    {
        requireOpen();
        if (atEnd)
            throw DbError(QStringLiteral("There is no current row: the end of the rows has been reached."));
    }
};

DbResultSet::DbResultSet() : d(std::make_shared<Impl>()) {}

void DbResultSet::Open(const QString& source, const DbSession& activeConnection, int, int)
{
    // The cursor and lock arguments are ignored; a DbError goes through the session's rethrow,
    // which rewords it by the engine once one is known.
    try {
        open(source, activeConnection);
    } catch (const DbError& error) {
        activeConnection.rethrow(error);
    }
}

void DbResultSet::open(const QString& source, const DbSession& activeConnection)
{
    const SqlDialect& dialect = activeConnection.dialect();
    // Close drops this set's old reader first; the session's other readers are then told to yield
    // the connection before the count and the new query run on it.
    Close();
    activeConnection.yieldReaders();

    // The count is taken first so that it is exact before the first row is read, without holding
    // every row in memory. Rows read once are not counted: RecordCount is then -1, as for ADO's
    // forward-only cursors.
    qint64 count = std::exchange(d->knownCount, -1);
    if (!d->readOnce && d->counted && count < 0) {
        QSqlQuery countQuery(activeConnection.database());
        countQuery.setForwardOnly(true);
        RunStatement(countQuery, dialect.countRows(source), activeConnection.odbcSlot());
        // A failed fetch looks like the end of the rows to Qt: only the error tells them apart.
        bool isNumber = countQuery.next();
        if (isNumber)
            count = countQuery.value(0).toLongLong(&isNumber);
        if (!isNumber)
            ThrowStatementFailure(DriverErrorText(
                countQuery.lastError(), QStringLiteral("The number of rows of the result could not be read.")));
    }
    // RecordCount is an int, so a count of 3000000000 throws here before any reader opens.
    if (count > std::numeric_limits<int>::max())
        throw DbError(QStringLiteral("The result holds more rows (%1) than can be counted.").arg(count));

    std::shared_ptr<RowReader> reader = activeConnection.openReader(source, d->readOnce);
    // Reading the first row now makes an empty result show Eof at once.
    d->atEnd = !reader->next();
    d->fieldCount = reader->fieldCount();
    // The fields are set only after the reader opened, so a failing Open leaves the set closed, as
    // the earlier Close left it.
    d->reader = std::move(reader);
    d->session = activeConnection;
    d->source = source;
    d->recordCount = int(count);
}

int DbResultSet::RecordCount() const
{
    d->requireOpen();
    return d->recordCount;
}

bool DbResultSet::Eof() const
{
    d->requireOpen();
    return d->atEnd;
}

void DbResultSet::MoveNext()
{
    d->requireRow();
    d->atEnd = !d->reader->next();
}

void DbResultSet::Close()
{
    // Closing a closed set does nothing; session and source are kept, and only the reader and its
    // counters are cleared.
    if (!d->reader)
        return;
    d->reader.reset();
    d->atEnd = true;
    d->recordCount = 0;
    d->fieldCount = 0;
}

void DbResultSet::setKnownCount(qint64 count)
{
    d->knownCount = count;
}

void DbResultSet::setReadOnce(bool readOnce)
{
    d->readOnce = readOnce;
}

void DbResultSet::setCounted(bool counted)
{
    d->counted = counted;
}

bool DbResultSet::isOpen() const
{
    return d->isOpen();
}

StoredValue DbResultSet::Stored(int index) const
{
    d->requireRow();
    // The index is checked against the column count before the reader is asked.
    if (index < 0 || index >= d->fieldCount)
        throw DbError(QStringLiteral("The result has no column number %1.").arg(index));
    return d->reader->stored(index);
}

std::unique_ptr<ResultModel> DbResultSet::DataSource() const
{
    d->requireOpen();
    // The model is built from the session and the query text, not from this set's reader.
    return std::make_unique<ResultModel>(d->session, d->source);
}

void DbResultSet::StoredRow(std::vector<StoredValue>& values) const
{
    d->requireRow();
    d->reader->storedRow(values);
}

int DbFields::count() const
{
    m_owner.d->requireOpen();
    return m_owner.d->fieldCount;
}

DbField DbFields::operator[](int index) const
{
    // Reading a column needs a current row, while count() needs only an open set.
    m_owner.d->requireRow();
    if (index < 0 || index >= m_owner.d->fieldCount)
        throw DbError(QStringLiteral("The result has no column number %1.").arg(index));
    return DbField(m_owner.d->reader->value(index));
}
