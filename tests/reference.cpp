/*
 * Works out, apart from the engine, which rows the key-equality rule keeps, so tests can compare
 * the engine's result with it. TypedSqliteRows reads a SQLite table back as kinds and exact
 * contents. ReferenceRun ranks those rows and builds a key for each from the chosen columns. The
 * helpers in the anonymous namespace turn each value into a canonical part, so equal values
 * written differently give one key. A row is kept when it comes first in its key's group, or, with
 * the none option, when no other row shares its key.
 */
#include "reference.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QHash>
#include <QLocale>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

namespace {

double realOf(const QByteArray& text)
{
    if (text == "NaN")
        return std::numeric_limits<double>::quiet_NaN();
    // SQLite writes an infinite real as Inf.
    if (text == "Infinity" || text == "-Infinity" || text == "Inf" || text == "-Inf")
        return text.startsWith('-') ? -std::numeric_limits<double>::infinity()
                                    : std::numeric_limits<double>::infinity();
    return text.toDouble();
}

// Integral numbers as integers, others as plain decimals with the fewest digits that read back the same.
QByteArray realForm(double value)
{
    // NaN and the infinities get fixed words. Zero is tested before the integral case, so 0.0 and
    // -0.0 give the same "0" and share a key.
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-Infinity" : "Infinity";
    if (value == 0)
        return "0";
    // Integral values print with no fraction. The real 1e16 gives "10000000000000000", the same
    // text as the integer 10000000000000000, so the two land in one group.
    if (std::trunc(value) == value)
        return QString::number(value, 'f', 0).toLatin1();
    // With 'f' and FloatingPointShortest, 0.1 prints "0.1" while 0.1 + 0.2 prints
    // "0.30000000000000004", so the two stay apart.
    return QString::number(value, 'f', QLocale::FloatingPointShortest).toLatin1();
}

// Canonical text of an exact decimal. Example: "-001.500" loses its sign, its trailing zeros
// ("001.5") and its leading zeros ("1.5"), then gets its sign back: "-1.5". For "-0.00", the steps
// give "0.", then "0", and zero is returned without a sign.
QByteArray numericForm(QByteArray text)
{
    if (text == "NaN")
        return text;
    const bool negative = text.startsWith('-');
    if (negative)
        text.remove(0, 1);
    if (text.contains('.')) {
        while (text.endsWith('0'))
            text.chop(1);
        if (text.endsWith('.'))
            text.chop(1);
    }
    // Checking the second character keeps the zero before a point, so "0.5" stays as it is.
    while (text.size() > 1 && text.startsWith('0') && text.at(1) != '.')
        text.remove(0, 1);
    if (text == "0")
        return text;
    return negative ? "-" + text : text;
}

// Trimming removes the six C blank characters from both ends. Case folding needs the whole text to
// survive a UTF-8 round trip.
QByteArray matched(QByteArray text, const ReferenceOptions& options)
{
    if (options.trim) {
        const auto blank = [](char c) {
            return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
        };
        while (!text.isEmpty() && blank(text.front()))
            text.remove(0, 1);
        while (!text.isEmpty() && blank(text.back()))
            text.chop(1);
    }
    if (!options.ignoreCase)
        return text;
    const QString decoded = QString::fromUtf8(text);
    // Invalid bytes would decode to U+FFFD and encode back differently, so texts that differ only
    // there would merge. Such texts are only lowered in their ASCII letters and keep their other
    // bytes.
    if (decoded.toUtf8() == text)
        return decoded.toCaseFolded().toUtf8();
    return text.toLower(); // not UTF-8: ASCII letters only
}

// A text and a number share one space, so a number equals its one text form; blobs have their own.
QByteArray part(const TypedValue& value, const ReferenceOptions& options)
{
    // The leading letter sets a value's space: T for texts and numbers, B for blobs, and N for
    // null only when nulls are kept apart. Otherwise a null gives "T", exactly the part of an
    // empty text, so null equals empty.
    if (value.kind == QLatin1String("null"))
        return options.nullDistinct ? "N" : "T";
    if (value.kind == QLatin1String("integer"))
        return "T" + value.content;
    if (value.kind == QLatin1String("real"))
        return "T" + realForm(realOf(value.content));
    if (value.kind == QLatin1String("numeric"))
        return "T" + numericForm(value.content);
    if (value.kind == QLatin1String("blob"))
        return "B" + value.content;
    if (value.kind == QLatin1String("text"))
        return "T" + matched(value.content, options);
    if (value.kind == QLatin1String("padded")) {
        // The blanks that fill a fixed-length text are no part of it.
        QByteArray text = value.content;
        while (text.endsWith(' '))
            text.chop(1);
        return "T" + matched(text, options);
    }
    // Any other kind is compared by its text form, as a text with no options applied.
    return "T" + value.content;
}

} // namespace

// Keys are built in ranked order and the first row to reach a key is kept. The ranking alone
// therefore decides whether the first or the last row of a group survives.
ReferenceOutcome ReferenceRun(const QList<TypedRow>& rows, const QList<int>& keyColumns,
                              const ReferenceOptions& options)
{
    // Rank the rows (by the order column, nulls first, then the table's order), reversed to keep the last.
    QList<int> ranked;
    for (int i = 0; i < rows.size(); ++i)
        ranked << i;
    if (options.orderColumn >= 0) {
        // A null ranks as the smallest integer, ahead of every number. stable_sort keeps ties in
        // table order. An order value that is not an integer reads as 0.
        const auto orderOf = [&](int row) {
            const TypedValue& value = rows[row][options.orderColumn];
            return value.kind == QLatin1String("null") ? std::numeric_limits<qint64>::min()
                                                       : value.content.toLongLong();
        };
        std::stable_sort(ranked.begin(), ranked.end(), [&](int a, int b) { return orderOf(a) < orderOf(b); });
    }
    // Reversing after the stable sort puts the last row of each group first, so the same
    // first-seen rule keeps the last row. Ties reverse as well.
    if (options.last)
        std::reverse(ranked.begin(), ranked.end());

    QHash<QByteArray, int> groupSize;
    QList<QByteArray> keys(rows.size());
    QList<bool> kept(rows.size(), false);
    for (const int i : std::as_const(ranked)) {
        QByteArray& key = keys[i];
        for (const int column : keyColumns) {
            const QByteArray p = part(rows[i][column], options);
            // Each part carries its length, so parts cannot run together. ("ab", "") gives
            // "3:Tab1:T" and ("a", "b") gives "2:Ta2:Tb", so they stay distinct.
            key += QByteArray::number(p.size()) + ':' + p;
        }
        // A row is kept only when it brings its key's count to 1, that is, when it is the first
        // seen.
        kept[i] = ++groupSize[key] == 1;
    }
    // Keeping none: a row stays only where no other row shares its key.
    for (int i = 0; options.none && i < rows.size(); ++i)
        kept[i] = groupSize.value(keys[i]) == 1;
    ReferenceOutcome outcome;
    // Both lists are filled in table order, whatever the ranking was.
    for (int i = 0; i < rows.size(); ++i)
        (kept[i] ? outcome.kept : outcome.removed) << i;
    // Counts the keys that more than one row shares.
    for (const int size : std::as_const(groupSize))
        outcome.groupsWithRepeats += size > 1 ? 1 : 0;
    return outcome;
}

// Uses the default options: first row kept, no trimming, no case folding, null equal to empty.
QList<int> ReferenceSurvivors(const QList<TypedRow>& rows, const QList<int>& keyColumns)
{
    return ReferenceRun(rows, keyColumns).kept;
}

// Each column is selected as a pair: its typeof and an exact content. Reals are printed in
// exponent form with 20 digits after the point, integers as text, and everything else as hex, so
// texts and blobs come back byte for byte.
QList<TypedRow> TypedSqliteRows(const QString& path, const QString& table)
{
    QList<TypedRow> rows;
    const QString name = QStringLiteral("typed-") + path;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.open();
        QSqlQuery columns(db);
        columns.exec(
            QStringLiteral("SELECT name FROM pragma_table_xinfo('%1') WHERE hidden <> 1 ORDER BY cid").arg(table));
        QStringList selected;
        while (columns.next()) {
            const QString c = QLatin1Char('"') + columns.value(0).toString() + QLatin1Char('"');
            selected << QStringLiteral("typeof(%1), CASE typeof(%1) WHEN 'real' THEN printf('%!.20e', %1) WHEN "
                                       "'integer' THEN CAST(%1 AS TEXT) ELSE hex(%1) END")
                            .arg(c);
        }
        QSqlQuery query(db);
        query.exec(QStringLiteral("SELECT %1 FROM \"%2\"").arg(selected.join(QStringLiteral(", ")), table));
        while (query.next()) {
            TypedRow row;
            // Columns arrive as (kind, content) pairs, so the index steps by two.
            for (int i = 0; i < query.record().count(); i += 2) {
                const QString kind = query.value(i).toString();
                const QByteArray content = query.value(i + 1).toString().toLatin1();
                const bool hex = kind == QLatin1String("text") || kind == QLatin1String("blob");
                row.append({kind, hex ? QByteArray::fromHex(content) : content});
            }
            rows << row;
        }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}
