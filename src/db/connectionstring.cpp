/*
 * Builds the OLE DB connection string for the Oracle provider from the connection settings, and
 * parses such strings back into a map of lower-case keys and values. A value holding a semicolon,
 * a quote or spaces at either end is wrapped in double quotes with its inner quotes doubled, which
 * is the form the parser undoes.
 */
#include "db/connectionstring.h"

namespace {

// Example: a;b"c becomes "a;b""c"; plain values, including empty ones, pass through unchanged.
QString quotedIfNeeded(const QString& value)
{
    const bool needsQuotes = value.contains(u';') || value.contains(u'"') ||
                             (!value.isEmpty() && (value.front().isSpace() || value.back().isSpace()));
    if (!needsQuotes)
        return value;
    QString inner = value;
    inner.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + inner + u'"';
}

} // namespace

QString BuildConnectionString(const ConnectionSettings& settings)
{
    return QStringLiteral("Provider=OraOLEDB.Oracle;Data Source=") + quotedIfNeeded(settings.sid) +
           QStringLiteral(";User Id=") + quotedIfNeeded(settings.user) + QStringLiteral(";Password=") +
           quotedIfNeeded(settings.password) + QStringLiteral(";");
}

QMap<QString, QString> ParseConnectionString(const QString& connectionString)
{
    QMap<QString, QString> attributes;
    const qsizetype n = connectionString.size();
    qsizetype pos = 0;
    while (pos < n) {
        const qsizetype eq = connectionString.indexOf(u'=', pos);
        const qsizetype semi = connectionString.indexOf(u';', pos);
        if (eq < 0 || (semi >= 0 && semi < eq)) {
            // An attribute without "=": nothing to keep, skip to the next one.
            if (semi < 0)
                break;
            pos = semi + 1;
            continue;
        }
        // Keys are trimmed and lower-cased, so User Id and user id are one key; a later duplicate
        // replaces the earlier value.
        const QString key = connectionString.mid(pos, eq - pos).trimmed().toLower();
        pos = eq + 1;
        // Only spaces, not tabs, are skipped before a value.
        while (pos < n && connectionString.at(pos) == u' ')
            ++pos;
        QString value;
        if (pos < n && connectionString.at(pos) == u'"') {
            ++pos;
            while (pos < n) {
                const QChar c = connectionString.at(pos);
                if (c == u'"') {
                    // Inside quotes a doubled quote stands for one quote and a lone quote closes
                    // the value; an unclosed quote takes the rest of the string.
                    if (pos + 1 < n && connectionString.at(pos + 1) == u'"') {
                        value += u'"';
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                value += c;
                ++pos;
            }
            // Anything between the closing quote and the next semicolon is dropped.
            const qsizetype next = connectionString.indexOf(u';', pos);
            pos = next < 0 ? n : next + 1;
        } else {
            const qsizetype next = connectionString.indexOf(u';', pos);
            const qsizetype end = next < 0 ? n : next;
            // Unquoted values are trimmed. With no semicolon left, pos moves past n and ends the
            // loop: " Password = x " gives password mapped to x.
            value = connectionString.mid(pos, end - pos).trimmed();
            pos = end + 1;
        }
        if (!key.isEmpty())
            attributes.insert(key, value);
    }
    return attributes;
}
