/*
 * Builds the widgets of the report window and hands them out through accessors: the pies in nested
 * splitters on one tab, and the template choice, error line, PDF view and export buttons on the
 * other. No signal is connected and no document loaded here; that is left to the owner of the
 * window. Code that needs the summary page finds it by object name, not by position.
 */
#include "reports/builder/ReportResultsWindow.h"

#include "documents/widgets/JUVPDFView.h"
#include "reports/charts/ZYRPieGraphContainerView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

const QString ReportResultsWindow::SummaryTabIdentifier = u"SummaryTabViewIdentifier"_s;

namespace {
// The upper end of both slice fields. Their lower end is 1, so a field can never ask for a pie
// without slices.
constexpr int MaximumSlices = 200;
}

ReportResultsWindow::ReportResultsWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_tabs(new QTabWidget(this))
    , m_templates(new QComboBox(this))
    , m_pdfView(new JUVPDFView(this))
    , m_summaryError(new QLabel(this))
    , m_print(new QPushButton(tr("Print..."), this))
    , m_exportText(new QPushButton(tr("Export Text..."), this))
    , m_exportPDF(new QPushButton(tr("Export PDF..."), this))
    , m_consolidate(new QCheckBox(tr("Consolidate like job events"), this))
    , m_earningsSlices(new QSpinBox(this))
    , m_timeSlices(new QSpinBox(this))
{
    setWindowTitle(tr("Report"));
    const QStringList titles{tr("Client Earnings"), tr("Client Time"),        tr("Project Earnings"),
                             tr("Project Time"),    tr("Job Event Earnings"), tr("Job Event Time")};

    // Earnings above time; clients, projects and job events across.
    auto *rows = new QSplitter(Qt::Vertical);
    m_splitters.append(rows);
    std::array<QSplitter *, 2> across{new QSplitter(Qt::Horizontal), new QSplitter(Qt::Horizontal)};
    for (QSplitter *row : across) {
        rows->addWidget(row);
        m_splitters.append(row);
    }
    for (int i = 0; i < PieCount; ++i) {
        auto *pie = new ZYRPieGraphContainerView;
        pie->setTitle(titles.at(i));
        pie->setMinimumSize(MinimumPieSize, MinimumPieSize);
        // Even indexes are earnings and odd ones time, so i % 2 picks the row: pie 4 becomes the
        // third of the upper row and pie 5 the one below it.
        across.at(std::size_t(i % 2))->addWidget(pie);
        m_pies.at(std::size_t(i)) = pie;
    }
    // A collapsible child can be dragged down to nothing in spite of its minimum size, so
    // collapsing is off in the outer splitter and in both rows.
    for (QSplitter *splitter : std::as_const(m_splitters))
        splitter->setChildrenCollapsible(false);

    for (QSpinBox *field : {m_earningsSlices, m_timeSlices})
        field->setRange(1, MaximumSlices);
    auto *chartOptions = new QHBoxLayout;
    chartOptions->addWidget(m_consolidate);
    chartOptions->addStretch();
    chartOptions->addWidget(new QLabel(tr("Job event earnings slices:"), this));
    chartOptions->addWidget(m_earningsSlices);
    chartOptions->addWidget(new QLabel(tr("Job event time slices:"), this));
    chartOptions->addWidget(m_timeSlices);
    auto *charts = new QWidget;
    auto *chartsLayout = new QVBoxLayout(charts);
    chartsLayout->addWidget(rows, 1);
    chartsLayout->addLayout(chartOptions);
    m_tabs->addTab(charts, tr("Charts"));

    auto *summary = new QWidget;
    // The name is what showSummaryTab compares, so the tabs can be reordered without breaking it.
    summary->setObjectName(SummaryTabIdentifier);
    m_pdfView->setPageMode(QPdfView::PageMode::MultiPage);
    m_pdfView->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    m_summaryError->setWordWrap(true);
    m_summaryError->hide();
    auto *templateRow = new QFormLayout;
    templateRow->addRow(tr("Template:"), m_templates);
    auto *summaryButtons = new QHBoxLayout;
    summaryButtons->addStretch();
    summaryButtons->addWidget(m_print);
    summaryButtons->addWidget(m_exportText);
    summaryButtons->addWidget(m_exportPDF);
    auto *summaryLayout = new QVBoxLayout(summary);
    summaryLayout->addLayout(templateRow);
    summaryLayout->addWidget(m_summaryError);
    summaryLayout->addWidget(m_pdfView, 1);
    summaryLayout->addLayout(summaryButtons);
    m_tabs->addTab(summary, tr("Summary"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    // 830 by 660: three pies across and two down at their minimum, with some room for the tabs and
    // options around them.
    resize(3 * MinimumPieSize + 80, 2 * MinimumPieSize + 160);
}

ReportResultsWindow::~ReportResultsWindow()
{
    // The window does not own the document on show, so the view lets go of it before the widgets
    // are destroyed.
    m_pdfView->setDocument(nullptr);
}

void ReportResultsWindow::showSummaryTab()
{
    for (int i = 0; i < m_tabs->count(); ++i) {
        if (m_tabs->widget(i)->objectName() == SummaryTabIdentifier)
            m_tabs->setCurrentIndex(i);
    }
}
