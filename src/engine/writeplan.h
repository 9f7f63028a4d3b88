#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "engine/runfacts.h"

// One statement a run writes with: the step it belongs to (the number error reports show), the stage it
// shows, its text, and what sending it means to the run.
struct PlannedStatement
{
    enum class Effect {
        Plain,              // nothing the outcome names changes
        DropsTableInTheWay, // a table of the new name that the user agreed to replace
        DropsRemovedInTheWay,
        MakesNewTable,
        MakesRemovedTable,
        FillsInBulk,   // the client library's own transfer, with the rows' names as its data
        Commits,       // ends the snapshot, with what it made
        DropsSequence, // on a connection of its own, its failure (none to drop) ignored
        MakesSequence,
        MakesIndex, // only speeds up what follows: its failure is not the run's
        Deletes,    // rows of the numbered copy, in one batch
    };
    int line;
    DedupStage stage;
    QString text;
    Effect effect = Effect::Plain;
    qint64 rows = 0; // Deletes: how many
    // MakesNewTable: a copy that makes the new table with all its rows and reports how many
    // (Capability::CopiesTellTheirRows), so they need not be counted again.
    bool tellsRows = false;
};
using StatementPlan = QList<PlannedStatement>;

// The writing statements of a run, in the order it sends them, for each way a run can make its tables. The
// run sends these and nothing else; a dry run shows the same lists for the rows it found. Made for the facts
// the run learned when it connected.
class WritePlan
{
public:
    WritePlan(const RunFacts& facts, const DedupOptions& options);

    // Steps 150-152: the tables in the way, dropped where the user agreed.
    StatementPlan replacingTables() const;
    // Step 154 where making a table ends a snapshot (Capability::DefinitionsCommit): the new table and the
    // table of the removed rows made empty before the snapshot (with the definition kept, with all of it),
    // which the copies then fill; else nothing.
    StatementPlan emptyTables() const;
    // The read of the chosen table's keys (or, for the server plan, its rows counted) in the snapshot that the
    // copy then uses.
    QString keyRead(const RowSource& rows, const QStringList& columns) const;
    QString rowCount() const;
    // Step 154, by identity or numbered read: the rows named in a set (where the engine takes it in a table),
    // the copy without them, the table of the removed rows, the end of the snapshot. With the definition
    // kept, each table is made with it first and filled, then its keys and indexes are built. In place, the
    // rows in the set move to the table of the removed rows instead, out of the chosen table.
    StatementPlan copyLeavingOut(const QList<qint64>& duplicates) const;
    // Step 154, the server plan: the database copies the first row of each group itself (in place: moves the
    // others out).
    StatementPlan copyOfFirstRows(const QString& groupingKey) const;
    // Steps 154-162, a copy numbered from a fresh sequence: after the copy (SequenceAfterCopy) or while it is
    // made (SequenceWhileCopying); then the index on the numbers and their statistics.
    StatementPlan numberedCopy(RowNumbering numbering) const;
    // The keys of the numbered copy, read by its numbers.
    QString keysOfTheCopy(const QStringList& columns) const;
    // Steps 154-178 on the numbered copy once its repeats are known (numbers, highest first): the table of
    // the removed rows, the deletions in batches, the numbering dropped.
    StatementPlan afterTheCopysSearch(const QList<qint64>& duplicates, bool indexMade) const;
    // The copy's rows as the run names them: by the numbers of its own column.
    RowSource copyRows() const;

    // What a run of these facts would send, for rows found to repeat (a dry run's).
    QStringList statementsOfARun(const QList<qint64>& duplicates, const QString& groupingKey,
                                 const QStringList& keyColumns) const;

    // The texts of a plan as the connection receives them (a commit as the engine sends it).
    QStringList texts(const StatementPlan& plan) const;

private:
    QString order(const QString& identity) const;
    // keepDefinition and inPlace: the chosen table's rows as they fill a table made with its definition; the
    // table made (with what it needs first); what is built on its rows.
    RowSource rowsInto(const TableDefinition& definition) const;
    StatementPlan made(const TableDefinition& definition, PlannedStatement::Effect effect) const;
    StatementPlan builtOnRows(const TableDefinition& definition) const;
    // Those two in the snapshot, where the engine does not make its tables before it.
    StatementPlan madeHere(const TableDefinition& definition, PlannedStatement::Effect effect) const;
    StatementPlan builtHere(const TableDefinition& definition) const;

    const RunFacts& m_facts;
    const DedupOptions& m_options;
    const SqlDialect& m_sql;
};
