/*
 * Drives a client list controller through its public calls, its menu, its defaults and real mouse
 * events, and compares the resulting rows as short strings such as "all,a,g{c,d}". Most tests
 * build a controller over one fixed set of clients, act on it, then read the source model for
 * order or the filter model for visibility. Defaults, filter rules, the shared client and server
 * controllers and the pane registry outlive a single controller, so they are put back around each
 * test. Data-driven tests take their rows from the function of the same name ending in _data. One
 * test runs the list against the in-process service, and the last one records pictures.
 */
#include "PanesTestSupport.h"
#include "ShellTestSupport.h"

#include "controls/lists/ClientsOutlineView.h"
#include "controls/windows/ArrowPopupWindow.h"
#include "foundation/contacts/AddressBook.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/ClientGroup.h"
#include "model/clients/ClientKeys.h"
#include "model/clients/ClientList.h"
#include "model/hooks/ClientListHooks.h"
#include "network/checkout/CheckoutController.h"
#include "network/client/NetClientController.h"
#include "network/service/ServerController.h"
#include "panes/clients/ClientFilterRule.h"
#include "panes/clients/ClientInspectorView.h"
#include "panes/clients/ClientListController.h"
#include "panes/clients/ClientListFilter.h"
#include "panes/clients/ClientListModel.h"
#include "shell/registry/PaneRegistry.h"
#include "shell/registry/SubsystemEntries.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

using namespace Qt::StringLiterals;
using PanesTest::Figures;

namespace {

// As the copies spell it (a copy of the library's constant would not be set yet).
const QString All = u"all_client_identifier"_s;
// The filter rules' menu items chosen, by tag.
using Toggles = QList<int>;

// All Clients; Abbot; Baker owing 100 with two overdue invoices; Evans settled; the
// group Regulars of Clark (settled) and Mack (owing 50).
QList<ArchivablePtr> fixture()
{
    // Tests rely on these positions: by name the rows are 0 All Clients, 1 Abbot, 2 Baker, 3 Evans
    // and 4 Regulars, with Clark before Mack inside the group. Abbot is given no figures, which is
    // why the active rule keeps it while it hides Evans and Clark. Adding or renaming an entry
    // changes nearly every expected string below.
    return {
        PanesTest::allClients(),
        PanesTest::client(u"a"_s, u"Abbot"_s, u"Al"_s),
        PanesTest::client(u"b"_s, u"Baker"_s, u"Bea"_s, Figures{u"100"_s, 2, 5}),
        PanesTest::client(u"e"_s, u"Evans"_s, u"Eve"_s, Figures{u"0"_s, 0, 2}),
        PanesTest::group(
            u"g"_s, u"Regulars"_s,
            {PanesTest::client(u"c"_s, u"Clark"_s, u"Cy"_s, Figures{u"0"_s, 0, 2}), PanesTest::client(u"d"_s, u"Mack"_s, u"Mo"_s, Figures{u"50"_s, 0, 4})}),
    };
}

// The shown rows as "all,a,g{c,d}": identifiers, members in braces after their group.
QString shown(const QAbstractItemModel &model)
{
    // Works on either model: the source model gives the stored order, the filter model what is
    // left after rules and search. A group whose members are all filtered out still prints its
    // braces, as "g{}", which tells it apart from a group that is hidden itself.
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex top = model.index(row, 0);
        QString text = top.data(ClientListModel::IdentifierRole).toString();
        if (text == All)
            text = u"all"_s;
        if (top.data(ClientListModel::IsGroupRole).toBool()) {
            QStringList members;
            for (int member = 0; member < model.rowCount(top); ++member)
                members.append(model.index(member, 0, top).data(ClientListModel::IdentifierRole).toString());
            text += u'{' + members.join(u',') + u'}';
        }
        rows.append(text);
    }
    return rows.join(u',');
}

// One digit per rule in tag order, so the position in the text is the tag: "0010" means that the
// rule with tag 2 is on and the others are off.
QString rulesText()
{
    QString text;
    for (int tag = 0; tag < ClientFilterRule::TagCount; ++tag)
        text += QString::number(ClientFilterRule::shared().ruleForClientFilter(tag));
    return text;
}

} // namespace

// The client list over the real copies: what the service pushes, which clients a selection
// hands on, the filter rules and search over the whole list, sorting, the saved state.
class TestClientListController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init before and cleanup after each test function, and for data-driven tests
    // around each data row, so no row sees what an earlier one left behind.
    void init();
    void cleanup();
    void selectionRules_data();
    void selectionRules();
    void filterRules_data();
    void filterRules();
    void search_data();
    void search();
    void sorting();
    void pushesKeepEntriesInPlace();
    void pushesForUnknownIdentifiersChangeNothing();
    void savedStateAcrossLaunches();
    void timerMenu();
    void quickTimersFollowAFullList();
    void displayOptionAndRules();
    void checkoutWindowFollowsSelection();
    void inspector();
    void inspectorStaysBesideItsCellOnScreen_data();
    void inspectorStaysBesideItsCellOnScreen();
    void inProcessService();
    void gallery();

private:
    // A controller filled with the fixture, its models checked from the start.
    std::unique_ptr<ClientListController> makeList();
    // Replaces the selection by the given entries, added one at a time in the given order, so
    // observers can be told several times during one call and tests look at the last notice.
    void select(ClientListController &list, const QStringList &identifiers);

    // Optional so that init can make a fresh directory for each test and cleanup can delete it at
    // a chosen moment.
    std::optional<QTemporaryDir> m_root;
    // The testers watch the models of the list made last; a test that calls makeList again would
    // move the checking over to the new list.
    std::unique_ptr<QAbstractItemModelTester> m_modelTester;
    std::unique_ptr<QAbstractItemModelTester> m_filterTester;
};

// Clears what the controller keeps in the defaults, then points data folder and address book into
// a new temporary directory. The stored values have to be gone before a test constructs its
// controller, because the constructor takes up saved state such as the filter rules.
void TestClientListController::init()
{
    m_root.emplace();
    Defaults &defaults = Defaults::standard();
    for (const QString &key : {ClientListController::SortDescriptorsKey, ClientListController::ExpandedStatesKey, ClientListController::MiscPreferencesKey,
                               ClientListController::FilterRulesKey, ClientListController::DisplayOptionKey, ClientListController::LastSelectedClientsKey,
                               ClientListController::SortTagKey})
        defaults.removeObjectForKey(key);
    defaults.setValue(DataFolder::RootDirectoryKey, m_root->path());
    // A book of people of this test's own.
    Defaults::standard().setValue(AddressBook::kDirectoryDefaultsKey, m_root->filePath(u"Contacts"_s));
    // Reset after the directory key is set, so that the shared book cannot be one left over from
    // an earlier directory.
    AddressBook::resetSharedAddressBook();
    // The rules live in a shared object and not in the controller, so a rule switched on by the
    // previous test would otherwise still hide clients in the next.
    ClientFilterRule::shared().setCurrentRulesForClientFilter(ClientFilterRule::ShowAll, 1);
}

// Runs after a failed test as well, which is why the shared objects are dropped here and not at
// the end of the tests. The temporary directory goes last, once the objects that were given paths
// inside it have been reset.
void TestClientListController::cleanup()
{
    m_filterTester.reset();
    m_modelTester.reset();
    NetClientController::resetSharedInstance();
    ServerController::resetSharedInstance();
    ClientList::resetSharedInstance();
    Client::removeAllClients();
    AddressBook::resetSharedAddressBook();
    PaneRegistry::resetShared();
    SubsystemEntries::resetShared();
    m_root.reset();
}

// The testers are attached while the models are still empty, so that the row insertions made by
// setClients are checked too. In QtTest mode a broken model rule is reported as a failure of the
// running test.
std::unique_ptr<ClientListController> TestClientListController::makeList()
{
    auto list = std::make_unique<ClientListController>();
    m_modelTester = std::make_unique<QAbstractItemModelTester>(list->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    m_filterTester = std::make_unique<QAbstractItemModelTester>(list->filter(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    list->setClients(fixture());
    // Members of a collapsed group have no place in the view; tests that click on Clark or Mack
    // need the group open.
    list->outlineView()->expandAll();
    return list;
}

void TestClientListController::select(ClientListController &list, const QStringList &identifiers)
{
    // Clearing first makes an empty list of identifiers mean "select nothing".
    list.outlineView()->selectionModel()->clearSelection();
    for (const QString &identifier : identifiers) {
        // An identifier is resolved in three steps: registry entry, source index, filter index.
        // The view shows the filter model, so a source index would not fit its selection model,
        // and an entry hidden by a rule or a search ends as an invalid index.
        const QModelIndex index = list.filter()->mapFromSource(list.model()->indexOfEntry(list.registry().entryForId(identifier)));
        // A failed check returns from this helper but not from the calling test, which goes on
        // with whatever is selected by then.
        QVERIFY2(index.isValid(), qPrintable(identifier));
        list.outlineView()->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

void TestClientListController::selectionRules_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("handedOn");
    QTest::addColumn<QStringList>("selectedAfter");

    QTest::newRow("one client") << QStringList{u"a"_s} << u"a"_s << QStringList{u"a"_s};
    // A group is handed on as its members, yet stays selected as one row: "g" becomes "c,d" for
    // the panes while the selection still holds just "g".
    QTest::newRow("a group gives its members") << QStringList{u"g"_s} << u"c,d"_s << QStringList{u"g"_s};
    QTest::newRow("a client and a group") << QStringList{u"a"_s, u"g"_s} << u"a,c,d"_s << QStringList{u"a"_s, u"g"_s};
    QTest::newRow("a member alone") << QStringList{u"d"_s} << u"d"_s << QStringList{u"d"_s};
    // All Clients stands in the middle on purpose: Baker is selected before it and Abbot after it,
    // and both have to give way, so the order of selecting does not matter.
    QTest::newRow("All Clients with others stands alone") << QStringList{u"b"_s, All, u"a"_s} << All << QStringList{All};
    QTest::newRow("nothing") << QStringList() << QString() << QStringList();
}

// Checks one selection through four outlets: the two panes registered under their roles, the
// posted notification, the list's selected entries and the inspected client.
void TestClientListController::selectionRules()
{
    QFETCH(QStringList, rows);
    QFETCH(QString, handedOn);
    QFETCH(QStringList, selectedAfter);
    CurrentClientsPane projects;
    CurrentClientsPane billing;
    ScopedPane projectPane(PaneRegistry::Role::ProjectList, projects);
    ScopedPane billingPane(PaneRegistry::Role::Billing, billing);
    const auto list = makeList();
    // Starting from Evans makes each data row a real change. Without it the row "nothing" would
    // clear a selection that was already empty, and nothing need be posted.
    select(*list, {u"e"_s});
    QList<QVariantMap> posted;
    // Added after the first selection, so the recorded notices belong to the rows under test.
    const auto observer = NotificationCenter::defaultCenter().addObserver(ClientListController::ClientSelectionChanged, nullptr,
                                                                          [&posted](const Notification &note) { posted.append(note.userInfo); });

    select(*list, rows);

    // The observer writes into a local list, so it is removed before the first comparison that
    // could leave the function early.
    NotificationCenter::defaultCenter().removeObserver(observer);
    QCOMPARE(projects.received.last(), handedOn);
    QCOMPARE(billing.received.last(), handedOn);
    QStringList selected;
    for (const ArchivablePtr &entry : list->selectedClients())
        selected.append(ClientListModel::identifierOf(entry));
    QCOMPARE(selected, selectedAfter);
    QVERIFY(!posted.isEmpty());
    // The check-out window reads the copies under "clients"; nothing selected posts no list.
    QStringList postedIds;
    for (const QVariant &client : posted.last().value(u"clients"_s).toList())
        postedIds.append(client.value<ClientSpecPtr>()->uniqueIdentifier());
    QCOMPARE(postedIds.join(u','), handedOn);
    // An empty selection is posted with empty user info, not with an empty list under "clients".
    QCOMPARE(posted.last().isEmpty(), rows.isEmpty());
    // One selected entry of whatever kind can be inspected, a group included; with two or more
    // entries there is none.
    QCOMPARE(list->inspectedClient() != nullptr, selectedAfter.size() == 1);
    // The count is of selected entries, not of the clients they stand for: the group Regulars
    // counts as one although two clients are handed on.
    QCOMPARE(list->selectedClientCount(), int(selectedAfter.size()));
}

// Digits in the rules column follow the tags: 0 shows all, 1 overdue invoices, 2 outstanding
// balance, 3 active clients. All Clients stays visible under each combination here.
void TestClientListController::filterRules_data()
{
    QTest::addColumn<Toggles>("toggles");
    QTest::addColumn<QString>("rules");
    QTest::addColumn<QString>("visible");

    QTest::newRow("show all") << Toggles() << u"1000"_s << u"all,a,b,e,g{c,d}"_s;
    QTest::newRow("balance") << Toggles{2} << u"0010"_s << u"all,b,g{d}"_s;
    // Rules narrow each other. Balance alone leaves Baker and Mack, active alone leaves Abbot,
    // Baker and Mack; together they leave Baker and Mack, so Abbot, who passes just one of them,
    // is hidden.
    QTest::newRow("balance, then active") << Toggles{2, 3} << u"0011"_s << u"all,b,g{d}"_s;
    QTest::newRow("active hides the settled") << Toggles{3} << u"0001"_s << u"all,a,b,g{d}"_s;
    // Baker is the one client with overdue invoices. Clark and Mack both fail the rule, and the
    // group goes with them, unlike under a search, where an empty group stays as "g{}".
    QTest::newRow("overdue hides a group with no overdue member") << Toggles{1} << u"0100"_s << u"all,b"_s;
    // Switching off the last remaining rule turns show all back on, so the rules do not end up as
    // "0000".
    QTest::newRow("both off again shows all") << Toggles{2, 3, 2, 3} << u"1000"_s << u"all,a,b,e,g{c,d}"_s;
    QTest::newRow("show all toggled off stays on") << Toggles{0} << u"1000"_s << u"all,a,b,e,g{c,d}"_s;
    QTest::newRow("show all clears the others") << Toggles{1, 2, 0} << u"1000"_s << u"all,a,b,e,g{c,d}"_s;
}

void TestClientListController::filterRules()
{
    QFETCH(Toggles, toggles);
    QFETCH(QString, rules);
    QFETCH(QString, visible);
    const auto list = makeList();
    // The first entries of the clients menu are the rules in tag order, so a tag serves directly
    // as an index into this list.
    const QList<QAction *> items = list->clientsMenu()->actions().mid(0, ClientFilterRule::TagCount);
    // Triggering the menu items takes the path a user takes, including the update of the check
    // marks compared below.
    for (int tag : toggles)
        items.at(tag)->trigger();
    list->outlineView()->expandAll();
    QCOMPARE(rulesText(), rules);
    QCOMPARE(shown(*list->filter()), visible);
    for (int tag = 0; tag < ClientFilterRule::TagCount; ++tag)
        QCOMPARE(items.at(tag)->isChecked(), rules.at(tag) == u'1');
    // Pushes that arrive under the rules obey them as well.
    list->insertInClientSpecs(PanesTest::client(u"z"_s, u"Zorn"_s, u"Zak"_s, Figures{u"0"_s, 0, 2}), 1, false);
    // Zorn is settled, with the same figures as Evans, so of the rule sets above just those with
    // show all on, "1000", let the new row through.
    QCOMPARE(list->filter()->mapFromSource(list->model()->indexOfEntry(list->registry().entryForId(u"z"_s))).isValid(), rules.startsWith(u'1'));
}

void TestClientListController::search_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("visible");

    QTest::newRow("typed") << QStringList{u"a"_s, u"ab"_s} << u"all,a,g{}"_s;
    // "ab" leaves Abbot alone. If "ac" were looked for among those results, Mack would be missed;
    // he is found because the second search starts again from the whole list.
    QTest::newRow("a second text of the same length searches the whole list") << QStringList{u"ab"_s, u"ac"_s} << u"all,g{d}"_s;
    // "k" matches Baker, Clark and Mack; "ck" then leaves Mack, since Clark ends in "rk".
    QTest::newRow("a longer text after a shorter") << QStringList{u"k"_s, u"ck"_s} << u"all,g{d}"_s;
    // Matching ignores case: the text is all capitals, the stored name is "Clark".
    QTest::newRow("pasted in upper case") << QStringList{u"CLARK"_s} << u"all,g{c}"_s;
    QTest::newRow("deleting letters widens again") << QStringList{u"ma"_s, u"m"_s} << u"all,g{d}"_s;
    QTest::newRow("cleared") << QStringList{u"bak"_s, QString()} << u"all,a,b,e,g{c,d}"_s;
    QTest::newRow("no match keeps All Clients and the group") << QStringList{u"zz"_s} << u"all,g{}"_s;
}

void TestClientListController::search()
{
    QFETCH(QStringList, texts);
    QFETCH(QString, visible);
    const auto list = makeList();
    CurrentClientsPane projects;
    // Registered after the list is filled, so the pane records what the searches hand on and
    // nothing from the filling.
    ScopedPane projectPane(PaneRegistry::Role::ProjectList, projects);
    // The second argument picks the target of the search: 0 is the client list, 1 the project
    // list.
    for (const QString &text : texts)
        list->beginSearch(text, 0);
    list->outlineView()->expandAll();
    QCOMPARE(shown(*list->filter()), visible);
    // A project search leaves the client list alone.
    list->beginSearch(u"zzz"_s, 1);
    QCOMPARE(shown(*list->filter()), visible);
    // Each client search hands the clients on to the project pane once, and the project search
    // adds nothing: two typed texts give two entries, not three.
    QCOMPARE(projects.received.size(), texts.size());
}

// All Clients stays on top in both directions, and a group is placed among the clients by its own
// name. The selected Baker is checked again after the reorderings, because the selection has to
// follow the client and not the row number.
void TestClientListController::sorting()
{
    const auto list = makeList();
    QHeaderView *header = list->outlineView()->header();
    select(*list, {u"b"_s});
    QCOMPARE(shown(*list->model()), u"all,a,b,e,g{c,d}"_s);
    QCOMPARE(header->sortIndicatorSection(), int(ClientListModel::NameColumn));
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);

    // Overdue invoices first, then by balance, then the most urgent status.
    list->sortClientsByStatus();
    QCOMPARE(shown(*list->model()), u"all,b,e,a,g{c,d}"_s);
    QCOMPARE(header->sortIndicatorSection(), int(ClientListModel::OverdueInvoicesColumn));
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    QCOMPARE(Defaults::standard().integerForKey(ClientListController::SortTagKey), 1);
    // Baker moved from row 2 to row 1 in this sort, so a selection kept by row would now be on
    // Evans.
    QCOMPARE(ClientListModel::identifierOf(list->selectedClient()), u"b"_s);

    // A click on the name header sorts by name, a second one the other way round.
    list->sortWithIdentifier(u"displayClientNameAttributedString"_s);
    QCOMPARE(shown(*list->model()), u"all,a,b,e,g{c,d}"_s);
    list->sortWithIdentifier(u"displayClientNameAttributedString"_s);
    QCOMPARE(shown(*list->model()), u"all,g{d,c},e,b,a"_s);
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    QCOMPARE(ClientListModel::identifierOf(list->selectedClient()), u"b"_s);
    // The picture column does not sort.
    list->sortWithIdentifier(u"clientImage"_s);
    QCOMPARE(shown(*list->model()), u"all,g{d,c},e,b,a"_s);

    // A pushed client finds its place.
    list->insertInClientSpecs(PanesTest::client(u"f"_s, u"Fox"_s, u"Flo"_s), 0, false);
    QCOMPARE(shown(*list->model()), u"all,g{d,c},f,e,b,a"_s);
    // One descriptor is stored, for the sort in force, and not a history of clicks. Its key is
    // "clientName", which differs from the identifier of the header column that was clicked.
    const QVariantList stored = Defaults::standard().arrayForKey(ClientListController::SortDescriptorsKey);
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().toMap().value(u"key"_s).toString(), u"clientName"_s);
    QCOMPARE(stored.first().toMap().value(u"ascending"_s).toBool(), false);
}

void TestClientListController::pushesKeepEntriesInPlace()
{
    const auto list = makeList();
    select(*list, {u"d"_s});

    // A member's new copy takes its place in its group.
    QVERIFY(list->clientChanged(PanesTest::client(u"d"_s, u"Macintosh"_s, u"Mo"_s, Figures{u"0"_s, 0, 2})));
    QCOMPARE(shown(*list->model()), u"all,a,b,e,g{c,d}"_s);
    QCOMPARE(list->registry().clientSpecForId(u"d"_s)->lastName(), u"Macintosh"_s);
    QCOMPARE(ClientListModel::identifierOf(list->inspectedClient()), u"d"_s);
    QCOMPARE(ClientListModel::clientOf(list->inspectedClient())->lastName(), u"Macintosh"_s);
    QCOMPARE(list->outlineView()->selectionModel()->selectedRows().size(), 1);

    // A top-level copy replaced under a new identifier keeps its row.
    QVERIFY(list->replaceClientWithId(u"b"_s, PanesTest::client(u"b2"_s, u"Baker"_s, u"Bea"_s)));
    QCOMPARE(shown(*list->model()), u"all,a,b2,e,g{c,d}"_s);
    QVERIFY(!list->registry().contains(u"b"_s));
    // A member replaced goes first in its group.
    QVERIFY(list->replaceClientWithId(u"d"_s, PanesTest::client(u"d2"_s, u"Mack"_s, u"Mo"_s)));
    QCOMPARE(shown(*list->model()), u"all,a,b2,e,g{d2,c}"_s);

    // Removals of members and of whole groups leave the registry too.
    list->removeInClientSpecsClientWithId(u"c"_s, -1);
    QCOMPARE(shown(*list->model()), u"all,a,b2,e,g{d2}"_s);
    // Only d2 is left in the group by now; removing the group has to unregister this member too,
    // although its own identifier is not named in the call.
    list->removeInClientSpecsClientWithId(u"g"_s, -1);
    QCOMPARE(shown(*list->model()), u"all,a,b2,e"_s);
    QVERIFY(!list->registry().contains(u"d2"_s));
    QVERIFY(!list->registry().contains(u"g"_s));

    // Anything but a client or a group is not an entry.
    list->insertInClientSpecs(nullptr, 0, false);
    QCOMPARE(shown(*list->model()), u"all,a,b2,e"_s);
    // The All Clients entry goes as well, so the model is really empty.
    list->removeAllClients();
    QCOMPARE(list->model()->rowCount(), 0);
}

// The service can name clients the list does not hold. The calls that return a result answer
// false, and the rows must stay as they were.
void TestClientListController::pushesForUnknownIdentifiersChangeNothing()
{
    const auto list = makeList();
    QVERIFY(!list->clientChanged(PanesTest::client(u"x"_s, u"Nobody"_s, u"No"_s)));
    QVERIFY(!list->clientChanged(nullptr));
    QVERIFY(!list->replaceClientWithId(u"x"_s, PanesTest::client(u"y"_s, u"Nobody"_s, u"No"_s)));
    // A null replacement is refused before the old entry is touched, so Abbot is still in the rows
    // compared below.
    QVERIFY(!list->replaceClientWithId(u"a"_s, nullptr));
    // The index 0 is a valid row, that of All Clients, but the unknown identifier decides and
    // nothing is removed.
    list->removeInClientSpecsClientWithId(u"x"_s, 0);
    QCOMPARE(shown(*list->model()), u"all,a,b,e,g{c,d}"_s);
    QVERIFY(!list->selectClientWithIdentifier(u"x"_s));
    QVERIFY(list->openInvoiceHistoryWithInvoices({}, u"a"_s));
}

// Two controllers one after the other play two launches of the program. What the second one shows
// can come just from the defaults written by the first.
void TestClientListController::savedStateAcrossLaunches()
{
    {
        const auto list = makeList();
        list->outlineView()->collapseAll();
        // By name the group is row 4 of the filter; it is the one entry left expanded.
        list->outlineView()->expand(list->filter()->index(4, 0));
        list->filterClients(ClientFilterRule::ShowActive, true);
        list->setPreferencesDictionaryForId(u"a"_s, {{u"lastProject"_s, u"p1"_s}});
        list->sortClientsByStatus();
        // Has to come after the changes above, since this is the point where the state at quit is
        // put away.
        list->appWillTerminate();
    }
    // The shell keeps the selected rows at quit; they come back once after the first list.
    Defaults::standard().setValue(ClientListController::LastSelectedClientsKey, QVariantList{1, 2});
    // The shared rules survive the first controller. Setting them back to show all makes sure that
    // the "0001" found below was read from the defaults by the new controller.
    ClientFilterRule::shared().setCurrentRulesForClientFilter(ClientFilterRule::ShowAll, 1);

    ClientListController list;
    QCOMPARE(rulesText(), u"0001"_s);
    QCOMPARE(list.preferencesDictionaryForId(u"a"_s).value(u"lastProject"_s).toString(), u"p1"_s);
    QVERIFY(list.preferencesDictionaryForId(QString()).isEmpty());
    list.setClients(fixture());
    QCOMPARE(shown(*list.model()), u"all,b,e,a,g{c,d}"_s);
    // The group is now at row 3: by status the model holds all, b, e, a, g, and the restored
    // active rule hides Evans, which leaves all, b, a, g.
    QVERIFY(list.outlineView()->isExpanded(list.filter()->index(3, 0)));
    list.selectLastSelectedClients();
    QCOMPARE(list.selectedRows(), (QList<int>{1, 2}));
    // The stored rows are used up by the first call; the second finds nothing stored and leaves
    // the selection alone.
    QVERIFY(!Defaults::standard().objectForKey(ClientListController::LastSelectedClientsKey).isValid());
    list.selectLastSelectedClients();
    QCOMPARE(list.selectedRows(), (QList<int>{1, 2}));
}

void TestClientListController::timerMenu()
{
    {
        ClientListController empty;
        // The caller owns the returned menu, hence the smart pointer around each call.
        std::unique_ptr<QMenu> menu(empty.clientsMenuForTimers());
        QCOMPARE(menu->actions().size(), 2);
        QCOMPARE(menu->actions().at(1)->text(), u"No Clients"_s);
    }
    const auto list = makeList();
    auto running = PanesTest::client(u"r"_s, u"Runner"_s, u"Ron"_s);
    running->setTimerRunning(true);
    list->insertInClientSpecs(running, 0, false);
    std::unique_ptr<QMenu> menu(list->clientsMenuForTimers());
    QStringList titles;
    for (const QAction *item : menu->actions())
        titles.append(item->text());
    // All Clients is left out and a group appears under its own name, without its members. Clients
    // without a running timer are indented by three spaces, the running one has an icon instead.
    // Runner was inserted at index 0 but sorts after Regulars, so it comes last.
    QCOMPARE(titles, (QStringList{u"Toggle Timer On:"_s, u"   Abbot, Al"_s, u"   Baker, Bea"_s, u"   Evans, Eve"_s, u"   Regulars"_s, u"Runner, Ron"_s}));
    QVERIFY(!menu->actions().first()->isEnabled());
    QVERIFY(!menu->actions().last()->icon().isNull());
    QVERIFY(list->timerRunning());
}

// The quick timers take their clients again from the list's new copies once a whole list
// or the last insert of a batch is in, never in the middle of a batch.
void TestClientListController::quickTimersFollowAFullList()
{
    // Built by hand and not through makeList, because the entry has to be registered before the
    // first list arrives.
    const auto list = std::make_unique<ClientListController>();
    QStringList restores;
    // Each call notes which of four identifiers can be looked up at that moment: a and c are in
    // the first list, the member c inside a group, while y and z are pushed later.
    SubsystemEntries::shared().registerEntry(SubsystemEntries::Entry::RestoreQuickTimerSelections, [&restores] {
        QStringList held;
        for (const QString &identifier : {u"a"_s, u"c"_s, u"y"_s, u"z"_s}) {
            if (ClientListController::clientSpecForId(identifier))
                held.append(identifier);
        }
        restores.append(held.join(u','));
    });
    list->setClients(fixture());
    QCOMPARE(restores, QStringList{u"a,c"_s});

    // The last argument says that more inserts follow, so the timers are not told yet. The next
    // insert passes false and ends the batch, giving one call that sees both new clients.
    list->insertInClientSpecs(PanesTest::client(u"z"_s, u"Zorn"_s, u"Zak"_s), 1, true);
    QCOMPARE(restores.size(), 1);
    list->insertInClientSpecs(PanesTest::client(u"y"_s, u"York"_s, u"Yul"_s), 2, false);
    QCOMPARE(restores, (QStringList{u"a,c"_s, u"a,c,y,z"_s}));

    // A new copy of a client is the one registered when the timers look.
    const auto renamed = PanesTest::client(u"a"_s, u"Abbott"_s, u"Al"_s);
    QList<ArchivablePtr> again = fixture();
    again.replace(1, renamed);
    std::shared_ptr<ClientSpec> seen;
    SubsystemEntries::shared().registerEntry(SubsystemEntries::Entry::RestoreQuickTimerSelections,
                                             [&seen] { seen = ClientListController::clientSpecForId(u"a"_s); });
    list->setClients(again);
    // Compares pointers: it must be the very object handed in, not another client with equal
    // values.
    QCOMPARE(seen, renamed);
}

// The optional columns follow the defaults key at once, with no call to the controller in between.
// Without a stored option both are hidden; 1 shows the overdue invoices and 2 the balance, one at
// a time.
void TestClientListController::displayOptionAndRules()
{
    const auto list = makeList();
    RecordedAlerts alerts;
    // Alerts go to the recorder while this object lives, so the refusal can be compared as a title
    // and no dialog waits for an answer.
    ScopedHook<UserInterfaceServices> alertHook(alerts);
    ClientsOutlineView *outline = list->outlineView();
    QVERIFY(outline->isColumnHidden(ClientListModel::BalanceColumn));
    QVERIFY(outline->isColumnHidden(ClientListModel::OverdueInvoicesColumn));
    Defaults::standard().setValue(ClientListController::DisplayOptionKey, 2);
    QVERIFY(!outline->isColumnHidden(ClientListModel::BalanceColumn));
    Defaults::standard().setValue(ClientListController::DisplayOptionKey, 1);
    QVERIFY(outline->isColumnHidden(ClientListModel::BalanceColumn));
    QVERIFY(!outline->isColumnHidden(ClientListModel::OverdueInvoicesColumn));
    // A user who may not see balances never gets the column, and is told why.
    list->updateForPermissionSettings({{u"displayBalance"_s, true}});
    Defaults::standard().setValue(ClientListController::DisplayOptionKey, 2);
    QVERIFY(outline->isColumnHidden(ClientListModel::BalanceColumn));
    QCOMPARE(alerts.titles, QStringList{u"Restricted Permission"_s});
    // Rows with a balance or overdue invoices are tall.
    const QModelIndex baker = list->filter()->index(2, 0);
    QCOMPARE(baker.data(Qt::SizeHintRole).toSize().height(), ClientListModel::TallRowHeight);
    QCOMPARE(list->filter()->index(1, 0).data(Qt::SizeHintRole).toSize().height(), ClientListModel::RowHeight);
}

void TestClientListController::checkoutWindowFollowsSelection()
{
    const auto list = makeList();
    CheckoutController checkout(NetClientController::sharedInstance());
    // Despite its name this is not the outline view: it returns the identifiers of the clients the
    // check-out window currently holds.
    const auto outline = [&checkout] {
        QStringList ids;
        for (const auto &client : checkout.clients())
            ids.append(client->uniqueIdentifier());
        return ids.join(u',');
    };
    // Not followed before the window is there.
    select(*list, {u"a"_s});
    QCOMPARE(outline(), QString());
    // Once it is, the list posts its selection again, then each change.
    checkout.setWindowLoaded(true);
    // The earlier selection of Abbot was not taken over, so loading the window alone is not
    // enough; the list has to post again.
    list->postClientSelection();
    QCOMPARE(outline(), u"a"_s);
    QCOMPARE(checkout.currentClient()->uniqueIdentifier(), u"a"_s);
    select(*list, {u"g"_s});
    QCOMPARE(outline(), u"c,d"_s);
    // A current client exists just when one client is handed over. The group brings two, so there
    // is none.
    QVERIFY(!checkout.currentClient());
    select(*list, {});
    QCOMPARE(outline(), QString());
}

void TestClientListController::inspector()
{
    const auto list = makeList();
    QWidget window;
    list->paneView()->setParent(&window);
    window.resize(300, 300);
    window.show();
    // Row rectangles and mouse events need a laid-out window on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ClientsOutlineView *outline = list->outlineView();
    // A real double click begins with a single one, which also selects the row, so both events are
    // sent to the same point.
    const auto doubleClick = [&](const QString &identifier) {
        const QModelIndex row = list->filter()->mapFromSource(list->model()->indexOfEntry(list->registry().entryForId(identifier)));
        const QPoint point = outline->visualRect(row).center();
        QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, point);
        QTest::mouseDClick(outline->viewport(), Qt::LeftButton, {}, point);
    };

    // All Clients opens nothing.
    doubleClick(All);
    QVERIFY(!list->inspector());
    // A client: its details and figures.
    doubleClick(u"b"_s);
    QTRY_VERIFY(list->inspector());
    auto *shown = list->inspector()->findChild<ClientInspectorView *>();
    QVERIFY(shown);
    QCOMPARE(shown->client()->uniqueIdentifier(), u"b"_s);
    QCOMPARE(shown->shownValue(u"Overdue Invoices:"_s), u"2"_s);
    // Compared by its beginning, because the shown amount may carry more than the bare figure.
    QVERIFY(shown->shownValue(u"Balance:"_s).startsWith(u"100"_s));
    QVERIFY(shown->shownValue(u"Company:"_s).isEmpty());
    grabLightAndDark(*list->inspector(), u"clientlist-inspector"_s);
    list->inspector()->close();
    // The list lets go of the inspector some time after the close, so the test waits before it
    // opens the next one.
    QTRY_VERIFY(!list->inspector());

    // Get Info: at the selected row, or a beep.
    RecordedAlerts alerts;
    ScopedHook<UserInterfaceServices> alertHook(alerts);
    outline->selectionModel()->clearSelection();
    // The command counts as handled even with nothing selected, hence true although no inspector
    // opens.
    QVERIFY(list->getInfo());
    QVERIFY(!list->inspector());
    select(*list, {u"a"_s});
    QVERIFY(list->getInfo());
    QTRY_VERIFY(list->inspector());
    QCOMPARE(list->inspector()->findChild<ClientInspectorView *>()->client()->uniqueIdentifier(), u"a"_s);
    list->inspector()->close();
}

void TestClientListController::inspectorStaysBesideItsCellOnScreen_data()
{
    QTest::addColumn<QRect>("frame"); // the main window in the available area; negative: from its far edge
    QTest::addColumn<QString>("client");
    QTest::newRow("middle") << QRect(150, 150, 300, 400) << u"b"_s;
    QTest::newRow("top-left corner, first client") << QRect(0, 0, 300, 400) << u"a"_s;
    // A negative offset equal to the window's size puts the window flush with the edge: -300 with
    // a width of 300 ends exactly at the right side.
    QTest::newRow("right edge") << QRect(-300, 300, 300, 400) << u"b"_s;
    QTest::newRow("bottom edge, a member") << QRect(150, -400, 300, 400) << u"d"_s;
    QTest::newRow("bottom-right corner, a member") << QRect(-300, -400, 300, 400) << u"d"_s;
}

// Where the window manager places windows as asked (a virtual X server without one), the
// inspector a double click opens points its arrow into the client's name cell and lies
// beside it, wholly on the screen, wherever the main window stands.
void TestClientListController::inspectorStaysBesideItsCellOnScreen()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("placement needs a real window system");
    QFETCH(QRect, frame);
    QFETCH(QString, client);
    const auto list = makeList();
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list->paneView());
    QVERIFY(placeOnScreen(window, frame));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    ClientsOutlineView *outline = list->outlineView();
    const QModelIndex row = list->filter()->mapFromSource(list->model()->indexOfEntry(list->registry().entryForId(client)));
    const QRect cell = outline->visualRect(row);
    // A click outside the visible part of the list would open nothing, and the wait below would
    // then fail for a misleading reason.
    QVERIFY(outline->viewport()->rect().contains(cell.center()));
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(outline->viewport(), Qt::LeftButton, {}, cell.center());
    QTRY_VERIFY(list->inspector());
    auto *popup = qobject_cast<ArrowPopupWindow *>(list->inspector());
    QVERIFY(popup);
    QVERIFY(QTest::qWaitForWindowExposed(popup));
    QCOMPARE(popup->findChild<ClientInspectorView *>()->client()->uniqueIdentifier(), client);

    const QRect cellOnScreen(outline->viewport()->mapToGlobal(cell.topLeft()), cell.size());
    // The popup keeps its target point in the coordinates of the main window, so it is mapped
    // through that window and not through the popup.
    const QPoint target = window.mapToGlobal(popup->point().toPoint());
    const auto describe = [&] {
        const QRect shown = popup->frameGeometry();
        return u"%1,%2 %3x%4 for the point %5,%6"_s.arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height()).arg(target.x()).arg(target.y());
    };
    QVERIFY(cellOnScreen.contains(target));
    // The frame is grown by the arrow's height plus 12 on each side and must then contain the
    // target. With an arrow 10 high, the popup could lie at most 22 away from the point it marks.
    const int reach = int(popup->arrowHeight()) + 12;
    // The window system may move the popup after it is exposed, so the position is tried until it
    // fits or the time runs out.
    QTRY_VERIFY2(popup->frameGeometry().adjusted(-reach, -reach, reach, reach).contains(target), qPrintable(describe()));
    QVERIFY2(available.contains(popup->frameGeometry()), qPrintable(describe()));
    QScreen *screen = QGuiApplication::primaryScreen();
    // Takes the whole available area, so that main window and popup are seen together. The data
    // tag becomes the file name: "right edge" turns into "right-edge", and commas are dropped.
    grabLightAndDark([&] { return screen->grabWindow(0, available.x(), available.y(), available.width(), available.height()).toImage(); },
                     u"clientlist-inspector-placement-%1"_s.arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-').remove(u',')));
    popup->close();
    QTRY_VERIFY(!list->inspector());
}

// Nothing is pushed by hand here: requests go through the gateway, and the list changes when the
// service answers. Each result is therefore waited for, and looked up afresh in the registry,
// since an answer can put a new copy in place of the old entry.
void TestClientListController::inProcessService()
{
    ClientListController list;
    m_modelTester = std::make_unique<QAbstractItemModelTester>(list.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    m_filterTester = std::make_unique<QAbstractItemModelTester>(list.filter(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // As the single-user edition starts.
    ServerController::sharedInstance().setupSameMachineService();
    ServerController::sharedInstance().loadClientDataWhenLaunched();
    NetClientController &client = NetClientController::sharedInstance();
    QVERIFY(client.setUpForSameMachine());
    // The whole expression is evaluated again on each try, so the request is repeated until it is
    // accepted and All Clients has arrived.
    QTRY_VERIFY(client.requestAllClients() && list.registry().contains(All));
    const NetClientGateway gateway = client.gateway();
    // A new data folder may hold sample clients.
    const qsizetype before = list.nonGroupClients().size();

    gateway.createNewClientWithInfo({{ClientDetailsKeys::FirstName, u"Ann"_s}, {ClientDetailsKeys::LastName, u"Lee"_s}});
    gateway.createNewClientWithInfo({{ClientDetailsKeys::FirstName, u"Bo"_s}, {ClientDetailsKeys::LastName, u"Kim"_s}});
    QTRY_COMPARE(list.nonGroupClients().size(), before + 2);
    QString ann;
    QString bo;
    // The service chooses the identifiers, so the two new clients are found by their last names.
    for (const auto &each : list.nonGroupClients()) {
        if (each->lastName() == u"Lee"_s)
            ann = each->uniqueIdentifier();
        else if (each->lastName() == u"Kim"_s)
            bo = each->uniqueIdentifier();
    }
    QVERIFY(!ann.isEmpty() && !bo.isEmpty());
    QVERIFY(ClientListHooks::current().clientName(ann).contains(u"Lee"_s));
    QCOMPARE(list.interfaceHooks()->clientSpecForId(bo)->lastName(), u"Kim"_s);

    // A change made through the service comes back as the client's new copy.
    QVERIFY(gateway.clientWithId(bo, u"Kimura"_s, u"lastName"_s));
    QTRY_COMPARE(list.registry().clientSpecForId(bo)->lastName(), u"Kimura"_s);

    // A group, and a client moved into it; the selection follows the client.
    ClientGroup group;
    const QString groupId = group.uniqueIdentifier();
    group.setName(u"Team"_s);
    // The service reads the group's archive only once its class is known in the process;
    // it does not register the class itself yet.
    ClientGroup::registerArchiveClass();
    gateway.insertClientGroup(group);
    QTRY_VERIFY(list.registry().contains(groupId));
    QVERIFY(list.selectClientWithIdentifier(ann));
    gateway.moveClient(*list.registry().clientSpecForId(ann), list.registry().entryForId(groupId).get(), 0);
    // The group is fetched from the registry on each try, because the move may arrive as a new
    // copy of the group.
    QTRY_COMPARE(ClientListModel::groupOf(list.registry().entryForId(groupId))->children().size(), 1);
    QCOMPARE(ClientListModel::identifierOf(list.selectedClient()), ann);

    QVERIFY(gateway.removeClientWithId(bo, -1));
    QTRY_VERIFY(!list.registry().contains(bo));
    // Bo is gone but Ann, now inside the group, still counts: two were added and one removed,
    // which leaves one more than before.
    QCOMPARE(list.nonGroupClients().size(), before + 1);
    QCOMPARE(list.clients().first(), list.registry().entryForId(All));
}

// Records the list in its main looks, in light and dark; the comparison at the end makes sure that
// the last picture really shows a search result.
void TestClientListController::gallery()
{
    const auto list = makeList();
    QWidget *view = list->paneView();
    view->resize(260, 260);
    view->show();
    select(*list, {u"b"_s});
    grabLightAndDark(*view, u"clientlist-groups"_s);
    Defaults::standard().setValue(ClientListController::DisplayOptionKey, 2);
    grabLightAndDark(*view, u"clientlist-balance-column"_s);
    Defaults::standard().setValue(ClientListController::DisplayOptionKey, 1);
    list->sortClientsByStatus();
    grabLightAndDark(*view, u"clientlist-overdue-by-status"_s);
    list->filterClients(ClientFilterRule::ShowOutstandingBalance, true);
    grabLightAndDark(*view, u"clientlist-filtered"_s);
    // Show all is set again first, so the search picture shows the effect of the search alone and
    // not that of the balance rule.
    list->filterClients(ClientFilterRule::ShowAll, true);
    list->beginSearch(u"ma"_s, 0);
    grabLightAndDark(*view, u"clientlist-search"_s);
    QCOMPARE(shown(*list->filter()), u"all,g{d}"_s);
}

// Supplies main with an application object and runs the test slots. The include after it is needed
// because the class with Q_OBJECT is defined in a source file, so its generated code has to be
// compiled in here.
QTEST_MAIN(TestClientListController)
#include "tst_clientlistcontroller.moc"
