#pragma once

#include <memory>
#include <vector>

#include <QString>
#include <QVariant>

#include "db/dbsession.h"
#include "db/storedvalue.h"

class DbResultSet;
class ResultModel;

class DbField
{
public:
    explicit DbField(QVariant value) : m_value(std::move(value)) {}
    // The column's value in the current row; a database null is a null QVariant.
    QVariant Value() const { return m_value; }

private:
    QVariant m_value;
};

class DbFields
{
public:
    explicit DbFields(const DbResultSet& owner) : m_owner(owner) {}
    int count() const;
    DbField operator[](int index) const;

private:
    const DbResultSet& m_owner;
};

// The fallback when value is the database null, otherwise the value unchanged (an empty text is not null).
QVariant ValueOrDefault(const QVariant& value, const QVariant& fallback);

// The rows of one query, read forwards. RecordCount is exact as soon as the result set is open.
// ADO's EOF is spelt Eof() here: the C library owns EOF as a macro.
class DbResultSet
{
public:
    DbResultSet();

    // Runs the query on an open connection. Throws DbError.
    void Open(const QString& source, const DbSession& activeConnection, int cursorType = adOpenDynamic,
              int lockType = adLockOptimistic);
    int RecordCount() const;
    bool Eof() const;
    void MoveNext();
    DbFields Fields() const { return DbFields(*this); }
    DbField Fields(int index) const { return Fields()[index]; }
    // A column of the current row as the database stores it, by kind and without conversion (texts as
    // their bytes, valid UTF-8 or not); its bytes are valid until the next MoveNext or Close.
    StoredValue Stored(int index) const;
    // Every column of the current row as stored, at once (values[i] for column i): for reading many rows.
    void StoredRow(std::vector<StoredValue>& values) const;
    void Close();
    // Promises, before Open, that the rows are read once from first to last and that no other statement
    // runs on the connection until Close. They are then not counted first (RecordCount gives -1), and
    // PostgreSQL hands them over straight from its client library, every value as the server's text form
    // (whole numbers as numbers, nulls as nulls). Another statement on the connection gives the rest of the
    // rows up.
    void setReadOnce(bool readOnce);
    // Before Open: the rows are not counted first (RecordCount gives -1) but read as any others; for the
    // catalogue's answers, which nobody counts, so that each is one statement.
    void setCounted(bool counted);
    // Tells, before the next Open, how many rows the query gives, where the caller knows it exactly (a table
    // it has just filled in its own transaction): RecordCount gives it without counting them again.
    void setKnownCount(qint64 count);

    bool isOpen() const;
    // A model for a grid that shows the same rows, read lazily as the grid scrolls. It keeps the
    // connection alive until it is deleted. Throws DbError when the result set is not open.
    std::unique_ptr<ResultModel> DataSource() const;

private:
    friend class DbFields;
    void open(const QString& source, const DbSession& activeConnection);
    struct Impl;
    std::shared_ptr<Impl> d;
};
