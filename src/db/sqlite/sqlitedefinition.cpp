// A table's definition on SQLite: the CREATE statements sqlite_master keeps of the table and its indexes, made
// again with the names changed and nothing else, so that types, keys, constraints, collations, generated
// columns, STRICT and WITHOUT ROWID stay exactly as declared.

#include "db/sqlite/sqlitedialect.h"

#include <algorithm>

#include "db/dberror.h"

namespace {

// A token of a statement as far as renaming needs it: where it stands, and for a name its value.
struct Token
{
    enum Kind { Word, Quoted, Literal, Other };
    Kind kind = Other;
    qsizetype start = 0;
    qsizetype end = 0;
    QString value; // a bare word as written, a quoted name or a string without its quotes

    bool is(const char* keyword) const
    {
        return kind == Word && value.compare(QLatin1String(keyword), Qt::CaseInsensitive) == 0;
    }
    // A name may stand bare, in any of SQLite's quotes, and (for compatibility) as a string.
    bool isName() const { return kind != Other; }
};

bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c.unicode() > 127;
}

// Blanks and comments are skipped; names may be quoted "", [], `` or ''; every other character is a token of
// its own.
QList<Token> tokensOf(const QString& sql)
{
    QList<Token> tokens;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (sql.mid(i, 2) == QLatin1String("--")) {
            i = sql.indexOf(u'\n', i);
            i = i < 0 ? n : i + 1;
            continue;
        }
        if (sql.mid(i, 2) == QLatin1String("/*")) {
            i = sql.indexOf(QLatin1String("*/"), i + 2);
            i = i < 0 ? n : i + 2;
            continue;
        }
        Token token;
        token.start = i;
        if (c == u'"' || c == u'`' || c == u'[' || c == u'\'') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            qsizetype j = i + 1;
            for (; j < n; ++j) {
                if (sql[j] != close) {
                    token.value += sql[j];
                } else if (close != u']' && j + 1 < n && sql[j + 1] == close) {
                    token.value += sql[++j]; // a doubled quote stands for itself
                } else {
                    break;
                }
            }
            token.kind = c == u'\'' ? Token::Literal : Token::Quoted;
            token.end = std::min(j + 1, n);
        } else if (isWordCharacter(c)) {
            qsizetype j = i;
            while (j < n && isWordCharacter(sql[j]))
                ++j;
            token.kind = Token::Word;
            token.value = sql.mid(i, j - i);
            token.end = j;
        } else {
            token.value = c;
            token.end = i + 1;
        }
        tokens << token;
        i = token.end;
    }
    return tokens;
}

// The tokens of the name that the statement creates, after its keywords (CREATE [UNIQUE] INDEX, CREATE TABLE,
// ...) and IF NOT EXISTS, a schema before it included: the first and the one past the last; -1 where the
// statement does not have that form.
std::pair<qsizetype, qsizetype> createdName(const QList<Token>& tokens, const char* kind)
{
    qsizetype i = 0;
    while (i < tokens.size() && !tokens[i].is(kind))
        ++i;
    if (++i >= tokens.size())
        return {-1, -1};
    if (tokens[i].is("IF") && i + 3 < tokens.size())
        i += 3; // IF NOT EXISTS
    qsizetype last = i;
    if (last + 2 < tokens.size() && tokens[last + 1].kind == Token::Other && tokens[last + 1].value == u'.' &&
        tokens[last + 2].isName())
        last += 2; // schema.name
    return tokens[i].isName() ? std::pair{i, last + 1} : std::pair{qsizetype(-1), qsizetype(-1)};
}

QString replaced(const QString& sql, const QList<Token>& tokens, qsizetype first, qsizetype end, const QString& by)
{
    return sql.left(tokens[first].start) + by + sql.mid(tokens[end - 1].end);
}

QString schemaOf(const TableName& table)
{
    return table.schema.isEmpty() ? QStringLiteral("main") : table.schema;
}

} // namespace

TableDefinition SqliteDialect::definitionFor(const TableName& source, const TableName& copy,
                                             const CatalogueReader& read, const ObjectNamer& name) const
{
    const QString master = quoteIdentifier(schemaOf(source)) + QStringLiteral(".sqlite_master");
    const QString table = quoteLiteral(source.name);
    TableDefinition definition;
    const QList<QVariantList> made =
        read(QStringLiteral("SELECT name, sql FROM %1 WHERE type = 'table' AND name = %2 COLLATE NOCASE")
                 .arg(master, table));
    const QString sql = made.isEmpty() ? QString() : made.first().value(1).toString();
    const QList<Token> tokens = tokensOf(sql);
    const auto [first, end] = createdName(tokens, "TABLE");
    if (tokens.size() < 2 || !tokens[1].is("TABLE") || first < 0) {
        definition.whyNot = QStringLiteral("The definition of the table %1 cannot be copied: it is a virtual table "
                                           "or one whose definition SQLite does not keep as a CREATE TABLE statement.")
                                .arg(source.name);
        return definition;
    }
    const QString sourceName = made.first().value(0).toString();
    definition.create = replaced(sql, tokens, first, end, quoteTable(copy));
    // Generated columns (hidden 2 and 3) are computed from the others.
    for (const QVariantList& column :
         read(QStringLiteral("SELECT name FROM pragma_table_xinfo(%1, %2) WHERE hidden = 0 ORDER BY cid")
                  .arg(table, quoteLiteral(schemaOf(source)))))
        definition.columns << column.value(0).toString();

    // The indexes the table's constraints make come with the table; the others after the rows, renamed.
    for (const QVariantList& index :
         read(QStringLiteral("SELECT name, sql FROM %1 WHERE type = 'index' AND tbl_name = %2 COLLATE NOCASE AND sql "
                             "IS NOT NULL ORDER BY rowid")
                  .arg(master, table))) {
        const QString text = index.value(1).toString();
        const QList<Token> parts = tokensOf(text);
        const auto [from, to] = createdName(parts, "INDEX");
        if (from < 0 || to + 1 >= parts.size() || !parts[to].is("ON") || !parts[to + 1].isName())
            throw DbError(
                QStringLiteral("The definition of the index %1 could not be read.").arg(index.value(0).toString()));
        // The table after ON, then the index's own name: later parts first, so the earlier stand where they were.
        QString renamed = replaced(text, parts, to + 1, to + 2, quoteIdentifier(copy.name));
        renamed = replaced(renamed, parts, from, to, quoteTable({schemaOf(copy), name(index.value(0).toString())}));
        definition.afterRows << renamed;
    }
    // AUTOINCREMENT: the copy's counter goes on from the source's, whatever the copy's highest rowid.
    if (std::any_of(tokens.cbegin(), tokens.cend(), [](const Token& t) { return t.is("AUTOINCREMENT"); })) {
        const QString sequence = quoteIdentifier(schemaOf(copy)) + QStringLiteral(".sqlite_sequence");
        definition.afterRows << QStringLiteral("DELETE FROM %1 WHERE name = %2").arg(sequence, quoteLiteral(copy.name))
                             << QStringLiteral("INSERT INTO %1 (name, seq) SELECT %2, seq FROM %1 WHERE name = %3")
                                    .arg(sequence, quoteLiteral(copy.name), quoteLiteral(sourceName));
    }
    return definition;
}

QString SqliteDialect::namesInSchema(const TableName& table) const
{
    // Tables, indexes, views and triggers share one namespace.
    return QStringLiteral("SELECT name, tbl_name FROM %1.sqlite_master").arg(quoteIdentifier(schemaOf(table)));
}

QStringList SqliteDialect::reachedByDeletes(const TableName& table, const CatalogueReader& read) const
{
    const QString master = quoteIdentifier(schemaOf(table)) + QStringLiteral(".sqlite_master");
    QStringList reached;
    // Whether or not the connection enforces foreign keys: a delete would cascade, be refused, or leave rows
    // that point nowhere.
    for (const QVariantList& referencing :
         read(QStringLiteral("SELECT m.name FROM %1 AS m JOIN pragma_foreign_key_list(m.name, %2) AS f WHERE m.type = "
                             "'table' AND f.\"table\" = %3 COLLATE NOCASE GROUP BY m.name ORDER BY m.name")
                  .arg(master, quoteLiteral(schemaOf(table)), quoteLiteral(table.name))))
        reached << QStringLiteral("a foreign key of the table %1").arg(referencing.value(0).toString());
    for (const QVariantList& trigger :
         read(QStringLiteral("SELECT name, sql FROM %1 WHERE type = 'trigger' AND tbl_name = %2 COLLATE NOCASE "
                             "ORDER BY name")
                  .arg(master, quoteLiteral(table.name)))) {
        // The event is the first of these words after the trigger's name.
        const QList<Token> tokens = tokensOf(trigger.value(1).toString());
        const qsizetype named = createdName(tokens, "TRIGGER").second;
        const auto event =
            std::find_if(tokens.cbegin() + std::max<qsizetype>(named, 0), tokens.cend(),
                         [](const Token& t) { return t.is("DELETE") || t.is("INSERT") || t.is("UPDATE"); });
        if (event != tokens.cend() && event->is("DELETE"))
            reached << QStringLiteral("the delete trigger %1").arg(trigger.value(0).toString());
    }
    return reached;
}
