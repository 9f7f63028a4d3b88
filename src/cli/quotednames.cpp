#include "cli/quotednames.h"

namespace {

// The parts of a text between separators, a part in double quotes holding separators and doubled double
// quotes as it likes. Reading stops at the first fault: a double quote never closed, or text after a quoted
// part; parts then holds the parts that a separator ended before it.
struct QuotedParts
{
    enum class Fault { None, TextAfterQuote, NeverClosed };
    QStringList parts;
    QList<bool> quoted;
    Fault fault = Fault::None;
};

QuotedParts splitQuoted(const QString& text, QChar separator)
{
    QuotedParts read;
    QString part;
    bool quoted = false;    // inside a part in double quotes
    bool wasQuoted = false; // the part under way was given in double quotes
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c != u'"')
                part += c;
            else if (i + 1 < text.size() && text[i + 1] == u'"')
                part += text[++i];
            else
                quoted = false;
        } else if (c == separator) {
            read.parts << part;
            read.quoted << wasQuoted;
            part.clear();
            wasQuoted = false;
        } else if (c == u'"' && part.isEmpty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else if (wasQuoted) {
            read.fault = QuotedParts::Fault::TextAfterQuote;
            return read;
        } else {
            part += c;
        }
    }
    if (quoted) {
        read.fault = QuotedParts::Fault::NeverClosed;
        return read;
    }
    read.parts << part;
    read.quoted << wasQuoted;
    return read;
}

} // namespace

QStringList SplitColumnList(const QString& list, QString* error)
{
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return QStringList{};
    };
    const QuotedParts read = splitQuoted(list, u',');
    // Faults in the order they come: an empty name ends before anything after it is read.
    const qsizetype ended = read.fault == QuotedParts::Fault::None ? read.parts.size() - 1 : read.parts.size();
    for (qsizetype i = 0; i < ended; ++i) {
        if (read.parts[i].isEmpty() && !read.quoted[i])
            return fail(QStringLiteral("--keys holds an empty column name."));
    }
    if (read.fault == QuotedParts::Fault::TextAfterQuote)
        return fail(QStringLiteral("--keys: a quoted name must end at a comma or at the end."));
    if (read.fault == QuotedParts::Fault::NeverClosed)
        return fail(QStringLiteral("--keys: a double quote opens a name that is never closed."));
    if (read.parts.last().isEmpty() && !read.quoted.last())
        return fail(list.isEmpty() ? QString() : QStringLiteral("--keys holds an empty column name."));
    return read.parts;
}

TableName SplitTableName(const QString& text, QString* error)
{
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return TableName();
    };
    const QuotedParts read = splitQuoted(text, u'.');
    const qsizetype ended = read.fault == QuotedParts::Fault::None ? read.parts.size() - 1 : read.parts.size();
    for (qsizetype i = 0; i < ended; ++i) {
        if (read.parts[i].isEmpty())
            return fail(QStringLiteral("%1 has an empty part before a dot.").arg(text));
    }
    if (read.fault == QuotedParts::Fault::TextAfterQuote)
        return fail(QStringLiteral("%1: a quoted name must end at a dot or at the end.").arg(text));
    if (read.fault == QuotedParts::Fault::NeverClosed)
        return fail(QStringLiteral("%1: a double quote opens a name that is never closed.").arg(text));
    const QStringList& parts = read.parts;
    if (parts.last().isEmpty())
        return fail(QStringLiteral("%1 names no table.").arg(text));
    if (parts.size() > 2)
        return fail(QStringLiteral("%1 has more than one dot: write schema.table, and a name that holds a dot in "
                                   "double quotes.")
                        .arg(text));
    return parts.size() == 2 ? TableName(parts[0], parts[1]) : TableName(parts[0]);
}
