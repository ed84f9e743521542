#pragma once

#include "documents/widgets/MarginController.h"
#include "foundation/contacts/ContactCard.h"
#include "foundation/numbers/Decimal.h"
#include "foundation/richtext/PageSetup.h"
#include "transfer/clients/ClientSpec.h"

#include <QDateTime>
#include <QMainWindow>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class AlwaysPopUpImage;
class JobEventGroupSpec;
class ProjectSpec;
class QPrinter;
class QTextDocument;
class QTextEdit;
class QToolBar;
class SubsystemEntries;

// The classic invoice window: one editable rich-text document built from a classic
// template for the events of one project of a client, shown as pages or continuously,
// printed, mailed, saved as RTF, and stored on the client's account once, when the user
// closes it and saves. Nothing is billed before that save: it stores the document and
// bills exactly its events in one request, under the number the text shows. The window
// deletes itself once closed. Main thread only.
class ClassicInvoiceWindow
    : public QMainWindow
    , private MarginController::Delegate
{
    Q_OBJECT

public:
    // The mail pop-up's items, by tag.
    enum MailTag { TextUsingMail = 0, PDFAttachmentUsingMail = 1, PDFAttachment = 2, SecondMailProgram = 3 };

    // The template shipped for classic invoices, in its dictionary's keys.
    static QVariantMap shippedTemplate();
    // Builds and shows the invoice (an estimate when the project lists estimates) of the
    // events; null, after an alert, when the client has no card or the template no text.
    static ClassicInvoiceWindow *openInvoiceForClient(const ClientSpec &client, const std::shared_ptr<ProjectSpec> &project,
                                                      const QList<std::shared_ptr<JobEventGroupSpec>> &jobEvents,
                                                      const QVariantMap &templateDictionary = shippedTemplate());
    // The events of the project's invoice rows the window lists itself: neither the children
    // of a group nor the retainer events, which the text adds.
    static QList<std::shared_ptr<JobEventGroupSpec>> invoiceEvents(const ProjectSpec &invoiceRows);
    // The selected project's invoice events, from the Projects menu.
    static ClassicInvoiceWindow *openForSelectedProject();
    // The classic invoice and the text report as the menus reach them.
    static void registerEntries(SubsystemEntries &entries);

    ~ClassicInvoiceWindow() override;

    bool isEstimate() const { return m_estimate; }
    QTextDocument *document() const { return m_document; }
    QTextEdit *textView() const { return m_textView; }
    QString clientName() const { return m_clientName; }
    // The number the text shows, which Save stores.
    QString invoiceNumber() const { return m_invoiceNumber; }
    Decimal invoiceAmount() const { return m_invoiceAmount; }
    QStringList billedIdentifiers() const { return m_billedIdentifiers; }
    // Undo groups done and not undone; the window is edited while above 0.
    int changeCount() const;

    // Pages: the text laid out page by page at the paper's text width, or one column as
    // wide as the window.
    bool hasMultiplePages() const { return m_hasMultiplePages; }
    void setHasMultiplePages(bool paged, bool force = false);
    int numberOfPages() const;

    PageSetup printInfo() const { return m_printInfo; }
    void setPrintInfo(const PageSetup &printInfo);
    // "LeftMargin", "RightMargin", "TopMargin", "BottomMargin", "PaperSizeWidth",
    // "PaperSizeHeight" (points) and "PaperOrientation"; an empty map restores the default.
    void setPrintAttributes(const QVariantMap &attributes);
    void showMargins();
    void doPageLayout();

    // Stores the document and bills its events; false with the reason, the window kept.
    // A number another invoice took meanwhile is replaced in the text by the next free one
    // and nothing is stored until the next save.
    bool save(QString *error = nullptr);
    // The document as it prints, on the printer's page set to the window's.
    void printToPrinter(QPrinter &printer) const;
    QByteArray pdfData() const;
    void printDocument();
    // Mails the document in the form of the tag; false with *error when not handed over.
    bool mailInvoice(int tag, QString *error = nullptr);
    // The whole text as RTF, written atomically; false with *error.
    bool saveAsRTF(const QString &path, QString *error = nullptr) const;
    // Asks for the file, proposing the number in the last folder used; whether it was
    // written.
    bool saveAsRTFWithDialog();
    AlwaysPopUpImage *mailButton() const { return m_mailButton; }
    QToolBar *toolbar() const { return m_toolbar; }

Q_SIGNALS:
    // The stored documents of the client changed.
    void archivedInvoiceChanged(const QString &documentIdentifier);

protected:
    ClassicInvoiceWindow(const ClientSpec &client, const std::shared_ptr<ProjectSpec> &project, const QVariantMap &templateDictionary);
    void closeEvent(QCloseEvent *event) override;
    // Whether the window may close now; asks when edited.
    virtual bool shouldClose();
    virtual QString mailLabel() const;
    // What the document is called in a mail's subject and its PDF's name.
    virtual QString documentKind() const;
    void setupToolbar(bool withSaveItem);
    void updatePageGeometry();
    // Closes without asking, once the document was kept.
    void closeSaved();

    QTextDocument *m_document;
    QTextEdit *m_textView;
    QVariantMap m_templateDictionary;
    QString m_clientIdentifier;
    QString m_clientName;
    std::optional<ContactCard> m_card;

private:
    QWidget *window() const override { return const_cast<ClassicInvoiceWindow *>(this); }
    void setPageSetup(const PageSetup &pageSetup) override { setPrintInfo(pageSetup); }
    void build(const QList<std::shared_ptr<JobEventGroupSpec>> &jobEvents);
    void updateEdited();
    QVariantMap fillStamps() const;
    bool mailPDF(const QString &address, const QString &subject, QString *error) const;
    QString mailAddress() const;

    std::shared_ptr<ProjectSpec> m_project;
    QList<std::shared_ptr<JobEventGroupSpec>> m_jobEvents;
    PageSetup m_printInfo;
    bool m_hasMultiplePages = false;
    bool m_estimate = false;
    QString m_invoiceNumber;
    Decimal m_invoiceAmount;
    QDateTime m_dueDate;
    QStringList m_billedIdentifiers;
    QToolBar *m_toolbar = nullptr;
    AlwaysPopUpImage *m_mailButton = nullptr;
    bool m_saved = false;
    // Where the undo history stood after each undo group, in the order done.
    QList<int> m_groupEnds;
};
