#pragma once

#include "foundation/richtext/PageSetup.h"

#include <QByteArray>
#include <QWidget>

class ScalingScrollView;
class SpellingHighlighter;
class TemplatePageView;
class TemplateRuler;
class QTextDocument;

// The rich-text editor of the template library: the template's text on its pages with a
// ruler, undo, pasted and dropped images, fonts and colours from the desktop's dialogs and
// spelling checked as the user types; read and written through the RTF codec with the
// page set-up, and printed into PDF as documents print. The pages' scale starts at the
// last one chosen in any scale menu.
class RTFTemplateEditor : public QWidget
{
    Q_OBJECT

public:
    explicit RTFTemplateEditor(QWidget *parent = nullptr);
    ~RTFTemplateEditor() override;

    TemplatePageView *pageView() const { return m_pages; }
    ScalingScrollView *scrollView() const { return m_scroll; }
    TemplateRuler *ruler() const { return m_ruler; }
    SpellingHighlighter *spelling() const { return m_spelling; }
    QTextDocument *document() const;

    // The whole text as RTF with the page set-up's paper and margins.
    QByteArray RTFData() const;
    // Replaces the whole text; empty data (or unreadable RTF, logged) gives the empty text.
    void setRTFData(const QByteArray &rtf);
    PageSetup printInfo() const;
    void setPrintInfo(const PageSetup &pageSetup);
    // With a dictionary, the margins in points under "LeftMargin", "RightMargin",
    // "BottomMargin" and "TopMargin"; without, the default page set-up.
    void setPrintAttributes(const std::optional<QVariantMap> &attributes);
    // The text printed on the page set-up, as the template engine prints documents.
    QByteArray PDFData() const;
    int numberOfPages() const;
    qreal scaleFactor() const;
    // Inserts the text at the insertion point.
    void addText(const QString &text);
    // The keyboard goes to the text.
    void focusText();

    void chooseFont();
    void chooseColor();

Q_SIGNALS:
    void textChanged();

private:
    ScalingScrollView *m_scroll;
    TemplatePageView *m_pages;
    TemplateRuler *m_ruler;
    SpellingHighlighter *m_spelling;
};
