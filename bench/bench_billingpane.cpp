/*
 * Times one BillingWindowController, shown in a 1000 by 700 view, on generated activities.
 * account() makes the list, shown() builds the pane on first use, and every benchmark works on
 * that same pane, so each sets its own activities before measuring. Times are recorded under a
 * name, and main prints the median and slowest for the same names, so the two spellings must
 * agree. The pane is destroyed in main's closing callback.
 */
#include "controls/lists/BillingTableView.h"
#include "foundation/numbers/Decimal.h"
#include "model/accounts/ArchivedInvoice.h"
#include "model/accounts/JUVPayment.h"
#include "panes/billing/BillingFilterModel.h"
#include "panes/billing/BillingWindowController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include "ManualTiming.h"

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

// The billing pane fed as the service's whole-list push: one client's 2,000 activities
// and All Clients' 20,000, each until the table is painted; a filter button toggled on and
// off with its repaint; and the exact balance over 20,000. Goals: 200 ms and 1 s to first
// paint, 50 ms a toggle, 10 ms the balance.
namespace {

// Three invoices (open, paid, overdue) to one payment, a day apart, amounts in cents.
QList<ArchivablePtr> account(int count)
{
    QList<ArchivablePtr> activities;
    activities.reserve(count);
    const QDateTime start(QDate(2008, 1, 1), QTime(12, 0));
    for (int number = 0; number < count; ++number) {
        // Activities are an hour apart, so 20,000 of them span about 833 days.
        const QDateTime date = start.addSecs(qint64(number) * 3600);
        // The cents are padded to two digits: number 905 gives 105.05, where an unpadded 5 would
        // read as fifty cents.
        const QString cents = u"%1.%2"_s.arg(100 + number % 900).arg(number % 100, 2, 10, QLatin1Char(u'0'));
        if (number % 4 == 3) {
            auto payment = std::make_shared<JUVPayment>();
            // Payments are negative and invoices positive, so the two offset each other in a sum.
            payment->setAmount(-Decimal::fromString(cents));
            payment->setDateReceived(date);
            activities.append(payment);
            continue;
        }
        auto invoice = std::make_shared<ArchivedInvoice>();
        invoice->setInvoiceAmount(Decimal::fromString(cents).toDouble());
        invoice->setNumber(number);
        invoice->setDate(date);
        invoice->setDueDate(date.addDays(30));
        // No overdue status is set: open invoices merely carry due dates long past, the latest in
        // May 2010.
        invoice->setStatus(number % 4 == 1 ? AccountActivity::Paid : AccountActivity::Open);
        activities.append(invoice);
    }
    return activities;
}

struct Shown
{
    Shown()
    {
        view->resize(1000, 700);
        view->show();
        QApplication::processEvents();
    }
    // Runs before the members are destroyed, so the view goes while its pane still exists. Had the
    // view been deleted elsewhere, the QPointer would be null and the delete would do nothing.
    ~Shown() { delete view; }
    // grab() renders the viewport before it returns, so the timing needs no wait for a paint
    // event.
    void paint() { pane.tableView()->viewport()->grab(); }

    BillingWindowController pane;
    // Must stay declared after pane, as members are initialised in that order and this one calls
    // it.
    QPointer<QWidget> view = pane.paneView();
};

std::unique_ptr<Shown> &shownSlot()
{
    // Kept apart from shown() so that main can empty the slot without first building a pane.
    static std::unique_ptr<Shown> instance;
    return instance;
}

Shown &shown()
{
    if (!shownSlot())
        shownSlot() = std::make_unique<Shown>();
    return *shownSlot();
}

void BM_PushToFirstPaint(benchmark::State &state)
{
    Shown &list = shown();
    const int count = int(state.range(0));
    const QString name = u"first paint %1"_s.arg(count);
    for (auto _ : state) {
        state.PauseTiming();
        const QList<ArchivablePtr> activities = account(count);
        // Drops the previous pass's list before the timer starts, so that each push is not
        // measured as a replacement of an equal list.
        list.pane.setAccountActivities(std::nullopt);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        list.pane.setAccountActivities(activities);
        list.paint();
        recordTime(state, name, timer);
        if (list.pane.arrangedActivities().size() != count)
            state.SkipWithError("the activities were not all shown");
    }
}
BENCHMARK(BM_PushToFirstPaint)->Arg(2000)->Arg(20000)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

void BM_FilterToggle(benchmark::State &state)
{
    Shown &list = shown();
    // Filled before the loop, so the toggles are timed without the push.
    list.pane.setAccountActivities(account(20000));
    bool on = false;
    for (auto _ : state) {
        // The first pass turns the filter on and the twentieth turns it off. An even count
        // therefore leaves it off for whatever uses the shared pane next.
        on = !on;
        QElapsedTimer timer;
        timer.start();
        list.pane.filterAccountActivities(BillingFilterModel::UnpaidInvoices, on);
        list.paint();
        recordTime(state, u"toggle"_s, timer);
    }
}
BENCHMARK(BM_FilterToggle)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_Balance(benchmark::State &state)
{
    Shown &list = shown();
    list.pane.setAccountActivities(account(20000));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const Decimal balance = list.pane.clientBalance();
        recordTime(state, u"balance"_s, timer);
        benchmark::DoNotOptimize(balance);
        // Checked after the time is recorded, so the check costs the measurement nothing.
        if (balance.isNaN())
            state.SkipWithError("no balance");
    }
}
BENCHMARK(BM_Balance)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Has to be set before the QApplication is constructed, which reads it; a platform chosen by
    // the caller is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    runBenchmarksAtHome<QApplication>(argc, argv, [] {
        for (const QString &name : {u"first paint 2000"_s, u"first paint 20000"_s, u"toggle"_s, u"balance"_s})
            std::printf("%s: median %.2f ms, slowest %.2f ms\n", qPrintable(name), warmMedian(name) * 1000, slowest(name) * 1000);
        std::fflush(stdout);
        // Left to static destruction, the widgets would go only after main returned, and widgets
        // need a living QApplication.
        shownSlot().reset();
    });
}
