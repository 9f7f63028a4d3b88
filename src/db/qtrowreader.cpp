// Rows read through Qt's own driver: every engine without a faster way, Oracle among them.
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include "db/rowreader.h"
#include "db/statements.h"

namespace {

class QtRowReader final : public RowReader
{
public:
    QtRowReader(const QSqlDatabase& db, const QString& query) : m_query(db)
    {
        m_query.setForwardOnly(true);
        RunStatement(m_query, query);
        m_fieldCount = m_query.record().count();
    }

    bool next() override
    {
        if (!m_open)
            return false;
        if (m_query.next())
            return true;
        // The driver ends the rows the same way whether they are over or reading failed.
        if (m_query.lastError().isValid())
            ThrowStatementFailure(DriverErrorText(m_query.lastError(), QStringLiteral("Reading the next row failed.")));
        return false;
    }
    int fieldCount() const override { return m_fieldCount; }
    QVariant value(int index) const override { return m_query.value(index); }
    bool bytes(int, QByteArrayView&) const override { return false; }
    bool isOpen() const override { return m_open; }
    void detach() override
    {
        m_query.finish();
        m_open = false;
    }

private:
    QSqlQuery m_query;
    int m_fieldCount = 0;
    bool m_open = true;
};

} // namespace

std::shared_ptr<RowReader> OpenQtRowReader(const QSqlDatabase& db, const QString& query)
{
    return std::make_shared<QtRowReader>(db, query);
}
