#include "engine/deduprun.h"

#include "core/errortrap.h"
#include "db/statements.h"
#include "engine/foldingcheck.h"

// Which plan runs, and the server plan's steps: the database finds the first row of each group itself.

void DedupRun::choosePlan()
{
    // A numbering asked for is the client plan's. Where the client plan runs anyway (keys that fit the
    // budget), nothing of the server plan is asked.
    const int keyColumns = int(m_request.columns.size());
    bool possible =
        m_dialect->supports(Capability::FindsFirstRowsItself) && !m_request.numbering &&
        ChoosePlan(m_request.plan, m_expectedRows, keyColumns, m_request.memoryBudgetMB, true) == RunPlan::Server;
    if (possible && m_dialect->supports(Capability::GroupsByNumberFunction)) {
        possible = m_session.defineKeyFunction(
            m_dialect->numberFunction(),
            [](const std::vector<StoredValue>& values, std::string& text) {
                const QByteArray form = values.empty() ? QByteArray() : CanonicalNumber(values.front());
                text.assign(form.constData(), size_t(form.size()));
            },
            true);
        const KeyRule rule = m_rule;
        possible = possible && m_session.defineKeyFunction(
                                   m_dialect->textFunction(),
                                   [rule](const std::vector<StoredValue>& values, std::string& text) {
                                       const QByteArray matched =
                                           values.empty() ? QByteArray() : TextForMatching(values.front().bytes, rule);
                                       text.assign(matched.constData(), size_t(matched.size()));
                                   },
                                   true);
    }
    if (possible) {
        // Never a different answer: where the server cannot group as the client compares, the client plan
        // runs, and those who read the statements learn why.
        if (const QString why = whyNotOnServer(); !why.isEmpty()) {
            LogComment(QStringLiteral("the client plan runs instead of the server plan: %1").arg(why));
            possible = false;
        }
    }
    m_plan = ChoosePlan(m_request.plan, m_expectedRows, keyColumns, m_request.memoryBudgetMB, possible);
    m_result.plan = m_plan;
}

QString DedupRun::whyNotOnServer()
{
    for (const QString& column : m_request.columns) {
        if (const QString why = m_dialect->whyNotGroupedExactly(column, m_types.value(column)); !why.isEmpty())
            return why;
    }
    return whyTextsDifferOnServer();
}

// The server plan compares texts by the rule only where the server's expressions give what the client's
// folding gives, on every letter there is, asked in one query; letters the server folds otherwise its
// expressions then map to the client's folding.
QString DedupRun::whyTextsDifferOnServer()
{
    if (!m_rule.changesTexts())
        return {};
    FoldingCheck check(m_rule);
    QStringList answers;
    try {
        QStringList matched;
        for (const QString& sample : check.samples())
            matched << m_dialect->matchedText(SqlDialect::quoteLiteral(sample), m_rule);
        DbResultSet texts;
        texts.Open(m_dialect->selectValue(matched.join(QStringLiteral(", "))), m_session);
        for (int i = 0; !texts.Eof() && i < texts.Fields().count(); ++i)
            answers << texts.Fields(i).Value().toString();
        texts.Close();
    } catch (const DbError& error) {
        // The engine has no such expression, or no collation for it.
        return QStringLiteral("the database cannot compare texts as the options say (%1)").arg(error.description());
    }
    if (!check.judge(answers))
        return check.why();
    m_foldingExceptions = check.exceptions();
    return {};
}

QString DedupRun::groupingKey() const
{
    return m_dialect->groupingKey(m_request.columns, m_types, m_rule, m_foldingExceptions);
}

void DedupRun::countRows()
{
    m_trap.dependentStep(120, [&] {
        tell(DedupStage::ReadingKeys);
        beginSnapshot();
        DbResultSet count;
        count.Open(m_dialect->countRows(m_dialect->selectAll(m_source)), m_session);
        m_state.rowsRead = count.Fields(0).Value().toLongLong();
        m_state.rowsTotal = m_state.rowsRead;
        count.Close();
        tell(DedupStage::ReadingKeys);
    });
}

void DedupRun::makeCopyOfFirstRows()
{
    m_trap.dependentStep(154, [&] {
        tell(DedupStage::Copying);
        const QString key = groupingKey();
        const QString identity = rowIdentity();
        const QString order = m_options.keepsFirstInTableOrder()
                                  ? QString()
                                  : m_dialect->keepOrder(identity, m_options.keep == KeepRow::Last, m_options.orderBy);
        const QStringList statements =
            m_numbering == RowNumbering::NumberedRead
                ? m_dialect->copyNumberedReadFirstOfEachGroup(m_newName, m_source, m_number, visibleColumns(), key,
                                                              order, m_removedTo)
                : m_dialect->copyFirstOfEachGroup(m_newName, m_source, identity, key, order, m_removedTo);
        wroteTables();
        for (const QString& statement : statements) {
            m_session.Execute(statement);
            m_result.tableMade = true;
        }
        m_result.removedTableMade = !m_removedTo.name.isEmpty();
        if (m_inSnapshot) {
            commitSnapshot();
        }
        tableFinished();
    });
}
