#pragma once

#include "documents/widgets/MarginController.h"
#include "documents/widgets/TemplatesWindowController.h"

#include <QBuffer>
#include <QHash>
#include <QMainWindow>
#include <QPdfDocument>
#include <QPointer>
#include <QUndoStack>
#include <QVariantMap>

#include <memory>

class DefaultTemplatesSheet;
class HTMLEditorController;
class JUVTemplate;
class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QStackedWidget;
class QTableView;
class RTFTemplateEditor;
class TemplateListModel;
class TemplateTagsDrawer;
class ZYRHTMLPaginator;
class ZYRPDFView;

// The template library's window: the list in the library's order with a picture of the
// selected template, its rich-text and HTML editors working on a copy that goes to the
// service on commit, previews filled with sample data, the sheet of default templates and
// the drawer of tags. The list changes only when the service pushes; refusals are told and
// the working copy stays.
class TemplateLibraryWindow : public QMainWindow
{
    Q_OBJECT

public:
    static const QString OverviewTab; // "OverviewTab"
    static const QString RTFEditorTab; // "RTFEditorTab"
    static const QString HTMLTab; // "HTMLTab"
    static const QString PreviewTab; // "PreviewTab"
    static const QString HTMLPreviewTab; // "HTMLPreviewTabView"
    static const QString ScaleFactorKey; // "pdfScaleFactor"
    static const QString FrameKey; // "TemplateWindow"

    // The shared window, made on first use; reset in tests.
    static TemplateLibraryWindow &sharedWindow();
    static void resetSharedWindow();
    // Shows the shared window in front.
    static void showLibrary();
    // Registers 0.65 as the overview picture's first scale.
    static void registerDefaults();

    // `defaultsRoot` holds the default template folders.
    explicit TemplateLibraryWindow(TemplatesWindowController &library, const QString &defaultsRoot, QWidget *parent = nullptr);
    ~TemplateLibraryWindow() override;

    QString currentTab() const;
    void showTab(const QString &identifier);
    bool isEditing() const;
    std::shared_ptr<JUVTemplate> selectedTemplate() const;
    bool selectTemplate(const QString &identifier);
    QVariantMap workingCopy() const { return m_workingCopy; }
    QUndoStack &undoStack() { return m_undo; }

    // Actions.
    void makeNewTemplate();
    void chooseTemplate();
    bool addTemplate(const std::shared_ptr<JUVTemplate> &jobTemplate);
    void deleteSelectedTemplate();
    bool deleteTemplate(const std::shared_ptr<JUVTemplate> &jobTemplate);
    void beginEditing();
    void showEditView();
    bool commitChanges();
    void cancelEditing();
    void preview();
    void doneWithPreview();
    void doPageLayout();
    void showMargins();
    void printDocument();
    // Opens or closes the tag drawer.
    void toggleInfoView();
    void templateTypeChanged(int type);
    // Sends one kind's default set, keeping templates of a listed name and kind.
    void loadDefaultTemplates(int templateType);

    // The parts the user works with.
    QTableView *tableView() const { return m_tableView; }
    TemplateListModel *listModel() const { return m_model; }
    ZYRPDFView *pdfView() const { return m_pdfView; }
    ZYRPDFView *pdfPreview() const { return m_pdfPreview; }
    ZYRPDFView *htmlPreview() const { return m_htmlPreview; }
    RTFTemplateEditor *editorController() const { return m_editor; }
    DefaultTemplatesSheet *newTemplateSheet() const { return m_sheet; }
    TemplateTagsDrawer *drawer() const { return m_drawer; }
    // How many overview pictures were made rather than taken from a template's cache.
    int picturesMade() const { return m_picturesMade; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // Page layout and margins come back into the working copy.
    class MarginsDelegate : public MarginController::Delegate
    {
    public:
        explicit MarginsDelegate(TemplateLibraryWindow &owner)
            : m_owner(owner)
        {
        }
        QWidget *window() const override { return &m_owner; }
        void setPageSetup(const PageSetup &pageSetup) override { m_owner.storePageSetup(pageSetup); }

    private:
        TemplateLibraryWindow &m_owner;
    };

    // A PDF held in memory for a view.
    struct ShownPdf
    {
        QByteArray data;
        QBuffer buffer;
        QPdfDocument document;
        void show(ZYRPDFView &view, const QByteArray &pdf);
    };

    QWidget *makeOverviewTab();
    void makeSettings();
    QHBoxLayout *makeEditorBar(QWidget *tab);
    void listChanged(TemplatesWindowController::ListChange change, const QString &identifier);
    void rememberSelection();
    void restoreSelection(const QStringList &identifiers);
    void updateViews();
    void showPicture(JUVTemplate &shown);
    void loadWorkingCopy();
    void tell(const QString &text);
    PageSetup workingPageSetup() const;
    void storePageSetup(const PageSetup &pageSetup);
    QString editorHtml() const;
    void setEditorHtml(const QString &html);

    TemplatesWindowController &m_library;
    QStackedWidget *m_tabs = nullptr;
    TemplateListModel *m_model = nullptr;
    QTableView *m_tableView = nullptr;
    ZYRPDFView *m_pdfView = nullptr;
    ZYRPDFView *m_pdfPreview = nullptr;
    ZYRPDFView *m_htmlPreview = nullptr;
    RTFTemplateEditor *m_editor = nullptr;
    // The HTML tab's editor.
    HTMLEditorController *m_htmlEditor = nullptr;
    QLineEdit *m_nameField = nullptr;
    QComboBox *m_typeBox = nullptr;
    QComboBox *m_formatBox = nullptr;
    // The working copy's settings, shown in the bar of the editor tab shown.
    QWidget *m_settings = nullptr;
    QHash<QString, QHBoxLayout *> m_editorBars;
    MarginsDelegate m_marginsDelegate{*this};
    DefaultTemplatesSheet *m_sheet = nullptr;
    TemplateTagsDrawer *m_drawer = nullptr;
    ShownPdf m_picture;
    ShownPdf m_preview;
    ShownPdf m_htmlPreviewPdf;
    std::unique_ptr<ZYRHTMLPaginator> m_paginator;
    QVariantMap m_workingCopy;
    QStringList m_selected;
    QUndoStack m_undo;
    bool m_ignoreSelection = false;
    int m_picturesMade = 0;
};
