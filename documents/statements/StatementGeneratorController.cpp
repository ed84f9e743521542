/*
 * Turns a client's account activities into a filled statement and then into the record to archive.
 * The settings map and the activity list are the shared state: changes to the check boxes or the
 * date restriction go through methods that also renew the flag telling whether a statement can be
 * made. makeStatement picks the rows, works out the late fee and totals, and lets the layout fill
 * the template; the layout and the information map it yields are what archivedStatementToCommit
 * expects. loadSettings belongs before these, as it supplies the end date and the stored fee
 * settings.
 */
#include "documents/statements/StatementGeneratorController.h"

#include "documents/Logging.h"
#include "documents/layout/JUVDataLayout.h"
#include "foundation/dates/Clock.h"
#include "foundation/numbers/CurrencyRounding.h"
#include "foundation/numbers/DecimalUtils.h"
#include "foundation/settings/Defaults.h"
#include "model/accounts/AccountActivity.h"
#include "model/accounts/ArchivedStatement.h"
#include "model/templates/JUVTemplate.h"
#include "transfer/clients/ClientSpec.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {

QString trStatement(const char *text)
{
    return QCoreApplication::translate("StatementGeneratorController", text);
}

// The amount at the currency's step: 0.05 for Swiss francs, else its fraction digits.
Decimal atCurrencyStep(const Decimal &amount)
{
    const QLocale locale;
    if (locale.currencySymbol(QLocale::CurrencyIsoCode) == u"CHF"_s) {
        // Twenty steps of 0.05 make one franc, so the amount is rounded as a count of steps: 12.33
        // gives 246.6, then 247, then 12.35.
        const Decimal twenty = Decimal::fromInt(20);
        return (amount * twenty).rounded(0, Decimal::RoundingMode::Plain) / twenty;
    }
    return amount.rounded(currencyFractionDigits(locale), Decimal::RoundingMode::Plain);
}

// Two places whatever the currency, unlike the running balance.
Decimal toCents(const Decimal &amount)
{
    return amount.rounded(2, Decimal::RoundingMode::Plain);
}

// Keeps the exact decimal inside the variant instead of going through a double.
QVariant decimalValue(const Decimal &amount)
{
    return QVariant::fromValue(amount);
}

} // namespace

StatementGeneratorController::StatementGeneratorController(QObject *parent)
    : QObject(parent)
{
}

void StatementGeneratorController::loadSettings()
{
    m_settings.insert(EndDateKey, Clock::current().now());
    Defaults &defaults = Defaults::standard();
    // The percentage alone decides for both keys: when it is missing, the fee type is set to 0 as
    // well.
    if (!defaults.objectForKey(FeePercentageKey).isValid()) {
        defaults.setValue(FeePercentageKey, 0.1);
        defaults.setValue(FeeTypeKey, 0);
    }
    m_settings.insert(FeeTypeKey, defaults.objectForKey(FeeTypeKey));
    m_settings.insert(FeePercentageKey, defaults.objectForKey(FeePercentageKey));
}

void StatementGeneratorController::setSetting(const QString &key, const QVariant &value)
{
    // Stored for any key; the date restriction also has to reach the check boxes.
    m_settings.insert(key, value);
    if (key == RestrictToDatesKey)
        restrictToDatesChanged(value.toBool());
}

QStringList StatementGeneratorController::saveKeys()
{
    return {FeeTypeKey, AddLateFeeKey, FeePercentageKey};
}

void StatementGeneratorController::saveToPreferences() const
{
    Defaults &defaults = Defaults::standard();
    for (const QString &key : saveKeys()) {
        // The settings file keeps the fee's percentage as a plain number.
        const QVariant value = m_settings.value(key);
        defaults.setValue(key, value.metaType() == QMetaType::fromType<Decimal>() ? QVariant(value.value<Decimal>().toDouble()) : value);
    }
}

void StatementGeneratorController::setAccountActivities(const QList<QVariantMap> &activities)
{
    m_accountActivities = activities;
    refreshCanMakeStatement();
}

void StatementGeneratorController::setIncludeInStatement(qsizetype index, bool include)
{
    if (index < 0 || index >= m_accountActivities.size())
        return;
    m_accountActivities[index].insert(IncludeInStatementKey, include);
    refreshCanMakeStatement();
}

void StatementGeneratorController::restrictToDatesChanged(bool restrict)
{
    // Stored here too, because this method can be called without going through setSetting.
    m_settings.insert(RestrictToDatesKey, restrict);
    if (restrict) {
        // Turning the restriction off later doesn't bring these marks back, so by then a row has
        // to be ticked again before a statement can be made.
        for (QVariantMap &activity : m_accountActivities)
            activity.insert(IncludeInStatementKey, false);
    }
    refreshCanMakeStatement();
}

void StatementGeneratorController::refreshCanMakeStatement()
{
    // A true flag reads as 1, and a row without the key as 0, which is not included.
    const bool any = std::any_of(m_accountActivities.cbegin(), m_accountActivities.cend(),
                                 [](const QVariantMap &activity) { return activity.value(IncludeInStatementKey).toInt() == 1; });
    m_settings.insert(CanMakeStatementKey, m_settings.value(RestrictToDatesKey).toBool() || any);
}

QList<QVariantMap> StatementGeneratorController::activitiesToInclude() const
{
    QList<QVariantMap> rows;
    if (m_settings.value(RestrictToDatesKey).toBool()) {
        const QDateTime now = Clock::current().now();
        const QDateTime start = m_settings.value(StartDateKey).toDateTime();
        const QDateTime end = m_settings.value(EndDateKey).toDateTime();
        // A bound that isn't set counts as the present moment, read once so both fallbacks agree.
        const QDateTime first = start.isValid() ? start : now;
        const QDateTime last = end.isValid() ? end : now;
        for (const QVariantMap &activity : m_accountActivities) {
            const QDateTime date = activity.value(u"date"_s).toDateTime();
            // Both ends belong to the window, and a row without a valid date is left out. The
            // check boxes play no part here.
            if (date.isValid() && date >= first && date <= last)
                rows.append(activity);
        }
        return rows;
    }
    // Each row's balance is the running total at the currency's step, so the rows add up
    // as they are shown; a canceled document shows none and adds nothing.
    Decimal balance = Decimal::fromInt(0);
    for (const QVariantMap &activity : m_accountActivities) {
        if (activity.value(IncludeInStatementKey).toInt() != 1)
            continue;
        // A copy, so the offered activity keeps the balance it came with.
        QVariantMap row = activity;
        if (row.value(u"status"_s).toInt() == AccountActivity::Canceled) {
            row.remove(u"balance"_s);
        } else {
            // Rounded at each row, not just at the end: two amounts of 10.02 in Swiss francs give
            // balances of 10.00 and 20.00, where rounding only their sum would give 20.05.
            balance = atCurrencyStep(balance + makeDecimalFromNumber(row.value(u"amount"_s)));
            row.insert(u"balance"_s, decimalValue(balance));
        }
        rows.append(row);
    }
    return rows;
}

Decimal StatementGeneratorController::lateFeeFromInfo() const
{
    if (!m_settings.value(AddLateFeeKey).toBool() || !m_client)
        return Decimal::fromInt(0);
    const Decimal total = m_client->invoicesPaymentsTotal();
    // A client in credit owes no fee.
    if (!(total > Decimal::fromInt(0)))
        return Decimal::fromInt(0);
    // Any type but 0 means a fixed fee, which is taken as entered, without rounding.
    if (m_settings.value(FeeTypeKey).toInt() != 0)
        return makeDecimalFromNumber(m_settings.value(FeeAmountKey));
    const Decimal percentage = makeDecimalFromNumber(m_settings.value(FeePercentageKey));
    // The setting is in percent: a total of 250 at 1.5 gives 3.75, and at the preset 0.1 it gives
    // 0.25.
    return toCents(total / Decimal::fromInt(100) * percentage);
}

QVariantMap StatementGeneratorController::statementInfoForAccountActivities(const ClientSpec &client) const
{
    // Starts from the client's own information, so the entries added below replace any of the same
    // name. The fee is worked out from the controller's client, so that same client must be passed
    // for fee and total to belong together.
    QVariantMap info = client.statementInfoForAccountActivities();
    const Decimal fee = lateFeeFromInfo();
    info.insert(u"lateFee"_s, decimalValue(fee));
    info.insert(FeePercentageKey,
                decimalValue(m_settings.value(AddLateFeeKey).toBool() ? makeDecimalFromNumber(m_settings.value(FeePercentageKey)) : Decimal::fromInt(0)));
    info.insert(u"totalAndFee"_s, decimalValue(toCents(client.invoicesPaymentsTotal() + fee)));
    info.insert(u"headingInfo"_s,
                trStatement("Preview your statement and then use the Delivery Options below to get it to your client.  Click \"Done\" to save "
                            "this statement in the Juvo database."));
    // Both values are filled in by one call, so a percent sign and digit in a client's name isn't
    // taken for a placeholder.
    info.insert(u"title"_s, trStatement("%1 preview for %2").arg(trStatement("Statement"), client.clientName()));
    return info;
}

std::unique_ptr<JUVDataLayout> StatementGeneratorController::makeStatement(QVariantMap *information, QString *error) const
{
    if (!m_client) {
        if (error)
            *error = trStatement("No client is chosen for the statement.");
        return nullptr;
    }
    // A local choice: falling back to the default template doesn't change the selected one.
    std::shared_ptr<JUVTemplate> chosen = m_selectedTemplate;
    if (!chosen) {
        chosen = JUVTemplate::create();
        chosen->setTemplateType(JUVTemplate::StatementType);
        chosen->loadDefaultTemplate();
    }
    auto layout = std::make_unique<JUVDataLayout>();
    if (!layout->loadTemplate(*chosen)) {
        if (error)
            *error = layout->errorString();
        return nullptr;
    }
    // This changes the shared client even though the method is const, so other holders of it see
    // the new rows. It comes before the client's information is read and the tags are filled.
    m_client->setStatementActivities(activitiesToInclude());
    const QVariantMap info = statementInfoForAccountActivities(*m_client);
    layout->setClients({m_client});
    layout->setOtherInfo(info);
    if (!layout->replaceTags()) {
        if (error)
            *error = layout->errorString();
        return nullptr;
    }
    // Written only on success, so after a failure the caller's map is as it was.
    if (information)
        *information = info;
    return layout;
}

// Needs a layout whose tags are already replaced, with the information from the same run. It only
// builds the record and stores nothing; keys missing from the map leave their text, dates and
// lists empty.
std::shared_ptr<ArchivedStatement> StatementGeneratorController::archivedStatementToCommit(JUVDataLayout &layout, const QVariantMap &information)
{
    auto statement = std::make_shared<ArchivedStatement>();
    statement->setXMLString(layout.XMLString());
    statement->setInvoiceData(layout.RTFData());
    statement->setInvoiceNumber(information.value(u"invoiceNumber"_s));
    statement->setDueDate(information.value(u"dueDate"_s).toDateTime());
    // The moment of archiving, not the end of the date window.
    statement->setDate(Clock::current().now());
    statement->setInvoiceAmount(makeDecimalFromNumber(information.value(u"lateFee"_s)).toDouble());
    statement->setClientIdentifier(information.value(u"clientIdentifier"_s).toString());
    statement->setPrintInfo(layout.pageSetup());
    statement->setProjectIDs(information.value(u"projectIds"_s).toStringList());
    statement->setJobEventIDs(information.value(u"jobEventIds"_s).toStringList());
    statement->setIsEstimate(information.value(u"isEstimate"_s).toBool());
    return statement;
}
