/*
 * Turns dedup options, a run's result and its progress into short phrases for the one-line status
 * label, then fits a phrase onto that label. The three Brief functions only build text from the
 * structures passed in and keep no state. ShowOnStatusLine then picks the font size, cuts the text
 * in the middle if it is still too wide, and sets the tooltip. Callers therefore build a phrase
 * first and pass it in together with the full sentence.
 */
#include "pages/statusline.h"

#include <QFontMetrics>
#include <QLabel>

#include "engine/runoutcome.h"
#include "pages/pagewidgets.h"

// Phrases are added in a fixed order and joined by ", ". For example, ignoreCase and trim with
// nothing else gives "any case, trimmed", and no options at all gives an empty text.
QString BriefOptions(const DedupOptions& options, const QStringList& tableColumns)
{
    QStringList parts;
    if (options.rule.ignoreCase)
        parts << QStringLiteral("any case");
    if (options.rule.trim)
        parts << QStringLiteral("trimmed");
    if (options.rule.nullDistinct)
        parts << QStringLiteral("null ≠ ''");
    // Keeping the first row with no order is the default and adds nothing. Any keep value other
    // than None or Last reads "first". An order column is named, as in "first by id", and gets
    // "(not applicable)" only when the known column list is non-empty and lacks that column.
    if (options.keep == KeepRow::None) {
        parts << QStringLiteral("keep none");
    } else if (options.keep == KeepRow::Last || !options.orderBy.isEmpty()) {
        QString keep = options.keep == KeepRow::Last ? QStringLiteral("last") : QStringLiteral("first");
        if (options.orderBy.isEmpty()) {
            keep.prepend(QStringLiteral("keep "));
        } else {
            keep += QStringLiteral(" by %1").arg(options.orderBy);
            if (!tableColumns.isEmpty() && !tableColumns.contains(options.orderBy))
                keep += QStringLiteral(" (not applicable)");
        }
        parts << keep;
    }
    if (!options.removedTo.isEmpty())
        parts << QStringLiteral("removed → %1").arg(options.removedTo);
    // Beside the "Options…" button, the words need no heading.
    return parts.join(QStringLiteral(", "));
}

QString BriefOutcome(const DedupRequest& request, const DedupResult& result)
{
    const QString newName = request.newName;
    // A finished run reports counts: 1200 read and 200 removed gives 1000 kept. The failure cases
    // below are tried in order, so a table in the way beats a refusal, and a preview never reports
    // a table as made.
    if (result.completed) {
        const QString kept = GroupedNumber(result.rowsRead - result.duplicatesRemoved);
        return (request.options.dryRun ? QStringLiteral("%1 rows: %2 would go, %3 stay")
                                       : QStringLiteral("%1 rows: %2 removed, %3 kept"))
            .arg(GroupedNumber(result.rowsRead), GroupedNumber(result.duplicatesRemoved), kept);
    }
    if (!result.tableInTheWay.isEmpty())
        return QStringLiteral("Not made: %1 exists").arg(result.tableInTheWay);
    if (result.refused)
        return QStringLiteral("Refused: nothing was made.");
    if (request.options.dryRun)
        return result.cancelled ? QStringLiteral("Preview cancelled; nothing written.")
                                : QStringLiteral("Preview failed; nothing written.");
    if (!result.leftoversKnown)
        return QStringLiteral("Stopped; %1 could not be checked").arg(newName);
    if (result.finished && result.tableMade)
        return QStringLiteral("%1 made, but not read back").arg(newName);
    if (result.cancelled)
        return result.tableMade ? QStringLiteral("Cancelled; %1 is left unfinished").arg(newName)
                                : QStringLiteral("Cancelled: nothing was made.");
    return result.tableMade ? QStringLiteral("%1 is incomplete").arg(newName)
                            : QStringLiteral("%1 was not made").arg(newName);
}

QString BriefProgress(const DedupProgress& progress, qint64 seconds)
{
    QString text;
    // A lock wait is reported whatever the stage, and a stage without its own words falls back to
    // DescribeProgress.
    if (progress.lockWaitMs > 0)
        text = QStringLiteral("Waiting for another program's lock");
    else if (progress.stage == DedupStage::Searching)
        text = QStringLiteral("Searching: %1 duplicates so far").arg(GroupedNumber(progress.duplicatesFound));
    else if (progress.stage == DedupStage::Numbering)
        text = QStringLiteral("Numbering the copy's rows…");
    else
        text = DescribeProgress(progress);
    if (seconds > 0)
        text += QStringLiteral(" (%1 s)").arg(seconds);
    return text;
}

void ShowOnStatusLine(QLabel* label, const QString& brief, const QString& full)
{
    const int room = label->contentsRect().width();
    QFont font;
    // Tries 8 points, then 7. When neither fits the room, the loop ends with 7 points and the text
    // is cut in the middle below.
    for (const double points : {8.0, 7.0}) {
        font = PageFont(points);
        font.setBold(false);
        if (QFontMetrics(font).horizontalAdvance(brief) <= room)
            break;
    }
    label->setFont(font);
    label->setText(QFontMetrics(font).elidedText(brief, Qt::ElideMiddle, room));
    label->setToolTip(full.isEmpty() ? brief : full);
}
