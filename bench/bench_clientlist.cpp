/*
 * Times four interactions of the client list pane: filling it, searching, scrolling and sorting.
 * Rows are built in memory by clientList(), and ShownList holds the controller with its pane on
 * show. Every timed span ends in paint(), which grabs the outline's viewport and so forces the
 * drawing to happen before the time is read. Only the first-paint benchmark makes a new ShownList
 * for each iteration; the other three keep one, so search text, scroll position and sort order
 * carry over from one iteration to the next.
 */
#include "controls/lists/ClientsOutlineView.h"
#include "foundation/numbers/Decimal.h"
#include "model/clients/Client.h"
#include "panes/clients/ClientListController.h"
#include "panes/clients/ClientListModel.h"
#include "transfer/clients/AllClientSpec.h"
#include "transfer/clients/ClientGroupSpec.h"
#include "transfer/clients/ClientSpec.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QWidget>

#include "ManualTiming.h"

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

// The client list of 500 clients in 20 groups, a fifth of them owing money and a tenth with
// overdue invoices: a full list pushed until the outline is painted, one search keystroke,
// a page of scrolling and the sort by status, each until the outline is painted again.
// Goals: first paint under 150 ms, keystrokes and scroll frames under 16 ms.
namespace {

constexpr int Clients = 500;
constexpr int Groups = 20;
// Has to stay a multiple of Groups, since the group size is an integer division (200 / 20 = 10).
// With 210, groups would still get 10 members and clients 200 to 209 would be in no list at all.
constexpr int GroupedClients = 200;

ClientSpecPtr clientCopy(int number)
{
    Client model;
    model.setUniqueIdentifier(u"client-%1"_s.arg(number));
    model.setFirstName(u"Pat"_s);
    // Padding to three digits, as in "Client 007", makes text order equal to number order up to
    // 999.
    model.setLastName(u"Client %1"_s.arg(number, 3, 10, QLatin1Char('0')));
    model.setBalance(QVariant::fromValue(Decimal::fromString(number % 5 == 0 ? u"%1.50"_s.arg(number) : u"0"_s)));
    // Multiples of 10 leave 0 or 2 when divided by 4, so the count is 1 or 3: client 20 gets 1,
    // client 30 gets 3. Each of them is also a multiple of 5 and therefore has a balance.
    model.setNumberOverdueInvoices(number % 10 == 0 ? number % 4 + 1 : 0);
    // The test for 10 comes first and wins over the one for 3: client 30 gets 5, client 9 gets 2,
    // client 7 gets 4.
    model.setClientStatus(number % 10 == 0 ? 5 : (number % 3 == 0 ? 2 : 4));
    auto spec = std::make_shared<ClientSpec>();
    spec->setValuesFromClient(model);
    spec->refreshDisplayClientNameAttributedString();
    return spec;
}

// All Clients, 300 clients at the top and 20 groups of 10.
QList<ArchivablePtr> clientList()
{
    QList<ArchivablePtr> entries;
    auto all = std::make_shared<AllClientSpec>();
    all->setUniqueIdentifier(ClientSpec::AllClientIdentifier);
    entries.append(all);
    for (int number = GroupedClients; number < Clients; ++number)
        entries.append(clientCopy(number));
    for (int group = 0; group < Groups; ++group) {
        auto spec = std::make_shared<ClientGroupSpec>();
        spec->setUniqueIdentifier(u"group-%1"_s.arg(group));
        spec->setName(u"Group %1"_s.arg(group));
        spec->setIsClientGroup(true);
        QList<ClientSpecPtr> members;
        // Group 3 receives clients 30 to 39, so no number is used twice.
        for (int member = 0; member < GroupedClients / Groups; ++member)
            members.append(clientCopy(group * (GroupedClients / Groups) + member));
        spec->setChildren(members);
        entries.append(spec);
    }
    return entries;
}

struct ShownList
{
    ShownList()
    {
        view->resize(260, 700);
        view->show();
        QApplication::processEvents();
    }
    // Paints the outline as a frame would.
    void paint() { list.outlineView()->viewport()->grab(); }

    ClientListController list;
    // Initialised from list, which therefore has to be declared before it.
    QWidget *view = list.paneView();
};

void BM_SetClientsToFirstPaint(benchmark::State &state)
{
    const QList<ArchivablePtr> entries = clientList();
    for (auto _ : state) {
        // Built and shown before the timer starts, so creating the pane is not part of the first
        // paint.
        ShownList shown;
        QElapsedTimer timer;
        timer.start();
        shown.list.setClients(entries);
        shown.list.outlineView()->expandAll();
        shown.paint();
        recordTime(state, u"first paint"_s, timer);
    }
}
BENCHMARK(BM_SetClientsToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SearchKeystroke(benchmark::State &state)
{
    ShownList shown;
    shown.list.setClients(clientList());
    shown.list.outlineView()->expandAll();
    shown.paint();
    const QStringList texts{u"c"_s, u"cl"_s, u"cli"_s, u"clie"_s, u"client 1"_s, u"client 12"_s, u"client 1"_s, u""_s};
    qsizetype at = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // The index wraps after the eighth text, so the benchmark may run for any number of
        // iterations.
        shown.list.beginSearch(texts.at(at++ % texts.size()), 0);
        shown.paint();
        recordTime(state, u"keystroke"_s, timer);
    }
}
BENCHMARK(BM_SearchKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ScrollPage(benchmark::State &state)
{
    ShownList shown;
    shown.list.setClients(clientList());
    shown.list.outlineView()->expandAll();
    QScrollBar *scroll = shown.list.outlineView()->verticalScrollBar();
    shown.paint();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Goes back to the top once the end is reached. The scroll bar clamps the last step: with
        // a maximum of 1000 and a page of 300 the values are 0, 300, 600, 900, 1000 and 0 again.
        scroll->setValue(scroll->value() >= scroll->maximum() ? 0 : scroll->value() + scroll->pageStep());
        shown.paint();
        recordTime(state, u"scroll"_s, timer);
    }
}
BENCHMARK(BM_ScrollPage)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SortByStatus(benchmark::State &state)
{
    ShownList shown;
    shown.list.setClients(clientList());
    shown.list.outlineView()->expandAll();
    shown.paint();
    bool byStatus = false;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Switching the order each time keeps the sort from running on rows that the previous
        // iteration already put in that order.
        byStatus = !byStatus;
        if (byStatus)
            shown.list.sortClientsByStatus();
        else
            shown.list.sortClientsByName();
        shown.paint();
        recordTime(state, u"sort"_s, timer);
    }
}
BENCHMARK(BM_SortByStatus)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // A platform chosen in the environment is kept. The variable must be set before the
    // application object is created, because Qt reads it then.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    runBenchmarksAtHome<QApplication>(argc, argv);
    return 0;
}
