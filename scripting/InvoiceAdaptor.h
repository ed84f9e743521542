#pragma once

#include <QDBusAbstractAdaptor>
#include <QString>

#include <memory>

class ArchivedInvoice;
class ScriptObject;

// An archived invoice or estimate of a client: its number, its XML copy and its mail.
class InvoiceAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.zyrsoftware.Juvo.Invoice")
    Q_PROPERTY(QString UniqueID READ uniqueID)
    Q_PROPERTY(bool IsEstimate READ isEstimate)
    Q_PROPERTY(QString InvoiceNumber READ invoiceNumber WRITE setInvoiceNumber)
    Q_PROPERTY(QString XmlPath READ xmlPath)

public:
    explicit InvoiceAdaptor(ScriptObject *object);

    QString uniqueID() const;
    bool isEstimate() const;
    QString invoiceNumber() const;
    void setInvoiceNumber(const QString &number);
    QString xmlPath() const;

public Q_SLOTS:
    // Hands the document's PDF to the desktop's mail program for its client.
    void EmailAsPDF();

private:
    // The client's document; null (the call's error sent) when gone.
    std::shared_ptr<ArchivedInvoice> invoice() const;

    ScriptObject &m_object;
};
