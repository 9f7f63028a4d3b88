#pragma once

#include <QMap>
#include <QString>

// The three connection fields of the connection page, read afresh at every database action.
struct ConnectionSettings
{
    QString sid;
    QString user;
    QString password;
};

// "Provider=OraOLEDB.Oracle;Data Source=<sid>;User Id=<user>;Password=<password>;". Plain values are
// inserted unchanged; a value holding ";", a double quote or leading/trailing blanks is written between
// double quotes with inner double quotes doubled, so it cannot leak into another attribute.
QString BuildConnectionString(const ConnectionSettings& settings);

// Splits a connection string into its attributes. Keys come back in lower case (keys are
// case-insensitive); double-quoted values are unquoted. Later attributes win over earlier ones.
QMap<QString, QString> ParseConnectionString(const QString& connectionString);
