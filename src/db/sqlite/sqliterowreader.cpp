// Rows of the embedded engine read straight from SQLite, on the connection Qt opened: Qt's own reading
// copies every value twice and costs more than SQLite's, which matters for a million keys.

#include "db/rowreader.h"
#include "db/sqlite/sqliteengine.h"
#include "db/sqlite/sqlitevalue.h"
#include "db/statements.h"

namespace {

class SqliteRowReader final : public RowReader
{
public:
    SqliteRowReader(sqlite3* connection, const QString& query)
    {
        LogStatement(query);
        if (sqlite3_prepare16_v2(connection, query.utf16(), int(query.size() * sizeof(char16_t)), &m_stmt, nullptr) !=
            SQLITE_OK)
            ThrowStatementFailure(QString::fromUtf8(sqlite3_errmsg(connection)));
    }
    ~SqliteRowReader() override { detach(); }

    bool next() override
    {
        if (!m_stmt)
            return false;
        const int result = sqlite3_step(m_stmt);
        if (result == SQLITE_ROW)
            return true;
        if (result == SQLITE_DONE)
            return false;
        ThrowStatementFailure(QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_stmt))));
    }
    int fieldCount() const override { return m_stmt ? sqlite3_column_count(m_stmt) : 0; }
    // As Qt's SQLite driver gives it: integers as qlonglong, reals as double, null as a null value.
    QVariant value(int index) const override
    {
        switch (sqlite3_column_type(m_stmt, index)) {
        case SQLITE_INTEGER:
            return QVariant(qlonglong(sqlite3_column_int64(m_stmt, index)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(m_stmt, index));
        case SQLITE_TEXT: {
            const auto* text = static_cast<const QChar*>(sqlite3_column_text16(m_stmt, index));
            return QVariant(QString(text, sqlite3_column_bytes16(m_stmt, index) / 2));
        }
        case SQLITE_BLOB: {
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(m_stmt, index));
            return QVariant(QByteArray(bytes, sqlite3_column_bytes(m_stmt, index)));
        }
        default:
            return QVariant();
        }
    }
    // Texts as the bytes SQLite holds (valid UTF-8 or not), read without a conversion.
    StoredValue stored(int index) const override
    {
        StoredValue value;
        switch (sqlite3_column_type(m_stmt, index)) {
        case SQLITE_INTEGER:
            value.kind = StoredValue::Kind::Integer;
            value.integer = sqlite3_column_int64(m_stmt, index);
            return value;
        case SQLITE_FLOAT:
            value.kind = StoredValue::Kind::Real;
            value.real = sqlite3_column_double(m_stmt, index);
            return value;
        case SQLITE_TEXT: {
            // The pointer first, then the size: SQLite's documented order.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, index));
            return StoredValue::ofBytes(StoredValue::Kind::Text, {text, sqlite3_column_bytes(m_stmt, index)});
        }
        case SQLITE_BLOB: {
            const auto* data = static_cast<const char*>(sqlite3_column_blob(m_stmt, index));
            return StoredValue::ofBytes(StoredValue::Kind::Blob, {data, sqlite3_column_bytes(m_stmt, index)});
        }
        default:
            return value;
        }
    }
    // Each column's value taken once from the statement, then read without going back to it: the
    // connection is used by this thread alone, as a reader's connection always is.
    void storedRow(std::vector<StoredValue>& values) const override
    {
        const int count = fieldCount();
        values.resize(size_t(count));
        for (int i = 0; i < count; ++i) {
            sqlite3_value* value = sqlite3_column_value(m_stmt, i);
            StoredValue& to = values[size_t(i)];
            to.storage.clear();
            ReadSqliteValue(value, to);
        }
    }
    bool isOpen() const override { return m_stmt != nullptr; }
    // SQLite refuses to close a connection while a statement of it is left.
    void detach() override
    {
        if (m_stmt)
            sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

} // namespace

std::shared_ptr<RowReader> OpenSqliteRowReader(sqlite3* connection, const QString& query)
{
    return std::make_shared<SqliteRowReader>(connection, query);
}
