/*
 * Builds the whole form once in the constructor from the client's values at that moment, so a
 * later change of the client needs a new view. Rows with a blank value are dropped, and the labels
 * that remain are kept by row title for shownValue.
 */
#include "panes/clients/ClientInspectorView.h"

#include "foundation/numbers/CurrencyText.h"

#include <QFormLayout>
#include <QLabel>

using namespace Qt::StringLiterals;

ClientInspectorView::ClientInspectorView(const ClientSpecPtr &client, QWidget *parent)
    : QWidget(parent)
    , m_client(client)
{
    setObjectName(u"clientInspector"_s);
    auto *form = new QFormLayout(this);
    auto *name = new QLabel(client->clientName(), this);
    name->setTextFormat(Qt::PlainText);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    form->addRow(name);
    const std::optional<Decimal> balance = client->permissionsBalance();
    const std::optional<qint64> overdue = client->numberOfOverdueInvoices();
    // An empty string is how a figure leaves its row out. No overdue invoices drops that row,
    // while a balance of zero is still shown, since only a missing balance gives an empty text.
    const QList<std::pair<QString, QString>> rows{
        {tr("Company:"), client->clientCompany()},
        {tr("Email:"), client->clientEmail()},
        {tr("Phone:"), client->clientPhone()},
        {tr("Address:"), client->addressFull()},
        {tr("Balance:"), balance ? localizedString(*balance) : QString()},
        {tr("Overdue Invoices:"), overdue && *overdue > 0 ? QString::number(*overdue) : QString()},
        {tr("Open Projects:"), client->numberOfOpenProjects() > 0 ? QString::number(client->numberOfOpenProjects()) : QString()},
    };
    for (const auto &[label, value] : rows) {
        if (value.trimmed().isEmpty())
            continue;
        auto *shown = new QLabel(value, this);
        // Peers' data: shown as text, never as markup.
        shown->setTextFormat(Qt::PlainText);
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(label, shown);
        // The key is the translated title with its colon, so shownValue must be asked with exactly
        // that text.
        m_values.insert(label, shown);
    }
    adjustSize();
}

QString ClientInspectorView::shownValue(const QString &row) const
{
    const QLabel *label = m_values.value(row);
    return label ? label->text() : QString();
}
