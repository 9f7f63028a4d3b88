// Rows of MariaDB or MySQL read straight from the client library on the connection Qt opened, one at a time
// (mysql_use_result): Qt's driver first holds the whole result, about 144 MB for a million keys. Values come
// as the server's text forms, every byte and digit of them. While rows are pending no other command can run
// on the connection: when one is about to, a read-once reader gives its rows up, any other keeps what is left
// of them in memory, as Qt's driver would have from the start.
#include <charconv>
#include <cstdlib>
#include <deque>
#include <limits>
#include <optional>
#include <vector>

#include "db/mysql/libmariadb.h"

#include "db/mysql/mysqlengine.h"
#include "db/rowreader.h"
#include "db/statements.h"

namespace {

// The character set number of binary strings (BINARY, VARBINARY, BLOB) and of BIT and geometry values.
constexpr unsigned int kBinary = 63;

// A row kept in memory: each value's bytes, or none for null.
using KeptRow = std::vector<std::optional<QByteArray>>;

class MySqlRowReader final : public RowReader
{
public:
    MySqlRowReader(MYSQL* connection, const QString& query, bool readOnce) : m_readOnce(readOnce)
    {
        LogStatement(query);
        const QByteArray text = query.toUtf8();
        if (MariaDbClient().mysql_real_query(connection, text.constData(), (unsigned long)text.size()) != 0)
            ThrowStatementFailure(QString::fromUtf8(MariaDbClient().mysql_error(connection)));
        m_conn = connection;
        m_result = MariaDbClient().mysql_use_result(connection);
        if (!m_result) {
            // A statement without rows (field count 0), or a failure.
            const bool failed = MariaDbClient().mysql_field_count(connection) != 0;
            m_conn = nullptr;
            if (failed)
                ThrowStatementFailure(QString::fromUtf8(MariaDbClient().mysql_error(connection)));
            return;
        }
        m_fieldCount = int(MariaDbClient().mysql_num_fields(m_result));
        const MYSQL_FIELD* fields = MariaDbClient().mysql_fetch_fields(m_result);
        for (int i = 0; i < m_fieldCount; ++i)
            m_fields.push_back({fields[i].type, fields[i].flags, fields[i].charsetnr});
    }
    ~MySqlRowReader() override { finish(); }

    bool next() override
    {
        m_row = nullptr;
        m_keptRow.reset();
        if (!m_kept.empty()) {
            m_keptRow = std::move(m_kept.front());
            m_kept.pop_front();
            return true;
        }
        if (!m_result)
            return false;
        m_row = MariaDbClient().mysql_fetch_row(m_result);
        if (m_row) {
            m_lengths = MariaDbClient().mysql_fetch_lengths(m_result);
            return true;
        }
        // The end of the rows, or a failure on the way (a KILL QUERY among them).
        const bool failed = MariaDbClient().mysql_errno(m_conn) != 0;
        const QString text = QString::fromUtf8(MariaDbClient().mysql_error(m_conn));
        finish();
        if (failed)
            ThrowStatementFailure(text.isEmpty() ? QStringLiteral("Reading the next row failed.") : text);
        return false;
    }
    int fieldCount() const override { return m_fieldCount; }
    // Whole numbers as numbers, binary strings as bytes, everything else as the server's text.
    QVariant value(int index) const override
    {
        if (isNull(index))
            return {};
        const StoredValue value = stored(index);
        switch (value.kind) {
        case StoredValue::Kind::Integer:
            return QVariant(qlonglong(value.integer));
        case StoredValue::Kind::Blob:
            return QVariant(value.bytes.toByteArray());
        default:
            return QVariant(QString::fromUtf8(bytesAt(index)));
        }
    }
    // By the column's type: whole numbers, reals and exact numbers as such; binary strings, BIT and geometry
    // values as their bytes; texts as their bytes (the connection's UTF-8); anything else as the server's
    // text form, with every fractional digit.
    StoredValue stored(int index) const override
    {
        using Kind = StoredValue::Kind;
        if (isNull(index))
            return {};
        const Field& field = m_fields[size_t(index)];
        const QByteArrayView bytes = bytesAt(index);
        StoredValue value;
        switch (field.type) {
        case MYSQL_TYPE_LONGLONG:
            // Beyond a qint64 only as an exact number's text.
            if ((field.flags & UNSIGNED_FLAG) && bytes.size() >= 19 &&
                std::strtoull(bytes.toByteArray().constData(), nullptr, 10) >
                    quint64(std::numeric_limits<qint64>::max()))
                return StoredValue::ofBytes(Kind::Decimal, bytes);
            [[fallthrough]];
        case MYSQL_TYPE_TINY:
        case MYSQL_TYPE_SHORT:
        case MYSQL_TYPE_INT24:
        case MYSQL_TYPE_LONG:
        case MYSQL_TYPE_YEAR:
            value.kind = Kind::Integer;
            std::from_chars(bytes.data(), bytes.data() + bytes.size(), value.integer);
            return value;
        case MYSQL_TYPE_FLOAT:
        case MYSQL_TYPE_DOUBLE:
            // The shortest text that reads back exactly (a FLOAT's six digits, which the key query avoids);
            // whatever the program's locale says a decimal point is.
            value.kind = Kind::Real;
            std::from_chars(bytes.data(), bytes.data() + bytes.size(), value.real);
            return value;
        case MYSQL_TYPE_DECIMAL:
        case MYSQL_TYPE_NEWDECIMAL:
            return StoredValue::ofBytes(Kind::Decimal, bytes);
        case MYSQL_TYPE_BIT:
        case MYSQL_TYPE_GEOMETRY:
            return StoredValue::ofBytes(Kind::Blob, bytes);
        case MYSQL_TYPE_STRING:
        case MYSQL_TYPE_VAR_STRING:
        case MYSQL_TYPE_VARCHAR:
        case MYSQL_TYPE_TINY_BLOB:
        case MYSQL_TYPE_MEDIUM_BLOB:
        case MYSQL_TYPE_LONG_BLOB:
        case MYSQL_TYPE_BLOB:
        case MYSQL_TYPE_JSON:
            return StoredValue::ofBytes(field.charsetnr == kBinary ? Kind::Blob : Kind::Text, bytes);
        default:
            return StoredValue::ofBytes(Kind::Other, bytes);
        }
    }
    bool isOpen() const override { return !m_detached; }
    bool givenUp() const override { return m_givenUp; }
    QString whyGivenUp() const override
    {
        if (!m_whyGivenUp.isEmpty())
            return m_whyGivenUp;
        return QStringLiteral("The rows of this result were given up when another statement ran on the same "
                              "connection.");
    }
    void yieldConnection() override
    {
        if (!m_result)
            return;
        if (m_readOnce) {
            finish();
            m_givenUp = true;
            return;
        }
        // The current row and every one still to come, read off the connection now.
        if (m_row)
            m_keptRow = keep(m_row, m_lengths);
        m_row = nullptr;
        while (MYSQL_ROW row = MariaDbClient().mysql_fetch_row(m_result))
            m_kept.push_back(keep(row, MariaDbClient().mysql_fetch_lengths(m_result)));
        const bool failed = MariaDbClient().mysql_errno(m_conn) != 0;
        const QString text = QString::fromUtf8(MariaDbClient().mysql_error(m_conn));
        finish();
        if (failed) {
            m_givenUp = true;
            m_whyGivenUp = text;
        }
    }
    // The connection is closing: what is left of the rows is read off it first, as the library needs.
    void detach() override
    {
        finish();
        m_detached = true;
    }

private:
    struct Field
    {
        enum_field_types type;
        unsigned int flags;
        unsigned int charsetnr;
    };

    KeptRow keep(MYSQL_ROW row, const unsigned long* lengths) const
    {
        KeptRow kept(static_cast<size_t>(m_fieldCount));
        for (int i = 0; i < m_fieldCount; ++i) {
            if (row[i])
                kept[size_t(i)] = QByteArray(row[i], qsizetype(lengths[i]));
        }
        return kept;
    }
    bool isNull(int index) const
    {
        if (m_keptRow)
            return !(*m_keptRow)[size_t(index)].has_value();
        return !m_row || !m_row[index];
    }
    QByteArrayView bytesAt(int index) const
    {
        if (m_keptRow)
            return QByteArrayView(*(*m_keptRow)[size_t(index)]);
        return QByteArrayView(m_row[index], qsizetype(m_lengths[index]));
    }
    // Ends the read: the rows the server still sends are read and thrown away, so the connection can take the
    // next command.
    void finish()
    {
        m_row = nullptr;
        if (m_result)
            MariaDbClient().mysql_free_result(m_result);
        m_result = nullptr;
        m_conn = nullptr;
    }

    MYSQL* m_conn = nullptr;
    MYSQL_RES* m_result = nullptr; // while rows may still come
    std::vector<Field> m_fields;
    MYSQL_ROW m_row = nullptr;
    unsigned long* m_lengths = nullptr;
    std::optional<KeptRow> m_keptRow; // the current row, where it is kept in memory
    std::deque<KeptRow> m_kept;       // the rows after it, once the connection was needed for another command
    int m_fieldCount = 0;
    const bool m_readOnce;
    bool m_givenUp = false;
    QString m_whyGivenUp;
    bool m_detached = false;
};

} // namespace

std::shared_ptr<RowReader> OpenMySqlRowReader(MYSQL* connection, const QString& query, bool readOnce)
{
    return std::make_shared<MySqlRowReader>(connection, query, readOnce);
}
