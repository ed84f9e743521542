/*
 * Times the statement sheet through Google Benchmark with manual timing, so only the stretch
 * between a timer's start and recordTime counts. Every benchmark builds its own Sheet, which
 * supplies the calendars, the client, the activities and a parent window, and which installs the
 * statement template before a StatementBuilder is prepared. The samples gather under a name, and
 * main looks them up by that same name to print them beside their goals.
 */
#include "documents/widgets/StatementBuilder.h"
#include "documents/widgets/StatementPreviewController.h"
#include "documents/widgets/TemplatesWindowController.h"
#include "foundation/calendar/CalendarStore.h"
#include "foundation/numbers/Decimal.h"
#include "model/accounts/AccountActivity.h"
#include "model/templates/JUVTemplate.h"
#include "transfer/clients/ClientSpec.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTableWidget>

#include "ManualTiming.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

// The statement sheet for a client of 2,000 activities: opening it (goal 300 ms), ticking
// one activity (goal 16 ms) and the statement's preview of all of them (goal 1 s).
namespace {

constexpr int Activities = 2000;

QList<QVariantMap> activities()
{
    QList<QVariantMap> made;
    const QDateTime first(QDate(2020, 1, 1), QTime(9, 0));
    for (int index = 0; index < Activities; ++index) {
        const bool payment = index % 4 == 3;
        made.append({{u"typeName"_s, payment ? u"Payment"_s : u"Invoice"_s},
                     {u"activityType"_s, payment ? AccountActivity::ActivityTypePayment : AccountActivity::ActivityTypeInvoice},
                     {u"amount"_s, QVariant::fromValue(Decimal::fromString(payment ? u"-120.00"_s : u"85.50"_s))},
                     {u"balance"_s, QVariant::fromValue(Decimal::fromInt(0))},
                     {u"date"_s, first.addDays(index)},
                     {u"invoiceNumber"_s, QString::number(1000 + index)},
                     {u"statusName"_s, u"Open"_s},
                     {u"status"_s, 0},
                     {u"notes"_s, u"Design work, week %1"_s.arg(index)}});
    }
    return made;
}

// The order of the members matters: calendars takes its path from home, so home has to be declared
// first, and it is also destroyed last, removing the directory once nothing above it is left. A
// builder parented to window must go before the Sheet does; the benchmarks ensure this by
// declaring it later.
struct Sheet
{
    Sheet()
        : calendars(QDir(home.path()).filePath(u"Calendars"_s))
        , client(std::make_shared<ClientSpec>())
        , offered(activities())
    {
        QDir().mkpath(calendars.directory());
        auto statementTemplate = JUVTemplate::create();
        statementTemplate->setTemplateType(JUVTemplate::StatementType);
        statementTemplate->loadDefaultTemplate();
        statementTemplate->setName(u"Default"_s);
        // The templates controller is shared by the whole process, so each new Sheet sets the list
        // again.
        TemplatesWindowController::sharedTemplatesController().setTemplates(QList<std::shared_ptr<JUVTemplate>>{statementTemplate});
        client->setUniqueIdentifier(u"6B1E1A52-3C4D-4E5F-8A9B-0C1D2E3F4A5B"_s);
        client->setFirstName(u"Pat"_s);
    }

    QTemporaryDir home;
    CalendarStore calendars;
    std::shared_ptr<ClientSpec> client;
    QList<QVariantMap> offered;
    QWidget window;
};

void BM_SheetOpens(benchmark::State &state)
{
    Sheet made;
    made.window.show();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto sheet = std::make_unique<StatementBuilder>(made.calendars, &made.window);
        sheet->prepare(made.client, made.offered, made.offered.first().value(u"date"_s).toDateTime());
        sheet->show();
        // Handles the events that show() left in the queue, so that their work falls within the
        // sample. The sheet is destroyed only after recordTime, which keeps its teardown out.
        QApplication::processEvents();
        recordTime(state, u"sheet opens"_s, timer);
    }
}
BENCHMARK(BM_SheetOpens)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_Tick(benchmark::State &state)
{
    Sheet made;
    made.window.show();
    StatementBuilder sheet(made.calendars, &made.window);
    sheet.prepare(made.client, made.offered, {});
    sheet.show();
    QApplication::processEvents();
    int row = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QTableWidgetItem *item = sheet.activityTable()->item(row, 0);
        // Flips whichever state the row has, so each pass is a real change.
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        // Unlike update(), repaint() paints before it returns, so the timer sees the painting.
        sheet.repaint();
        recordTime(state, u"tick"_s, timer);
        // 37 shares no factor with 2,000, so a row comes back only after all the others. The 50
        // passes reach 49 * 37 = 1813 and thus tick 50 different rows.
        row = (row + 37) % Activities;
    }
}
BENCHMARK(BM_Tick)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

void BM_StatementPreview(benchmark::State &state)
{
    Sheet made;
    made.window.show();
    StatementBuilder sheet(made.calendars, &made.window);
    sheet.prepare(made.client, made.offered, {});
    // Ticking all the rows is preparation and stays outside the timer.
    for (int row = 0; row < Activities; ++row)
        sheet.activityTable()->item(row, 0)->setCheckState(Qt::Checked);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // The caller owns the preview; it is deleted at the end of the pass, after its sample is
        // taken.
        std::unique_ptr<StatementPreviewController> preview(sheet.makeStatement());
        QApplication::processEvents();
        recordTime(state, u"statement preview"_s, timer);
        if (!preview) {
            state.SkipWithError("no statement was made");
            break;
        }
    }
}
BENCHMARK(BM_StatementPreview)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Qt reads this variable when the application object is made, so it has to be set before. A
    // platform chosen in the environment is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    runBenchmarksAtHome<QApplication>(argc, argv, [] {
        // These names must match those given to recordTime. The samples are in seconds, hence the
        // factor of 1000.
        for (const auto &[name, goal] : {std::pair{u"sheet opens"_s, 300}, std::pair{u"tick"_s, 16}, std::pair{u"statement preview"_s, 1000}})
            std::printf("%s: median %.2f ms, slowest %.2f ms (goal %d ms)\n", qPrintable(name), warmMedian(name) * 1000, slowest(name) * 1000, goal);
        std::fflush(stdout);
    });
}
