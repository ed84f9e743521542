/*
 * Serves one document in a client's account to scripts. Each call that needs the document finds it
 * again through invoice(), by the identifier and owner kept in the script object, and returns
 * early on null because the error has been sent by then. Changes and mailing run under a
 * ScriptCall, whose refusal becomes the text of the error.
 */
#include "scripting/InvoiceAdaptor.h"

#include "model/accounts/ArchivedInvoice.h"
#include "network/client/NetClientController.h"
#include "scripting/ScriptCall.h"
#include "scripting/ScriptObject.h"
#include "shell/registry/SubsystemEntries.h"

using namespace Qt::StringLiterals;

namespace {

const QString InvoiceNumberKey = u"invoiceNumber"_s;

} // namespace

InvoiceAdaptor::InvoiceAdaptor(ScriptObject *object)
    : QDBusAbstractAdaptor(object)
    , m_object(*object)
{
}

// There is no lookup of a single document here: the owner's activities are gone through, skipping
// those that are no ArchivedInvoice. A null list and a list without the document both end in
// gone().
std::shared_ptr<ArchivedInvoice> InvoiceAdaptor::invoice() const
{
    const auto activities = NetClientController::sharedInstance().gateway().accountActivitiesForClientWithId(m_object.owner());
    if (activities) {
        for (const auto &each : *activities) {
            const auto invoice = std::dynamic_pointer_cast<ArchivedInvoice>(each);
            if (invoice && invoice->uniqueIdentifier() == m_object.identifier())
                return invoice;
        }
    }
    m_object.gone(u"document"_s);
    return nullptr;
}

QString InvoiceAdaptor::uniqueID() const
{
    return m_object.identifier();
}

// False also stands for a document that is gone; the error sent by invoice() tells the two apart.
bool InvoiceAdaptor::isEstimate() const
{
    const auto invoice = this->invoice();
    return invoice && invoice->isEstimate();
}

QString InvoiceAdaptor::invoiceNumber() const
{
    const auto invoice = this->invoice();
    return invoice ? invoice->invoiceNumber() : QString();
}

// Blank text is turned away before the account is read.
void InvoiceAdaptor::setInvoiceNumber(const QString &number)
{
    if (number.trimmed().isEmpty()) {
        m_object.invalid(u"an invoice number is not empty"_s);
        return;
    }
    const auto invoice = this->invoice();
    if (!invoice)
        return;
    ScriptCall call;
    // This call writes, whatever its name suggests: it sends the new number under the key to the
    // activity in the owner's account.
    if (!NetClientController::sharedInstance().gateway().accountActivityWithId(invoice->uniqueIdentifier(), number, InvoiceNumberKey, m_object.owner()))
        m_object.refuse(call.refused() ? call.refusal() : u"the data service did not take the number"_s);
}

QString InvoiceAdaptor::xmlPath() const
{
    const auto invoice = this->invoice();
    if (!invoice)
        return {};
    const QString path = invoice->XMLPath();
    if (path.isEmpty())
        m_object.fail(QDBusError::Failed, u"the document has no XML copy that could be written"_s);
    return path;
}

void InvoiceAdaptor::EmailAsPDF()
{
    const auto &mail = SubsystemEntries::shared().documentServices().mail;
    // The mail function is one that the program may leave unset, so it is tested before the
    // document is fetched.
    if (!mail) {
        m_object.fail(QDBusError::NotSupported, u"this program cannot mail documents"_s);
        return;
    }
    const auto invoice = this->invoice();
    if (!invoice)
        return;
    QString error;
    ScriptCall call;
    if (!mail(*invoice, SubsystemEntries::DocumentServices::MailForm::PDFAttachment, &error))
        m_object.fail(QDBusError::Failed, call.refused() ? call.refusal() : error);
}
