#pragma once

#include "engine/runfacts.h"

class DbSession;

// Everything a run learns on its open connection before it writes anything: the chosen table's columns,
// whether the request fits them and the engine (RefuseRequest by the engine's own rules and limits), how the
// rows are named, how many there are, which plan runs, and which tables are in the way and may be replaced
// (asked through askToReplace, or answered by the request), and where the run keeps the table's definition or
// cleans it in place, that definition and what a delete would reach. Refusals are thrown as RunRefused, failures as
// DbError. Used once, on the run's thread.
class RunSetup
{
public:
    RunSetup(const DedupRequest& request, DbSession& session, const ReplaceQuestionFn& askToReplace);

    RunFacts learn();

private:
    void readColumns();
    void checkRequest() const;
    void chooseRowNames();
    void nameExclusions();
    bool isView();
    qint64 estimatedRows();
    void choosePlan();
    bool defineKeyFunctions();
    QString whyNotOnServer();
    QString whyTextsDifferOnServer();
    void checkTablesInTheWay();
    bool tableExists(const TableName& table);
    void checkDefinitionNeeds();
    void readDefinitions();
    QList<QVariantList> catalogue(const QString& query);
    qint64 wholeNumber(const QString& query);

    const DedupRequest& m_request;
    const KeyRule m_rule;
    DbSession& m_session;
    const ReplaceQuestionFn& m_askToReplace;
    RunFacts m_facts;
};
