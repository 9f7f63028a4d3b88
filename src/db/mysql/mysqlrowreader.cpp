// Rows of MariaDB or MySQL read straight from the client library on the connection Qt opened, one at a time
// (mysql_use_result): Qt's driver first holds the whole result, about 144 MB for a million keys. Values come
// as the server's text forms, every byte and digit of them; the read must be the only command in flight on
// the connection.
#include <charconv>
#include <cstdlib>
#include <limits>

#include <mysql.h>

#include "db/mysql/mysqlengine.h"
#include "db/rowreader.h"
#include "db/statements.h"

namespace {

// The character set number of binary strings (BINARY, VARBINARY, BLOB) and of BIT and geometry values.
constexpr unsigned int kBinary = 63;

class MySqlRowReader final : public RowReader
{
public:
    MySqlRowReader(MYSQL* connection, const QString& query)
    {
        LogStatement(query);
        const QByteArray text = query.toUtf8();
        if (mysql_real_query(connection, text.constData(), (unsigned long)text.size()) != 0)
            ThrowStatementFailure(QString::fromUtf8(mysql_error(connection)));
        m_conn = connection;
        m_result = mysql_use_result(connection);
        if (!m_result) {
            // A statement without rows (field count 0), or a failure.
            const bool failed = mysql_field_count(connection) != 0;
            m_conn = nullptr;
            if (failed)
                ThrowStatementFailure(QString::fromUtf8(mysql_error(connection)));
            return;
        }
        m_fieldCount = int(mysql_num_fields(m_result));
        m_fields = mysql_fetch_fields(m_result);
    }
    ~MySqlRowReader() override { finish(); }

    bool next() override
    {
        m_row = nullptr;
        if (!m_result)
            return false;
        m_row = mysql_fetch_row(m_result);
        if (m_row) {
            m_lengths = mysql_fetch_lengths(m_result);
            return true;
        }
        // The end of the rows, or a failure on the way (a KILL QUERY among them).
        const bool failed = mysql_errno(m_conn) != 0;
        const QString text = QString::fromUtf8(mysql_error(m_conn));
        finish();
        if (failed)
            ThrowStatementFailure(text.isEmpty() ? QStringLiteral("Reading the next row failed.") : text);
        return false;
    }
    int fieldCount() const override { return m_fieldCount; }
    // Whole numbers as numbers, binary strings as bytes, everything else as the server's text.
    QVariant value(int index) const override
    {
        if (!m_row || !m_row[index])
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
        if (!m_row || !m_row[index])
            return {};
        const MYSQL_FIELD& field = m_fields[index];
        const QByteArrayView bytes = bytesAt(index);
        StoredValue value;
        switch (field.type) {
        case MYSQL_TYPE_LONGLONG:
            // Beyond a qint64 only as an exact number's text.
            if ((field.flags & UNSIGNED_FLAG) && bytes.size() >= 19 &&
                std::strtoull(m_row[index], nullptr, 10) > quint64(std::numeric_limits<qint64>::max()))
                return StoredValue::ofBytes(Kind::Decimal, bytes);
            [[fallthrough]];
        case MYSQL_TYPE_TINY:
        case MYSQL_TYPE_SHORT:
        case MYSQL_TYPE_INT24:
        case MYSQL_TYPE_LONG:
        case MYSQL_TYPE_YEAR:
            value.kind = Kind::Integer;
            value.integer = std::strtoll(m_row[index], nullptr, 10);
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
        return QStringLiteral("The rows of this result were given up when another statement ran on the same "
                              "connection.");
    }
    void yieldConnection() override
    {
        if (!m_result)
            return;
        finish();
        m_givenUp = true;
    }
    // The connection is closing: what is left of the rows is read off it first, as the library needs.
    void detach() override
    {
        finish();
        m_detached = true;
    }

private:
    QByteArrayView bytesAt(int index) const { return QByteArrayView(m_row[index], qsizetype(m_lengths[index])); }
    // Ends the read: the rows the server still sends are read and thrown away, so the connection can take the
    // next command.
    void finish()
    {
        m_row = nullptr;
        if (m_result)
            mysql_free_result(m_result);
        m_result = nullptr;
        m_conn = nullptr;
    }

    MYSQL* m_conn = nullptr;
    MYSQL_RES* m_result = nullptr; // while rows may still come
    MYSQL_FIELD* m_fields = nullptr;
    MYSQL_ROW m_row = nullptr;
    unsigned long* m_lengths = nullptr;
    int m_fieldCount = 0;
    bool m_givenUp = false;
    bool m_detached = false;
};

} // namespace

std::shared_ptr<RowReader> OpenMySqlRowReader(MYSQL* connection, const QString& query)
{
    return std::make_shared<MySqlRowReader>(connection, query);
}
