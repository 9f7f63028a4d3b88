#pragma once

#include <memory>
#include <vector>

#include <QAbstractTableModel>
#include <QStringList>
#include <QVariant>

#include "db/dbsession.h"

class QSqlQuery;

// Read-only rows of one query for a grid, fetched a page at a time as the grid asks for more, so a table
// of a million rows shows at once without being loaded. Holds its DbSession until it is deleted. Where the
// engine's open readers would block writers (SQLite), every page is a statement that finishes; elsewhere
// one forward-only query stays open.
class ResultModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int kPageSize = 256;

    ResultModel(DbSession session, QString query, QObject* parent = nullptr);
    ~ResultModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent = {}) const override;
    void fetchMore(const QModelIndex& parent = {}) override;

    // The description of the last failed fetch; empty while reading went well.
    QString lastError() const { return m_lastError; }

private:
    void fetchPage();

    DbSession m_session;
    QString m_query;
    QStringList m_columns;
    std::vector<std::vector<QVariant>> m_rows;
    std::unique_ptr<QSqlQuery> m_stream;
    bool m_paged = false;
    bool m_complete = false;
    QString m_lastError;
};
