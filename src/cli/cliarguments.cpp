/*
 * Turns the command-line arguments into a CliArguments. One QCommandLineParser is built once from
 * the option table, and both ReadCliArguments and CliHelp use it, so that table is the only place
 * an option is declared. ReadCliArguments parses the arguments and then works in a fixed order:
 * unknown or repeated options, help and version, the names (table, keys, new table), the run's
 * options (skipped for the listings), and last the connection. The first reader that returns words
 * stops the ones after it, and its words become usageError. Each reader writes straight into the
 * shared CliArguments it is given.
 */
#include "cli/cliarguments.h"

#include <QCommandLineParser>

#include "cli/closestnames.h"
#include "cli/quotednames.h"
#include "core/settingsstore.h"
#include "db/datasource.h"

namespace {

// One row of the table the parser is built from. valueName decides two things: whether
// QCommandLineOption takes a value, and whether misusedOption checks that the option was given
// only once.
struct Option
{
    const char* name;
    // A non-empty valueName is also the placeholder --help shows after the option, e.g. "--keep
    // <first|last|none>".
    const char* valueName; // empty for a switch
    const char* description;
};

// One entry per option, in the order --help lists them.
const Option kOptions[] = {
    {"table", "TABLE",
     "The table (or view) to de-duplicate; it is only read, unless --in-place. schema.table names one of another "
     "schema (PostgreSQL) "
     "or owner (Oracle); a name holding a dot goes in double quotes: --table '\"my.table\"'."},
    {"keys", "A,B,...",
     "The columns that decide which rows are duplicates, separated by commas. Without it every column decides: "
     "rows are duplicates when they are equal as a whole. Names are taken as they are written, blanks included; "
     "a name holding a comma or a double quote goes in double quotes, with each double quote in it doubled: "
     "--keys '\"a,b\",c'."},
    {"new", "NAME",
     "The new table's name; by default the table's name followed by 2, in your own schema (schema.name for "
     "another)."},
    {"keep", "first|last|none",
     "Which row of each group of duplicates stays: the first (default), the last, or none (only the rows that "
     "no other row repeats stay)."},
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
    {"list-tables", "", "List the tables, one name a line (with --json their estimated rows too), and stop."},
    {"list-columns", "", "List the columns of --table, name and declared type a line in column order, and stop."},
    {"show-sql", "", "Show every statement sent (with --dry-run, also those a run would send)."},
    {"json", "", "Write the outcome as one JSON object on standard output, and nothing else there."},
    {"quiet", "", "Write only errors (and the JSON object with --json)."},
    {"plan", "auto|client|server",
     "Where the groups are found: auto (default: the client unless the keys need more memory than the budget), "
     "client or server."},
    {"memory-budget", "MB",
     "The memory the client plan may give the keys before auto picks the server (default "
     "256, or MemoryBudgetMB of the settings)."},
    {"source", "SID",
     "The database (Data Source), as typed in the wizard: sqlite:<file>, postgresql://[user@]host[:port]/database, "
     "mysql://host[:port]/database (or mariadb://; ?sql_mode=ORACLE for MariaDB's Oracle mode), odbc:<connection "
     "string>, or an Oracle SID or TNS alias."},
    {"user", "USER", "The user name (by default the user part of a postgresql:// Data Source)."},
    {"password-env", "VAR", "The environment variable that holds the password."},
    {"password", "", "Ask for the password on the terminal, without echo (never read from a pipe)."},
};

// The short forms of the options that have one.
const std::pair<const char*, const char*> kShortForms[] = {{"table", "t"}, {"keys", "k"}, {"new", "n"}, {"quiet", "q"}};

// The option's long name, with its short form from kShortForms put in front where one exists. For
// example, table gives {"t", "table"}, while trim gives just {"trim"}.
QStringList namesOf(const Option& option)
{
    QStringList names{QString::fromLatin1(option.name)};
    // Every pair is compared by its text with qstrcmp, so an option that appeared in more than one
    // pair would get each short form.
    for (const auto& [name, shortName] : kShortForms) {
        if (qstrcmp(name, option.name) == 0)
            names.prepend(QString::fromLatin1(shortName));
    }
    return names;
}

// The parser shared by the whole process. Options are added only on the first call, so a later
// ReadCliArguments or CliHelp finds them already in place instead of adding them twice.
QCommandLineParser& parser()
{
    static QCommandLineParser parser;
    // A static local is initialised only once, so this lambda runs on the first call alone. The
    // flag it returns exists only to give the lambda a place to run.
    static const bool made = [] {
        parser.setApplicationDescription(
            QStringLiteral("Makes a copy of a table without its duplicate rows; the table itself is only read."));
        for (const Option& option : kOptions)
            parser.addOption(QCommandLineOption(namesOf(option), QString::fromUtf8(option.description),
                                                QString::fromLatin1(option.valueName)));
        // Help and version come from the parser itself, not from kOptions. optionSpellings
        // therefore adds them by hand.
        parser.addHelpOption();
        parser.addVersionOption();
        return true;
    }();
    // The flag is never read again; Q_UNUSED keeps the compiler from warning about that.
    Q_UNUSED(made);
    return parser;
}

// Every option name a user could have meant, with its dashes.
QStringList optionSpellings()
{
    // The candidates DidYouMean picks from. Only the long forms are listed, so an unknown
    // one-letter option is compared against long names.
    QStringList names{QStringLiteral("--help"), QStringLiteral("--version")};
    for (const Option& option : kOptions)
        names << QStringLiteral("--") + QString::fromLatin1(option.name);
    return names;
}

// An option given that the table does not have, with the closest ones; or an option given twice that takes
// one value. Empty where none is.
QString misusedOption(const QCommandLineParser& p)
{
    // Only the first unknown option is told, because the loop returns on its first pass. A
    // one-letter name gets one dash and a longer one gets two: "x" is shown as "-x" and "tabel" as
    // "--tabel". DidYouMean's suggestion is then appended.
    for (const QString& unknown : p.unknownOptionNames()) {
        const QString given = (unknown.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + unknown;
        return QStringLiteral("Unknown option %1.%2").arg(given, DidYouMean(given, optionSpellings()));
    }
    // An option that takes a value and was given twice, such as --keys a --keys b, would otherwise
    // lose one value without a word, since value() returns only the last one. Switches given twice
    // change nothing, so they are not checked.
    for (const Option& option : kOptions) {
        const QString name = QString::fromLatin1(option.name);
        if (*option.valueName != '\0' && p.values(name).size() > 1)
            return QStringLiteral("--%1 was given more than once; it takes one value.").arg(name);
    }
    // Empty means no misuse was found, so ReadCliArguments goes on to look at the parse result.
    return {};
}

// The options of the run; why they cannot be used, or empty.
QString readOptions(const QCommandLineParser& p, CliArguments& read)
{
    // The options are written straight into the request the run will receive, so every field set
    // here reaches the engine unchanged.
    DedupOptions& options = read.request.options;
    const QString keep = p.value(QStringLiteral("keep"));
    const QStringList keeps{KeepRowName(KeepRow::First), KeepRowName(KeepRow::Last), KeepRowName(KeepRow::None)};
    if (!keep.isEmpty() && !keeps.contains(keep))
        return QStringLiteral("--keep takes first, last or none, not %1.").arg(keep);
    // Without --keep the value is empty, which equals neither keeps[1] nor keeps[2], so the row
    // kept is the first.
    options.keep = keep == keeps[1] ? KeepRow::Last : keep == keeps[2] ? KeepRow::None : KeepRow::First;
    options.orderBy = p.value(QStringLiteral("order-by"));
    // Checked after keep is resolved. --order-by with --keep first or last is allowed, and
    // --order-by alone counts as first.
    if (options.keep == KeepRow::None && !options.orderBy.isEmpty())
        return QStringLiteral("--order-by decides which row of a group stays; with --keep none no row of it does.");
    options.rule.ignoreCase = p.isSet(QStringLiteral("ignore-case"));
    options.rule.trim = p.isSet(QStringLiteral("trim"));
    options.rule.nullDistinct = p.isSet(QStringLiteral("null-distinct"));
    options.dryRun = p.isSet(QStringLiteral("dry-run"));
    options.removedTo = p.value(QStringLiteral("removed-to"));
    options.keepDefinition = p.isSet(QStringLiteral("keep-definition"));
    options.inPlace = p.isSet(QStringLiteral("in-place"));
    // The in-place checks come after every switch is read, because they combine two options:
    // --in-place with --removed-to, and --in-place with --new.
    if (options.inPlace && options.removedTo.isEmpty())
        return QStringLiteral("--in-place needs --removed-to NAME: the removed rows are kept there, so that nothing "
                              "is lost.");
    if (options.inPlace && p.isSet(QStringLiteral("new")))
        return QStringLiteral("--in-place makes no new table: leave out --new.");
    // sampleGroups is set only when --samples is given; otherwise it keeps whatever DedupOptions
    // starts with. toInt fails on text such as "5x" or an empty value, so isNumber stays false.
    // Both 0 and 1000 pass, 1001 does not.
    if (p.isSet(QStringLiteral("samples"))) {
        bool isNumber = false;
        options.sampleGroups = p.value(QStringLiteral("samples")).toInt(&isNumber);
        if (!isNumber || options.sampleGroups < 0 || options.sampleGroups > 1000)
            return QStringLiteral("--samples takes a whole number from 0 to 1000.");
    }
    const QString plan = p.value(QStringLiteral("plan"));
    if (!plan.isEmpty() && plan != QLatin1String("auto") && plan != QLatin1String("client") &&
        plan != QLatin1String("server"))
        return QStringLiteral("--plan takes auto, client or server, not %1.").arg(plan);
    // Words other than these have already been refused, so only an empty value or "auto" reaches
    // Automatic.
    read.request.plan = plan == QLatin1String("client")   ? RunPlan::Client
                        : plan == QLatin1String("server") ? RunPlan::Server
                                                          : RunPlan::Automatic;
    // The default is read from the settings first, so --memory-budget only overrides it. "0" or
    // "-5" is refused because the check is <= 0.
    read.request.memoryBudgetMB = MemoryBudgetMB();
    if (p.isSet(QStringLiteral("memory-budget"))) {
        bool isNumber = false;
        read.request.memoryBudgetMB = p.value(QStringLiteral("memory-budget")).toInt(&isNumber);
        if (!isNumber || read.request.memoryBudgetMB <= 0)
            return QStringLiteral("--memory-budget takes a whole number of MB above 0.");
    }
    return {};
}

// The connection: each field from the arguments, else as the wizard stored it; the stored password only
// where no field is given at all. Why it cannot be used, or empty.
QString readConnection(const QCommandLineParser& p, CliArguments& read)
{
    // The connection fields are filled in place in the request's settings, and each one falls back
    // to the wizard's stored value by itself.
    ConnectionSettings& settings = read.request.settings;
    // If any connection field is given, the stored password is left out. That way a password
    // remembered for one database is never sent to another database named on the command line.
    const bool anyField = p.isSet(QStringLiteral("source")) || p.isSet(QStringLiteral("user")) ||
                          p.isSet(QStringLiteral("password-env")) || p.isSet(QStringLiteral("password"));
    const auto stored = [](const QString& key) { return ReadSetting(kSettingsApplication, kSettingsSection, key); };
    settings.sid =
        p.isSet(QStringLiteral("source")) ? p.value(QStringLiteral("source")) : stored(SettingKey::OracleSid);
    // A user is taken from the source only when --source is given; a stored SID is never parsed
    // for one.
    const QString urlUser = p.isSet(QStringLiteral("source")) ? ParseDataSource(settings.sid).user : QString();
    settings.user = p.isSet(QStringLiteral("user")) ? p.value(QStringLiteral("user"))
                    : !urlUser.isEmpty()            ? urlUser
                                                    : stored(SettingKey::OracleUser);
    // This is checked only after the user is resolved, so settings.sid and settings.user are
    // already filled when this refusal returns.
    if (p.isSet(QStringLiteral("password-env")) && p.isSet(QStringLiteral("password")))
        return QStringLiteral("Give the password one way: --password-env or --password.");
    // Only the wish is recorded here. RunCli shows the prompt later, so reading the arguments
    // never waits for the terminal.
    read.askPassword = p.isSet(QStringLiteral("password"));
    if (p.isSet(QStringLiteral("password-env"))) {
        const QByteArray variable = p.value(QStringLiteral("password-env")).toLocal8Bit();
        // An unset variable is refused, but a variable that is set and empty gives an empty
        // password.
        if (!qEnvironmentVariableIsSet(variable.constData()))
            return QStringLiteral("The environment variable %1 (--password-env) is not set.")
                .arg(QString::fromLocal8Bit(variable));
        settings.password = qEnvironmentVariable(variable.constData());
    } else if (!anyField) {
        settings.password = stored(SettingKey::OraclePassword);
    }
    // Tested last, after the fallback, so this fires only when the source was neither given nor
    // stored.
    if (settings.sid.isEmpty())
        return QStringLiteral("No database given: use --source, or connect once with the wizard, which remembers "
                              "the connection.");
    return {};
}

// What the table and column options ask for; why they cannot be used, or empty.
QString readNames(const QCommandLineParser& p, CliArguments& read)
{
    // The names are read before the run's options because the listings need only some of them and
    // return early.
    DedupRequest& request = read.request;
    QString error;
    // Without --table, read.source keeps its default, so request.table is empty and is refused
    // below unless tables are being listed.
    if (p.isSet(QStringLiteral("table"))) {
        read.source = SplitTableName(p.value(QStringLiteral("table")), &error);
        if (!error.isEmpty())
            return QStringLiteral("--table: %1").arg(error);
    }
    request.table = read.source.name;
    // Listing tables needs no table, so this returns before one is required. Listing columns needs
    // the table but no keys or new name, so it returns just after.
    if (read.listTables)
        return {};
    if (request.table.isEmpty())
        return QStringLiteral("No table given: use --table (--list-tables lists them).");
    if (read.listColumns)
        return {};
    // Whole-row mode leaves request.columns empty here; Lookup::checkColumns fills it later with
    // every column of the table.
    read.wholeRows = !p.isSet(QStringLiteral("keys"));
    if (!read.wholeRows) {
        request.columns = SplitColumnList(p.value(QStringLiteral("keys")), &error);
        if (!error.isEmpty())
            return error;
        // Reached when the --keys value splits into no column at all, with no error from
        // SplitColumnList.
        if (request.columns.isEmpty())
            return QStringLiteral("--keys names no column; leave it out to compare whole rows.");
    }
    if (p.isSet(QStringLiteral("new"))) {
        read.newTable = SplitTableName(p.value(QStringLiteral("new")), &error);
        if (!error.isEmpty())
            return QStringLiteral("--new: %1").arg(error);
    } else {
        // Without --new, the name is built from the table's bare name only; the schema given with
        // --table is not passed on.
        read.newTable = TableName(ProposeNewName(request.table));
    }
    // Only the bare name goes into the request here. RunCli copies the schema part of --new into
    // request.newSchema later.
    request.newName = read.newTable.name;
    return {};
}

} // namespace

// Reads the arguments into one CliArguments. usageError is the only sign of failure, and the
// fields set before it remain in place.
CliArguments ReadCliArguments(const QStringList& arguments)
{
    CliArguments read;
    QCommandLineParser& p = parser();
    // QCommandLineParser::parse takes the first element as the program's name, so a name is put in
    // front of the arguments, which come without one.
    const bool parsed = p.parse(QStringList{QStringLiteral("verallion-cli")} + arguments);
    read.json = p.isSet(QStringLiteral("json")); // a usage error is told in JSON too where it was asked for
    // Checked before the parse result: an unknown option also makes parse fail, and this message
    // with its suggestion is preferred over errorText.
    if (const QString misused = misusedOption(p); !misused.isEmpty()) {
        read.usageError = misused;
        return read;
    }
    // Other parse errors, such as an option missing its value, keep the parser's own wording.
    if (!parsed) {
        read.usageError = p.errorText();
        return read;
    }
    read.help = p.isSet(QStringLiteral("help"));
    read.version = p.isSet(QStringLiteral("version"));
    // Help and version are returned before any other check, so they work even next to options that
    // could not be used together.
    if (read.help || read.version)
        return read;
    read.replace = p.isSet(QStringLiteral("replace"));
    read.showSql = p.isSet(QStringLiteral("show-sql"));
    read.quiet = p.isSet(QStringLiteral("quiet"));
    read.listTables = p.isSet(QStringLiteral("list-tables"));
    read.listColumns = p.isSet(QStringLiteral("list-columns"));

    // An extra positional argument or two listings together is reported ahead of any name error,
    // since readNames is not run then.
    if (!p.positionalArguments().isEmpty())
        read.usageError = QStringLiteral("Unexpected argument: %1").arg(p.positionalArguments().constFirst());
    else if (read.listTables && read.listColumns)
        read.usageError = QStringLiteral("Give one of --list-tables and --list-columns.");
    else
        read.usageError = readNames(p, read);
    // The listings ignore the run's options, so a bad --keep next to --list-tables is never
    // reported.
    if (read.usageError.isEmpty() && !read.listTables && !read.listColumns)
        read.usageError = readOptions(p, read);
    // The connection is read for the listings too, because they connect as well.
    if (read.usageError.isEmpty())
        read.usageError = readConnection(p, read);
    return read;
}

// The parser's generated option list comes first, followed by the fixed notes on the connection,
// the output, JSON, exit statuses and examples.
QString CliHelp()
{
    return parser().helpText() + QStringLiteral(R"(
Without --source, --user, --password-env and --password, the connection the wizard last used is taken.
PostgreSQL also takes the password from PGPASSWORD or ~/.pgpass when none is given.
The table is only read, unless --in-place. An existing table of the new name (or of --removed-to) is
replaced only with --replace.

Output: one line "Rows read: N; duplicates removed: M; rows kept: K."; with --dry-run the counts a run would
give and the first groups (the kept row, then the rows that would go). A progress bar goes to standard
error when it is a terminal; otherwise only errors go there.

--json writes exactly one JSON object on standard output, also when the run fails or is refused:
  completed (true or false), exitStatus, error (in words; only when not completed), table, keys (the columns
  that decided), wholeRows, plan (client or server, once connected), rowsRead, duplicatesRemoved, rowsKept,
  newTable (the table itself with --in-place, and then inPlace true), removedTable (with --removed-to), tablesMade (those of newTable and removedTable that
  exist afterwards; null where that could not be checked), dryRun, and for a dry run groupsWithRepeats,
  columns (the table's columns in their order) and groups: [{rows, kept, repeats}], each row an object
  written in the table's column order (use columns for the order), kept null with --keep none. A failure
  before the run starts gives completed, exitStatus, error and tablesMade only. Values: integers and
  numerics as exact JSON numbers whatever their size, reals as numbers (NaN and infinities as strings),
  texts as strings, blobs as {"base64": "..."}, null as null, other values (dates, times, ...) as the
  strings the database gives. table is as given (schema.table where one was named). --list-tables gives
  {"completed", "exitStatus", "tables": [{"name", "estimatedRows"}]} and --list-columns
  {"completed", "exitStatus", "table", "columns": [{"name", "type"}]}.

Exit status: 0 done, 1 the run failed (the reason on standard error, and what was or was not made),
2 a usage error, 3 refused before anything was written (a table, column or new name that cannot be used, or
an existing table without --replace), 130 interrupted by Ctrl+C (SIGINT), 143 stopped by SIGTERM; an
interrupted run first removes what it made.

Examples (on the demo database, see the README):
  verallion-cli --list-tables
  verallion-cli --list-columns -t CUSTOMERS
  verallion-cli -t CUSTOMERS -k FIRST_NAME,LAST_NAME --dry-run --ignore-case --trim
  verallion-cli -t Survey_Answers --keep none --dry-run
  verallion-cli -t CUSTOMERS -k EMAIL --keep last --order-by SIGNED_UP -n CUSTOMERS_CLEAN \
      --removed-to CUSTOMERS_REMOVED --replace --json
On a PostgreSQL server:
  DB_PASSWORD=secret verallion-cli --source postgresql://clerk@db.example.com/sales \
      --password-env DB_PASSWORD -t sales.orders -k customer,day --keep last --order-by entered \
      -n orders_clean --removed-to orders_removed --replace --json
  verallion-cli --source postgresql://clerk@db.example.com/sales -t sales.orders -k customer,day \
      --in-place --removed-to orders_removed
)");
}
