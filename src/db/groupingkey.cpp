#include "db/sqldialect.h"

// The server plan's key expressions: what groups rows in SQL exactly as the client compares their keys,
// texts matched by the user's rule.

const std::pair<QString, QString>& SqlDialect::foldingBeyondLowerCase()
{
    static const std::pair<QString, QString> letters = [] {
        std::pair<QString, QString> found;
        for (char32_t c = 0; c <= 0x10FFFF; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF)
                continue;
            const char32_t folded = QChar::toCaseFolded(c);
            if (QChar::toLower(c) == c && folded != c) {
                found.first += QString::fromUcs4(&c, 1);
                found.second += QString::fromUcs4(&folded, 1);
            }
        }
        return found;
    }();
    return letters;
}

QString SqlDialect::groupingKey(const QStringList& columns, const ColumnTypes& types, const KeyRule& rule,
                                const FoldingExceptions& exceptions) const
{
    QStringList keys;
    for (const QString& column : columns) {
        const ColumnType type = types.value(column);
        keys << groupedColumn(keyColumn(column, type), type, rule, exceptions);
    }
    return keys.join(QStringLiteral(", "));
}

QString SqlDialect::groupedColumn(const QString& key, const ColumnType&, const KeyRule& rule,
                                  const FoldingExceptions&) const
{
    if (rule.changesTexts())
        unsupported(QStringLiteral("compare texts by the chosen rule"));
    return key;
}

QString SqlDialect::whyNotGroupedExactly(const QString&, const ColumnType&) const
{
    return {};
}

namespace {

// The mark that stands for exception n (from 1) while the database lowers the case; 0 stands for the
// escape character itself.
QString foldingMark(int n)
{
    return SqlDialect::kFoldingEscape +
           QStringLiteral("%1").arg(n, SqlDialect::kFoldingMarkDigits, 10, QLatin1Char('0'));
}

} // namespace

QString SqlDialect::matchedText(const QString& text, const KeyRule& rule, const FoldingExceptions& exceptions) const
{
    QString matched = text;
    if (rule.trim)
        matched = trimmedText(matched);
    if (!rule.ignoreCase)
        return matched;
    if (exceptions.size() > kMostFoldingExceptions)
        unsupported(QStringLiteral("fold the case of %1 letters as Verallion does").arg(exceptions.size()));
    // Every escape character in a text becomes a mark first, so each one after that opens a mark: no
    // text's own characters can be taken for one. Lower case and the step to folding leave the marks
    // (the escape character and digits) as they are. The escape character's own mark goes back last: it
    // would otherwise make marks of what follows it.
    if (!exceptions.isEmpty())
        matched = replacedText(matched, QString(kFoldingEscape), foldingMark(0));
    for (qsizetype i = 0; i < exceptions.size(); ++i)
        matched = replacedText(matched, QString::fromUcs4(&exceptions[i].first, 1), foldingMark(int(i) + 1));
    const auto& [from, to] = foldingBeyondLowerCase();
    matched = translatedText(lowerCaseText(matched), from, to);
    for (qsizetype i = 0; i < exceptions.size(); ++i)
        matched = replacedText(matched, foldingMark(int(i) + 1), exceptions[i].second);
    if (!exceptions.isEmpty())
        matched = replacedText(matched, foldingMark(0), QString(kFoldingEscape));
    return matched;
}

QString SqlDialect::trimmedText(const QString&) const
{
    unsupported(QStringLiteral("compare texts by the chosen rule"));
}

QString SqlDialect::lowerCaseText(const QString&) const
{
    unsupported(QStringLiteral("compare texts by the chosen rule"));
}

QString SqlDialect::replacedText(const QString& text, const QString& from, const QString& to) const
{
    return QStringLiteral("replace(%1, %2, %3)").arg(text, quoteLiteral(from), quoteLiteral(to));
}

QString SqlDialect::translatedText(const QString& text, const QString& from, const QString& to) const
{
    return QStringLiteral("translate(%1, %2, %3)").arg(text, quoteLiteral(from), quoteLiteral(to));
}
