/*
 * Builds, from the facts a run learned on connecting and the user's options, the ordered lists of
 * statements a run writes with, each tagged with its step, stage and effect. The dialect m_sql
 * supplies every text and answers the capability questions that choose a shape: tables made empty
 * before the snapshot where definitions commit, a copy in place or with the kept definition, the
 * server plan's grouped copy, or a numbered copy whose repeats are deleted in batches.
 * statementsOfARun joins the pieces in the order a run sends them, and texts turns a plan into
 * what the connection receives. The class holds only references, so the facts, options and dialect
 * must outlive it.
 */
#include "engine/writeplan.h"

using Effect = PlannedStatement::Effect;

// The dialect is reached through facts.dialect, dereferenced here, so the facts must carry one;
// like the facts and options, it is kept by reference and not copied.
WritePlan::WritePlan(const RunFacts& facts, const DedupOptions& options)
    : m_facts(facts), m_options(options), m_sql(*facts.dialect)
{}

// Ranked as the kept row of each group comes first: by default in the order of the rows' names.
QString WritePlan::order(const QString& identity) const
{
    // Ranking by the table's own order gives an empty text, which callers pass on unchanged;
    // otherwise the dialect builds the ordering from the identity, whether the last row of a group
    // is kept, and the user's orderBy.
    if (m_options.ranksInTableOrder())
        return {};
    return m_sql.keepOrder(identity, m_options.keep == KeepRow::Last, m_options.orderBy);
}

StatementPlan WritePlan::replacingTables() const
{
    StatementPlan plan;
    // A drop is planned only where replacing was agreed and setup found the table, so no drop is
    // sent for a table that was not there.
    if (m_facts.replaceNew && m_facts.newTableExists)
        plan.append({152, DedupStage::Copying, m_sql.dropTable(m_facts.newTable), Effect::DropsTableInTheWay});
    if (m_facts.replaceRemoved && m_facts.removedToExists)
        plan.append({152, DedupStage::Copying, m_sql.dropTable(m_facts.removedTo), Effect::DropsRemovedInTheWay});
    return plan;
}

StatementPlan WritePlan::emptyTables() const
{
    StatementPlan plan;
    // Without Capability::DefinitionsCommit the tables are made inside the snapshot instead, by
    // madeHere, so this step sends nothing.
    if (!m_sql.supports(Capability::DefinitionsCommit))
        return plan;
    // An empty removedTo name means the removed rows are not kept, so only the new table is made.
    const bool removing = !m_facts.removedTo.name.isEmpty();
    // In place the chosen table stays and only the table of the removed rows is new; with the
    // definition kept, builtOnRows runs here while the tables are still empty, not through
    // builtHere after the copies.
    if (m_options.inPlace || m_options.keepDefinition) {
        // With what is built on the rows too: after the snapshot's copies, it would end the snapshot.
        if (!m_options.inPlace)
            plan += made(m_facts.newDefinition, Effect::MakesNewTable) + builtOnRows(m_facts.newDefinition);
        if (removing)
            plan += made(m_facts.removedDefinition, Effect::MakesRemovedTable) + builtOnRows(m_facts.removedDefinition);
        return plan;
    }
    // Otherwise each table is an empty copy shaped like the rows' source, which copyLeavingOut or
    // copyOfFirstRows then fills.
    plan.append({154, DedupStage::Copying, m_sql.emptyCopy(m_facts.newTable, m_facts.rows), Effect::MakesNewTable});
    if (removing)
        plan.append(
            {154, DedupStage::Copying, m_sql.emptyCopy(m_facts.removedTo, m_facts.rows), Effect::MakesRemovedTable});
    return plan;
}

QString WritePlan::keyRead(const RowSource& rows, const QStringList& columns) const
{
    // The table's order is a plain read's where the engine gives rows in identity order.
    const bool plain =
        m_options.ranksInTableOrder() && !rows.numbered && m_sql.supports(Capability::PlainReadFollowsIdentity);
    // Three outcomes: the "-" marker for a plain read; an empty order when ranking follows the
    // table's order but the rows are numbered or the engine's plain read does not follow identity;
    // else the keepOrder text.
    return m_sql.keyQuery(rows, columns, m_facts.types, plain ? QStringLiteral("-") : order(rows.identity));
}

QString WritePlan::rowCount() const
{
    // The server plan reads this count in the snapshot in place of the keys, since the database
    // finds the repeats itself.
    return m_sql.countRows(m_sql.selectAll(m_facts.source));
}

StatementPlan WritePlan::copyLeavingOut(const QList<qint64>& duplicates) const
{
    StatementPlan plan;
    const RowSource& rows = m_facts.rows;
    // With no duplicates the copies are still planned, with none passed to the dialect, so the new
    // table gets every row and the removed table is made but left empty.
    const bool none = duplicates.isEmpty();
    // Where the dialect binds the excluded names through a temporary table, its statements come
    // first; only the one whose text equals the bulk-fill text is marked FillsInBulk, the others
    // are Plain.
    if (!none && m_sql.exclusionBinding() == ExclusionBinding::TemporaryTable) {
        const QString bulk = m_sql.fillExclusionsInBulk();
        for (const QString& statement : m_sql.exclusionStatements(rows, duplicates))
            plan.append({154, DedupStage::Copying, statement, statement == bulk ? Effect::FillsInBulk : Effect::Plain});
    }
    const TableName& removedTo = m_facts.removedTo;
    // In place the duplicates are copied out to the table of the removed rows before they are
    // deleted from the chosen table; the reverse order would leave nothing to copy. With no
    // duplicates the table is still made and built, but nothing moves.
    if (m_options.inPlace) {
        const TableDefinition& removed = m_facts.removedDefinition;
        plan += madeHere(removed, Effect::MakesRemovedTable);
        if (!none)
            plan << PlannedStatement{154, DedupStage::Copying, m_sql.copyIncluding(removedTo, rowsInto(removed), false)}
                 << PlannedStatement{154, DedupStage::Copying, m_sql.deleteIncluded(rows)};
        plan += builtHere(removed);
    } else if (m_options.keepDefinition) {
        plan += madeHere(m_facts.newDefinition, Effect::MakesNewTable);
        plan.append(
            {154, DedupStage::Copying, m_sql.copyExcluding(m_facts.newTable, rowsInto(m_facts.newDefinition), none)});
        plan += builtHere(m_facts.newDefinition);
        if (!removedTo.name.isEmpty()) {
            plan += madeHere(m_facts.removedDefinition, Effect::MakesRemovedTable);
            if (!none)
                plan.append({154, DedupStage::Copying,
                             m_sql.copyIncluding(removedTo, rowsInto(m_facts.removedDefinition), false)});
            plan += builtHere(m_facts.removedDefinition);
        }
    } else {
        // Where the tables were made first, the copies only fill them.
        const bool fills = m_sql.supports(Capability::DefinitionsCommit);
        // Without DefinitionsCommit this copy itself makes the new table, and its effect says so.
        plan.append({154, DedupStage::Copying, m_sql.copyExcluding(m_facts.newTable, rows, none),
                     fills ? Effect::Plain : Effect::MakesNewTable});
        // The other rows, from the same set in the same snapshot: the two tables share the source's rows.
        if (!removedTo.name.isEmpty())
            plan.append({154, DedupStage::Copying, m_sql.copyIncluding(removedTo, rows, none),
                         fills ? Effect::Plain : Effect::MakesRemovedTable});
    }
    // The Commits entry has no text of its own; texts() renders it as the dialect's commit or the
    // step after the driver's transaction.
    if (m_sql.supports(Capability::HoldsSnapshots))
        plan.append({154, DedupStage::Copying, {}, Effect::Commits});
    return plan;
}

StatementPlan WritePlan::copyOfFirstRows(const QString& groupingKey) const
{
    const RowSource& rows = m_facts.rows;
    const TableName& removedTo = m_facts.removedTo;
    const bool removing = !removedTo.name.isEmpty();
    // Here none means KeepRow::None, so no row of a group is kept; it is passed to the dialect,
    // not used to skip statements.
    const bool none = m_options.keep == KeepRow::None;
    StatementPlan plan;
    if (m_options.inPlace || m_options.keepDefinition) {
        // The tables made first, filled by the database's statements, then built on.
        const TableDefinition& removed = m_facts.removedDefinition;
        if (!m_options.inPlace)
            plan += madeHere(m_facts.newDefinition, Effect::MakesNewTable);
        if (removing)
            plan += madeHere(removed, Effect::MakesRemovedTable);
        // In place the dialect moves every row but the first of each group out to removedTo;
        // otherwise it copies the first of each group into the new table, sending the others to
        // removedTo when it is named.
        const QStringList statements =
            m_options.inPlace
                ? m_sql.moveOthersOfEachGroup(rowsInto(removed), groupingKey, order(rows.identity), removedTo, none)
                : m_sql.copyFirstOfEachGroup(m_facts.newTable, rowsInto(m_facts.newDefinition), groupingKey,
                                             order(rows.identity), removedTo, none);
        for (const QString& statement : statements)
            plan.append({154, DedupStage::Copying, statement});
        if (!m_options.inPlace)
            plan += builtHere(m_facts.newDefinition);
        if (removing)
            plan += builtHere(removed);
    } else {
        const QStringList statements =
            m_sql.copyFirstOfEachGroup(m_facts.newTable, rows, groupingKey, order(rows.identity), removedTo, none);
        // The last statements make the tables (the table of the removed rows last); any before them prepare.
        // Where the tables were made first, every statement only prepares or fills.
        const qsizetype made =
            m_sql.supports(Capability::DefinitionsCommit) ? statements.size() : statements.size() - (removing ? 2 : 1);
        for (qsizetype i = 0; i < statements.size(); ++i) {
            const Effect effect = i < made    ? Effect::Plain
                                  : i == made ? Effect::MakesNewTable
                                              : Effect::MakesRemovedTable;
            // Only the statement that makes the new table can report its row count, and only where
            // the dialect's copies tell their rows; the Deletes count stays 0.
            plan.append({154, DedupStage::Copying, statements[i], effect, 0,
                         effect == Effect::MakesNewTable && m_sql.supports(Capability::CopiesTellTheirRows)});
        }
    }
    if (m_sql.supports(Capability::HoldsSnapshots))
        plan.append({154, DedupStage::Copying, {}, Effect::Commits});
    return plan;
}

RowSource WritePlan::rowsInto(const TableDefinition& definition) const
{
    // A copy of the facts' rows with only into changed, so the facts stay as learned.
    RowSource rows = m_facts.rows;
    rows.into = definition.columns;
    return rows;
}

StatementPlan WritePlan::made(const TableDefinition& definition, Effect effect) const
{
    StatementPlan plan;
    // The definition's preparing statements go first and stay Plain; only the create statement
    // carries the effect.
    for (const QString& statement : definition.prepare)
        plan.append({154, DedupStage::Copying, statement});
    plan.append({154, DedupStage::Copying, definition.create, effect});
    return plan;
}

// Where the tables were made before the snapshot (emptyTables), nothing.
StatementPlan WritePlan::madeHere(const TableDefinition& definition, Effect effect) const
{
    return m_sql.supports(Capability::DefinitionsCommit) ? StatementPlan{} : made(definition, effect);
}

StatementPlan WritePlan::builtHere(const TableDefinition& definition) const
{
    // Where definitions commit, emptyTables already built these before the snapshot, so nothing is
    // repeated here.
    return m_sql.supports(Capability::DefinitionsCommit) ? StatementPlan{} : builtOnRows(definition);
}

// Keys and indexes are built once on the rows instead of kept up row by row; a failure is the run's, since
// the definition is what was asked for.
StatementPlan WritePlan::builtOnRows(const TableDefinition& definition) const
{
    StatementPlan plan;
    // Each statement is Plain, so its failure is reported as the run's, unlike MakesIndex.
    for (const QString& statement : definition.afterRows)
        plan.append({154, DedupStage::Copying, statement});
    return plan;
}

StatementPlan WritePlan::numberedCopy(RowNumbering numbering) const
{
    const TableName& copy = m_facts.newTable;
    // The sequence is dropped before it is made, so a sequence of that name already there does not
    // stand in the way; the header marks the drop's failure as ignored.
    const PlannedStatement dropSequence{156, DedupStage::Numbering, m_sql.dropSequence(kTempSequenceName),
                                        Effect::DropsSequence};
    const PlannedStatement makeSequence{158, DedupStage::Numbering, m_sql.createSequence(kTempSequenceName),
                                        Effect::MakesSequence};
    StatementPlan plan;
    // While copying, the sequence numbers the rows as the copy is made; otherwise the plain copy
    // comes first, then the number column is added and filled from the sequence, which must exist
    // by then.
    if (numbering == RowNumbering::SequenceWhileCopying) {
        plan << dropSequence << makeSequence
             << PlannedStatement{154, DedupStage::Copying,
                                 m_sql.copyTableNumberedFrom(copy, m_facts.source, kTempColumnName, kTempSequenceName),
                                 Effect::MakesNewTable};
    } else {
        plan << PlannedStatement{154, DedupStage::Copying, m_sql.copyTable(copy, m_facts.source), Effect::MakesNewTable}
             << dropSequence << makeSequence
             << PlannedStatement{160, DedupStage::Numbering, m_sql.addNumberColumn(copy, kTempColumnName)}
             << PlannedStatement{162, DedupStage::Numbering,
                                 m_sql.numberRows(copy, kTempColumnName, kTempSequenceName)};
    }
    // The index only speeds up the deletions, which find the same rows without it.
    plan.append({162, DedupStage::Numbering, m_sql.indexNumberColumn(copy, kTempColumnName, kTempIndexName),
                 Effect::MakesIndex});
    // The statistics are tagged MakesIndex so that, like the index, their failure does not fail
    // the run.
    if (m_sql.supports(Capability::DeletionsNeedStatistics))
        plan.append({162, DedupStage::Numbering, m_sql.analyzeNumberColumn(copy, kTempColumnName), Effect::MakesIndex});
    return plan;
}

RowSource WritePlan::copyRows() const
{
    // The numbered copy names its rows by the temporary column, not by the source's identity.
    return m_sql.rowsNumberedBy(m_facts.newTable, kTempColumnName);
}

QString WritePlan::keysOfTheCopy(const QStringList& columns) const
{
    const RowSource rows = copyRows();
    // The keys are ordered by the copy's own identity, so they meet the same ranking the dry run's
    // numbered read used.
    return m_sql.keyQuery(rows, columns, m_facts.types, order(rows.identity));
}

StatementPlan WritePlan::afterTheCopysSearch(const QList<qint64>& duplicates, bool indexMade) const
{
    const TableName& copy = m_facts.newTable;
    StatementPlan plan;
    if (!m_facts.removedTo.name.isEmpty()) {
        // The removed rows' table is made with the copy's shape, empty, and filled before the
        // deletions, since afterwards the rows would be gone.
        plan.append({154, DedupStage::Copying, m_sql.copyNoRows(m_facts.removedTo, copy), Effect::MakesRemovedTable});
        // In the table's order: the lowest numbers first.
        const QList<qint64> ascending(duplicates.crbegin(), duplicates.crend());
        for (const QList<qint64>& batch : DeletionBatches(ascending, m_sql.deleteBatchSize()))
            plan.append(
                {154, DedupStage::Copying, m_sql.insertNumberedRows(m_facts.removedTo, copy, kTempColumnName, batch)});
        // copyNoRows took the copy's shape, number column included, so that column is dropped from
        // the removed rows' table too.
        plan.append({154, DedupStage::Copying, m_sql.dropNumberColumn(m_facts.removedTo, kTempColumnName)});
    }
    // Deletions keep the highest-first order, in batches of the dialect's size, each recording how
    // many rows it names.
    for (const QList<qint64>& batch : DeletionBatches(duplicates, m_sql.deleteBatchSize()))
        plan.append(
            {174, DedupStage::Deleting, m_sql.deleteRows(copy, kTempColumnName, batch), Effect::Deletes, batch.size()});
    // The index is dropped on its own only where it was made and dropping the column would leave
    // it.
    if (indexMade && !m_sql.supports(Capability::DroppingColumnDropsIndex))
        plan.append({178, DedupStage::Deleting, m_sql.dropNumberIndex(kTempIndexName)});
    plan.append({178, DedupStage::Deleting, m_sql.dropNumberColumn(copy, kTempColumnName)});
    return plan;
}

QStringList WritePlan::statementsOfARun(const QList<qint64>& duplicates, const QString& groupingKey,
                                        const QStringList& keyColumns) const
{
    QStringList statements = texts(replacingTables());
    // Where definitions commit and no numbered copy is used, the tables are made first, then the
    // snapshot and its read come before the copies; with a numbered copy the path below is taken
    // even so.
    if (m_sql.supports(Capability::DefinitionsCommit) && !m_facts.copyNumbering) {
        // The tables are made first, then the snapshot and its read come before the copies.
        statements << texts(emptyTables()) << m_sql.beginSnapshot(m_facts.source);
        if (m_facts.plan == RunPlan::Server)
            return statements << rowCount() << texts(copyOfFirstRows(groupingKey));
        // Other plans read the keys in the snapshot, then copy without the rows found to repeat.
        return statements << keyRead(m_facts.rows, keyColumns) << texts(copyLeavingOut(duplicates));
    }
    if (m_facts.plan == RunPlan::Server)
        return statements + texts(copyOfFirstRows(groupingKey));
    if (!m_facts.copyNumbering)
        return statements + texts(copyLeavingOut(duplicates));
    // The copy's numbers are those of the dry run's numbered read: a plain read gives both.
    return statements + texts(numberedCopy(*m_facts.copyNumbering)) + QStringList{keysOfTheCopy(keyColumns)} +
           texts(afterTheCopysSearch(duplicates, true));
}

QStringList WritePlan::texts(const StatementPlan& plan) const
{
    QStringList statements;
    for (const PlannedStatement& statement : plan) {
        // Every effect but Commits sends its own text unchanged.
        if (statement.effect != Effect::Commits)
            statements << statement.text;
        else if (m_sql.supports(Capability::DriverKeepsTransactions))
            statements << m_sql.afterDriverTransaction(); // the driver commits without a statement of ours
        else
            statements << m_sql.commit();
    }
    return statements;
}
