#include "engine/deduprun.h"

#include "core/errortrap.h"
#include "db/statements.h"

// Which plan runs, and the server plan's steps: the database finds the first row of each group itself.

void DedupRun::choosePlan()
{
    // A numbering asked for is the client plan's. Where the client plan runs anyway (keys that fit the
    // budget), nothing of the server plan is asked.
    const int keyColumns = int(m_request.columns.size());
    bool possible =
        m_dialect->findsFirstRowsItself() && !m_request.numbering &&
        ChoosePlan(m_request.plan, m_expectedRows, keyColumns, m_request.memoryBudgetMB, true) == RunPlan::Server;
    if (possible && m_dialect->groupsByNumberFunction()) {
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
// folding gives, tried on a text of letters from many scripts and blanks.
QString DedupRun::whyTextsDifferOnServer()
{
    if (!m_rule.changesTexts())
        return {};
    const QString sample = QStringLiteral(" \tAz\u00c4\u00e4\u00df\u1e9e\u03a3\u03c2\u017f\u0416\u13a0\uab70\u212a"
                                          "\u01c5\U00010400 \r\n");
    try {
        DbResultSet matched;
        matched.Open(m_dialect->selectValue(m_dialect->matchedText(SqlDialect::quoteLiteral(sample), m_rule)),
                     m_session);
        const bool same =
            !matched.Eof() && matched.Fields(0).Value().toString().toUtf8() == TextForMatching(sample.toUtf8(), m_rule);
        matched.Close();
        return same ? QString() : QStringLiteral("the database folds or trims texts otherwise than Verallion");
    } catch (const DbError& error) {
        // The engine has no such expression, or no collation for it.
        return QStringLiteral("the database cannot compare texts as the options say (%1)").arg(error.description());
    }
}

QString DedupRun::groupingKey() const
{
    return m_dialect->groupingKey(m_request.columns, m_types, m_rule);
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
        m_wroteInSnapshot = m_wroteInSnapshot || m_inSnapshot;
        for (const QString& statement : statements) {
            m_session.Execute(statement);
            m_result.tableMade = true;
        }
        m_result.removedTableMade = !m_removedTo.name.isEmpty();
        if (m_inSnapshot) {
            m_session.endTransaction(true);
            m_inSnapshot = false;
            m_wroteInSnapshot = false;
        }
        tableFinished();
    });
}
