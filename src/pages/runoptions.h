#pragma once

#include <QDialog>
#include <QStringList>

#include "engine/dedupcopy.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

// The run's options as the wizard remembers them between starts (settings "IgnoreCase", "Trim",
// "NullDistinct", "Keep", "OrderBy", "RemovedTo", "KeepDefinition"). A dry run is never remembered, nor a
// clean-up in place, which the wizard does not offer.
DedupOptions StoredRunOptions();
void StoreRunOptions(const DedupOptions& options);
// The options in a few words for the new-table page ("Options: ignore case, keep last"); empty for the
// defaults. An order column that tableColumns (where given) lacks is marked as not applicable.
QString DescribeRunOptions(const DedupOptions& options, const QStringList& tableColumns = {});

// The "Options" dialog of the new-table page: how rows are matched, which row of each group stays, and
// whether the removed rows are kept in a table of their own, and whether the new tables get the table's definition. The
// columns of the chosen table are offered to rank each group by. Modal; the caller stores what it gives.
class OptionsDialog : public QDialog
{
    Q_OBJECT
public:
    OptionsDialog(QWidget* parent, const DedupOptions& options, const QStringList& columns);

    // The options as the dialog's controls say (dryRun and sampleGroups as given).
    DedupOptions options() const;

    QCheckBox* IgnoreCase;
    QCheckBox* Trim;
    QCheckBox* NullDistinct;
    QRadioButton* KeepFirst;
    QRadioButton* KeepLast;
    QRadioButton* KeepNone;
    QComboBox* OrderBy; // first entry: the table's own order
    QCheckBox* KeepRemoved;
    QLineEdit* RemovedTo;
    QCheckBox* KeepDefinition;

private:
    DedupOptions m_given;
};
