/*
 * Joins a calendar alarm view and a delivery menu to the watermark window. The associated info
 * feeds the alarm view. At the finish, readyToFinish() writes the chosen day back into that info
 * and prepares m_event, which didFinish() then adds to the selected calendar. Mailing builds an
 * invoice from the same info plus the final PDF, while printing takes the pages of the window's
 * PDF document.
 */
#include "documents/widgets/JUVPDFWatermarkController.h"

#include "documents/widgets/CalAlarmController.h"
#include "documents/widgets/DocumentWidgetsLogging.h"
#include "foundation/calendar/CalendarStore.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/settings/Defaults.h"
#include "model/accounts/ArchivedInvoice.h"

#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

JUVPDFWatermarkController::JUVPDFWatermarkController(CalendarStore &calendars, Defaults &defaults, QWidget *parent)
    : PDFWatermarkController(defaults, parent)
    , m_calendars(calendars)
    , m_alarm(new CalAlarmController(calendars, this))
    , m_delivery(new DocumentDelivery(*this, this))
    , m_deliver(new QToolButton(this))
{
    m_deliver->setText(tr("Delivery Options"));
    m_deliver->setPopupMode(QToolButton::InstantPopup);
    m_deliver->setMenu(DocumentDelivery::emailInvoiceMenuWithTarget(*m_delivery, m_deliver));
    accessoryBox()->addWidget(m_alarm);
    accessoryBox()->addWidget(m_deliver, 0, Qt::AlignLeft);
}

JUVPDFWatermarkController *JUVPDFWatermarkController::openReminder(const QByteArray &pdf, const QVariantMap &info, Delegate delegate)
{
    auto *window = new JUVPDFWatermarkController(CalendarStore::sharedCalendarStore(), Defaults::standard());
    window->setDelegate(std::move(delegate));
    window->setAssociatedInfo(info);
    window->setWindowTitle(tr("Reminder for %1").arg(info.value(u"invoiceNumber"_s).toString()));
    window->setOriginalPDFData(pdf);
    window->show();
    return window;
}

// The day is taken in local time: a due date of 22:30 UTC on 30 June proposes 1 July where the
// clock is two hours ahead. The alarm trigger gets the unconverted date and time.
void JUVPDFWatermarkController::setAssociatedInfo(const QVariantMap &info)
{
    PDFWatermarkController::setAssociatedInfo(info);
    const QDateTime due = info.value(u"dueDate"_s).toDateTime();
    m_alarm->setDate(due.toLocalTime().date());
    m_alarm->setAlarmTriggerDate(due);
}

// Returning false refuses the finish, and it does so before the info or m_event is touched.
bool JUVPDFWatermarkController::readyToFinish()
{
    // Only a non-empty list blocks; both no list and an empty one let the finish go on.
    if (const std::optional<QStringList> missing = m_alarm->missingAlarmValues(); missing && !missing->isEmpty()) {
        qCWarning(lcDocumentWidgets) << "missing values for the calendar alarm:" << *missing;
        UserInterfaceServices::current().beep();
        say(tr("The due-date event needs: %1.").arg(missing->join(u", "_s)));
        return false;
    }
    QVariantMap info = associatedInfo();
    // The chosen day at the proposed time of day; it counts without an event too.
    if (const QDate chosen = m_alarm->date(); chosen.isValid()) {
        const QDateTime proposed = info.value(u"dueDate"_s).toDateTime().toLocalTime();
        // With 14:30 proposed and 15 March chosen, the result is 15 March 14:30. Without a valid
        // proposal the time is midnight.
        info.insert(u"dueDate"_s, QDateTime(chosen, proposed.isValid() ? proposed.time() : QTime(0, 0)));
        // The base version is called on purpose: this class's override would also set the alarm
        // view's date and trigger again, over what the user entered there.
        PDFWatermarkController::setAssociatedInfo(info);
    }
    // Assigned on each attempt, so an event from an earlier attempt does not linger when the alarm
    // view now yields none.
    m_event = m_alarm->calEventWithAlarm();
    if (m_event) {
        const QString number = info.value(u"invoiceNumber"_s).toString();
        m_event->summary = tr("Invoice reminder %1 due").arg(number);
        m_event->notes = tr("Invoice reminder created on %1").arg(QLocale().toString(info.value(u"date"_s).toDateTime().toLocalTime(), QLocale::LongFormat));
    }
    return true;
}

void JUVPDFWatermarkController::didFinish()
{
    // Saved only now that the reminder is stored; a failure does not undo it.
    if (!m_event)
        return;
    QString error;
    // The calendar is read from the alarm view here, at saving, whereas the event itself was fixed
    // in readyToFinish().
    if (!m_calendars.addItem(m_alarm->selectedCalendar(), *m_event, &error)) {
        qCWarning(lcDocumentWidgets) << "reminder: the due-date event was not saved:" << error;
        UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Warning, windowTitle(),
                                                  tr("The reminder was saved, but its due-date event could not be: %1").arg(error));
    }
}

// Null when there is no final PDF yet or the info does not load as an invoice. After
// readyToFinish() the info carries the chosen due date, so the mailed invoice has it too.
std::shared_ptr<ArchivedInvoice> JUVPDFWatermarkController::documentToDeliver()
{
    if (finalData().isEmpty())
        return nullptr;
    auto document = std::make_shared<ArchivedInvoice>();
    QString error;
    if (!document->loadWithDictionary(associatedInfo(), AllocationLinking::Stored, &error)) {
        qCWarning(lcDocumentWidgets) << "reminder: the invoice to mail does not load:" << error;
        return nullptr;
    }
    // The stamped PDF is what the mail attaches, never a new rendering.
    document->setPersistentPDFData(finalData());
    return document;
}

bool JUVPDFWatermarkController::printPages(QPrinter &printer) const
{
    QPdfDocument *document = pdfDocument();
    return document && DocumentDelivery::printPages(*document, printer);
}

void JUVPDFWatermarkController::printDocument()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    // Cancelling the dialog is no failure, so it ends without a message.
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (!printPages(printer))
        say(tr("The reminder could not be printed."));
}
