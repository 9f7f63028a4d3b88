/*
 * Serves a query's rows to a grid a page at a time. The constructor picks paging or streaming from
 * the session's dialect and reads the first page. Each fetchMore the view makes then reads up to
 * kPageSize more rows into m_rows. In paged mode every page is its own statement, built by
 * pageOfRows at an offset equal to the rows already held. Otherwise one forward-only query in
 * m_stream stays open from page to page. A short page or a DbError marks the model complete, after
 * which canFetchMore is false and fetchPage is not called again through fetchMore.
 */
#include "db/resultmodel.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

#include "db/statements.h"

ResultModel::ResultModel(DbSession session, QString query, QObject* parent)
    : QAbstractTableModel(parent), m_session(std::move(session)), m_query(std::move(query))
{
    // Either capability makes each page a statement that finishes; any other engine keeps one
    // query open. If the dialect cannot be had, the model starts complete with no rows, and
    // lastError gives the reason.
    try {
        const SqlDialect& sql = m_session.dialect();
        m_paged = sql.supports(Capability::OpenReadBlocksWriters) || sql.supports(Capability::DriverBuffersResults);
    } catch (const DbError& error) {
        m_lastError = error.description();
        m_complete = true;
        return;
    }
    fetchPage();
}

ResultModel::~ResultModel() = default;

int ResultModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: only the root index has rows or columns, so a view never asks for children of
    // a cell.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ResultModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant ResultModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const auto& row = m_rows.at(size_t(index.row()));
    return size_t(index.column()) < row.size() ? row[size_t(index.column())] : QVariant();
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < m_columns.size() ? QVariant(m_columns.at(section)) : QVariant();
    // Row headers count from 1, so section 0 shows 1.
    return section + 1;
}

bool ResultModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && !m_complete;
}

void ResultModel::fetchMore(const QModelIndex& parent)
{
    if (canFetchMore(parent))
        fetchPage();
}

void ResultModel::fetchPage()
{
    std::vector<std::vector<QVariant>> page;
    try {
        // Runs before any statement of this page is sent on the session's connection, paged or
        // streamed.
        m_session.yieldReaders();
        QSqlQuery* query = m_stream.get();
        QSqlQuery pageQuery(m_session.database());
        if (m_paged) {
            pageQuery.setForwardOnly(true);
            // The offset is the number of rows already held. With kPageSize 256, the third page
            // asks for rows from offset 512, 256 at most.
            RunStatement(pageQuery, m_session.dialect().pageOfRows(m_query, kPageSize, qint64(m_rows.size())));
            query = &pageQuery;
        } else if (!query) {
            // Only the first page of a streamed model runs the query; later pages find m_stream
            // set and go on calling next() on it.
            m_stream = std::make_unique<QSqlQuery>(m_session.database());
            m_stream->setForwardOnly(true);
            RunStatement(*m_stream, m_query);
            query = m_stream.get();
        }
        // Headers come from the first statement that reports columns. beginInsertColumns needs at
        // least one column, so a record with none leaves m_columns empty for the next page to try
        // again.
        if (m_columns.isEmpty()) {
            const QSqlRecord record = query->record();
            QStringList columns;
            for (int i = 0; i < record.count(); ++i)
                columns << record.fieldName(i);
            if (!columns.isEmpty()) {
                beginInsertColumns({}, 0, int(columns.size()) - 1);
                m_columns = columns;
                endInsertColumns();
            }
        }
        while (int(page.size()) < kPageSize && query->next()) {
            std::vector<QVariant> row;
            row.reserve(size_t(m_columns.size()));
            for (int i = 0; i < m_columns.size(); ++i)
                row.push_back(query->value(i));
            page.push_back(std::move(row));
        }
        // A page shorter than kPageSize ends the result. For 600 rows the pages hold 256, 256 and
        // 88, and the third sets m_complete. For exactly 512 rows a third fetch finds none and
        // ends it then.
        if (int(page.size()) < kPageSize) {
            m_complete = true;
            m_stream.reset();
        }
        if (m_paged)
            pageQuery.finish();
    } catch (const DbError& error) {
        m_lastError = error.description();
        m_complete = true;
        m_stream.reset();
    }
    // beginInsertRows needs last >= first, so an empty page inserts nothing and sends no signal.
    if (page.empty())
        return;
    const int first = int(m_rows.size());
    beginInsertRows({}, first, first + int(page.size()) - 1);
    for (auto& row : page)
        m_rows.push_back(std::move(row));
    endInsertRows();
}
