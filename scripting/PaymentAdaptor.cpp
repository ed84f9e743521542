/*
 * Answers D-Bus reads of one client payment, looking it up afresh in the owner's account
 * activities for each amount or date, so no value is kept between reads.
 */
#include "scripting/PaymentAdaptor.h"

#include "model/accounts/JUVPayment.h"
#include "network/client/NetClientController.h"
#include "scripting/ScriptObject.h"
#include "scripting/ScriptValues.h"

using namespace Qt::StringLiterals;

PaymentAdaptor::PaymentAdaptor(ScriptObject *object)
    : QDBusAbstractAdaptor(object)
    , m_object(*object)
{
}

// Returns null only after the call's error was sent through gone(); the getters then just hand
// back an empty string.
std::shared_ptr<JUVPayment> PaymentAdaptor::payment() const
{
    const auto activities = NetClientController::sharedInstance().gateway().accountActivitiesForClientWithId(m_object.owner());
    if (activities) {
        for (const auto &each : *activities) {
            // The activities can be of other types too, and the cast yields null for those, so
            // they are skipped.
            const auto payment = std::dynamic_pointer_cast<JUVPayment>(each);
            if (payment && payment->uniqueIdentifier() == m_object.identifier())
                return payment;
        }
    }
    m_object.gone(u"payment"_s);
    return nullptr;
}

QString PaymentAdaptor::uniqueID() const
{
    return m_object.identifier();
}

QString PaymentAdaptor::amount() const
{
    const auto payment = this->payment();
    // An amount the payment does not have reads as an empty string, not as zero.
    const auto amount = payment ? payment->amount() : std::nullopt;
    return amount ? ScriptValues::decimalText(*amount) : QString();
}

QString PaymentAdaptor::remainingAmount() const
{
    const auto payment = this->payment();
    const auto amount = payment ? payment->remainingAmount() : std::nullopt;
    return amount ? ScriptValues::decimalText(*amount) : QString();
}

QString PaymentAdaptor::dateReceived() const
{
    const auto payment = this->payment();
    return payment ? ScriptValues::dateText(payment->dateReceived()) : QString();
}
