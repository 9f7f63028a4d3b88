#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The key equality rule, written out a second time for the differential tests, independently of the
// engine's code: a table's rows are read back with their kinds, and the rows that the rule keeps (the first
// of each group of equal keys, in the table's order) are worked out here.

// A value as read back: its kind ("null", "integer", "real", "numeric", "text", "padded", "blob" or "other")
// and its exact content (digits for numbers, bytes for texts and blobs, the text form otherwise). A padded
// text is one of a fixed-length type, read with the blanks that fill it to its length.
struct TypedValue
{
    QString kind;
    QByteArray content;
    bool operator==(const TypedValue&) const = default;
};
using TypedRow = QList<TypedValue>;

// The user's options as the reference applies them: texts trimmed of blanks (space, tab, line ends) and
// case folded, null apart from the empty text, the last row of a group kept (or none of a group with
// repeats), the rows ranked by the integers (or nulls) of one column first.
struct ReferenceOptions
{
    bool ignoreCase = false;
    bool trim = false;
    bool nullDistinct = false;
    bool last = false;
    int orderColumn = -1;
    bool none = false;
};

// What the rule does to a table's rows: the indexes of the rows kept and of those removed, each in the
// table's order, and how many groups have repeats.
struct ReferenceOutcome
{
    QList<int> kept;
    QList<int> removed;
    qint64 groupsWithRepeats = 0;
};
ReferenceOutcome ReferenceRun(const QList<TypedRow>& rows, const QList<int>& keyColumns,
                              const ReferenceOptions& options = {});

// The indexes of the rows that the rule keeps, over the columns at the given indexes.
QList<int> ReferenceSurvivors(const QList<TypedRow>& rows, const QList<int>& keyColumns);

// Every row of a table of an SQLite file, in the order a plain read gives, each value with its kind.
QList<TypedRow> TypedSqliteRows(const QString& path, const QString& table);
