/*
 * Gives an archived document the texts, icon and status rules of a statement of account, mostly by
 * narrowing what ArchivedInvoice already does. hasFee() is the switch: status name, overdue state
 * and status editing go on to the base class when there is a fee and are settled here otherwise.
 * refreshAttributedInfo() builds on the same answers, so a change to hasFee() alters the displayed
 * text, the icon and the right to edit together.
 */
#include "model/accounts/ArchivedStatement.h"

#include "foundation/dates/CalendarDate.h"
#include "model/accounts/FormatText.h"

using namespace Qt::StringLiterals;

QString ArchivedStatement::archiveClassName() const
{
    return u"ArchivedStatement"_s;
}

ArchivedInvoice *ArchivedStatement::networkVersion()
{
    return refreshNetworkVersion(std::make_shared<ArchivedStatement>(), false);
}

bool ArchivedStatement::hasFee() const
{
    // A missing amount and a zero amount both mean no fee; any other value counts, so 12.50 and -5
    // give true and 0 gives false.
    const std::optional<Decimal> fee = amount();
    return fee && !fee->isZero();
}

bool ArchivedStatement::canEditStatus() const
{
    return hasFee() && ArchivedInvoice::canEditStatus();
}

QString ArchivedStatement::displayNumber() const
{
    return tr("no number");
}

QString ArchivedStatement::typeName() const
{
    return tr("Statement");
}

QString ArchivedStatement::statusName() const
{
    return hasFee() ? ArchivedInvoice::statusName() : u""_s;
}

bool ArchivedStatement::overdue() const
{
    return hasFee() && ArchivedInvoice::overdue();
}

QString ArchivedStatement::headerText() const
{
    return fillFormat(tr("%@ :: %@"), {typeName(), amountText(amount())});
}

QString ArchivedStatement::allocateDisplayInfo() const
{
    return fillFormat(tr("%@ %@ %@"), {typeName(), CalendarDate::localizedShortFormatString(date()), amountText(amount())});
}

AccountActivity::Image ArchivedStatement::image() const
{
    if (overdue() && hasFee())
        return {u"alert.png"_s, QSize(20, 20)};
    return {u"Statement_Simple.png"_s, QSize(20, 20)};
}

QVariantMap ArchivedStatement::openStatusInfo() const
{
    // The base map comes first because insert() replaces an existing "type" entry; the other
    // entries stay as the base class made them.
    QVariantMap info = ArchivedInvoice::openStatusInfo();
    info.insert(u"type"_s, u"Statement"_s);
    return info;
}

QString ArchivedStatement::deleteMessageTitle() const
{
    return tr("Delete Statement");
}

QString ArchivedStatement::deleteMessage() const
{
    return tr("Are you sure you want to delete the selected statement?  This action can not be undone.");
}

void ArchivedStatement::refreshAttributedInfo()
{
    refreshAttributedBalance();
    const QString type = typeName();
    const QString amount = amountText(this->amount());
    AttributedText info;
    switch (status()) {
    case Paid:
        info.append(fillFormat(tr("%@\n"), {type}), mainTitleAttributes());
        info.append(fillFormat(tr("%@ paid"), {amount}), subTitleAttributes());
        break;
    case Open:
        if (hasFee()) {
            info.append(fillFormat(tr("%@ (%@)\n"), {type, statusName()}), mainTitleAttributes());
            // An overdue fee takes the detail line shared with invoices; one that is not overdue
            // is worded here with its due date.
            info.append(overdue() ? openDetailLine(amount)
                                  : AttributedText(fillFormat(tr("%@ due on %@"), {amount, CalendarDate::localizedShortFormatString(dueDate())}),
                                                   subTitleAttributes()));
        } else {
            info.append(fillFormat(tr("%@\n"), {type}), mainTitleAttributes());
            info.append(amount, subTitleAttributes());
        }
        break;
    default:
        // A status other than Paid and Open gets a title alone, so this format has no line break
        // at its end.
        info.append(fillFormat(tr("%@ (%@)"), {type, statusName()}), mainTitleAttributes());
        break;
    }
    setAttributedInfo(info);
}
