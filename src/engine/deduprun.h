#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "db/dbresultset.h"
#include "db/sqldialect.h"
#include "engine/dedupcopy.h"
#include "engine/duplicategroups.h"
#include "engine/rowkeys.h"

class CancelToken;
class ErrorTrap;

// The number of a row as a key query gives it: an integer, an exact number's text, or a PostgreSQL ctid
// "(block,offset)", kept as one number that rises with both. Throws DbError for anything else.
qint64 RowNumberOf(const StoredValue& value, qint64 row);

// One run of BuildDeduplicatedCopy: its objects, and the steps that the run's shapes are made of. Each
// step runs under the trap with its own line: a step that later steps depend on stops the run when it
// fails, and every step is skipped once the run has stopped. Lives for one run, on the calling thread.
class DedupRun
{
public:
    DedupRun(const DedupRequest& request, ErrorTrap& trap, const DedupProgressFn& progress, CancelToken* cancel,
             const ReplaceQuestionFn& askToReplace);

    // Lines 100-116: the run's objects, the checks of the request and the connection's settings.
    void prepare();
    // Line 118: connects (waiting while another run in the same schema is under way, where the engine
    // lets runs wait for each other), reads the chosen table's columns, refuses what the engine cannot do
    // (RefuseRequest by the engine's own rules, a temporary column the table already has, a table of the
    // new name that may not be replaced: the result then says refused, with no report), and learns how the
    // rows are numbered here: for a row identity, under which name; where the table has none or its columns
    // hide every name of it, by a numbered read. False when the run has stopped.
    bool connect();
    RowNumbering numbering() const { return m_numbering; }
    RunPlan plan() const { return m_plan; }
    bool dryRun() const { return m_options.dryRun; }
    bool trapStopped() const;

    // Server plan, line 120: the chosen table's rows counted, in the snapshot the copy then uses.
    void countRows();
    // Server plan, line 154: the copy of the first row of each group, which the database finds itself (and
    // the table of the other rows, where one is asked for).
    void makeCopyOfFirstRows();
    // Dry run, lines 146-148: the groups with repeats, counted by the database (server plan) or as the
    // search found them, and the rows of the first few read.
    void countGroupsOnServer();
    void sampleGroupsFound();

    // Lines 120-148: reads the chosen columns of every row of table with the row's number, in the order
    // of those numbers, and finds the numbers of the rows whose key repeats an earlier row's.
    void findDuplicates(const TableName& table);
    // Lines 150-152: drops the table of the new name when there is one (the user agreed to replace it), and
    // so the table for the removed rows.
    void replaceListedTable();
    // Lines 156-158: a fresh temporary sequence.
    void makeSequence();
    // Line 154: the copy, made by the dialect's statement (built inside the step, which refuses a name
    // no statement can carry).
    bool makeCopy(const std::function<QString(const SqlDialect&)>& statement);
    // Line 154: the copy without the rows found to repeat an earlier one (row identity or numbered read),
    // which ends the snapshot that the key read began.
    void makeCopyLeavingDuplicatesOut();
    // Lines 160-162: the copy's temporary column, numbered from the sequence.
    void numberCopyFromSequence();
    // The index on the copy's temporary column, then lines 120-148 on the copy.
    void findDuplicatesInCopy();
    // Line 154: the table for the removed rows, where one is asked for: the copy's rows of the duplicates'
    // numbers, before they are deleted, without the number column.
    void copyRemovedRowsFromCopy();
    // Lines 170-174: the duplicates deleted from the copy by number, in batches. A failure stops the run.
    void deleteDuplicates();
    // Line 178: the copy's temporary index and column dropped. A failure stops the run.
    void dropNumbering();
    // Line 180, then the result: the new table's rows, open for the grid when they could be read. A
    // cancelled run first removes what it made.
    DedupResult finish();

    const TableName& newName() const { return m_newName; }
    const TableName& sourceTable() const { return m_source; }

private:
    struct Column
    {
        QString name;
        ColumnType type;
        bool hidden; // left out by SELECT *
    };

    void tell(DedupStage stage);
    [[noreturn]] void refuse(const QString& why);
    void checkRequest();
    void checkTablesToMake();
    // DROP TABLE of a table the run makes; never of the chosen table, whoever asks.
    void dropOwnTable(const TableName& table);
    // The new table holds exactly its rows from here on: a Cancel that comes later changes nothing.
    void tableFinished();
    // After a run that did not finish: which of its tables the database holds now.
    void checkWhatIsLeft();
    // A table is about to be made or dropped (a rollback undoes it inside the snapshot, nothing outside).
    void wroteTables();
    void commitSnapshot();
    void checkCancel() const;
    void watchLockWaits();
    void connectForCancel();
    void removeWhatWasMade();
    void readColumns();
    qint64 estimatedRows();
    void checkLimits() const;
    void chooseNumbering();
    void choosePlan();
    void beginSnapshot();
    bool hasColumn(const QString& name) const;
    QString freeName(const QString& base) const;
    bool tableExists(const TableName& name);
    // Why the server plan would not compare the keys exactly as the client does, in words; empty where it
    // would. Learns the code points the server's text expressions must map (m_foldingExceptions).
    QString whyNotOnServer();
    QString whyTextsDifferOnServer();
    // The server plan's grouping key of the chosen columns.
    QString groupingKey() const;
    QStringList visibleColumns() const;
    // The chosen table as a row source named s, and what names its rows there: the row identity, or the
    // number of the numbered read.
    QString rowSource() const;
    QString rowIdentity() const;
    QString keyQuery(const TableName& table) const;
    void readKeys();
    QVariantList rowValues(const DbResultSet& rows) const;
    DedupResult finishDryRun();
    QStringList statementsOfARun() const;
    QStringList statementsOfANumberedCopy(RowNumbering numbering) const;

    const DedupRequest& m_request;
    const DedupOptions& m_options;
    const KeyRule m_rule;
    // Taken once, so every statement addresses the same tables; their schema is the one the table list
    // lists, once connected.
    TableName m_source;
    TableName m_newName;
    TableName m_removedTo; // the table of the removed rows; no name where none is asked for
    const ReplaceQuestionFn& m_askToReplace;
    ErrorTrap& m_trap;
    const DedupProgressFn& m_progress;
    CancelToken* m_cancel;
    const int m_failuresBefore;
    DedupProgress m_state;
    DbSession m_session;
    DedupResult m_result;      // its rows serve the key query first, then the final read
    RowKeys m_keys;            // builds one key at a time
    qint64 m_expectedRows = 0; // the database's estimate of the chosen table's rows
    // The numbers (or identities) of the rows that repeat an earlier row, highest first.
    QList<qint64> m_duplicates;
    const SqlDialect* m_dialect = nullptr;
    RowNumbering m_numbering = RowNumbering::SequenceAfterCopy;
    std::optional<RowNumbering> m_copyNumbering; // a dry run's: how the run would number its copy
    RunPlan m_plan = RunPlan::Client;
    QString m_number; // the column, row identity or numbered read's name that holds each row's number
    bool m_indexMade = false;
    bool m_finished = false;        // the new table holds exactly its rows
    bool m_wroteInSnapshot = false; // a table was made or dropped inside the snapshot, so a rollback undoes it
    bool m_tablesCommitted = false; // a table was made or dropped for good (or the commit of one was sent)
    bool m_droppedOld = false;      // a table of the new name that was there was dropped, for good
    bool m_inSnapshot = false;      // the key read's snapshot, open until the copy commits it
    bool m_newNameExists = false;   // a table of the new name was there when the run connected
    bool m_removedToExists = false;
    bool m_replaceNew = false; // the user agreed to replace that table
    bool m_replaceRemoved = false;
    QList<DuplicateGroups::Group> m_samples; // a dry run's, as numbers
    bool m_sequenceMade = false;
    bool m_othersWaiting = false; // other runs in the schema wait for this one
    QList<Column> m_columns;      // the chosen table's columns, hidden ones included
    ColumnTypes m_types;          // their types
    // The code points whose folding the server's expressions map to the client's (server plan).
    FoldingExceptions m_foldingExceptions;
};
