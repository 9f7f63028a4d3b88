// Rows read through Qt's own driver: every engine without a faster way, Oracle among them.
#include <vector>

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include "db/rowreader.h"
#include "db/statements.h"

namespace {

class QtRowReader final : public RowReader
{
public:
    QtRowReader(const QSqlDatabase& db, const QString& query, StatementSlot* odbcSlot) : m_query(db)
    {
        m_query.setForwardOnly(true);
        RunStatement(m_query, query, odbcSlot);
        const QSqlRecord record = m_query.record();
        m_fieldCount = record.count();
        for (int i = 0; i < m_fieldCount; ++i)
            m_numeric.push_back(isNumeric(record.field(i).metaType()));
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
    StoredValue stored(int index) const override
    {
        return StoredValueOf(m_query.value(index), m_numeric.at(size_t(index)));
    }
    bool isOpen() const override { return m_open; }
    void detach() override
    {
        m_query.finish();
        m_open = false;
    }

private:
    // Drivers give the exact numbers of a NUMBER or NUMERIC column as texts (high precision).
    static bool isNumeric(QMetaType type)
    {
        switch (type.id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Double:
        case QMetaType::Float:
            return true;
        default:
            return false;
        }
    }

    QSqlQuery m_query;
    int m_fieldCount = 0;
    std::vector<bool> m_numeric;
    bool m_open = true;
};

} // namespace

std::shared_ptr<RowReader> OpenQtRowReader(const QSqlDatabase& db, const QString& query, StatementSlot* odbcSlot)
{
    return std::make_shared<QtRowReader>(db, query, odbcSlot);
}
