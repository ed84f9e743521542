/*
 * Offers a document window's mail and print commands as menu items and carries them out. A mail
 * item calls emailInvoice, which asks the target for its document and hands it to
 * ArchivedInvoiceAutomation, at once or after a PDF rendering. The m_mailing flag is the shared
 * state: it blocks a second mail, and setMailing mirrors it in the mail actions that still exist.
 * Printing goes straight to the target; printPages is a separate helper that draws PDF pages onto
 * a printer.
 */
#include "documents/widgets/DocumentDelivery.h"

#include "documents/delivery/ArchivedInvoiceAutomation.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "model/accounts/ArchivedInvoice.h"

#include <QAction>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPdfDocument>
#include <QPixmap>
#include <QPrinter>

using namespace Qt::StringLiterals;

namespace {

constexpr int kIconSide = 32;

QPixmap canvas()
{
    QPixmap pixmap(kIconSide, kIconSide);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// An envelope, with a sheet of lines for text or a clip for an attachment.
QIcon drawnMailIcon(bool attachment)
{
    QPixmap pixmap = canvas();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x4a, 0x5a, 0x70), 1.5));
    painter.setBrush(QColor(0xf4, 0xf1, 0xe8));
    const QRectF envelope(3.5, 9.5, 25, 17);
    painter.drawRect(envelope);
    painter.drawPolyline(QPolygonF{envelope.topLeft(), QPointF(16, 19), envelope.topRight()});
    if (attachment) {
        painter.setPen(QPen(QColor(0xb0, 0x30, 0x30), 1.8));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(21, 3, 6, 14), 3, 3);
        painter.drawLine(QPointF(24, 6), QPointF(24, 14));
    } else {
        painter.setPen(QPen(QColor(0x30, 0x60, 0xb0), 1.4));
        for (const qreal y : {4.0, 6.5})
            painter.drawLine(QPointF(9, y), QPointF(23, y));
    }
    return QIcon(pixmap);
}

QIcon drawnPrinterIcon()
{
    QPixmap pixmap = canvas();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x40, 0x40, 0x40), 1.5));
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(9.5, 3.5, 13, 9));
    // Painted over the paper's lower edge, 11.5 against 12.5, so the sheet seems to stand in the
    // printer; the order of the three shapes matters.
    painter.setBrush(QColor(0x9a, 0xa3, 0xad));
    painter.drawRoundedRect(QRectF(3.5, 11.5, 25, 11), 2, 2);
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(9.5, 18.5, 13, 10));
    return QIcon(pixmap);
}

// The desktop theme's icon, else the drawn one.
QIcon themedIcon(const QString &name, const QIcon &drawn)
{
    return QIcon::fromTheme(name, drawn);
}

} // namespace

DocumentDelivery::DocumentDelivery(Target &target, QObject *parent)
    : QObject(parent)
    , m_target(target)
{
}

QList<QAction *> DocumentDelivery::emailMenuItemsWithTarget(DocumentDelivery &target, QObject *parent)
{
    QList<QAction *> items;
    auto *pdf = new QAction(themedIcon(u"mail-attachment"_s, drawnMailIcon(true)), tr("PDF Attachment Using Mail"), parent);
    // setMailing finds the PDF item by this tag. A mail action without data would read as 0, which
    // is PDFAttachment, so each one needs its tag.
    pdf->setData(int(PDFAttachment));
    connect(pdf, &QAction::triggered, &target, [&target] { target.emailInvoice(PDFAttachment); });
    items += pdf;
    if (target.m_target.offersText()) {
        auto *text = new QAction(themedIcon(u"mail-message-new"_s, drawnMailIcon(false)), tr("Text Using Mail"), parent);
        text->setData(int(Text));
        connect(text, &QAction::triggered, &target, [&target] { target.emailInvoice(Text); });
        items += text;
    }
    for (QAction *mail : std::as_const(items)) {
        // A menu built while a mail is under way starts with its mail items disabled. The actions
        // belong to the parent, so the list keeps guarded pointers that turn null with them.
        mail->setEnabled(!target.m_mailing);
        target.m_mailActions += mail;
    }
    // Not added to m_mailActions, so printing stays available while a mail waits.
    auto *print = new QAction(themedIcon(u"document-print"_s, drawnPrinterIcon()), tr("Print..."), parent);
    connect(print, &QAction::triggered, &target, [&target] { target.m_target.printDocument(); });
    items += print;
    return items;
}

QMenu *DocumentDelivery::emailInvoiceMenuWithTarget(DocumentDelivery &target, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->addActions(emailMenuItemsWithTarget(target, menu));
    return menu;
}

void DocumentDelivery::setMailing(bool mailing)
{
    if (m_mailing == mailing)
        return;
    m_mailing = mailing;
    for (const QPointer<QAction> &action : std::as_const(m_mailActions)) {
        if (!action)
            continue;
        action->setEnabled(!mailing);
        if (action->data().toInt() == PDFAttachment)
            action->setText(mailing ? tr("Preparing the PDF for Mail...") : tr("PDF Attachment Using Mail"));
    }
    // Comes last, so a receiver finds the flag and the actions already changed.
    Q_EMIT mailingChanged(mailing);
}

void DocumentDelivery::emailInvoice(int tag)
{
    if (m_mailing)
        return;
    const std::shared_ptr<ArchivedInvoice> document = m_target.documentToDeliver();
    if (!document) {
        UserInterfaceServices::current().beep();
        return;
    }
    // Only a web archive without a kept or cached PDF is rendered first; as text, the same archive
    // goes out at once.
    const bool rendering = tag == PDFAttachment && document->isWebarchive() && document->persistentPDFData().isEmpty() && document->cachedPDFData().isEmpty();
    if (!rendering) {
        setMailing(true);
        send(*document, tag);
        setMailing(false);
        return;
    }
    // The page renders in the background; the mail follows once its PDF is kept.
    setMailing(true);
    // The callback keeps the document alive through the rendering and watches this object through
    // a QPointer: once the object is gone, no mail is sent and no alert appears. Otherwise both
    // outcomes end in setMailing(false), without which the mail items would stay disabled.
    ArchivedInvoiceAutomation::triggerPDFGeneration(document, [self = QPointer(this), document](const QString &error) {
        if (!self)
            return;
        if (error.isEmpty())
            self->send(*document, PDFAttachment);
        else
            self->fail(error);
        self->setMailing(false);
    });
}

void DocumentDelivery::send(const ArchivedInvoice &document, int tag)
{
    QString error;
    const bool handed
        = tag == Text ? ArchivedInvoiceAutomation::emailAsText(document, &error) : ArchivedInvoiceAutomation::emailAsPDFAttachment(document, &error);
    if (!handed)
        fail(error);
}

void DocumentDelivery::fail(const QString &reason)
{
    UserInterfaceServices::current().beep();
    UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Critical, tr("Error"), reason);
}

bool DocumentDelivery::printPages(QPdfDocument &document, QPrinter &printer)
{
    if (document.pageCount() == 0)
        return false;
    // Full-page mode comes before the margins, since the standard mode does not accept margins
    // below the printer's minimum.
    printer.setFullPage(true);
    printer.setPageMargins(QMarginsF());
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const int dpi = printer.resolution();
    // Rendered at no more than 300 dots an inch: a printer's 1200 would take half a
    // gigabyte a page.
    const int rendered = std::min(dpi, 300);
    for (int page = 0; page < document.pageCount(); ++page) {
        // begin() has already opened the first sheet, so only the later pages ask for a new one.
        if (page > 0)
            printer.newPage();
        const QSizeF points = document.pagePointSize(page);
        // Rendered on a transparent ground: what a page leaves unpainted, such as a web
        // page's margins, is paper, not a grey seam at the edge of what it paints.
        QImage sheet((points * rendered / 72.0).toSize(), QImage::Format_RGB32);
        sheet.fill(Qt::white);
        QPainter(&sheet).drawImage(0, 0, document.render(page, sheet.size()));
        // Scaled to the sheet at the printer's own resolution: a 595 by 842 point page at 1200
        // dots an inch is rendered as 2479 by 3508 pixels and drawn over 9917 by 14033.
        painter.drawImage(QRect(QPoint(0, 0), (points * dpi / 72.0).toSize()), sheet);
    }
    return painter.end();
}
