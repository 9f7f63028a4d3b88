#include "pages/form4.h"

#include <QHeaderView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>

#include "engine/runoutcome.h"
#include "pages/statusline.h"
#include "shell/messages.h"
#include "shell/windowroutines.h"

// What "Finish" would do, with nothing written. Its failures are its own: told in plain words, not as an
// error of "Finish".
void Form4::PreviewButton_Click()
{
    if (m_run || m_state == State::Done)
        return;
    const DedupRequest request = requestOfThePage(true);
    if (!mayRun(request))
        return;
    setRunning(true);
    setMousePointer(Hourglass);
    PushButton4->setCursor(Qt::ArrowCursor);
    QStringList failures;
    const DedupResult result =
        runInBackground(request, [&](const QString& description, const QString&, int) { failures << description; });
    setRunning(false);
    setMousePointer(DefaultPointer);
    if (result.completed) {
        showPreview(request, result);
        return;
    }
    const QString outcome = DescribeUnfinishedRun(request, result);
    setStatus(BriefOutcome(request, result), outcome);
    if (!result.cancelled)
        Messages::current().inform(this, failures.isEmpty() ? outcome : outcome + u' ' + failures.join(u' '));
}

// The counts below the name; each sample group's rows in the grid, the kept row first.
void Form4::showPreview(const DedupRequest& request, const DedupResult& result)
{
    setStatus(BriefOutcome(request, result), DescribeOutcome(request, result));
    m_preview = std::make_unique<QStandardItemModel>(0, int(result.sampleColumns.size()) + 1);
    m_preview->setHorizontalHeaderLabels(QStringList{QString()} + result.sampleColumns);
    const auto addRow = [&](const QString& what, const QVariantList& values) {
        QList<QStandardItem*> row{new QStandardItem(what)};
        for (const QVariant& value : values) {
            row << new QStandardItem(value.isNull() ? QStringLiteral("(null)") : value.toString());
            row.last()->setToolTip(row.last()->text()); // a long value is cut in its cell
        }
        m_preview->appendRow(row);
    };
    for (qsizetype g = 0; g < result.sampleGroups.size(); ++g) {
        const DuplicateGroupSample& group = result.sampleGroups[g];
        if (!group.kept.isEmpty()) // none is kept of a group with "None of a repeated group"
            addRow(QStringLiteral("%1: kept").arg(g + 1), group.kept);
        for (const QVariantList& repeat : group.repeats)
            addRow(QStringLiteral("%1: removed").arg(g + 1), repeat);
    }
    DataGrid1->setModel(m_preview.get());
    // The key columns first and wide enough for their values: they show why rows were grouped.
    QHeaderView* header = DataGrid1->horizontalHeader();
    int shownAt = 1;
    for (const QString& key : request.columns) {
        const int column = int(result.sampleColumns.indexOf(key)) + 1;
        if (column == 0)
            continue;
        header->moveSection(header->visualIndex(column), shownAt++);
        DataGrid1->resizeColumnToContents(column);
    }
    DataGrid1->resizeColumnToContents(0);
}
