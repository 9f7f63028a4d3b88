#pragma once

#include <utility>

#include <QList>
#include <QString>
#include <QStringList>

#include "db/datasource.h"
#include "db/dialecttypes.h"
#include "db/keyrule.h"
#include "db/tablename.h"

// Renders every statement text the program sends, for one database engine, and says what the engine can
// do. Names passed in are the user's table and column names as the database lists them; quoting happens
// here and nowhere else. A statement of a capability the engine lacks throws DbError.
class SqlDialect
{
public:
    virtual ~SqlDialect() = default;
    // The statements of an engine, as its own driver reaches it or through an ODBC driver (which changes
    // what a connection offers and how values arrive; see odbcdialects.h).
    static const SqlDialect& forEngine(DbEngine engine, bool throughOdbc = false);

    // How the connection reaches the engine, in words, where it is not the engine's own driver or ODBC.
    virtual QString routeName() const { return {}; }

    // --- What the engine can do ---
    virtual DbEngine engine() const = 0;
    virtual bool supports(Capability capability) const = 0;
    // How a run numbers rows here; RowIdentity falls back to NumberedRead where the identity is hidden.
    virtual RowNumbering rowNumbering() const = 0;
    // The most positions one deletion may list.
    virtual int deleteBatchSize() const = 0;
    // The longest name a table may have, in bytes of UTF-8; 0 where the engine sets no limit.
    virtual int maxNameBytes() const = 0;
    // The most columns one query may return.
    virtual int maxResultColumns() const = 0;
    // Whether two column names name the same column, by the engine's own rule.
    virtual bool sameColumnName(const QString& a, const QString& b) const;
    // Whether two table names of one schema name the same table, by the engine's own rule.
    virtual bool sameTableName(const QString& a, const QString& b) const { return sameColumnName(a, b); }

    // --- Names ---
    // A name as a quoted identifier. Throws DbError for a name holding a double quote, which no
    // quoting can carry.
    QString quoteIdentifier(const QString& name) const;
    // A table as statements name it: its quoted name, behind its quoted schema where one is given (see
    // tableSchema). Throws DbError as quoteIdentifier does.
    virtual QString quoteTable(const TableName& table) const;
    // The schema that the table list lists and a bare name reaches: a fixed one (defaultSchema), or one
    // row, one column asked of the connection (schemaQuery, where that is not empty); empty where names
    // stay bare.
    virtual QString defaultSchema() const { return {}; }
    virtual QString schemaQuery() const { return {}; }
    // A text as a string literal, apostrophes doubled.
    static QString quoteLiteral(const QString& text);
    // The letters that are their own lower case but fold to another (final sigma, long s, Cherokee, ...),
    // and what they fold to, at the same places: the step from lower case to case folding.
    static const std::pair<QString, QString>& foldingBeyondLowerCase();
    // The character that opens a code point's mark while a text expression maps FoldingExceptions, and
    // the number of digits after it: a text's own escape character becomes the mark 0.
    static constexpr char16_t kFoldingEscape = u'~';
    static constexpr int kFoldingMarkDigits = 3;
    // The most code points a text expression maps (each costs a replace() per value and pass).
    static constexpr int kMostFoldingExceptions = 32;

    // --- The pages ---
    // The tables the connected user owns, one name per row in column 0, in the database's own order.
    virtual QString tableList() const = 0;
    // The column names of a table, one per row in column 0, in the table's own column order. Throws
    // DbError for a name holding a double quote.
    virtual QString columnList(const TableName& table) const = 0;
    // Every row and column of a table, for the preview. Throws DbError for a name holding a double quote.
    QString preview(const TableName& table) const;
    // One row, one column: how many of the user's tables have this name, by the engine's own rule.
    virtual QString tableNamed(const TableName& name) const = 0;
    // One row, one column: the number of rows the query returns.
    virtual QString countRows(const QString& query) const;
    // The rows offset .. offset+limit-1 of a query, as a statement that finishes (openReadBlocksWriters).
    virtual QString pageOfRows(const QString& query, int limit, qint64 offset) const;

    // --- The de-duplication run. {new} is the new table, {src} the chosen one; number is the column (or
    // row identity) that numbers the copy's rows. ---
    // DROP TABLE "{new}"
    QString dropTable(const TableName& table) const;
    // CREATE TABLE "{new}" AS SELECT * from "{src}": a copy of the columns and rows, in the source's order.
    QString copyTable(const TableName& newTable, const TableName& source) const;
    // The rows a copy leaves out (RowIdentity and NumberedRead) are named in a set (exclusionBinding): a
    // function exclusionSet(identity) giving 1 for a member, or a temporary table exclusionSet (id).
    virtual ExclusionBinding exclusionBinding() const;
    QString exclusionSet() const { return QStringLiteral("verallion_excluded"); }
    // The temporary table, named where no table of the user's can shadow it.
    virtual QString exclusionTable() const { return exclusionSet(); }
    // TemporaryTable: the statements that make and fill it, in the order they run: in bulk from the client
    // library's own transfer where the route has one (fillExclusionsInBulk: its data are the identities'
    // texts, a line each), else by rows of at most deleteBatchSize().
    QStringList exclusionStatements(const RowSource& rows, const QList<qint64>& identities) const;
    virtual QString fillExclusionsInBulk() const { return {}; }
    // A row's name as the database writes it: a number as it is, PostgreSQL's ctid as "(block,offset)".
    virtual QString identityText(const RowSource& rows, qint64 identity) const;

    // --- Rows, named as the run names them ---
    // The chosen table under the alias s, each row named by the engine's own identity (identityName: a
    // name a query reaches it under, such as rowid or ctid).
    virtual RowSource tableRows(const TableName& table, const QString& identityName) const;
    // A plain read of the table that numbers its rows 1, 2, ... in the order it gives them, as the column
    // number (a name the table does not have), under the alias s; columns are the table's own.
    virtual RowSource numberedRows(const TableName& table, const QString& number, const QStringList& columns) const;
    // Where the engine numbers a view's rows otherwise than a table's: one row saying whether the table is a
    // view (1) or not (0), and the view's rows numbered as numberedRows does. Empty: read alike.
    virtual QString isView(const TableName&) const { return {}; }
    virtual RowSource viewRows(const TableName& table, const QString& number, const QStringList& columns) const
    {
        return numberedRows(table, number, columns);
    }
    // A table (the numbered copy) whose rows a column of its own numbers.
    RowSource rowsNumberedBy(const TableName& table, const QString& column) const;
    // The keys with the name of their row as the first column, in the order order says (keepOrder; by
    // default the row's name; "-" for the order a plain read gives, Capability::PlainReadFollowsIdentity).
    // types gives each column's type (by name, as tableColumns lists it).
    QString keyQuery(const RowSource& rows, const QStringList& columns, const ColumnTypes& types = {},
                     const QString& order = {}) const;
    // The copy of the rows not in the set (of every row where the set is empty: none), in the table's order.
    QString copyExcluding(const TableName& newTable, const RowSource& rows, bool none) const;
    // The copy of only the rows in the set, for the table of the removed rows (of no row where it is empty).
    QString copyIncluding(const TableName& table, const RowSource& rows, bool none) const;
    // Capability::DefinitionsCommit: the table a copy then fills (copyExcluding, copyIncluding,
    // copyFirstOfEachGroup), made with the copy's columns and no rows.
    QString emptyCopy(const TableName& table, const RowSource& rows) const;
    // ALTER TABLE "{new}" ADD "{column}" INT
    QString addNumberColumn(const TableName& table, const QString& column) const;
    // An index on the number column, so the deletions find their rows without scanning the table.
    QString indexNumberColumn(const TableName& table, const QString& column, const QString& index) const;
    // Drops that index (where dropping the column does not).
    QString dropNumberIndex(const QString& index) const;
    // One row per column of a table, in its column order: the name, the declared type, whether it is a
    // hidden column that SELECT * leaves out (1) or not (0), and where the engine tells it, the family of
    // its values (ValueFamilyNamed). Throws DbError for a name holding a double quote.
    virtual QString tableColumns(const TableName& table) const = 0;
    // One chosen column as the key query reads it: its quoted name, or an expression that gives the value
    // in the form its family is compared in (a text without padding, the database's text form with every
    // digit of a value the driver would shorten).
    virtual QString keyColumn(const QString& column, const ColumnType& type) const;
    // A row's number or identity (an expression) as a query that reads it with the row reads it.
    virtual QString rowNumber(const QString& expression) const { return expression; }
    // The order that ranks the rows of a group, the kept row first: by identity (an expression) ascending to
    // keep the first, descending to keep the last; with orderBy, by that column first (ascending with nulls
    // first, or for the last the reverse) and by identity among equal values.
    QString keepOrder(const QString& identity, bool last, const QString& orderBy) const;
    // A row source of a FROM clause (a quoted table or a query in brackets) under a name.
    virtual QString aliased(const QString& source, const QString& alias) const;
    // One row, one column: the value of an expression that reads no table.
    virtual QString selectValue(const QString& expression) const;
    // One row, one column: about how many rows the table holds (statistics where the engine keeps them),
    // for the room the keys take. identity names the row identity where there is one.
    virtual QString estimatedRows(const TableName& table, const QString& identity) const;
    // DELETE FROM "{new}" WHERE "{number}" IN (p1, p2, ...)
    QString deleteRows(const TableName& table, const QString& number, const QList<qint64>& positions) const;
    // ALTER TABLE "{new}" DROP COLUMN "{column}"
    QString dropNumberColumn(const TableName& table, const QString& column) const;
    // SELECT * FROM "{new}"
    QString selectAll(const TableName& table) const;

    // Sequences (Capability::Sequences): CREATE SEQUENCE {name} START WITH 1, and its drop. The name is bare.
    virtual QString createSequence(const QString& name) const;
    virtual QString dropSequence(const QString& name) const;
    // SequenceAfterCopy: numbers every row from the sequence.
    virtual QString numberRows(const TableName& table, const QString& column, const QString& sequence) const;
    // SequenceWhileCopying: the copy with a last column numbered from the sequence as the rows are
    // copied, in the source's order.
    virtual QString copyTableNumberedFrom(const TableName& newTable, const TableName& source,
                                          const QString& numberColumn, const QString& sequence) const;
    // The names under which a query reaches a table's own row identity, first choice first (a column of the
    // same name hides it), and one row, one column, 1 when a table has such an identity at all, else 0.
    virtual QStringList rowIdentityNames() const;
    virtual QString hasRowIdentity(const TableName& table) const;
    // Where a copy is numbered (the sequence plans): the table of the removed rows, made empty with the
    // copy's columns, then filled with the copy's rows of the given numbers, in the order of the numbers.
    QString copyNoRows(const TableName& table, const TableName& source) const;
    QString insertNumberedRows(const TableName& table, const TableName& source, const QString& number,
                               const QList<qint64>& numbers) const;
    // --- The server plan: the database finds the first row of each group itself, in one statement. ---
    // The copy of the first row of each group, in the table's order: the statements in the order they run.
    // The first by order (keepOrder), by default the first of its group in the table's order; with none, only
    // the rows whose group has no other row (order then decides nothing). With removedTo, that table gets
    // the other rows.
    virtual QStringList copyFirstOfEachGroup(const TableName& newTable, const RowSource& rows,
                                             const QString& groupingKey, const QString& order = {},
                                             const TableName& removedTo = {}, bool none = false) const;
    // A dry run: one row with how many groups have repeats and how many rows those groups hold.
    QString countGroupsWithRepeats(const RowSource& rows, const QString& groupingKey) const;
    // A dry run: every column of the rows in groups with repeats, after three of the group's: the name of
    // the group's kept row (names[0]), the row's rank in its group from 1 (names[1]) and the group's rows
    // (names[2]); ranked by order, at most ranks rows of each group, groups by their kept row's name.
    QString rowsOfGroupsWithRepeats(const RowSource& rows, const QString& groupingKey, const QString& order,
                                    const QStringList& names, int ranks) const;
    // A dry run: the rows of the given names, the name first, then every column, by name.
    QString rowsWithIdentities(const RowSource& rows, const QList<qint64>& identities) const;
    QString numberFunction() const { return QStringLiteral("verallion_number"); }
    // What groups the rows by the key equality rule and the user's rule: expressions over the chosen columns
    // (types by name), each the form the client compares its column's values in (keyColumn); texts as
    // matchedText makes them.
    QString groupingKey(const QStringList& columns, const ColumnTypes& types, const KeyRule& rule = {},
                        const FoldingExceptions& exceptions = {}) const;
    // Why the grouping key cannot compare a column's values exactly as the client does, in a sentence; empty
    // where it can.
    virtual QString whyNotGroupedExactly(const QString& column, const ColumnType& type) const;
    // A text expression as rule compares it (TextForMatching), where the engine can say so; throws DbError
    // where it cannot. Trimmed, then lower case by the database's rules, then the step to case folding, the
    // code points of exceptions mapped around the lower case (each replaced by a mark before it, the mark by
    // the client's folding after). SQLite calls the connection's function textFunction(x), defined for the
    // run, instead.
    virtual QString matchedText(const QString& text, const KeyRule& rule,
                                const FoldingExceptions& exceptions = {}) const;
    QString textFunction() const { return QStringLiteral("verallion_text"); }
    // RowIdentity and NumberedRead: the snapshot that holds the key read and the copy together, so that no
    // other writer gets in between (statements run in order); and its end.
    virtual QStringList beginSnapshot(const TableName& table) const;
    // A snapshot for reads only (a dry run), which keeps no writer out.
    virtual QStringList beginReadSnapshot() const;
    // Around a read that meets each page of a table once (the key read), what keeps the connection from
    // holding pages it will not read again, and what gives it its room back.
    virtual QStringList beforeReadingOnce() const { return {}; }
    virtual QStringList afterReadingOnce() const { return {}; }
    // Before the count of the rows that opens a run's snapshot for the server plan: what lets the server
    // count them in parallel where a connection reads without (for the rest of the snapshot).
    virtual QStringList beforeCountingRows() const { return {}; }
    QString commit() const;
    QString rollback() const;
    // Capability::DriverKeepsTransactions: what gives the connection its own defaults back once the driver has ended a
    // snapshot's transaction.
    virtual QStringList afterDriverTransaction() const { return {}; }
    // Capability::SeesLockWaitsOfOthers: one row, one column, 1 while the server process waits for a lock, else 0.
    virtual QString lockWaitOf(int serverProcessId) const;
    // Capability::SerializesRuns: waits until no other run in the schema is under way, then keeps others waiting
    // until letOtherRunsGoOn (or until this connection closes).
    virtual QString waitForOtherRuns() const;
    virtual QString letOtherRunsGoOn() const;
    // Capability::DeletionsNeedStatistics: gathers the statistics of the number column.
    virtual QString analyzeNumberColumn(const TableName& table, const QString& column) const;

    // --- The definition kept (Capability::CopiesDefinitions) and the clean-up in place (CleansInPlace) ---
    // The definition of source made again for copy, as read through read from the catalogue, the copy's own
    // objects named by name. Throws DbError where the catalogue cannot be read.
    virtual TableDefinition definitionFor(const TableName& source, const TableName& copy, const CatalogueReader& read,
                                          const ObjectNamer& name) const;
    // One row per name taken in the table's schema by an object that shares the namespace of tables and
    // indexes: the name, and the table it belongs to (a table's is its own); a dropped table frees its own.
    virtual QString namesInSchema(const TableName& table) const;
    // What a delete of the table's rows would reach beyond them, each in a few words that name it (another
    // table's foreign key, a delete trigger); empty where nothing. Throws DbError as definitionFor does.
    virtual QStringList reachedByDeletes(const TableName& table, const CatalogueReader& read) const;
    // What keeps other writers out of the table for the rest of the snapshot (beginSnapshot), where it does
    // not already.
    virtual QStringList keepWritersOut(const TableName&) const { return {}; }
    // The rows in the set deleted from the table they are named in (RowIdentity).
    virtual QString deleteIncluded(const RowSource& rows) const;
    // What a table needs for rows named by the engine's own identity, in a few words (why a clean-up in place
    // found none).
    virtual QString rowIdentityNeeds() const { return {}; }
    // The server plan in place: the rows after the first of each group (by order, as copyFirstOfEachGroup
    // ranks them) copied into removedTo, made beforehand (rows.into), and deleted from the chosen table; the
    // statements in the order they run.
    virtual QStringList moveOthersOfEachGroup(const RowSource& rows, const QString& groupingKey, const QString& order,
                                              const TableName& removedTo, bool none = false) const;

protected:
    // Thrown for a statement of a capability the engine lacks.
    [[noreturn]] static void unsupported(const QString& what);
    // The parts of the set: its table, a batch of its rows, and the condition that a row of rows (by its
    // identity) is in the set (inSet), or is not.
    virtual QString makeExclusionTable(const RowSource& rows) const;
    virtual QString fillExclusions(const RowSource& rows, const QList<qint64>& identities) const;
    virtual QString exclusionTest(const RowSource& rows, bool inSet) const;
    // A row's name as a literal of a statement.
    virtual QString identityLiteral(const RowSource& rows, qint64 identity) const;
    // A copy's statement whose rows pass a condition, in the table's order (where a join could change it,
    // the dialect orders by the rows' names).
    virtual QString orderedCopy(const QString& statement, const RowSource& rows) const;
    // The start of a copy's statement, up to where its rows pass a condition: a new table of what rows selects
    // from rows, or the rows into a table made beforehand: with the definition kept (rows.into names the
    // columns it fills) or (Capability::DefinitionsCommit) the table emptyCopy made.
    virtual QString copyInto(const TableName& table, const RowSource& rows) const;
    // One column of the grouping key: key is the column as the key query reads it (keyColumn).
    virtual QString groupedColumn(const QString& key, const ColumnType& type, const KeyRule& rule,
                                  const FoldingExceptions& exceptions) const;
    // The parts of matchedText, each over a text expression: blanks (those TextForMatching trims) taken off
    // both ends, lower case, every occurrence of one text replaced by another, and letters translated one
    // for one (the texts as they are; the expressions quote them).
    virtual QString trimmedText(const QString& text) const;
    virtual QString lowerCaseText(const QString& text) const;
    virtual QString replacedText(const QString& text, const QString& from, const QString& to) const;
    virtual QString translatedText(const QString& text, const QString& from, const QString& to) const;
};
