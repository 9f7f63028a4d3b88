// Rows of PostgreSQL read straight from libpq on the connection Qt opened, one row at a time: Qt's driver
// turns every value into a QVariant of its own and costs twice as much for a million keys. Values come as
// the server's text forms; the read must be the only command in flight on the connection.
#include <charconv>
#include <cstdlib>

#include "db/postgres/libpq.h"

#include "db/postgres/postgresengine.h"
#include "db/rowreader.h"
#include "db/statements.h"

namespace {

class PostgresRowReader final : public RowReader
{
public:
    PostgresRowReader(PGconn* connection, const QString& query)
    {
        LogStatement(query);
        const QByteArray text = query.toUtf8();
        if (!Pq().PQsendQuery(connection, text.constData()))
            ThrowStatementFailure(QString::fromUtf8(Pq().PQerrorMessage(connection)).trimmed());
        m_conn = connection;
        Pq().PQsetSingleRowMode(m_conn);
    }
    ~PostgresRowReader() override { finish(); }

    bool next() override
    {
        clearRow();
        if (!m_conn)
            return false;
        PGresult* result = Pq().PQgetResult(m_conn);
        if (!result) {
            m_conn = nullptr;
            return false;
        }
        switch (Pq().PQresultStatus(result)) {
        case PGRES_SINGLE_TUPLE:
            m_row = result;
            m_fieldCount = Pq().PQnfields(m_row);
            return true;
        case PGRES_TUPLES_OK: // the end, which still tells the columns of an empty result
            m_fieldCount = Pq().PQnfields(result);
            Pq().PQclear(result);
            drain();
            return false;
        default: {
            const QString text = QString::fromUtf8(Pq().PQresultErrorMessage(result)).trimmed();
            Pq().PQclear(result);
            drain();
            ThrowStatementFailure(text.isEmpty() ? QStringLiteral("Reading the next row failed.") : text);
        }
        }
    }
    int fieldCount() const override { return m_fieldCount; }
    // Whole numbers as numbers, everything else as the server's text form.
    QVariant value(int index) const override
    {
        if (Pq().PQgetisnull(m_row, 0, index))
            return {};
        switch (Pq().PQftype(m_row, index)) {
        case 20: // int8
        case 21: // int2
        case 23: // int4
            return QVariant(qlonglong(std::strtoll(Pq().PQgetvalue(m_row, 0, index), nullptr, 10)));
        default:
            return QVariant(QString::fromUtf8(Pq().PQgetvalue(m_row, 0, index), Pq().PQgetlength(m_row, 0, index)));
        }
    }
    // By the column's type: whole numbers, reals and exact numbers as such; texts and blobs (in their hex
    // text form) as their bytes; anything else as the server's text form, which keeps every digit.
    StoredValue stored(int index) const override
    {
        using Kind = StoredValue::Kind;
        if (Pq().PQgetisnull(m_row, 0, index))
            return {};
        const char* text = Pq().PQgetvalue(m_row, 0, index);
        const QByteArrayView bytes(text, Pq().PQgetlength(m_row, 0, index));
        StoredValue value;
        switch (Pq().PQftype(m_row, index)) {
        case 20: // int8
        case 21: // int2
        case 23: // int4
        case 26: // oid
            value.kind = Kind::Integer;
            value.integer = std::strtoll(text, nullptr, 10);
            return value;
        case 700: // float4
        case 701: // float8: the shortest text that reads back exactly
            value.kind = Kind::Real;
            // Whatever the program's locale says a decimal point is: the server writes one.
            std::from_chars(text, text + bytes.size(), value.real);
            return value;
        case 1700: // numeric
            return StoredValue::ofBytes(Kind::Decimal, bytes);
        case 17: // bytea
            return StoredValue::ofBytes(Kind::Blob, bytes);
        case 18:   // char
        case 19:   // name
        case 25:   // text
        case 1042: // bpchar
        case 1043: // varchar
            return StoredValue::ofBytes(Kind::Text, bytes);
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
        if (!m_conn)
            return;
        finish();
        m_givenUp = true;
    }
    // The connection is closing: nothing more may be asked of it.
    void detach() override
    {
        clearRow();
        m_conn = nullptr;
        m_detached = true;
    }

private:
    // Ends the read early: the server stops sending and what it sent is thrown away, so the connection
    // can take the next command.
    void finish()
    {
        clearRow();
        if (!m_conn)
            return;
        if (PGcancel* cancel = Pq().PQgetCancel(m_conn)) {
            char reason[256];
            Pq().PQcancel(cancel, reason, sizeof reason);
            Pq().PQfreeCancel(cancel);
        }
        drain();
    }
    void clearRow()
    {
        if (m_row)
            Pq().PQclear(m_row);
        m_row = nullptr;
    }
    void drain()
    {
        while (PGresult* rest = Pq().PQgetResult(m_conn))
            Pq().PQclear(rest);
        m_conn = nullptr;
    }

    PGconn* m_conn = nullptr; // while rows may still come
    PGresult* m_row = nullptr;
    int m_fieldCount = 0;
    bool m_givenUp = false;
    bool m_detached = false;
};

} // namespace

std::shared_ptr<RowReader> OpenPostgresRowReader(PGconn* connection, const QString& query)
{
    return std::make_shared<PostgresRowReader>(connection, query);
}
