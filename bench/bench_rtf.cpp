/*
 * Times RtfReader and RtfWriter on one large document made in memory. The document is built once
 * and written to RTF once, and both are kept for the whole run: reading starts from those bytes,
 * writing from the document. The bytes are the writer's own output, so a change in RtfWriter also
 * changes what the read benchmark is given. A QGuiApplication has to exist before the document is
 * first asked for, because its text uses fonts.
 */
#include "foundation/richtext/RtfReader.h"
#include "foundation/richtext/RtfWriter.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int Pages = 50;
constexpr int RowsPerPage = 24;

// An invoice of 50 pages as the document editors make it: a logo, address lines on
// tab stops, a bordered table of job events on each page with a header row, totals on
// right and decimal tab stops, and a page break after each page.
const QTextDocument &invoice()
{
    // Built on the first call and never deleted, so the document is not torn down by static
    // destruction after main's QGuiApplication has gone.
    static QTextDocument *document = [] {
        auto *made = new QTextDocument;
        QImage logo(240, 80, QImage::Format_ARGB32);
        logo.fill(QColor(20, 90, 160));
        // The resource's name has to match the image format's name below, which is how the
        // document finds the picture.
        made->addResource(QTextDocument::ImageResource, QUrl(u"logo.png"_s), logo);

        QTextCharFormat body;
        body.setFontFamilies(QStringList{u"Liberation Sans"_s});
        body.setFontPointSize(10);
        QTextCharFormat strong = body;
        strong.setFontWeight(QFont::Bold);
        QTextBlockFormat address;
        address.setTabPositions({QTextOption::Tab(300, QTextOption::LeftTab), QTextOption::Tab(480, QTextOption::RightTab)});
        QTextBlockFormat totals;
        // The delimiter tab lines amounts up on their decimal point at 470, so 870.00 and 1870.00
        // share a column edge at the point.
        totals.setTabPositions({QTextOption::Tab(380, QTextOption::RightTab), QTextOption::Tab(470, QTextOption::DelimiterTab, u'.')});
        QTextTableFormat table;
        table.setBorder(0.5);
        table.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        table.setCellPadding(3);
        table.setHeaderRowCount(1);
        // One width for each of the five columns given to insertTable; a change in the number of
        // columns has to be made in both places and in the cell loops.
        table.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, 70), QTextLength(QTextLength::FixedLength, 220),
                                         QTextLength(QTextLength::FixedLength, 60), QTextLength(QTextLength::FixedLength, 60),
                                         QTextLength(QTextLength::FixedLength, 80)});
        QTextTableCellFormat shaded;
        shaded.setBackground(QColor(230, 230, 230));

        QTextCursor cursor(made);
        for (int page = 0; page < Pages; ++page) {
            QTextImageFormat image;
            image.setName(u"logo.png"_s);
            image.setWidth(120);
            image.setHeight(40);
            cursor.insertImage(image);
            cursor.insertBlock(address, body);
            cursor.insertText(u"ZYR Consulting\tInvoice\t2024-%1"_s.arg(page + 1), strong);
            cursor.insertBlock(address, body);
            cursor.insertText(u"12 Harbour Street\tDate\t2024-03-%1"_s.arg(page % 28 + 1), body);
            cursor.insertBlock(address, body);
            cursor.insertText(u"Bristol BS1 4XE\tPage\t%1 of %2"_s.arg(page + 1).arg(Pages), body);
            cursor.insertBlock(QTextBlockFormat(), body);

            QTextTable *events = cursor.insertTable(RowsPerPage + 1, 5, table);
            const QStringList heads{u"Date"_s, u"Description"_s, u"Hours"_s, u"Rate"_s, u"Amount"_s};
            for (int column = 0; column < 5; ++column) {
                events->cellAt(0, column).setFormat(shaded);
                events->cellAt(0, column).firstCursorPosition().insertText(heads[column], strong);
            }
            for (int row = 1; row <= RowsPerPage; ++row) {
                // Numbers the events through the whole document, from 1 on the first page to 49 *
                // 24 + 24 = 1200 on the last, so descriptions do not repeat.
                const int n = page * RowsPerPage + row;
                // For n = 3 the date ends in 4 and the hours are 3 % 8 + 1 = 4 and 3 % 4 * 25 =
                // 75, giving "4.75".
                const QStringList cells{u"2024-03-%1"_s.arg(n % 28 + 1), u"Design review and changes to the booking pages, part %1"_s.arg(n),
                                        u"%1.%2"_s.arg(n % 8 + 1).arg(n % 4 * 25), u"85.00"_s, u"%1.00"_s.arg((n % 8 + 1) * 85)};
                for (int column = 0; column < 5; ++column)
                    events->cellAt(row, column).firstCursorPosition().insertText(cells[column], body);
            }
            // insertTable left this cursor in the first cell, and the cells were filled through
            // cursors of their own. Without the move the totals would land inside the table.
            cursor.movePosition(QTextCursor::End);
            QTextBlockFormat last = totals;
            last.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysAfter);
            // The block after the table already exists, so it is given the format; the two lines
            // after it need blocks of their own.
            cursor.setBlockFormat(totals);
            cursor.insertText(u"\tSubtotal\t%1.00"_s.arg(page * 1000 + 870), body);
            cursor.insertBlock(totals, body);
            // The three amounts agree on each page: page 0 has 870.00 + 70.47 = 940.47, page 1 has
            // 1870.00 + 151.47 = 2021.47. The lone percent sign is followed by a tab, not a digit,
            // so arg() leaves it alone.
            cursor.insertText(u"\tTax 8.1 %\t%1.47"_s.arg(page * 81 + 70), body);
            cursor.insertBlock(last, body);
            cursor.insertText(u"\tTotal\t%1.47"_s.arg(page * 1081 + 940), strong);
            // The plain block drops the totals' tab stops and page break before the next logo. The
            // last page gets none, so no empty page follows it.
            if (page + 1 < Pages)
                cursor.insertBlock(QTextBlockFormat(), body);
        }
        return made;
    }();
    return *document;
}

const QByteArray &invoiceRtf()
{
    static const QByteArray rtf = RtfWriter().write(&invoice());
    return rtf;
}

void BM_RtfRead(benchmark::State &state)
{
    const QByteArray &rtf = invoiceRtf();
    for (auto _ : state) {
        QTextDocument document;
        RtfReader reader;
        if (!reader.read(rtf, &document))
            state.SkipWithError("the invoice did not read");
        benchmark::DoNotOptimize(document.characterCount());
    }
    state.SetBytesProcessed(state.iterations() * rtf.size());
    // The library multiplies this by the iterations and divides by the time, so 10 iterations in 2
    // s show as 250 pages a second.
    state.counters[u"pages"_s.toStdString()] = benchmark::Counter(Pages, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RtfRead)->Unit(benchmark::kMillisecond);

void BM_RtfWrite(benchmark::State &state)
{
    const QTextDocument &document = invoice();
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray rtf = RtfWriter().write(&document);
        // Adds up what each pass really wrote, so the byte rate does not rest on the stored RTF
        // having the same size.
        bytes += rtf.size();
        benchmark::DoNotOptimize(rtf.data());
    }
    state.SetBytesProcessed(bytes);
    state.counters[u"pages"_s.toStdString()] = benchmark::Counter(Pages, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RtfWrite)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Has to come before the application is constructed, which is when Qt chooses its platform. A
    // variable set to nothing counts as unset here.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Asking for the size builds the document and its RTF now, before any benchmark runs, so
    // neither is part of a measurement.
    benchmark::AddCustomContext("invoice", std::to_string(Pages) + " pages, " + std::to_string(invoiceRtf().size()) + " bytes of RTF");
    // JUVO_BENCH_RTF=path keeps the generated invoice, to time other programs on it.
    if (const QString path = qEnvironmentVariable("JUVO_BENCH_RTF"); !path.isEmpty()) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(invoiceRtf());
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
