#include "cli/cliarguments.h"

#include <QCommandLineParser>

#include "core/settingsstore.h"

namespace {

struct Option
{
    const char* name;
    const char* valueName; // empty for a switch
    const char* description;
};

const Option kOptions[] = {
    {"table", "TABLE", "The table to de-duplicate (required). It is only read, unless --in-place."},
    {"keys", "A,B,...",
     "The columns that decide which rows are duplicates, separated by commas (required). Names are taken as "
     "they are written, blanks included; a name holding a comma or a double quote goes in double quotes, "
     "with each double quote in it doubled: --keys '\"a,b\",c'."},
    {"new", "NAME", "The new table's name; by default the table's name followed by 2."},
    {"keep", "first|last", "Which row of each group of duplicates stays: the first (default) or the last."},
    {"order-by", "COLUMN",
     "Rank each group's rows by this column (ascending, nulls first; ties in the table's order) instead of the "
     "table's order; --keep then keeps the first or last of that order."},
    {"ignore-case", "", "Compare texts ignoring letter case (Unicode case folding)."},
    {"trim", "", "Ignore blanks (spaces, tabs, line ends) at either end of a text."},
    {"null-distinct", "", "Keep null and the empty text apart (by default they are one value)."},
    {"dry-run", "", "Write nothing: show the counts and the first groups of duplicates."},
    {"samples", "N", "With --dry-run, how many groups to show (default 5)."},
    {"removed-to", "NAME", "Also make a table of this name holding the removed rows."},
    {"keep-definition", "",
     "Make the new table (and the --removed-to table) with the table's definition: types, keys, constraints, "
     "collations, foreign keys, indexes and counters of its own. Triggers, grants and comments are not copied."},
    {"in-place", "",
     "Clean the table itself instead of making a copy: the removed rows move to the --removed-to table (which "
     "is required), made with the table's definition, and are deleted from the table, in one transaction."},
    {"replace", "", "Replace existing tables of the new name and of --removed-to (otherwise the run is refused)."},
    {"show-sql", "", "Show every statement sent (with --dry-run, also those a run would send)."},
    {"json", "", "Write the outcome as one JSON object on standard output, and nothing else there."},
    {"source", "SID",
     "The database (Data Source), as typed in the wizard: sqlite:<file>, postgresql://host/db, or "
     "an Oracle SID."},
    {"user", "USER", "The user name."},
    {"password-env", "VAR", "The environment variable that holds the password."},
};

QCommandLineParser& parser()
{
    static QCommandLineParser parser;
    static const bool made = [] {
        parser.setApplicationDescription(
            QStringLiteral("Makes a copy of a table without its duplicate rows; the table itself is only read."));
        for (const Option& option : kOptions)
            parser.addOption(QCommandLineOption(QString::fromLatin1(option.name), QString::fromUtf8(option.description),
                                                QString::fromLatin1(option.valueName)));
        parser.addHelpOption();
        parser.addVersionOption();
        return true;
    }();
    Q_UNUSED(made);
    return parser;
}

// The options of the run; why they cannot be used, or empty.
QString readOptions(const QCommandLineParser& p, DedupOptions& options)
{
    const QString keep = p.value(QStringLiteral("keep"));
    if (!keep.isEmpty() && keep != QLatin1String("first") && keep != QLatin1String("last"))
        return QStringLiteral("--keep takes first or last, not %1.").arg(keep);
    options.keep = keep == QLatin1String("last") ? KeepRow::Last : KeepRow::First;
    options.orderBy = p.value(QStringLiteral("order-by"));
    options.rule.ignoreCase = p.isSet(QStringLiteral("ignore-case"));
    options.rule.trim = p.isSet(QStringLiteral("trim"));
    options.rule.nullDistinct = p.isSet(QStringLiteral("null-distinct"));
    options.dryRun = p.isSet(QStringLiteral("dry-run"));
    options.removedTo = p.value(QStringLiteral("removed-to"));
    options.keepDefinition = p.isSet(QStringLiteral("keep-definition"));
    options.inPlace = p.isSet(QStringLiteral("in-place"));
    if (options.inPlace && options.removedTo.isEmpty())
        return QStringLiteral("--in-place needs --removed-to NAME: the removed rows are kept there, so that nothing "
                              "is lost.");
    if (options.inPlace && p.isSet(QStringLiteral("new")))
        return QStringLiteral("--in-place makes no new table: leave out --new.");
    if (p.isSet(QStringLiteral("samples"))) {
        bool isNumber = false;
        options.sampleGroups = p.value(QStringLiteral("samples")).toInt(&isNumber);
        if (!isNumber || options.sampleGroups < 0 || options.sampleGroups > 1000)
            return QStringLiteral("--samples takes a whole number from 0 to 1000.");
    }
    return {};
}

// The connection: each field from the arguments, else as the wizard stored it; the stored password only
// where no field is given at all. Why it cannot be used, or empty.
QString readConnection(const QCommandLineParser& p, ConnectionSettings& settings)
{
    const bool anyField =
        p.isSet(QStringLiteral("source")) || p.isSet(QStringLiteral("user")) || p.isSet(QStringLiteral("password-env"));
    const auto stored = [](const QString& key) { return ReadSetting(kSettingsApplication, kSettingsSection, key); };
    settings.sid =
        p.isSet(QStringLiteral("source")) ? p.value(QStringLiteral("source")) : stored(SettingKey::OracleSid);
    settings.user = p.isSet(QStringLiteral("user")) ? p.value(QStringLiteral("user")) : stored(SettingKey::OracleUser);
    if (p.isSet(QStringLiteral("password-env"))) {
        const QByteArray variable = p.value(QStringLiteral("password-env")).toLocal8Bit();
        if (!qEnvironmentVariableIsSet(variable.constData()))
            return QStringLiteral("The environment variable %1 (--password-env) is not set.")
                .arg(QString::fromLocal8Bit(variable));
        settings.password = qEnvironmentVariable(variable.constData());
    } else if (!anyField) {
        settings.password = stored(SettingKey::OraclePassword);
    }
    if (settings.sid.isEmpty())
        return QStringLiteral("No database given: use --source, or connect once with the wizard, which remembers "
                              "the connection.");
    return {};
}

} // namespace

QStringList SplitColumnList(const QString& list, QString* error)
{
    QStringList names;
    QString name;
    bool quoted = false;    // inside a name in double quotes
    bool wasQuoted = false; // the name under way was given in double quotes
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return QStringList{};
    };
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QChar c = list[i];
        if (quoted) {
            if (c != u'"')
                name += c;
            else if (i + 1 < list.size() && list[i + 1] == u'"')
                name += list[++i];
            else
                quoted = false;
        } else if (c == u',') {
            if (name.isEmpty() && !wasQuoted)
                return fail(QStringLiteral("--keys holds an empty column name."));
            names << name;
            name.clear();
            wasQuoted = false;
        } else if (c == u'"' && name.isEmpty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else if (wasQuoted) {
            return fail(QStringLiteral("--keys: a quoted name must end at a comma or at the end."));
        } else {
            name += c;
        }
    }
    if (quoted)
        return fail(QStringLiteral("--keys: a double quote opens a name that is never closed."));
    if (name.isEmpty() && !wasQuoted)
        return fail(list.isEmpty() ? QString() : QStringLiteral("--keys holds an empty column name."));
    names << name;
    return names;
}

CliArguments ReadCliArguments(const QStringList& arguments)
{
    CliArguments read;
    QCommandLineParser& p = parser();
    if (!p.parse(QStringList{QStringLiteral("verallion-cli")} + arguments)) {
        read.usageError = p.errorText();
        return read;
    }
    read.help = p.isSet(QStringLiteral("help"));
    read.version = p.isSet(QStringLiteral("version"));
    if (read.help || read.version)
        return read;
    DedupRequest& request = read.request;
    request.table = p.value(QStringLiteral("table"));
    QString keysError;
    request.columns = SplitColumnList(p.value(QStringLiteral("keys")), &keysError);
    request.newName = p.isSet(QStringLiteral("new")) ? p.value(QStringLiteral("new")) : ProposeNewName(request.table);
    request.memoryBudgetMB = MemoryBudgetMB();
    read.replace = p.isSet(QStringLiteral("replace"));
    read.showSql = p.isSet(QStringLiteral("show-sql"));
    read.json = p.isSet(QStringLiteral("json"));

    if (!p.positionalArguments().isEmpty())
        read.usageError = QStringLiteral("Unexpected argument: %1").arg(p.positionalArguments().constFirst());
    else if (request.table.isEmpty())
        read.usageError = QStringLiteral("No table given: use --table.");
    else if (!keysError.isEmpty())
        read.usageError = keysError;
    else if (request.columns.isEmpty())
        read.usageError = QStringLiteral("No columns given: use --keys A,B,...");
    else
        read.usageError = readOptions(p, request.options);
    if (read.usageError.isEmpty())
        read.usageError = readConnection(p, request.settings);
    return read;
}

QString CliHelp()
{
    return parser().helpText() + QStringLiteral(R"(
Without --source, --user and --password-env, the connection the wizard last used is taken.
The table is only read, unless --in-place. An existing table of the new name (or of --removed-to) is
replaced only with --replace.

Output: one line "Rows read: N; duplicates removed: M; rows kept: K."; with --dry-run the counts a run would
give and the first groups (the kept row, then its repeats). With --json one object with the keys rowsRead,
duplicatesRemoved, rowsKept, newTable and completed (and groupsWithRepeats and groups for a dry run). A
progress bar goes to standard error when it is a terminal; otherwise only errors go there.

Exit status: 0 done, 1 the run failed (the reason on standard error, and what was or was not made),
2 a usage error, 3 refused (a name that cannot be used, or an existing table without --replace).

Examples:
  verallion-cli --table CUSTOMERS --keys NAME,CITY --dry-run --ignore-case --trim
  DB_PASSWORD=secret verallion-cli --source postgresql://db.example.com/sales --user clerk \
      --password-env DB_PASSWORD --table orders --keys customer,day --keep last --order-by entered \
      --new orders_clean --removed-to orders_removed --replace --json
  verallion-cli --table orders --keys customer,day --in-place --removed-to orders_removed
)");
}
