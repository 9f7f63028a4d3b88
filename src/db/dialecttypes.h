#pragma once

// What SqlDialect's statements speak of: how rows are numbered and named, the columns' types, the
// engines' capabilities, a table's definition made again, and how the rows a copy leaves out reach the
// database.

#include <functional>
#include <utility>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "db/valuefamily.h"

// How a run gives the rows the numbers that its deletions (or its copy) address.
enum class RowNumbering {
    // The copy gets a temporary column, filled from a temporary sequence by one UPDATE.
    SequenceAfterCopy,
    // The copy is made with a temporary column numbered from a temporary sequence as the rows are copied.
    SequenceWhileCopying,
    // The engine's own row identity: the keys are read from the chosen table and the copy leaves the
    // repeated rows out, so nothing is numbered or deleted.
    RowIdentity,
    // The chosen table's rows are numbered by ROW_NUMBER() in the order a plain read gives them; the keys are
    // read with those numbers and the copy leaves the repeated ones out, both in one snapshot. Where a
    // table has no row identity, or its columns hide every name of it.
    NumberedRead,
};

// A column's type as tableColumns gives it: the declared type and its family.
struct ColumnType
{
    ColumnType() = default;
    ColumnType(QString declaredType, ValueFamily valueFamily = ValueFamily::Unknown, QString storageClass = {})
        : declared(std::move(declaredType)), family(valueFamily), storage(std::move(storageClass))
    {}

    QString declared;
    ValueFamily family = ValueFamily::Unknown;
    // Where the engine turns every value written to the column into one storage class ("integer", "real",
    // "text"), that class: the server plan then need not compare the column's values with those of others.
    QString storage;
};
// The chosen table's columns' types, by column name.
using ColumnTypes = QHash<QString, ColumnType>;

// Code points that the database's own case folding (matchedText) folds otherwise than the client does,
// each with the client's folding: the database's text expressions then map them themselves.
using FoldingExceptions = QList<std::pair<char32_t, QString>>;

// What an engine can do, asked through SqlDialect::supports(). The run asks before it builds a statement that
// needs one, so a statement of a capability the engine lacks is never sent.
enum class Capability {
    Sequences,                 // CREATE SEQUENCE: the numbered copy's numbers come from one
    OpenReadBlocksWriters,     // a read left open keeps writers out, so grids read in statements that finish
    DroppingColumnDropsIndex,  // the number column goes with its index; otherwise DROP INDEX goes first
    DeletionsNeedStatistics,   // deletions find their rows by the number column's index only after ANALYZE
    PlainReadFollowsIdentity,  // a plain read gives rows in identity order, so the key query needs no ORDER BY
    SeesLockWaitsOfOthers,     // another connection can tell that the run's server process waits for a lock
    SerializesRuns,            // runs in one schema share their objects' names, so they wait for each other
    DriverKeepsTransactions,   // the driver begins and ends transactions itself (ODBC), not statements
    TagsKeyValues,             // the key query's values come as tagged texts the run decodes, where a driver
                               // would convert them (DecodeTaggedValue)
    FindsFirstRowsItself,      // the server plan: the database finds the first row of each group
    GroupsByNumberFunction,    // that plan's grouping key calls the connection's number function
    HoldsSnapshots,            // one snapshot holds the key read (or the count) and the copy together
    CopiesDefinitions,         // a table's definition is read from the catalogue and made again under another
                               // name (DedupOptions::keepDefinition)
    CleansInPlace,             // the removed rows move out of the chosen table in the run's transaction, with
                               // other writers kept out (DedupOptions::inPlace)
    DefinitionsCommit,         // CREATE and DROP commit the transaction under way, so a run makes its tables
                               // (empty) before the snapshot and fills them in it (emptyCopy, copyInto)
    TemporaryTablesHideTables, // a temporary table hides a table of its name, so the run's own gets a name
                               // none of the run's tables has (RowSource::exclusions)
    NullsComeFirst,            // ascending order puts nulls first and ORDER BY takes no NULLS FIRST or LAST
    DriverBuffersResults,      // Qt's driver holds a query's whole result first, so grids read page by page
    GroupsByWindow,            // the server plan finds groups by a window: IN (SELECT MIN(...) ... GROUP BY ...)
                               // is answered row by row there, several times slower
    CopiesTellTheirRows,       // CREATE TABLE ... AS SELECT reports the rows it copied (SQLite's does not)
    FillsListsInOrder,         // an IN list is built faster from names in order (appended to SQLite's B-tree)
};

// How a run names the rows it keys, copies and leaves out, built once per run (tableRows, numberedRows,
// rowsNumberedBy) and handed to every statement that does any of that, so each statement exists once for
// every way of naming rows. identity is valid in from, and a copy that selects selected from from gives
// the table's own columns in their order.
struct RowSource
{
    QString from;          // what FROM reads: a table or a numbered read, under the alias s where given one
    QString identity;      // the expression that names a row there
    QString selected;      // what a copy selects
    bool numbered = false; // rows named by numbers the run gave them (1, 2, ...), not the engine's identities
    // A copy into a table made beforehand with the chosen table's definition: the columns it fills, read
    // from the alias s (generated columns are computed there). Empty: the copy makes its table
    // (CREATE TABLE ... AS SELECT).
    QStringList into = {};
    // Capability::TemporaryTablesHideTables: the bare name of the temporary table that names the rows a copy
    // leaves out, chosen by the run; empty where the dialect's exclusionTable() serves.
    QString exclusions = {};
};

// A table's definition made again under another name (SqlDialect::definitionFor), as the statements that make
// it: what it needs first, the empty table, and once the rows are in, what is built on them.
struct TableDefinition
{
    QStringList prepare;   // before the table: sequences of its own
    QString create;        // the table: columns, types, defaults, NOT NULL, collations, generated columns
    QStringList columns;   // the columns a copy fills, in order: all but the generated ones
    QStringList afterRows; // keys, constraints and indexes built on the rows, counters set past the source's;
                           // where tables are made before the run's snapshot (Capability::DefinitionsCommit),
                           // sent right after the table, since sending them later would end the snapshot
    QString whyNot;        // why the table's definition cannot be copied, in words; nothing else is set then
};
// The rows of one catalogue query, each a list of its values: how a dialect reads what it renders.
using CatalogueReader = std::function<QList<QVariantList>(const QString& query)>;
// The name a copy gives an object of its own (an index, a key, a sequence) for the source's object of a name.
using ObjectNamer = std::function<QString(const QString& sourceObject)>;

// How the identities of the rows a copy leaves out reach the database, never as a literal list in a
// statement: a function of the connection that knows them (SQLite), or a temporary table filled in bulk.
enum class ExclusionBinding { ConnectionFunction, TemporaryTable };
