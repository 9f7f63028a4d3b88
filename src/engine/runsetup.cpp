#include "engine/runsetup.h"

#include <algorithm>

#include "db/dbresultset.h"
#include "db/statements.h"
#include "engine/foldingcheck.h"
#include "engine/rowkeys.h"

RunSetup::RunSetup(const DedupRequest& request, DbSession& session, const ReplaceQuestionFn& askToReplace)
    : m_request(request), m_rule(request.options.rule), m_session(session), m_askToReplace(askToReplace)
{}

RunFacts RunSetup::learn()
{
    m_facts.dialect = &m_session.dialect();
    m_facts.source =
        m_request.schema.isEmpty() ? m_session.table(m_request.table) : TableName(m_request.schema, m_request.table);
    if (!m_request.options.inPlace)
        m_facts.newTable = m_request.newSchema.isEmpty() ? m_session.table(m_request.newName)
                                                         : TableName(m_request.newSchema, m_request.newName);
    if (!m_request.options.removedTo.isEmpty())
        m_facts.removedTo = m_session.table(m_request.options.removedTo);
    readColumns();
    checkRequest();
    chooseRowNames();
    checkDefinitionNeeds();
    nameExclusions();
    m_facts.expectedRows = estimatedRows();
    choosePlan();
    checkTablesInTheWay();
    readDefinitions();
    return m_facts;
}

void RunSetup::readColumns()
{
    DbResultSet columns;
    columns.setCounted(false);
    columns.Open(m_facts.dialect->tableColumns(m_facts.source), m_session);
    const bool families = columns.Fields().count() > 3;
    const bool storage = columns.Fields().count() > 4;
    for (; !columns.Eof(); columns.MoveNext()) {
        const ColumnType type{columns.Fields(1).Value().toString(),
                              families ? ValueFamilyNamed(columns.Fields(3).Value().toString()) : ValueFamily::Unknown,
                              storage ? columns.Fields(4).Value().toString() : QString()};
        const TableColumn column{columns.Fields(0).Value().toString(), type, columns.Fields(2).Value().toInt() == 1};
        m_facts.types.insert(column.name, column.type);
        m_facts.columns.append(column);
    }
}

// The names, the columns and the options, by the rules of the engine the run reached, and what one query
// of it can read.
void RunSetup::checkRequest() const
{
    if (m_facts.columns.isEmpty())
        throw RunRefused{
            QStringLiteral("The table %1 was not found in this database.")
                .arg(m_request.schema.isEmpty() ? m_request.table : m_request.schema + u'.' + m_request.table),
            {}};
    QStringList names;
    for (const TableColumn& column : m_facts.columns)
        names << column.name;
    if (const QString why = RefuseRequest(m_request, m_facts.dialect, names); !why.isEmpty())
        throw RunRefused{why, {}};
    // The key query reads one column more than those chosen: the name of the row.
    const int maxColumns = m_facts.dialect->maxResultColumns() - 1;
    if (m_request.columns.size() > maxColumns)
        throw RunRefused{QStringLiteral("This database reads at most %1 columns in one query, so at most %2 columns "
                                        "can decide which rows are duplicates; %3 were chosen.")
                             .arg(QString::number(maxColumns + 1), QString::number(maxColumns),
                                  QString::number(m_request.columns.size())),
                         {}};
}

// By the engine's own row identity, under a name no column of the table hides; where it has none, or every
// name is hidden, by the numbers of a plain read. Or, where the run numbers a copy (asked for, or the
// engine's way), by the copy's own column; a dry run, which makes no copy, numbers a plain read instead.
void RunSetup::chooseRowNames()
{
    const SqlDialect& sql = *m_facts.dialect;
    m_facts.numbering = m_request.numbering.value_or(sql.rowNumbering());
    const auto numberedRead = [&] {
        m_facts.numbering = RowNumbering::NumberedRead;
        const QString number = m_facts.freeName(kTempColumnName);
        // A copy made with the table's definition fills its hidden columns too.
        const QStringList columns = m_request.options.keepDefinition ? m_facts.columnNames() : m_facts.visibleColumns();
        m_facts.rows = isView() ? sql.viewRows(m_facts.source, number, columns)
                                : sql.numberedRows(m_facts.source, number, columns);
    };
    if (m_facts.numbersACopy() && m_request.options.dryRun) {
        m_facts.copyNumbering = m_facts.numbering;
        numberedRead();
        return;
    }
    if (m_facts.numbersACopy() && !sql.supports(Capability::Sequences))
        throw RunRefused{QStringLiteral("This database has no sequences to number a copy's rows with."), {}};
    if (m_facts.numbering == RowNumbering::NumberedRead) {
        numberedRead(); // no row identity to look for
        return;
    }
    if (m_facts.numbersACopy()) {
        // The copy gets the temporary column: a column of the user's under that name would be taken for it.
        if (m_facts.hasColumn(kTempColumnName))
            throw RunRefused{QStringLiteral("The table %1 has a column named %2, the name Verallion gives the column "
                                            "that numbers the copy's rows, so it cannot be de-duplicated here. Please "
                                            "rename that column or copy the table without it.")
                                 .arg(m_request.table, kTempColumnName),
                             {}};
        return;
    }
    // A column of any kind (generated and hidden ones too) hides the identity under its name.
    const bool hasIdentity = wholeNumber(sql.hasRowIdentity(m_facts.source)) == 1;
    for (const QString& name : hasIdentity ? sql.rowIdentityNames() : QStringList{}) {
        if (!m_facts.hasColumn(name)) {
            m_facts.numbering = RowNumbering::RowIdentity;
            m_facts.identityName = name;
            m_facts.rows = sql.tableRows(m_facts.source, name);
            return;
        }
    }
    numberedRead();
}

// Where a temporary table would hide a table of its name, the one that names the rows a copy leaves out gets a
// name that none of the run's tables has.
void RunSetup::nameExclusions()
{
    const SqlDialect& sql = *m_facts.dialect;
    if (!sql.supports(Capability::TemporaryTablesHideTables))
        return;
    const auto taken = [&](const QString& name) {
        for (const TableName* table : {&m_facts.source, &m_facts.newTable, &m_facts.removedTo}) {
            if (!table->name.isEmpty() && sql.sameTableName(table->name, name))
                return true;
        }
        return false;
    };
    QString name = sql.exclusionSet();
    for (int n = 2; taken(name); ++n)
        name = QStringLiteral("%1_%2").arg(sql.exclusionSet(), QString::number(n));
    m_facts.rows.exclusions = name;
}

bool RunSetup::isView()
{
    const QString query = m_facts.dialect->isView(m_facts.source);
    if (query.isEmpty())
        return false;
    return wholeNumber(query) > 0;
}

qint64 RunSetup::estimatedRows()
{
    return std::max<qint64>(wholeNumber(m_facts.dialect->estimatedRows(m_facts.source, m_facts.identityName)), 0);
}

// The server plan where the keys would need more room than the budget (or it is asked for) and the engine
// can find the first rows itself exactly as the client would; else the client plan. A numbering asked for
// is the client plan's. Where the client plan runs anyway, nothing of the server plan is asked.
void RunSetup::choosePlan()
{
    const int keyColumns = int(m_request.columns.size());
    const SqlDialect& sql = *m_facts.dialect;
    bool possible =
        sql.supports(Capability::FindsFirstRowsItself) && !m_request.numbering &&
        ChoosePlan(m_request.plan, m_facts.expectedRows, keyColumns, m_request.memoryBudgetMB, true) == RunPlan::Server;
    possible = possible && defineKeyFunctions();
    if (possible) {
        // Never a different answer: where the server cannot group as the client compares, the client plan
        // runs, and those who read the statements learn why.
        if (const QString why = whyNotOnServer(); !why.isEmpty()) {
            LogComment(QStringLiteral("the client plan runs instead of the server plan: %1").arg(why));
            possible = false;
        }
    }
    m_facts.plan = ChoosePlan(m_request.plan, m_facts.expectedRows, keyColumns, m_request.memoryBudgetMB, possible);
}

// Where the grouping key calls functions of the connection (Capability::GroupsByNumberFunction): the one text
// form of a number, and a text as the rule compares it.
bool RunSetup::defineKeyFunctions()
{
    const SqlDialect& sql = *m_facts.dialect;
    if (!sql.supports(Capability::GroupsByNumberFunction))
        return true;
    const bool number = m_session.defineKeyFunction(
        sql.numberFunction(),
        [](const std::vector<StoredValue>& values, std::string& text) {
            const QByteArray form = values.empty() ? QByteArray() : CanonicalNumber(values.front());
            text.assign(form.constData(), size_t(form.size()));
        },
        true);
    const KeyRule rule = m_rule;
    return number && m_session.defineKeyFunction(
                         sql.textFunction(),
                         [rule](const std::vector<StoredValue>& values, std::string& text) {
                             const QByteArray matched =
                                 values.empty() ? QByteArray() : TextForMatching(values.front().bytes, rule);
                             text.assign(matched.constData(), size_t(matched.size()));
                         },
                         true);
}

QString RunSetup::whyNotOnServer()
{
    for (const QString& column : m_request.columns) {
        if (const QString why = m_facts.dialect->whyNotGroupedExactly(column, m_facts.types.value(column));
            !why.isEmpty())
            return why;
    }
    return whyTextsDifferOnServer();
}

// The server plan compares texts by the rule only where the server's expressions give what the client's
// folding gives, on every letter there is, asked in one query; letters the server folds otherwise its
// expressions then map to the client's folding.
QString RunSetup::whyTextsDifferOnServer()
{
    if (!m_rule.changesTexts())
        return {};
    FoldingCheck check(m_rule);
    QStringList answers;
    try {
        QStringList matched;
        for (const QString& sample : check.samples())
            matched << m_facts.dialect->matchedText(SqlDialect::quoteLiteral(sample), m_rule);
        DbResultSet texts;
        texts.setCounted(false);
        texts.Open(m_facts.dialect->selectValue(matched.join(QStringLiteral(", "))), m_session);
        for (int i = 0; !texts.Eof() && i < texts.Fields().count(); ++i)
            answers << texts.Fields(i).Value().toString();
        texts.Close();
    } catch (const DbError& error) {
        // The engine has no such expression, or no collation for it.
        return QStringLiteral("the database cannot compare texts as the options say (%1)").arg(error.description());
    }
    if (!check.judge(answers))
        return check.why();
    m_facts.foldingExceptions = check.exceptions();
    return {};
}

// The table list may be older than the database: what is there now decides, and a table of a name the run
// is to make is replaced only where the user agrees.
void RunSetup::checkTablesInTheWay()
{
    m_facts.newTableExists = !m_facts.newTable.name.isEmpty() && tableExists(m_facts.newTable);
    m_facts.removedToExists = !m_facts.removedTo.name.isEmpty() && tableExists(m_facts.removedTo);
    const DedupOptions& options = m_request.options;
    if (options.dryRun) {
        // What a run would do with these answers, for the statements it would send.
        m_facts.replaceNew = m_facts.newTableExists && m_request.mayReplaceNewTable;
        m_facts.replaceRemoved = m_facts.removedToExists && options.mayReplaceRemovedTable;
        return;
    }
    const auto mayReplace = [&](const TableName& table, bool listed, bool removedRows) {
        return m_askToReplace ? m_askToReplace(table.name, removedRows) : listed;
    };
    if (m_facts.newTableExists) {
        m_facts.replaceNew = mayReplace(m_facts.newTable, m_request.mayReplaceNewTable, false);
        if (!m_facts.replaceNew)
            throw RunRefused{QStringLiteral("A table named %1 already exists.").arg(m_facts.newTable.name),
                             m_facts.newTable.name};
    }
    if (m_facts.removedToExists) {
        m_facts.replaceRemoved = mayReplace(m_facts.removedTo, options.mayReplaceRemovedTable, true);
        if (!m_facts.replaceRemoved)
            throw RunRefused{QStringLiteral("A table named %1 already exists, so the removed rows cannot be kept under "
                                            "that name.")
                                 .arg(m_facts.removedTo.name),
                             m_facts.removedTo.name};
    }
}

bool RunSetup::tableExists(const TableName& table)
{
    return wholeNumber(m_facts.dialect->tableNamed(table)) > 0;
}

QList<QVariantList> RunSetup::catalogue(const QString& query)
{
    QList<QVariantList> rows;
    DbResultSet read;
    read.setCounted(false);
    read.Open(query, m_session);
    for (; !read.Eof(); read.MoveNext()) {
        QVariantList row;
        for (int i = 0; i < read.Fields().count(); ++i)
            row << read.Fields(i).Value();
        rows << row;
    }
    read.Close();
    return rows;
}

// Both need the chosen table's rows named by the engine's own identity: the copy's insert reads them by a
// numbered read too, but a delete reaches only rows the table itself names. And a delete must reach nothing
// but the rows: no other table's foreign key, no trigger, no table that inherits the rows' names.
void RunSetup::checkDefinitionNeeds()
{
    const DedupOptions& options = m_request.options;
    if (!options.keepDefinition && !options.inPlace)
        return;
    if (m_facts.numbersACopy() || m_facts.copyNumbering)
        throw RunRefused{QStringLiteral("Keeping the table's definition, or cleaning it in place, needs rows named "
                                        "by the database's own row identity, not a numbered copy."),
                         {}};
    if (!options.inPlace)
        return;
    if (m_facts.numbering != RowNumbering::RowIdentity)
        throw RunRefused{QStringLiteral("The table %1 cannot be cleaned in place: it has no row identity Verallion "
                                        "can reach (%2). Nothing was written.")
                             .arg(m_request.table, m_facts.dialect->rowIdentityNeeds()),
                         {}};
    const QStringList reached =
        m_facts.dialect->reachedByDeletes(m_facts.source, [this](const QString& query) { return catalogue(query); });
    if (!reached.isEmpty())
        throw RunRefused{QStringLiteral("The table %1 cannot be cleaned in place: deleting its rows could cascade, "
                                        "be refused or run other statements because of %2. Nothing was written.")
                             .arg(m_request.table, reached.join(QStringLiteral(", "))),
                         {}};
}

namespace {

// The copy's name for an object of the chosen table (an index, a key, a sequence): the table's name at its
// start replaced by the copy's (items_pkey: items2_pkey), else the copy's name and "_" before it; then _2,
// _3, ... until no object of the schema has it, cut to the engine's longest name.
QString nameForCopy(const QString& object, const QString& source, const QString& copy, QStringList& taken,
                    const SqlDialect& sql)
{
    const QString base =
        sql.sameTableName(object.left(source.size()), source) ? copy + object.mid(source.size()) : copy + u'_' + object;
    for (int n = 1;; ++n) {
        const QString suffix = n == 1 ? QString() : QStringLiteral("_%1").arg(n);
        QString name = base;
        while (sql.maxNameBytes() > 0 && (name + suffix).toUtf8().size() > sql.maxNameBytes())
            name.chop(name.size() > 1 && name.back().isLowSurrogate() ? 2 : 1);
        name += suffix;
        if (std::none_of(taken.cbegin(), taken.cend(), [&](const QString& t) { return sql.sameTableName(t, name); })) {
            taken << name;
            return name;
        }
    }
}

} // namespace

// The definition under the new table's name, and the removed rows table's where it gets one: the names of
// their objects unique beside every name in the schema but those of the tables the run replaces.
void RunSetup::readDefinitions()
{
    const DedupOptions& options = m_request.options;
    if (!options.keepDefinition && !options.inPlace)
        return;
    const SqlDialect& sql = *m_facts.dialect;
    const CatalogueReader read = [this](const QString& query) { return catalogue(query); };
    const auto replaced = [&](const QString& table) {
        return (m_facts.replaceNew && sql.sameTableName(table, m_facts.newTable.name)) ||
               (m_facts.replaceRemoved && sql.sameTableName(table, m_facts.removedTo.name));
    };
    QStringList taken{m_facts.newTable.name, m_facts.removedTo.name};
    for (const QVariantList& object : read(sql.namesInSchema(m_facts.source))) {
        if (!replaced(object.value(1).toString()))
            taken << object.value(0).toString();
    }
    const auto definitionFor = [&](const TableName& copy) {
        TableDefinition definition = sql.definitionFor(m_facts.source, copy, read, [&](const QString& object) {
            return nameForCopy(object, m_facts.source.name, copy.name, taken, sql);
        });
        if (!definition.whyNot.isEmpty())
            throw RunRefused{definition.whyNot, {}};
        return definition;
    };
    if (!options.inPlace)
        m_facts.newDefinition = definitionFor(m_facts.newTable);
    if (!m_facts.removedTo.name.isEmpty())
        m_facts.removedDefinition = definitionFor(m_facts.removedTo);
}

// The one whole number a query of the catalogue gives (0 where it gives no row). Not counted first: one row.
qint64 RunSetup::wholeNumber(const QString& query)
{
    DbResultSet row;
    row.setCounted(false);
    row.Open(query, m_session);
    const qint64 number = row.Eof() ? 0 : row.Fields(0).Value().toLongLong();
    row.Close();
    return number;
}
