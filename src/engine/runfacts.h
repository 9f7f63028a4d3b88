#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

#include "db/sqldialect.h"
#include "engine/dedupcopy.h"

// Refused before anything is written: said in words, not reported as a failure, and the run stops.
struct RunRefused
{
    QString why;
    QString tableInTheWay; // where a table of a name the run is to make may not be replaced
};

// A column of the chosen table as the database lists it.
struct TableColumn
{
    QString name;
    ColumnType type;
    bool hidden = false; // left out by SELECT *
};

// What a run learns once connected (RunSetup), read by every later part of it: the tables by their full
// names, the chosen table's columns, how its rows are named, the plan, and what is in the way.
struct RunFacts
{
    const SqlDialect* dialect = nullptr;
    // The tables of the schema the table list lists, and the run's own tables beside them.
    TableName source;
    TableName newTable;  // no name where the run cleans the chosen table in place
    TableName removedTo; // no name where no table of the removed rows is asked for
    QList<TableColumn> columns;
    ColumnTypes types;
    // How the run names or numbers the rows; for a dry run of a numbered copy, the plain read it numbers
    // instead, and how the run would number its copy.
    RowNumbering numbering = RowNumbering::SequenceAfterCopy;
    std::optional<RowNumbering> copyNumbering;
    // The chosen table's rows as the run names them (by identity or a numbered read); unused where the run
    // numbers a copy.
    RowSource rows;
    QString identityName;    // the name a query reaches the row identity under, where the rows are named so
    qint64 expectedRows = 0; // the database's estimate of the chosen table's rows
    RunPlan plan = RunPlan::Client;
    // Letters the database folds otherwise than the client, which the server plan's expressions map.
    FoldingExceptions foldingExceptions;
    bool newTableExists = false; // a table of the new name was there when the run connected
    bool removedToExists = false;
    bool replaceNew = false; // the user agreed to replace that table
    bool replaceRemoved = false;
    // keepDefinition, and inPlace for the table of the removed rows: the chosen table's definition made again
    // under each new table's name.
    TableDefinition newDefinition;
    TableDefinition removedDefinition;

    bool numbersACopy() const
    {
        return numbering == RowNumbering::SequenceAfterCopy || numbering == RowNumbering::SequenceWhileCopying;
    }
    // The columns SELECT * gives, in their order.
    QStringList visibleColumns() const;
    QStringList columnNames() const; // hidden ones too
    bool hasColumn(const QString& name) const;
    // The base name, or the first of base_2, base_3, ... that the table has no column of.
    QString freeName(const QString& base) const;
};
