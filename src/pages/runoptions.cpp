/*
 * Moves the run options between the settings store and a DedupOptions, and turns them into a short
 * description. Flags are stored as the text "1" or "0", and the keep choice by its KeepRowName.
 * The dialog is filled from a given DedupOptions. Its options() starts from a copy of that value,
 * so fields without a control keep the caller's values and only the edited fields change.
 */
#include "pages/runoptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/settingsstore.h"

namespace {

bool storedFlag(const QString& key)
{
    // Only an exact "1" after trimming counts as on; a missing key reads as "0", and texts such as
    // "true" read as off.
    return ReadSetting(kSettingsApplication, kSettingsSection, key, QStringLiteral("0")).trimmed() ==
           QLatin1String("1");
}

void storeFlag(const QString& key, bool on)
{
    WriteSetting(kSettingsApplication, kSettingsSection, key, on ? QStringLiteral("1") : QStringLiteral("0"));
}

template <typename T> T* named(T* widget, const QString& name)
{
    widget->setObjectName(name);
    return widget;
}

} // namespace

DedupOptions StoredRunOptions()
{
    DedupOptions options;
    options.rule.ignoreCase = storedFlag(SettingKey::IgnoreCase);
    options.rule.trim = storedFlag(SettingKey::Trim);
    options.rule.nullDistinct = storedFlag(SettingKey::NullDistinct);
    const QString keep = ReadSetting(kSettingsApplication, kSettingsSection, SettingKey::Keep).trimmed();
    // The comparison is case-sensitive. Any text other than "last" or "none", including empty or
    // "Last", gives KeepRow::First.
    options.keep = keep == QLatin1String("last")   ? KeepRow::Last
                   : keep == QLatin1String("none") ? KeepRow::None
                                                   : KeepRow::First;
    // The order column and the removed-rows table are taken as read, without trimming.
    options.orderBy = ReadSetting(kSettingsApplication, kSettingsSection, SettingKey::OrderBy);
    options.removedTo = ReadSetting(kSettingsApplication, kSettingsSection, SettingKey::RemovedTo);
    options.keepDefinition = storedFlag(SettingKey::KeepDefinition);
    return options;
}

void StoreRunOptions(const DedupOptions& options)
{
    storeFlag(SettingKey::IgnoreCase, options.rule.ignoreCase);
    storeFlag(SettingKey::Trim, options.rule.trim);
    storeFlag(SettingKey::NullDistinct, options.rule.nullDistinct);
    WriteSetting(kSettingsApplication, kSettingsSection, SettingKey::Keep, KeepRowName(options.keep));
    WriteSetting(kSettingsApplication, kSettingsSection, SettingKey::OrderBy, options.orderBy);
    WriteSetting(kSettingsApplication, kSettingsSection, SettingKey::RemovedTo, options.removedTo);
    storeFlag(SettingKey::KeepDefinition, options.keepDefinition);
}

QString DescribeRunOptions(const DedupOptions& options, const QStringList& tableColumns)
{
    // The order is taken to apply when there is no order column, when no table columns were given,
    // or when the column is among them. Example: orderBy "Date" with columns {"Id", "Name"} is
    // marked as not applicable.
    const bool orderApplies =
        options.orderBy.isEmpty() || tableColumns.isEmpty() || tableColumns.contains(options.orderBy);
    QStringList parts;
    if (options.rule.ignoreCase)
        parts << QStringLiteral("ignore case");
    if (options.rule.trim)
        parts << QStringLiteral("trim blanks");
    if (options.rule.nullDistinct)
        parts << QStringLiteral("null apart from empty");
    // KeepRow::First with no order column is the default and adds nothing. First with orderBy
    // "Date" gives "keep first by Date", and Last alone gives "keep last".
    if (options.keep == KeepRow::None)
        parts << QStringLiteral("keep none of repeats");
    else if (options.keep == KeepRow::Last || !options.orderBy.isEmpty())
        parts << (options.keep == KeepRow::Last ? QStringLiteral("keep last") : QStringLiteral("keep first")) +
                     (options.orderBy.isEmpty() ? QString() : QStringLiteral(" by %1").arg(options.orderBy)) +
                     (orderApplies ? QString() : QStringLiteral(" (not applicable: no such column)"));
    if (!options.removedTo.isEmpty())
        parts << QStringLiteral("removed rows to %1").arg(options.removedTo);
    if (options.keepDefinition)
        parts << QStringLiteral("keep the definition");
    // Example: ignoreCase with KeepRow::Last gives "Options: ignore case, keep last".
    return parts.isEmpty() ? QString() : QStringLiteral("Options: ") + parts.join(QStringLiteral(", "));
}

OptionsDialog::OptionsDialog(QWidget* parent, const DedupOptions& options, const QStringList& columns)
    : QDialog(parent), m_given(options)
{
    setObjectName(QStringLiteral("OptionsDialog"));
    setWindowTitle(QStringLiteral("Options"));

    auto* matching = new QGroupBox(QStringLiteral("When are two rows duplicates?"), this);
    IgnoreCase =
        named(new QCheckBox(QStringLiteral("Ignore the letter case of texts"), matching), QStringLiteral("IgnoreCase"));
    Trim = named(new QCheckBox(QStringLiteral("Ignore blanks at the start and end of texts"), matching),
                 QStringLiteral("Trim"));
    NullDistinct =
        named(new QCheckBox(QStringLiteral("Treat an empty text and no value (null) as different"), matching),
              QStringLiteral("NullDistinct"));
    auto* matchingLayout = new QVBoxLayout(matching);
    matchingLayout->addWidget(IgnoreCase);
    matchingLayout->addWidget(Trim);
    matchingLayout->addWidget(NullDistinct);

    auto* keeping = new QGroupBox(QStringLiteral("Which row of each group stays?"), this);
    KeepFirst = named(new QRadioButton(QStringLiteral("The first"), keeping), QStringLiteral("KeepFirst"));
    KeepLast = named(new QRadioButton(QStringLiteral("The last"), keeping), QStringLiteral("KeepLast"));
    KeepNone = named(new QRadioButton(QStringLiteral("None of a repeated group"), keeping), QStringLiteral("KeepNone"));
    KeepNone->setToolTip(QStringLiteral("Only the rows that no other row repeats stay."));
    OrderBy = named(new QComboBox(keeping), QStringLiteral("OrderBy"));
    // The table-order entry carries an empty string as its data, so picking it yields an empty
    // orderBy. Each column entry carries the column name.
    OrderBy->addItem(QStringLiteral("in the table's order"), QString());
    for (const QString& column : columns)
        OrderBy->addItem(QStringLiteral("by %1 (ascending, empty first)").arg(column), column);
    auto* keepingLayout = new QFormLayout(keeping);
    keepingLayout->addRow(KeepFirst, KeepLast);
    keepingLayout->addRow(KeepNone);
    keepingLayout->addRow(OrderBy);
    // With no row of a group kept, no order decides which.
    connect(KeepNone, &QRadioButton::toggled, OrderBy, [this](bool none) {
        OrderBy->setEnabled(!none);
        if (none)
            OrderBy->setCurrentIndex(0);
    });

    KeepRemoved = named(new QCheckBox(QStringLiteral("Keep the removed rows in a table named:"), this),
                        QStringLiteral("KeepRemoved"));
    RemovedTo = named(new QLineEdit(this), QStringLiteral("RemovedTo"));
    // toggled fires only on a change, so the field's starting state is set explicitly below.
    connect(KeepRemoved, &QCheckBox::toggled, RemovedTo, &QWidget::setEnabled);
    KeepDefinition =
        named(new QCheckBox(QStringLiteral("Keep the table's definition (types, keys, constraints, indexes)"), this),
              QStringLiteral("KeepDefinition"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(matching);
    layout->addWidget(keeping);
    layout->addWidget(KeepRemoved);
    layout->addWidget(RemovedTo);
    layout->addWidget(KeepDefinition);
    layout->addWidget(buttons);

    // The controls are filled after the connections are made, so checking KeepNone runs its
    // handler. Because OrderBy is set before the keep choice, a stored None still ends with
    // OrderBy disabled and at the table order.
    IgnoreCase->setChecked(options.rule.ignoreCase);
    Trim->setChecked(options.rule.trim);
    NullDistinct->setChecked(options.rule.nullDistinct);
    const int ordered = OrderBy->findData(options.orderBy);
    OrderBy->setCurrentIndex(ordered < 0 ? 0 : ordered); // a column of another table is not offered
    (options.keep == KeepRow::Last ? KeepLast : options.keep == KeepRow::None ? KeepNone : KeepFirst)->setChecked(true);
    KeepRemoved->setChecked(!options.removedTo.isEmpty());
    RemovedTo->setText(options.removedTo);
    // When removedTo is empty, the box stays unchecked and emits no toggled signal, so this line
    // is what disables the field.
    RemovedTo->setEnabled(KeepRemoved->isChecked());
    KeepDefinition->setChecked(options.keepDefinition);
}

DedupOptions OptionsDialog::options() const
{
    DedupOptions chosen = m_given;
    chosen.rule.ignoreCase = IgnoreCase->isChecked();
    chosen.rule.trim = Trim->isChecked();
    chosen.rule.nullDistinct = NullDistinct->isChecked();
    chosen.keep = KeepLast->isChecked() ? KeepRow::Last : KeepNone->isChecked() ? KeepRow::None : KeepRow::First;
    chosen.orderBy = OrderBy->currentData().toString();
    // When the box is unchecked, typed text is dropped. A checked box with empty text also gives
    // an empty removedTo, which shows as unchecked the next time the dialog opens.
    chosen.removedTo = KeepRemoved->isChecked() ? RemovedTo->text() : QString();
    chosen.keepDefinition = KeepDefinition->isChecked();
    return chosen;
}
