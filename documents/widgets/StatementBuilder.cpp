/*
 * Gathers the activities, date window, template and late fee of a client's statement and passes
 * them to m_generator, which holds the settings and fills the statement. Edits in the fields run
 * validate(), which copies the fields into the generator and works out m_reasonText; OK is enabled
 * while that text is empty. OK then goes through makeStatement(), which validates once more and
 * moves the filled layout into a preview window. openForWindow() keeps one sheet for a window and
 * calls prepare() before showing it, since client and activities change from use to use while the
 * widgets stay.
 */
#include "documents/widgets/StatementBuilder.h"

#include "documents/layout/JUVDataLayout.h"
#include "documents/widgets/DocumentWidgetsLogging.h"
#include "documents/widgets/StatementPreviewController.h"
#include "documents/widgets/TemplatesWindowController.h"
#include "foundation/calendar/CalendarStore.h"
#include "foundation/numbers/CurrencyText.h"
#include "foundation/numbers/Decimal.h"
#include "foundation/numbers/DecimalUtils.h"
#include "foundation/objects/NotificationCenter.h"
#include "model/templates/JUVTemplate.h"
#include "network/client/NetClientController.h"
#include "network/client/NetClientGateway.h"
#include "transfer/clients/ClientSpec.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The header labels in the constructor follow this order, and ColumnCount gives the table its
// width, so a new column goes before it and needs a label there.
enum Column { IncludeColumn, DateColumn, TypeColumn, NumberColumn, AmountColumn, BalanceColumn, ColumnCount };

// The sheet of each billing window.
QHash<QWidget *, QPointer<StatementBuilder>> &sheets()
{
    // QPointer turns null when a sheet is deleted, so openForWindow() can tell that it has to make
    // a new one.
    static QHash<QWidget *, QPointer<StatementBuilder>> made;
    return made;
}

// A typed number that is not negative; nothing otherwise.
std::optional<Decimal> nonNegative(const QString &text)
{
    const QString trimmed = text.trimmed();
    qsizetype consumed = 0;
    const Decimal value = Decimal::fromString(trimmed, &consumed);
    // The number must take up the whole trimmed text, so trailing characters are refused instead
    // of being dropped. Zero passes; an empty field does not.
    if (trimmed.isEmpty() || consumed != trimmed.size() || value.isNaN() || value.isNegative())
        return std::nullopt;
    return value;
}

} // namespace

StatementBuilder::StatementBuilder(CalendarStore &calendars, QWidget *parent)
    : QDialog(parent)
    , m_calendars(calendars)
    , m_table(new QTableWidget(0, ColumnCount, this))
    , m_templates(new QComboBox(this))
    , m_start(new QDateEdit(this))
    , m_end(new QDateEdit(this))
    , m_restrict(new QCheckBox(tr("Only the activities between these dates"), this))
    , m_addFee(new QCheckBox(tr("Add a late fee"), this))
    , m_feeType(new QComboBox(this))
    , m_feeAmount(new QLineEdit(this))
    , m_feePercentage(new QLineEdit(this))
    , m_reason(new QLabel(this))
    , m_ok(new QPushButton(tr("OK"), this))
{
    setWindowTitle(tr("Statement"));
    setWindowModality(Qt::WindowModal);
    m_table->setHorizontalHeaderLabels({QString(), tr("Date"), tr("Type"), tr("Number"), tr("Amount"), tr("Balance")});
    m_table->horizontalHeader()->setSectionResizeMode(TypeColumn, QHeaderView::Stretch);
    // Widths measured on the first rows only: a client's thousands of rows would be measured
    // at every opening.
    m_table->horizontalHeader()->setResizeContentsPrecision(100);
    m_table->verticalHeader()->hide();
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The row number serves as the activity's index in the generator, so the table must keep the
    // order of accountActivities(); sorting it by a column would tick the wrong activity. Changes
    // in the other columns carry no setting.
    connect(m_table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (item->column() != IncludeColumn)
            return;
        m_generator.setIncludeInStatement(item->row(), item->checkState() == Qt::Checked);
        validate();
    });
    for (QDateEdit *field : {m_start, m_end}) {
        field->setCalendarPopup(true);
        connect(field, &QDateEdit::dateChanged, this, &StatementBuilder::validate);
    }
    // The setting goes in before the table is filled again, because fillTable() reads the
    // activities and their ticks back from the generator.
    connect(m_restrict, &QCheckBox::toggled, this, [this](bool on) {
        m_generator.setSetting(StatementGeneratorController::RestrictToDatesKey, on);
        fillTable();
        validate();
    });
    // The item data, 0 for a percentage and 1 for a fixed amount, is the value stored under
    // FeeTypeKey. showSettings() selects by position, so the two items must keep this order.
    m_feeType->addItem(tr("Percentage of the balance"), 0);
    m_feeType->addItem(tr("Fixed amount"), 1);
    m_feePercentage->setObjectName(u"feePercentage"_s);
    m_feeAmount->setObjectName(u"feeAmount"_s);
    connect(m_addFee, &QCheckBox::toggled, this, &StatementBuilder::validate);
    connect(m_feeType, &QComboBox::currentIndexChanged, this, &StatementBuilder::validate);
    connect(m_feeAmount, &QLineEdit::textChanged, this, &StatementBuilder::validate);
    connect(m_feePercentage, &QLineEdit::textChanged, this, &StatementBuilder::validate);
    // The index is looked up in a fresh list, which fits because refreshTemplates() fills the menu
    // from the same call in the same order. When the library has no statement template, the lone
    // "Default" row matches nothing and null is selected.
    connect(m_templates, &QComboBox::currentIndexChanged, this, [this](int index) {
        const QList<std::shared_ptr<JUVTemplate>> templates = TemplatesWindowController::sharedTemplatesController().statementTemplates();
        m_generator.setSelectedTemplate(index >= 0 && index < templates.size() ? templates.at(index) : nullptr);
    });
    // The block captures this sheet, so the destructor has to remove the observer. It runs when
    // templates are pushed, also while the sheet is hidden between two uses.
    NotificationCenter::defaultCenter().addObserver(this, TemplatesWindowController::MenuChangedNotification, nullptr,
                                                    [this](const Notification &) { refreshTemplates(); });

    auto *dates = new QHBoxLayout;
    dates->addWidget(new QLabel(tr("From:"), this));
    dates->addWidget(m_start);
    dates->addWidget(new QLabel(tr("To:"), this));
    dates->addWidget(m_end);
    dates->addWidget(m_restrict);
    dates->addStretch(1);
    auto *percent = new QHBoxLayout;
    percent->addWidget(m_feePercentage);
    percent->addWidget(new QLabel(tr("%"), this));
    auto *fee = new QFormLayout;
    fee->addRow(m_addFee);
    fee->addRow(tr("Fee:"), m_feeType);
    fee->addRow(tr("Percentage:"), percent);
    fee->addRow(tr("Amount:"), m_feeAmount);
    auto *templateRow = new QFormLayout;
    templateRow->addRow(tr("Template:"), m_templates);

    m_reason->setWordWrap(true);
    m_reason->setObjectName(u"statementReason"_s);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *cancelButton = buttons->addButton(QDialogButtonBox::Cancel);
    buttons->addButton(m_ok, QDialogButtonBox::AcceptRole);
    m_ok->setDefault(true);
    // The work hangs on the button's click, and the button box's accepted() is left unconnected.
    // That way ok() decides whether the sheet closes, and a statement that could not be made
    // leaves it open.
    connect(m_ok, &QPushButton::clicked, this, &StatementBuilder::ok);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(templateRow);
    layout->addWidget(m_table, 1);
    layout->addLayout(dates);
    layout->addLayout(fee);
    layout->addWidget(m_reason);
    layout->addWidget(buttons);
    resize(640, 520);

    m_generator.loadSettings();
    showSettings();
    refreshTemplates();
}

StatementBuilder::~StatementBuilder()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

// The sheet is a child of the window, so Qt deletes it together with the window. A second call for
// the same window finds the first sheet again, with the fields as they were left, and only
// prepares it anew.
StatementBuilder *StatementBuilder::openForWindow(const std::shared_ptr<ClientSpec> &client, const QList<QVariantMap> &activities, const QDateTime &startDate,
                                                  QWidget *window)
{
    // For a new window the lookup inserts a null entry. The reference points into the hash, so
    // nothing may add or remove a sheet until this method returns.
    QPointer<StatementBuilder> &sheet = sheets()[window];
    if (!sheet) {
        sheet = new StatementBuilder(CalendarStore::sharedCalendarStore(), window);
        // Forgets the window once it is gone.
        connect(window, &QObject::destroyed, [window] { sheets().remove(window); });
    }
    sheet->prepare(client, activities, startDate);
    sheet->open();
    return sheet;
}

// Loads a new client into a sheet that may have been used before. A "between these dates" box
// still ticked from last time sends no toggled signal, so the generator is told directly through
// restrictToDatesChanged(). That has to come after the new activities and start date are set, and
// before fillTable() reads the ticks.
void StatementBuilder::prepare(const std::shared_ptr<ClientSpec> &client, const QList<QVariantMap> &activities, const QDateTime &startDate)
{
    m_generator.setClient(client);
    m_generator.setAccountActivities(activities);
    m_generator.setSetting(StatementGeneratorController::StartDateKey, startDate.isValid() ? QVariant(startDate) : QVariant());
    // Without the blocker the new date would run validate() at once, before the restriction is
    // applied to the new activities and the table shows them.
    const QSignalBlocker quiet(m_start);
    // The field holds a local calendar day: 23:00 UTC on 30 June is shown as 1 July two hours east
    // of UTC. Without a valid start the window shrinks to the end field's single day.
    m_start->setDate(startDate.isValid() ? startDate.toLocalTime().date() : m_end->date());
    // The settings of the last use stay; the activities start unticked.
    if (m_restrict->isChecked())
        m_generator.restrictToDatesChanged(true);
    setWindowTitle(client ? tr("Statement for %1").arg(client->clientName()) : tr("Statement"));
    fillTable();
    validate();
}

void StatementBuilder::refreshTemplates()
{
    const QList<std::shared_ptr<JUVTemplate>> templates = TemplatesWindowController::sharedTemplatesController().statementTemplates();
    // The flag is set before the template is sent, so a template notification that leads back here
    // cannot send a second one. It is not reset, so this sheet does not repeat a failed send
    // either.
    if (templates.isEmpty() && !m_askedForDefault) {
        // The library gets one to choose next time; the unsent default serves meanwhile.
        m_askedForDefault = true;
        std::shared_ptr<JUVTemplate> made = JUVTemplate::create();
        made->setTemplateType(JUVTemplate::StatementType);
        made->loadDefaultTemplate();
        // Named after the content is loaded, which brings a name of its own.
        made->setName(tr("Default"));
        if (!NetClientController::sharedInstance().gateway().insertNewTemplate(made->dictionaryToSendToServer()))
            qCWarning(lcDocumentWidgets) << "statement: the default statement template was not sent";
    }
    // Clearing and filling the menu moves its current index, and each move would select a template
    // in the generator. The blocker holds these back, and the last line selects the final one
    // directly.
    const QSignalBlocker quiet(m_templates);
    m_templates->clear();
    for (const std::shared_ptr<JUVTemplate> &each : templates)
        m_templates->addItem(each->name());
    // With no templates the menu is disabled and shows one "Default" row that stands for the null
    // template.
    m_templates->setEnabled(!templates.isEmpty());
    if (templates.isEmpty())
        m_templates->addItem(tr("Default"));
    // The last statement template, as the library lists them.
    m_templates->setCurrentIndex(templates.isEmpty() ? 0 : int(templates.size() - 1));
    // A refresh goes back to the last template, whatever was picked before: with three templates,
    // index 2.
    m_generator.setSelectedTemplate(templates.isEmpty() ? nullptr : templates.last());
}

void StatementBuilder::showSettings()
{
    const QSignalBlocker type(m_feeType);
    const QSignalBlocker percentage(m_feePercentage);
    const QSignalBlocker fee(m_addFee);
    m_end->setDate(m_generator.setting(StatementGeneratorController::EndDateKey).toDateTime().toLocalTime().date());
    // A stored fee type other than 0 counts as a fixed amount, as it does in validate().
    m_feeType->setCurrentIndex(m_generator.setting(StatementGeneratorController::FeeTypeKey).toInt() == 0 ? 0 : 1);
    m_feePercentage->setText(plainDecimalText(makeDecimalFromNumber(m_generator.setting(StatementGeneratorController::FeePercentageKey))));
    m_addFee->setChecked(m_generator.setting(StatementGeneratorController::AddLateFeeKey).toBool());
}

// Rebuilds the rows from the generator's activities, so ticks the generator has changed show up
// here. Call it after changing the activities or the restriction, not before.
void StatementBuilder::fillTable()
{
    // Setting an item emits itemChanged, which would write each tick back to the generator and
    // validate once a row. Blocking the table's own signals does not stop its model from updating
    // the view.
    const QSignalBlocker quiet(m_table);
    const QList<QVariantMap> activities = m_generator.accountActivities();
    // Rows left over from a longer list are removed here; in the rows that stay, setItem() takes
    // ownership of the new item and deletes the one it replaces.
    m_table->setRowCount(int(activities.size()));
    const QLocale locale;
    for (int row = 0; row < activities.size(); ++row) {
        const QVariantMap &activity = activities.at(row);
        auto *include = new QTableWidgetItem;
        include->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        include->setCheckState(activity.value(StatementGeneratorController::IncludeInStatementKey).toBool() ? Qt::Checked : Qt::Unchecked);
        m_table->setItem(row, IncludeColumn, include);
        m_table->setItem(row, DateColumn,
                         new QTableWidgetItem(locale.toString(activity.value(u"date"_s).toDateTime().toLocalTime().date(), QLocale::ShortFormat)));
        m_table->setItem(row, TypeColumn, new QTableWidgetItem(activity.value(u"typeName"_s).toString()));
        m_table->setItem(row, NumberColumn, new QTableWidgetItem(activity.value(u"invoiceNumber"_s).toString()));
        for (const auto &[column, key] : {std::pair{AmountColumn, u"amount"_s}, std::pair{BalanceColumn, u"balance"_s}}) {
            const QVariant value = activity.value(key);
            // A value missing from the activity leaves the cell blank, so it can be told from an
            // amount of zero.
            auto *item = new QTableWidgetItem(value.isValid() ? localizedString(makeDecimalFromNumber(value)) : QString());
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_table->setItem(row, column, item);
        }
    }
    m_table->resizeColumnsToContents();
}

// Settings are written first and judged afterwards, because canMakeStatement() answers from the
// generator and not from the widgets. The method is called on nearly every edit, so it has to cope
// with half-typed numbers.
void StatementBuilder::validate()
{
    const bool restrict = m_restrict->isChecked();
    // The window starts at local midnight: 1 to 30 June runs from 1 June 00:00 to 30 June
    // 23:59:59.999.
    m_generator.setSetting(StatementGeneratorController::StartDateKey, QDateTime(m_start->date(), QTime(0, 0)));
    // The whole last day counts.
    m_generator.setSetting(StatementGeneratorController::EndDateKey, QDateTime(m_end->date(), QTime(23, 59, 59, 999)));
    m_generator.setSetting(StatementGeneratorController::AddLateFeeKey, m_addFee->isChecked());
    const int feeType = m_feeType->currentData().toInt();
    m_generator.setSetting(StatementGeneratorController::FeeTypeKey, feeType);
    const std::optional<Decimal> percentage = nonNegative(m_feePercentage->text());
    const std::optional<Decimal> amount = nonNegative(m_feeAmount->text());
    // A percentage that cannot be read leaves the last good one in the settings, which done()
    // saves. An unreadable amount clears its setting instead.
    if (percentage)
        m_generator.setSetting(StatementGeneratorController::FeePercentageKey, QVariant::fromValue(*percentage));
    m_generator.setSetting(StatementGeneratorController::FeeAmountKey, amount ? QVariant::fromValue(*amount) : QVariant());
    // Just the field that belongs to the chosen fee type can be edited, and neither while the late
    // fee is off.
    m_feeAmount->setEnabled(m_addFee->isChecked() && feeType != 0);
    m_feePercentage->setEnabled(m_addFee->isChecked() && feeType == 0);

    m_reasonText.clear();
    // The first test that fails gives the reason, so the user sees one at a time. The dates are
    // compared only while the restriction is on, and a bad number blocks OK only if its fee type
    // is in use.
    if (!m_generator.canMakeStatement())
        m_reasonText = tr("Tick the activities the statement lists, or choose a date window.");
    else if (restrict && m_start->date() > m_end->date())
        m_reasonText = tr("The date window starts after it ends.");
    else if (m_addFee->isChecked() && feeType == 0 && !percentage)
        m_reasonText = tr("The late fee's percentage is no number of 0 or more.");
    else if (m_addFee->isChecked() && feeType != 0 && !amount)
        m_reasonText = tr("The late fee's amount is no number of 0 or more.");
    // This also wipes a failure message that makeStatement() left in the label.
    m_reason->setText(m_reasonText);
    m_ok->setEnabled(m_reasonText.isEmpty());
}

QString StatementBuilder::reason() const
{
    return m_reasonText;
}

StatementPreviewController *StatementBuilder::makeStatement()
{
    // The method is public and can be called without the button, so the fields are taken over and
    // checked again here.
    validate();
    if (!m_reasonText.isEmpty())
        return nullptr;
    QVariantMap info;
    QString error;
    std::unique_ptr<JUVDataLayout> layout = m_generator.makeStatement(&info, &error);
    if (!layout) {
        // The failure goes into the label and not into m_reasonText, so OK stays enabled for
        // another try and reason() stays empty. The next validate() replaces the message.
        m_reason->setText(tr("The statement could not be made: %1").arg(error));
        return nullptr;
    }
    FilledInvoice filled;
    // The layout has a single owner and passes from the generator to the preview; neither `layout`
    // nor `filled` may be used after its move.
    filled.layout = std::move(layout);
    filled.info = info;
    filled.jobTemplate = m_generator.selectedTemplate();
    filled.client = m_generator.client();
    // The preview gets no parent, so it stays open when the sheet closes or the billing window is
    // deleted.
    auto *preview = new StatementPreviewController(std::move(filled), m_calendars);
    preview->show();
    Q_EMIT previewOpened(preview);
    return preview;
}

// Closes the sheet only once a preview is open; otherwise it stays, with the reason in its label.
void StatementBuilder::ok()
{
    if (makeStatement())
        accept();
}

void StatementBuilder::done(int result)
{
    // However the sheet ends (OK, Cancel, Escape), the fee choices are kept.
    validate();
    // The preferences are written before QDialog::done() hides the sheet and emits finished(), so
    // a listener to that signal finds them saved.
    m_generator.saveToPreferences();
    QDialog::done(result);
}
