#pragma once

#include "documents/widgets/DocumentDelivery.h"
#include "documents/widgets/PDFWatermarkController.h"
#include "foundation/calendar/CalendarItem.h"

#include <optional>

class CalAlarmController;
class CalendarStore;
class QPrinter;
class QToolButton;

// The overdue reminder window: the watermark window over an invoice's PDF with the new due
// date and its calendar event, and the delivery menu (the stamped PDF by mail, printing).
// The associated information is the invoice's dictionary with the proposed "dueDate"; Done
// hands the stamped PDF over with the chosen due date, and saves the event only once the
// delegate took the reminder. Several can be open at once, each makes one reminder at most.
class JUVPDFWatermarkController
    : public PDFWatermarkController
    , public DocumentDelivery::Target
{
    Q_OBJECT

public:
    // The store and defaults are the caller's and outlive the window.
    JUVPDFWatermarkController(CalendarStore &calendars, Defaults &defaults, QWidget *parent = nullptr);

    // A shown window over the PDF, its due date proposed by the info's "dueDate"; as the
    // document services' watermark.
    static JUVPDFWatermarkController *openReminder(const QByteArray &pdf, const QVariantMap &info, Delegate delegate);

    // Also proposes its "dueDate" to the alarm view.
    void setAssociatedInfo(const QVariantMap &info) override;

    CalAlarmController *alarmView() const { return m_alarm; }
    QToolButton *deliveryButton() const { return m_deliver; }
    DocumentDelivery &delivery() { return *m_delivery; }

    // The invoice of the info with the shown (stamped) PDF as its own; null without one.
    std::shared_ptr<ArchivedInvoice> documentToDeliver() override;
    void printDocument() override;
    // The shown pages on the printer at zero margins: the PDF is already laid out.
    bool printPages(QPrinter &printer) const;

protected:
    bool readyToFinish() override;
    void didFinish() override;

private:
    CalendarStore &m_calendars;
    CalAlarmController *m_alarm;
    DocumentDelivery *m_delivery;
    QToolButton *m_deliver;
    std::optional<CalendarItem> m_event;
};
