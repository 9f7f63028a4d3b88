#include "dedupcopy.h"

#include <exception>
#include <vector>

#include <QSet>

#include "db/oracle.h"
#include "engine/rowkeys.h"
#include "shell/errortrap.h"

namespace {

// How the copy's rows get the numbers that the deletions address.
enum class Numbering {
    Sequence,     // a temporary column filled from a sequence
    RowIdentity,  // the engine's own row identity of the fresh copy (1, 2, ... in the source's order)
    NumberedCopy, // the copy is made with a numbered temporary column
};

// A stretch of several numbered lines run as one dependent step: a failure is reported with the line
// the stretch had reached, through the trap, and stops the run.
bool runLines(ErrorTrap& trap, const int& line, const std::function<void()>& action)
{
    if (trap.stopped())
        return false;
    std::exception_ptr failure;
    try {
        action();
        return true;
    } catch (...) {
        failure = std::current_exception();
    }
    return trap.dependentStep(line, [&] { std::rethrow_exception(failure); });
}

// The first name under which the table's row identity is not hidden by a column of its own; empty when
// the engine has none or every such name is taken. taken receives the table's column names, lower-case,
// and textOnly those of them that can hold only texts and nulls.
QString freeRowIdentity(const DbSession& session, const SqlDialect& dialect, const QString& table, QSet<QString>& taken,
                        QSet<QString>& textOnly)
{
    const QStringList candidates = dialect.rowIdentityNames();
    if (candidates.isEmpty())
        return {};
    DbResultSet names;
    names.Open(dialect.columnNamesOf(table), session);
    while (!names.Eof()) {
        const QString name = names.Fields(0).Value().toString().toLower();
        taken.insert(name);
        if (names.Fields(1).Value().toInt() == 1)
            textOnly.insert(name);
        names.MoveNext();
    }
    names.Close();
    for (const QString& candidate : candidates) {
        if (!taken.contains(candidate.toLower()))
            return candidate;
    }
    return {};
}

} // namespace

QString RefuseNewName(const QString& newName, const QString& table)
{
    if (newName.isEmpty())
        return QStringLiteral("No name was given for the new table. Please type one.");
    if (newName == table)
        return QStringLiteral("The new table cannot have the name of the chosen table (%1), which is never "
                              "replaced. Please type another name.")
            .arg(table);
    if (newName.contains(u'"'))
        return QStringLiteral("The new table's name contains a double quote (\"), which a table name cannot "
                              "hold. Please type another name.");
    return {};
}

QList<QList<qint64>> DeletionBatches(const QList<qint64>& positions, int batchSize)
{
    QList<QList<qint64>> batches;
    for (qsizetype first = 0; first < positions.size(); first += batchSize)
        batches.append(positions.mid(first, batchSize));
    return batches;
}

DedupResult BuildDeduplicatedCopy(const DedupRequest& request, ErrorTrap& trap, const DedupProgressFn& progress)
{
    DedupResult result;
    const int failuresBefore = trap.failures();
    DedupProgress state;
    const auto tell = [&](DedupStage stage) {
        state.stage = stage;
        if (progress)
            progress(state);
    };

    // The name is taken once, so every statement addresses the same table.
    const QString newName = request.newName;
    DbSession session;
    DbResultSet& rows = result.rows;
    RowKeys keys;
    QList<qint64> duplicates; // numbers (or identities) of the rows that repeat an earlier row, highest first
    const SqlDialect* dialect = nullptr;
    Numbering numbering = Numbering::Sequence;
    QString number = kTempColumnName; // the column or row identity that holds each row's number
    bool indexMade = false;
    QSet<QString> sourceColumns;   // lower-case, where the engine lists them (SQLite)
    QSet<QString> textOnlyColumns; // those of them that hold only texts and nulls

    // Lines 120-148: the chosen columns of every row of table with the number of the row, read in the
    // order of those numbers, then the numbers of the rows whose key repeats an earlier row's.
    const auto findDuplicates = [&](const QString& table) {
        trap.dependentStep(120, [&] {
            tell(DedupStage::ReadingKeys);
            // SQLite reads a quoted name that matches no column as a text, which would make every row
            // a repeat of the first.
            for (const QString& column : request.columns) {
                if (!sourceColumns.isEmpty() && !sourceColumns.contains(column.toLower()))
                    throw DbError(QStringLiteral("The table %1 has no column named %2.").arg(request.table, column));
            }
            rows.setReadOnce(true);
            rows.Open(dialect->numberedKeyQuery(table, number, request.columns, textOnlyColumns), session,
                      adOpenDynamic, adLockOptimistic);
        });
        std::vector<qint64> numbers; // the number of the row behind each key
        int line = 122;
        runLines(trap, line, [&] {
            const int count = rows.RecordCount();
            state.rowsTotal = count;
            keys.reserve(count);
            numbers.reserve(size_t(count));
            line = 128;
            const int fields = rows.Fields().count();
            const bool bytesAreText = dialect->keyTextAsBytes();
            for (int i = 0; i < count; ++i) {
                line = 124;
                if ((i & 255) == 0) {
                    state.rowsRead = i;
                    tell(DedupStage::ReadingKeys);
                }
                line = 132;
                const QVariant rowNumber = rows.Fields(0).Value();
                bool isNumber = rowNumber.typeId() == QMetaType::LongLong;
                numbers.push_back(isNumber ? *static_cast<const qlonglong*>(rowNumber.constData())
                                           : rowNumber.toLongLong(&isNumber));
                if (!isNumber)
                    throw DbError(QStringLiteral("The number of row %1 could not be read.").arg(i + 1));
                keys.beginKey();
                for (int j = 1; j < fields; ++j) {
                    QByteArrayView bytes;
                    if (bytesAreText && rows.FieldBytes(j, bytes))
                        keys.appendBytes(bytes);
                    else
                        keys.appendValue(rows.Fields(j).Value());
                }
                line = 138;
                keys.endKey();
                line = 142;
                rows.MoveNext();
            }
            state.rowsRead = count;
            tell(DedupStage::ReadingKeys);
        });
        trap.dependentStep(146, [&] {
            tell(DedupStage::Searching);
            const QList<int> positions = FindDuplicateRows(keys, [&] { tell(DedupStage::Searching); });
            duplicates.reserve(positions.size());
            for (const int position : positions)
                duplicates.append(numbers[size_t(position - 1)]);
            state.duplicatesFound = duplicates.size();
            keys = RowKeys();
            tell(DedupStage::Searching);
        });
        trap.step(148, [&] { rows.Close(); });
    };

    trap.step(100, [&] { session = DbSession(); });
    trap.step(102, [&] { rows = DbResultSet(); });
    trap.step(104, [&] { keys = RowKeys(); });
    // The page refuses these names too; a run must never replace the chosen table whatever calls it.
    trap.dependentStep(104, [&] {
        const QString refusal = RefuseNewName(newName, request.table);
        if (!refusal.isEmpty())
            throw DbError(refusal);
    });
    trap.step(112, [&] { session.setCursorLocation(adUseClient); });
    trap.step(114, [&] { session.setCommandTimeout(5000); });
    trap.step(116, [&] { session.setConnectionTimeout(5000); });
    trap.dependentStep(118, [&] {
        tell(DedupStage::Connecting);
        session.Open(BuildConnectionString(request.settings));
        dialect = &session.dialect();
        if (dialect->createSequence(kTempSequenceName).isEmpty()) {
            const QString identity = freeRowIdentity(session, *dialect, request.table, sourceColumns, textOnlyColumns);
            numbering = identity.isEmpty() ? Numbering::NumberedCopy : Numbering::RowIdentity;
            if (!identity.isEmpty())
                number = identity;
        }
    });

    // Where each row of the chosen table can be named by its identity, the keys are read from the chosen
    // table and the copy leaves the repeated rows out; otherwise the copy's rows are numbered, the keys are
    // read from the copy in the order of those numbers, and the repeated rows are deleted by number.
    // Either way the rows left out are exactly those found to repeat an earlier one.
    if (numbering == Numbering::RowIdentity)
        findDuplicates(request.table);

    if (trap.test(150, [&] { return request.newNameListed; }))
        trap.dependentStep(152, [&] {
            tell(DedupStage::Copying);
            session.Execute(dialect->dropTable(newName));
        });
    // Where the copy is numbered as it is made, the sequence comes first.
    const bool numberWhileCopying = numbering == Numbering::Sequence && dialect && dialect->numbersWhileCopying();
    const auto makeSequence = [&] {
        trap.step(156, [&] {
            tell(DedupStage::Numbering);
            DropSequence(request.settings, kTempSequenceName);
        });
        trap.dependentStep(158, [&] { session.Execute(dialect->createSequence(kTempSequenceName)); });
    };
    if (numberWhileCopying)
        makeSequence();

    trap.dependentStep(154, [&] {
        tell(DedupStage::Copying);
        if (numberWhileCopying) {
            session.Execute(dialect->copyTableNumberedFrom(newName, request.table, kTempColumnName, kTempSequenceName));
            result.tableMade = true;
            return;
        }
        switch (numbering) {
        case Numbering::RowIdentity:
            session.Execute(dialect->copyTableWithout(newName, request.table, number, duplicates));
            state.rowsDeleted = duplicates.size();
            break;
        case Numbering::NumberedCopy:
            session.Execute(dialect->copyTableNumbered(newName, request.table, kTempColumnName));
            break;
        case Numbering::Sequence:
            session.Execute(dialect->copyTable(newName, request.table));
            break;
        }
        result.tableMade = true;
    });
    if (numbering == Numbering::RowIdentity)
        duplicates.clear();

    if (numbering == Numbering::Sequence && !numberWhileCopying) {
        makeSequence();
        trap.dependentStep(160, [&] { session.Execute(dialect->addNumberColumn(newName, kTempColumnName)); });
        trap.dependentStep(162,
                           [&] { session.Execute(dialect->numberRows(newName, kTempColumnName, kTempSequenceName)); });
    }
    if (numbering != Numbering::RowIdentity && !trap.stopped()) {
        // Only speeds up the deletions, which find the same rows without it (a leftover index of the
        // same name from an interrupted run makes this fail): its failure is not the run's.
        try {
            tell(DedupStage::Numbering);
            session.Execute(dialect->indexNumberColumn(newName, kTempColumnName, kTempIndexName));
            indexMade = true;
            const QString analyze = dialect->analyzeNumberColumn(newName, kTempColumnName);
            if (!analyze.isEmpty())
                session.Execute(analyze);
        } catch (const DbError&) {
        }
        findDuplicates(newName);
    }

    QList<QList<qint64>> batches;
    trap.step(170, [&] { batches = DeletionBatches(duplicates, dialect->deleteBatchSize()); });
    for (const QList<qint64>& batch : std::as_const(batches)) {
        trap.step(174, [&] {
            tell(DedupStage::Deleting);
            session.Execute(dialect->deleteRows(newName, number, batch));
            state.rowsDeleted += batch.size();
        });
    }

    if (numbering != Numbering::RowIdentity) {
        const QString dropIndex = dialect ? dialect->dropNumberIndex(kTempIndexName) : QString();
        if (indexMade && !dropIndex.isEmpty())
            trap.step(178, [&] { session.Execute(dropIndex); });
        trap.step(178, [&] { session.Execute(dialect->dropNumberColumn(newName, kTempColumnName)); });
    }
    const bool read = trap.step(180, [&] {
        tell(DedupStage::Finishing);
        rows.setReadOnce(false); // the grid reads these rows
        rows.Open(dialect->selectAll(newName), session, adOpenDynamic, adLockOptimistic);
        result.rowsInNewTable = rows.RecordCount();
    });
    if (!read)
        rows.Close(); // never hand the key query to the grid

    result.rowsRead = state.rowsRead;
    result.duplicatesRemoved = state.rowsDeleted;
    result.completed = !trap.stopped() && trap.failures() == failuresBefore;
    return result;
}
