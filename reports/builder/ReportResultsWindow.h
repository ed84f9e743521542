#pragma once

#include <QWidget>

#include <array>

class JUVPDFView;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QSplitter;
class QTabWidget;
class ZYRPieGraphContainerView;

// The window of a report: the six pies (earnings above time; clients, projects and job
// events across) in splitters that keep each pie at least 250 points, and the summary as a
// PDF under its template pop-up, with printing and the exports.
class ReportResultsWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int MinimumPieSize = 250;
    static const QString SummaryTabIdentifier; // "SummaryTabViewIdentifier"
    // The pies in the order of their titles.
    enum PieIndex { ClientsEarnings, ClientsTime, ProjectsEarnings, ProjectsTime, JobEventsEarnings, JobEventsTime, PieCount };

    explicit ReportResultsWindow(QWidget *parent = nullptr);
    ~ReportResultsWindow() override;

    ZYRPieGraphContainerView *pie(int index) const { return m_pies.at(std::size_t(index)); }
    QTabWidget *tabs() const { return m_tabs; }
    void showSummaryTab();
    QComboBox *templatePopUp() const { return m_templates; }
    JUVPDFView *pdfView() const { return m_pdfView; }
    QLabel *summaryError() const { return m_summaryError; }
    QPushButton *printButton() const { return m_print; }
    QPushButton *exportTextButton() const { return m_exportText; }
    QPushButton *exportPDFButton() const { return m_exportPDF; }
    QCheckBox *consolidateBox() const { return m_consolidate; }
    QSpinBox *earningsSlicesField() const { return m_earningsSlices; }
    QSpinBox *timeSlicesField() const { return m_timeSlices; }
    QList<QSplitter *> splitters() const { return m_splitters; }

private:
    std::array<ZYRPieGraphContainerView *, PieCount> m_pies{};
    QList<QSplitter *> m_splitters;
    QTabWidget *m_tabs;
    QComboBox *m_templates;
    JUVPDFView *m_pdfView;
    QLabel *m_summaryError;
    QPushButton *m_print;
    QPushButton *m_exportText;
    QPushButton *m_exportPDF;
    QCheckBox *m_consolidate;
    QSpinBox *m_earningsSlices;
    QSpinBox *m_timeSlices;
};
