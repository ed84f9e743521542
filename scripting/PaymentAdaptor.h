#pragma once

#include <QDBusAbstractAdaptor>
#include <QString>

#include <memory>

class JUVPayment;
class ScriptObject;

// A payment of a client: its amount as the account keeps it (money received lowers the
// balance: a payment of 100.00 reads -100.00), what of it is not yet allocated, the date.
class PaymentAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.zyrsoftware.Juvo.Payment")
    Q_PROPERTY(QString UniqueID READ uniqueID)
    Q_PROPERTY(QString Amount READ amount)
    Q_PROPERTY(QString RemainingAmount READ remainingAmount)
    Q_PROPERTY(QString DateReceived READ dateReceived)

public:
    explicit PaymentAdaptor(ScriptObject *object);

    QString uniqueID() const;
    QString amount() const;
    QString remainingAmount() const;
    QString dateReceived() const;

private:
    std::shared_ptr<JUVPayment> payment() const;

    ScriptObject &m_object;
};
