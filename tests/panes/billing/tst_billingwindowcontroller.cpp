/*
 * Drives one billing pane with hand-built account activities under a fixed clock, and checks what
 * it sums, shows, sorts, selects and stores. An activity's notes serve as its name, so an expected
 * order can be written as text such as "O,P,X". The fixture gives a test its own temporary folder,
 * defaults, clock and pane, and takes them down in reverse order. The plainer tests push a list
 * straight into the pane; two others start the in-process service, wait for data to arrive, and at
 * the end drop the pane, then the client list, then the service. Many expected values rest on the
 * positions, dates and amounts in mixedAccount(), so a change there must be carried through the
 * data tables.
 */
#include "BillingTestSupport.h"
#include "PanesTestSupport.h"
#include "ProjectsTestSupport.h"
#include "ShellTestSupport.h"

#include "controls/lists/BillingTableView.h"
#include "foundation/contacts/AddressBook.h"
#include "foundation/dates/Clock.h"
#include "foundation/numbers/CurrencyText.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "panes/billing/BillingActivityModel.h"
#include "panes/billing/BillingFilterModel.h"
#include "shell/registry/PaneRegistry.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QSplitter>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace BillingTest;
using Filter = BillingFilterModel::Filter;

namespace {

// Invoices open (O, 100), paid (P, 40, due last week) and canceled (X, 80), an overdue
// invoice (D, 25.50, due yesterday), an estimate (E, 30), a statement with a fee (S, 5),
// a reminder of D (R) and a payment (M, -40), in that order, dated a day apart.
QList<AccountActivityPtr> mixedAccount()
{
    // Built ahead of the list because the reminder R needs it as its subject, while its own place
    // is fourth.
    const auto overdue = document(u"D"_s, u"25.50"_s, AccountActivity::Open, day(-9), day(-1));
    auto estimate = document(u"E"_s, u"30"_s, AccountActivity::Open, day(-8));
    estimate->setIsEstimate(true);
    auto numbered = document(u"O"_s, u"100"_s, AccountActivity::Open, day(-12), day(20));
    // The numbers 7, 12 and 3 for O, P and D run against their dates on purpose of the sort: by
    // number the order is D, O, P, by date it is O, P, D, so a mixed-up sort code shows.
    numbered->setInvoiceNumber(7);
    auto paid = document(u"P"_s, u"40"_s, AccountActivity::Paid, day(-11), day(-7));
    paid->setInvoiceNumber(12);
    overdue->setInvoiceNumber(3);
    auto reminded = reminder(u"R"_s, overdue);
    // An hour before the payment M, which is dated day(-6) too. Without the shift the two would
    // tie and "R,M" would not be settled by the date.
    reminded->setDate(day(-6).addSecs(-3600));
    // Tests pick activities by their position here: 0 is O, 3 is the overdue D, 6 is its reminder
    // R, and the last is the payment M. Insert new ones with care, since the expected counts ("of
    // 8 items") and the balance of 130.5 depend on the list as well.
    return {numbered,
            paid,
            document(u"X"_s, u"80"_s, AccountActivity::Canceled, day(-10)),
            overdue,
            estimate,
            document<ArchivedStatement>(u"S"_s, u"5"_s, AccountActivity::Open, day(-7)),
            reminded,
            payment(u"M"_s, u"-40"_s, day(-6))};
}

using Toggles = QList<QPair<int, bool>>;

} // namespace

// The billing pane over pushed activities: the balance, the filter buttons and their
// rules, the information line, the sort codes, the pushes and the selection they keep,
// the reminder's highlight, and the lazy fetch over the real in-process service, with
// PNG grabs of the pane.
class TestBillingWindowController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs init() and cleanup() around every test function and, for a function with a
    // _data partner, around every row, so no row sees the filters, sort order or selection left by
    // another.
    void init();
    void cleanup();
    void balance_data();
    void balance();
    void filters_data();
    void filters();
    void storedFilters();
    void sorting_data();
    void sorting();
    void pushesKeepSelection();
    void addedActivityCounts();
    void reminderHighlight();
    void splitWidth();
    void columnsFitAtEveryWidth_data();
    void columnsFitAtEveryWidth();
    void lazyFetchAndModelBalance();
    void followsPushedClientChanges();
    void gallery();

private:
    // The real service's data folder and address book: the test's own.
    void useOwnDataFolder();

    // The members are declared in the order they depend on one another: the folder holds the
    // defaults file, the hook refers to the clock, the pane keeps to the defaults, and the tester
    // watches the pane's model. The optionals let init() build them afresh for the next row.
    std::optional<QTemporaryDir> m_root;
    std::optional<Defaults> m_defaults;
    std::optional<FixedClock> m_clock;
    std::optional<ScopedHook<Clock>> m_clockHook;
    std::unique_ptr<BillingWindowController> m_pane;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

// The order matters: the sort code is stored before the pane is made, so that the pane starts with
// it, and the clock is hooked before anything can ask for the time.
void TestBillingWindowController::init()
{
    m_root.emplace();
    m_defaults.emplace(m_root->filePath(u"defaults.plist"_s));
    // By date, earliest first; the first launch sorts by due date.
    m_defaults->setValue(BillingWindowController::SortOrderKey, 6);
    m_clock.emplace(kNow);
    // With the time held at kNow, "due yesterday" and "due in 20 days" mean the same on whatever
    // day the test runs.
    m_clockHook.emplace(*m_clock);
    m_pane = std::make_unique<BillingWindowController>(&*m_defaults);
    // Checks the filter model's signals and indexes while the tests push, filter and sort. In
    // QtTest mode a broken model contract is reported as a failure of the running test.
    m_tester = std::make_unique<QAbstractItemModelTester>(m_pane->filterModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
}

// Points the real service at folders below the temporary root. It writes to the standard defaults,
// not to m_defaults, because the service and the address book are not handed the pane's own. Call
// it before the service starts; the shared address book is reset last, after its new directory is
// set.
void TestBillingWindowController::useOwnDataFolder()
{
    Defaults &defaults = Defaults::standard();
    defaults.setValue(DataFolder::RootDirectoryKey, m_root->filePath(u"data"_s));
    defaults.setValue(AddressBook::kDirectoryDefaultsKey, m_root->filePath(u"Contacts"_s));
    AddressBook::resetSharedAddressBook();
}

// Reverse of init(): the tester goes before the model it watches, the pane before its defaults,
// the hook before its clock, and the folder last, since the defaults file lies in it. Qt Test
// calls this after a failed test too.
void TestBillingWindowController::cleanup()
{
    m_tester.reset();
    m_pane.reset();
    m_clockHook.reset();
    m_clock.reset();
    m_defaults.reset();
    m_root.reset();
}

// An amount owed is positive and a payment negative, so the balance is a plain sum. The wording
// turns to "You owe:" below zero; zero itself still reads "Client owes:".
void TestBillingWindowController::balance_data()
{
    QTest::addColumn<QList<AccountActivityPtr>>("activities");
    QTest::addColumn<QString>("balance");
    QTest::addColumn<QString>("owes");
    QTest::newRow("invoice less payment") << QList<AccountActivityPtr>{document(u"I"_s, u"100.00"_s), payment(u"P"_s, u"-40.00"_s)} << u"60"_s
                                          << u"Client owes:"_s;
    QTest::newRow("payment alone") << QList<AccountActivityPtr>{payment(u"P"_s, u"-150.00"_s)} << u"-150"_s << u"You owe:"_s;
    QTest::newRow("nothing") << QList<AccountActivityPtr>{} << u"0"_s << u"Client owes:"_s;
    QTest::newRow("settled to zero") << QList<AccountActivityPtr>{document(u"I"_s, u"10.10"_s), payment(u"P"_s, u"-10.10"_s)} << u"0"_s << u"Client owes:"_s;
    // Cents added exactly, where binary fractions would drift.
    QList<AccountActivityPtr> cents;
    // Ten times 0.10 less 0.30 must be exactly 0.7. The row after this one sums O 100, P 40, D
    // 25.50 and S 5 less M 40, which is 130.5: the paid invoice counts, as its payment is an entry
    // of its own.
    for (int i = 0; i < 10; ++i)
        cents.append(document(u"I"_s, u"0.10"_s));
    cents.append(payment(u"P"_s, u"-0.30"_s));
    QTest::newRow("cents") << cents << u"0.7"_s << u"Client owes:"_s;
    // Canceled invoices, estimates and reminders owe nothing; a statement's fee does.
    QTest::newRow("mixed account") << mixedAccount() << u"130.5"_s << u"Client owes:"_s;
}

// Checks the balance twice, before and after a filter that hides all but the estimates, since the
// sum is taken over the whole list and not over the visible rows.
void TestBillingWindowController::balance()
{
    QFETCH(QList<AccountActivityPtr>, activities);
    QFETCH(QString, balance);
    QFETCH(QString, owes);
    m_pane->setAccountActivities(pushed(activities));
    QCOMPARE(m_pane->clientBalance(), Decimal::fromString(balance));
    QCOMPARE(m_pane->clientOwesText(), owes);
    // Whatever the filters show.
    m_pane->filterAccountActivities(Filter::Estimates, true);
    QCOMPARE(m_pane->clientBalance(), Decimal::fromString(balance));
    QCOMPARE(m_pane->paneView()->findChild<QLabel *>(u"clientOwesText"_s)->text(), owes);
}

// In "buttons" the character at position n is the state of the filter with tag n, so "00001100"
// means tags 4 and 5, statements and paid invoices. Filters add up: a row is shown when one of the
// active ones accepts it. P shows under both "invoices" and "paid", and payments such as M show
// under show all alone.
void TestBillingWindowController::filters_data()
{
    QTest::addColumn<Toggles>("toggles");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("buttons");
    QTest::addColumn<QString>("info");
    // Sorted by date: O P X D E S R M.
    QTest::newRow("show all") << Toggles{} << u"O,P,X,D,E,S,R,M"_s << u"10000000"_s << u"No items filtered out"_s;
    QTest::newRow("invoices") << Toggles{{Filter::Invoices, true}} << u"O,P,X,D"_s << u"01000000"_s << u"Showing 4 of 8 items"_s;
    QTest::newRow("estimates") << Toggles{{Filter::Estimates, true}} << u"E"_s << u"00100000"_s << u"Showing 1 of 8 items"_s;
    QTest::newRow("reminders") << Toggles{{Filter::Reminders, true}} << u"R"_s << u"00010000"_s << u"Showing 1 of 8 items"_s;
    QTest::newRow("statements") << Toggles{{Filter::Statements, true}} << u"S"_s << u"00001000"_s << u"Showing 1 of 8 items"_s;
    QTest::newRow("paid") << Toggles{{Filter::PaidInvoices, true}} << u"P"_s << u"00000100"_s << u"Showing 1 of 8 items"_s;
    QTest::newRow("unpaid") << Toggles{{Filter::UnpaidInvoices, true}} << u"O,D"_s << u"00000010"_s << u"Showing 2 of 8 items"_s;
    QTest::newRow("overdue") << Toggles{{Filter::OverdueInvoices, true}} << u"D"_s << u"00000001"_s << u"Showing 1 of 8 items"_s;
    QTest::newRow("paid or statements, no payments") << Toggles{{Filter::PaidInvoices, true}, {Filter::Statements, true}} << u"P,S"_s << u"00001100"_s
                                                     << u"Showing 2 of 8 items"_s;
    QTest::newRow("show all turns the others off") << Toggles{{Filter::UnpaidInvoices, true}, {Filter::Reminders, true}, {Filter::ShowAll, true}}
                                                   << u"O,P,X,D,E,S,R,M"_s << u"10000000"_s << u"No items filtered out"_s;
    QTest::newRow("the last one off shows all") << Toggles{{Filter::UnpaidInvoices, true}, {Filter::UnpaidInvoices, false}} << u"O,P,X,D,E,S,R,M"_s
                                                << u"10000000"_s << u"No items filtered out"_s;
    QTest::newRow("show all off alone stays on") << Toggles{{Filter::ShowAll, false}} << u"O,P,X,D,E,S,R,M"_s << u"10000000"_s << u"No items filtered out"_s;
}

// Applies the toggles in order, then compares the rows, the buttons, the information line and the
// stored options.
void TestBillingWindowController::filters()
{
    QFETCH(Toggles, toggles);
    QFETCH(QString, shown);
    QFETCH(QString, buttons);
    QFETCH(QString, info);
    m_pane->setAccountActivities(pushed(mixedAccount()));
    for (const auto &[tag, on] : toggles) {
        // As the user clicks it: the button's new state.
        if (m_pane->filterButton(tag)->isChecked() != on)
            m_pane->filterButton(tag)->click();
        else
            m_pane->filterAccountActivities(tag, on);
    }
    // The test's own QString named shown hides the helper of the same name, hence the qualified
    // call.
    QCOMPARE(BillingTest::shown(*m_pane), shown);
    QString states;
    for (int tag = 0; tag < BillingFilterModel::FilterCount; ++tag)
        states += m_pane->filterButton(tag)->isChecked() ? u'1' : u'0';
    QCOMPARE(states, buttons);
    QCOMPARE(m_pane->infoString(), info);
    // Saving writes one entry per filter, 1 or 0, under the filter's key; the loop below holds
    // these against the same string of button states.
    m_pane->saveFilterOptions();
    const QVariantMap stored = m_defaults->objectForKey(BillingWindowController::FilterOptionsKey).toMap();
    for (int tag = 0; tag < BillingFilterModel::FilterCount; ++tag)
        QCOMPARE(stored.value(BillingFilterModel::keyForFilterType(tag)).toInt(), int(buttons.at(tag) == u'1'));
}

void TestBillingWindowController::storedFilters()
{
    // A stored choice comes back; a key of no filter is ignored.
    m_defaults->setValue(BillingWindowController::FilterOptionsKey,
                         QVariantMap{{u"showUnpaidInvoices"_s, 1}, {u"showAllAccountActivities"_s, 1}, {u"showEverything"_s, 1}});
    // The stored options are taken up when a pane is made, so the one from init() is replaced by a
    // new one over the same defaults.
    m_pane.reset();
    m_tester.reset();
    m_pane = std::make_unique<BillingWindowController>(&*m_defaults);
    m_pane->setAccountActivities(pushed(mixedAccount()));
    QCOMPARE(shown(*m_pane), u"O,D"_s);
    // Both the unpaid filter and show all were stored as on. The specific filter wins and show all
    // goes off, which keeps the rule that show all does not stand beside another filter.
    QVERIFY(!m_pane->filterButton(Filter::ShowAll)->isChecked());
    // An unknown key answers 0, which is also the tag of show all, so the number alone does not
    // tell a caller whether the key was known.
    QCOMPARE(BillingFilterModel::filterTypeForKey(u"showEverything"_s), 0);
    QCOMPARE(BillingFilterModel::filterTypeForKey(u"showOverdueInvoices"_s), int(Filter::OverdueInvoices));
}

// Codes come in pairs, even for ascending and odd for descending: 0 and 1 due date, 2 and 3
// number, 4 and 5 amount, 6 and 7 date. Ties stay in date order both ways: by number descending, P
// 12, O 7 and D 3 come first, then X and E, both 0, still with X ahead of E. By amount the
// reminder R ranks below even the payment of -40.
void TestBillingWindowController::sorting_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("order");
    // No due date and no number sort first; a document without a number counts as 0.
    QTest::newRow("due date ascending") << 0 << u"X,E,S,R,M,P,D,O"_s;
    QTest::newRow("due date descending") << 1 << u"O,D,P,X,E,S,R,M"_s;
    QTest::newRow("number ascending") << 2 << u"S,R,M,X,E,D,O,P"_s;
    QTest::newRow("number descending") << 3 << u"P,O,D,X,E,S,R,M"_s;
    QTest::newRow("amount ascending") << 4 << u"R,M,S,D,E,P,X,O"_s;
    QTest::newRow("amount descending") << 5 << u"O,X,P,E,D,S,M,R"_s;
    QTest::newRow("date ascending") << 6 << u"O,P,X,D,E,S,R,M"_s;
    QTest::newRow("date descending") << 7 << u"M,R,S,E,D,X,P,O"_s;
    QTest::newRow("unknown code: date ascending") << 12 << u"O,P,X,D,E,S,R,M"_s;
}

// The rows, the stored code and the pop-up must agree. For the unknown code 12 all three stand at
// 6, date ascending.
void TestBillingWindowController::sorting()
{
    QFETCH(int, code);
    QFETCH(QString, order);
    auto account = mixedAccount();
    // The reminder sits at its invoice's date for the date codes to tell apart.
    m_pane->setAccountActivities(pushed(account));
    m_pane->sortWithSortOrder(code);
    QCOMPARE(shown(*m_pane), order);
    QCOMPARE(m_defaults->integerForKey(BillingWindowController::SortOrderKey), code == 12 ? 6 : code);
    QCOMPARE(m_pane->sortPopUp()->currentData().toInt(), code == 12 ? 6 : code);
}

// Follows one selection through filters, new lists, a removal, a replacement and an emptied pane.
// The steps build on one another, so their order cannot be changed.
void TestBillingWindowController::pushesKeepSelection()
{
    QList<AccountActivityPtr> account = mixedAccount();
    m_pane->setAccountActivities(pushed(account));
    // A fresh list selects the last row.
    QCOMPARE(m_pane->selectedActivity()->notes(), u"M"_s);
    // Index 3 is D, an unpaid invoice that the next filter still shows.
    QVERIFY(m_pane->selectActivityWithId(account.at(3)->uniqueIdentifier()));
    // A filter that still shows it keeps it selected.
    m_pane->filterAccountActivities(Filter::UnpaidInvoices, true);
    QCOMPARE(m_pane->selectedActivity()->notes(), u"D"_s);
    m_pane->filterAccountActivities(Filter::ShowAll, true);
    QCOMPARE(m_pane->selectedActivity()->notes(), u"D"_s);

    // A new list with the same activity reselects it by identifier, a new copy.
    auto copy = document(u"D2"_s, u"25.50"_s, AccountActivity::Paid, day(-9), day(-1));
    // The shared identifier is what makes the copy count as the same activity. Its notes, "D2",
    // tell whether the pane now holds the new object or still the old one.
    std::static_pointer_cast<ArchivedInvoice>(copy)->setUniqueIdentifier(account.at(3)->uniqueIdentifier());
    QList<AccountActivityPtr> fresh = account;
    fresh[3] = copy;
    m_pane->setAccountActivities(pushed(fresh));
    QCOMPARE(m_pane->selectedActivity()->notes(), u"D2"_s);
    // Paid as the service says: no longer among the overdue.
    m_pane->filterAccountActivities(Filter::OverdueInvoices, true);
    // D2 was due yesterday like D, but it is paid, and a paid invoice is not overdue whatever its
    // due date. No other invoice here is past due and open, so the list is empty.
    QCOMPARE(shown(*m_pane), QString());
    m_pane->filterAccountActivities(Filter::ShowAll, true);

    // Gone from the list: the last row.
    fresh.removeAt(3);
    m_pane->setAccountActivities(pushed(fresh));
    QCOMPARE(m_pane->selectedActivity()->notes(), u"M"_s);

    // A replacement by index keeps the selection on the replaced activity.
    QVERIFY(m_pane->selectActivityWithId(fresh.at(0)->uniqueIdentifier()));
    auto replaced = document(u"O2"_s, u"60"_s);
    replaced->setUniqueIdentifier(fresh.at(0)->uniqueIdentifier());
    m_pane->replaceObjectInAccountActivitiesAtIndex(0, replaced);
    QCOMPARE(m_pane->selectedActivity()->notes(), u"O2"_s);
    // O2 60, P 40 and S 5 less M 40 make 65. D2 has left the list, and X, E and R owe nothing.
    QCOMPARE(m_pane->clientBalance(), Decimal::fromInt(65));
    // Out of range: nothing.
    m_pane->replaceObjectInAccountActivitiesAtIndex(42, replaced);
    // Index 42 lies past the seven remaining activities; the call neither appends nor changes the
    // count.
    QCOMPARE(m_pane->activities().size(), fresh.size());

    // None empties the pane and gives back the empty message.
    m_pane->setAccountActivities(std::nullopt);
    QVERIFY(m_pane->activities().isEmpty());
    QVERIFY(!m_pane->selectedActivity());
    QCOMPARE(m_pane->clientBalance(), Decimal::fromInt(0));
    QCOMPARE(m_pane->tableView()->emptyMessage(), u"Invoices Will Show Up Here\nAfter They Have Been Created\nFrom the Projects Tab"_s);
}

void TestBillingWindowController::addedActivityCounts()
{
    m_pane->setAccountActivities(pushed({document(u"I"_s, u"100"_s)}));
    m_pane->filterAccountActivities(Filter::Invoices, true);
    // The line goes by what is hidden, not by the buttons: the invoices filter is on, but the
    // single invoice passes it.
    QCOMPARE(m_pane->infoString(), u"No items filtered out"_s);
    // The pane takes an Archivable here, which the helper's pointer type is not, hence the cast.
    m_pane->addAccountActivity(std::dynamic_pointer_cast<Archivable>(payment(u"P"_s, u"-30"_s)));
    // The payment counts in the balance and the line, though the filter hides it.
    QCOMPARE(m_pane->activities().size(), 2);
    QCOMPARE(m_pane->infoString(), u"Showing 1 of 2 items"_s);
    // 100 less 30, with the payment itself out of sight.
    QCOMPARE(m_pane->clientBalance(), Decimal::fromInt(70));
    QCOMPARE(m_pane->paneView()->findChild<QLabel *>(u"clientBalance"_s)->text(), localizedString(Decimal::fromInt(70)));
    // The receiver answers the pane's list, so that replacements by identifier land.
    QCOMPARE(BillingPaneReceiver::current().accountActivities().size(), 2);
}

// The highlight ties a reminder and its invoice together in both directions, here R and D;
// unrelated rows and rows outside the list get no color.
void TestBillingWindowController::reminderHighlight()
{
    const QList<AccountActivityPtr> account = mixedAccount();
    m_pane->setAccountActivities(pushed(account));
    // Finds a row by name among the rows as now sorted and filtered, which need not match
    // positions in the account. An absent name gives -1, for which the pane has no color.
    const auto rowOf = [this](const QString &name) {
        const QList<AccountActivityPtr> rows = m_pane->arrangedActivities();
        for (int row = 0; row < rows.size(); ++row) {
            if (rows.at(row)->notes() == name)
                return row;
        }
        return -1;
    };
    // The reminder selected lights its invoice, and the invoice its reminder.
    QVERIFY(m_pane->selectActivityWithId(account.at(6)->uniqueIdentifier()));
    QVERIFY(m_pane->backgroundColorForRow(rowOf(u"D"_s)).has_value());
    QVERIFY(!m_pane->backgroundColorForRow(rowOf(u"O"_s)).has_value());
    QVERIFY(m_pane->selectActivityWithId(account.at(3)->uniqueIdentifier()));
    QVERIFY(m_pane->backgroundColorForRow(rowOf(u"R"_s)).has_value());
    QVERIFY(!m_pane->backgroundColorForRow(rowOf(u"S"_s)).has_value());
    QVERIFY(!m_pane->backgroundColorForRow(-1).has_value());
    QVERIFY(!m_pane->backgroundColorForRow(99).has_value());
}

// Checks the limits on the list's width and that the width in force is the one stored.
void TestBillingWindowController::splitWidth()
{
    // The first launch: no width stored.
    QVERIFY(!m_defaults->objectForKey(BillingWindowController::SplitViewWidthKey).isValid());
    QWidget *view = m_pane->paneView();
    view->resize(1100, 400);
    view->show();
    QSplitter *split = m_pane->splitView();
    QWidget *list = split->widget(0);
    // Held between the width its columns need and some room more, whatever is asked.
    const int least = list->minimumWidth();
    const int most = list->maximumWidth();
    QVERIFY(least >= BillingWindowController::MinimumListWidth);
    // If the columns need so much room that the usual maximum would leave little or no play, the
    // upper limit moves up with the lower one.
    QCOMPARE(most, std::max(BillingWindowController::MaximumListWidth, least + BillingWindowController::ExtraListWidth));
    // Asked for 50 the list stays at its least width, 20 above the least is granted as asked, and
    // 1000 is cut to the most. The new width may come with a later layout pass, hence the retry.
    for (const auto &[asked, held] : {std::pair{50, least}, std::pair{least + 20, least + 20}, std::pair{1000, most}}) {
        split->setSizes({asked, std::max(0, 1100 - asked)});
        QTRY_COMPARE(list->width(), held);
    }
    // QSplitter sends this signal when a handle is moved, not from setSizes(), so the test sends
    // it itself. The 300 is ignored: what gets stored is the list's real width, at this point the
    // maximum.
    Q_EMIT split->splitterMoved(300, 1);
    QCOMPARE(m_defaults->doubleForKey(BillingWindowController::SplitViewWidthKey), double(most));
    view->hide();
}

void TestBillingWindowController::columnsFitAtEveryWidth_data()
{
    QTest::addColumn<QString>("locale");

    QTest::newRow("en_US") << u"en_US"_s;
    QTest::newRow("de_DE") << u"de_DE"_s;
}

// Looks for clipped text and weak contrast with long amounts and dates in two locales, whose
// number and date formats differ in width.
void TestBillingWindowController::columnsFitAtEveryWidth()
{
    QFETCH(QString, locale);
    // A default-constructed QLocale is the default of the moment, kept here to be put back at the
    // end. The new default is set before the activities are pushed, so that their texts are
    // formatted with it.
    const QLocale original;
    QLocale::setDefault(QLocale(locale));
    // A year of large invoices, one a month, with notes of two lines.
    QList<AccountActivityPtr> account;
    // month % 3 gives the statuses 1, 2 and 0 in turn, so the status column holds more than one of
    // them. The numbers 10001 to 10012 keep the number column five digits wide.
    for (int month = 1; month <= 12; ++month) {
        auto invoice = document(u"I%1"_s.arg(month), u"1234567.89"_s, month % 3, QDateTime(QDate(2009, month, 28), QTime(12, 0)),
                                QDateTime(QDate(2009, month, 28).addDays(30), QTime(12, 0)));
        invoice->setInvoiceNumber(10000 + month);
        invoice->setNotes(u"Quarterly retainer for Septemb\nsecond line"_s);
        account.append(invoice);
    }
    account.append(payment(u"P"_s, u"-1234567.89"_s, QDateTime(QDate(2009, 9, 30), QTime(12, 0))));
    QWidget *view = m_pane->paneView();
    view->resize(1100, 500);
    view->show();
    m_pane->setAccountActivities(pushed(account));
    QSplitter *split = m_pane->splitView();
    BillingTableView *table = m_pane->tableView();
    const QList<int> shownColumns{BillingActivityModel::KindColumn,    BillingActivityModel::DateColumn,   BillingActivityModel::NumberColumn,
                                  BillingActivityModel::DueDateColumn, BillingActivityModel::AmountColumn, BillingActivityModel::StatusColumn};
    // At the narrowest and the widest width the list is allowed.
    for (const int asked : {1, 2000}) {
        // Asked for 1 the splitter gives the list its minimum width, asked for 2000 its maximum.
        // std::max keeps the other side's size from going negative, as 1100 - 2000 would.
        split->setSizes({asked, std::max(0, 1100 - asked)});
        QTRY_VERIFY(split->widget(0)->width() == (asked > 1 ? split->widget(0)->maximumWidth() : split->widget(0)->minimumWidth()));
        // Lets pending layout and resize events run, so that the header is measured at its final
        // section sizes.
        QApplication::processEvents();
        QCOMPARE(clippedHeaderTitles(*table->horizontalHeader()), QStringList());
        QCOMPARE(clippedValues(*table, shownColumns), QStringList());
        QHeaderView *header = table->horizontalHeader();
        const int statusRight = header->sectionViewportPosition(BillingActivityModel::StatusColumn) + header->sectionSize(BillingActivityModel::StatusColumn);
        QVERIFY2(statusRight <= table->viewport()->width(), qPrintable(u"%1 > %2"_s.arg(statusRight).arg(table->viewport()->width())));
        // Section positions are relative to the scrolled viewport. A table scrolled to the right
        // would pass the edge check above with columns cut off on the left.
        QCOMPARE(table->horizontalScrollBar()->value(), 0);
        // A note keeps to one line in its row.
        QVERIFY(!table->model()->index(0, BillingActivityModel::NotesColumn).data().toString().contains(u'\n'));
        const LightAndDark grabs = grabLightAndDark(*view, u"billing-fit-%1-%2"_s.arg(locale, asked > 1 ? u"widest"_s : u"narrowest"_s));
        QCOMPARE(lowContrastCells(grabs.dark, *view, *table), QStringList());
        QCOMPARE(lowContrastCells(grabs.light, *view, *table), QStringList());
    }
    view->hide();
    QLocale::setDefault(original);
}

// Runs the pane against the real service: activities are asked for when the pane is shown, not
// when its clients are chosen, and the balance must match the one the client record carries.
void TestBillingWindowController::lazyFetchAndModelBalance()
{
    useOwnDataFolder();
    AnsweringAlerts alerts;
    const ScopedHook<UserInterfaceServices> alertsHook(alerts);
    // The pane from init() has to go first, as this test wants the client list to be the older of
    // the two. The tester goes before the pane whose model it watches and is not made again.
    m_tester.reset();
    m_pane.reset();
    // Made before the pane, which follows its copies.
    std::optional<ClientListController> clients;
    clients.emplace();
    m_pane = std::make_unique<BillingWindowController>(&*m_defaults);
    QVERIFY(ProjectsTest::startService(*clients));
    const auto smith = ProjectsTest::makeClient(*clients, u"Smith"_s);
    QVERIFY(smith);
    const QString id = smith->uniqueIdentifier();
    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
    // An open invoice, a canceled one and a payment: the canceled one owes nothing.
    for (const auto &[name, amount, status] : {std::tuple{u"A"_s, u"120.25"_s, 0}, std::tuple{u"B"_s, u"99.99"_s, 2}}) {
        // Both invoices are stored as open; B is then changed to status 2, canceled, by a second
        // call that names it by identifier.
        auto made = document(name, amount, AccountActivity::Open);
        made->setClientIdentifier(id);
        QVERIFY(gateway.setArchivedInvoice(made, id));
        if (status != 0)
            QVERIFY(gateway.replaceAccountActivityWithId(made->uniqueIdentifier(), QVariantMap{{u"status"_s, status}, {u"notes"_s, name}}, id));
    }
    QVERIFY(gateway.insertNewPayment(QVariantMap{{u"activityType"_s, AccountActivity::ActivityTypePayment},
                                                 {u"uniqueIdentifier"_s, u"payment-1"_s},
                                                 {u"amount"_s, QVariant::fromValue(Decimal::fromString(u"-20.05"_s))},
                                                 {u"dateReceived"_s, kNow},
                                                 {u"notes"_s, u"M"_s},
                                                 {u"paymentAllocations"_s, QVariantList()}},
                                     id));
    // Starts from an empty pane, so that the three activities found later must come from the
    // fetch.
    m_pane->setAccountActivities(std::nullopt);

    // Chosen while the projects tab shows: nothing asked until the billing tab shows.
    m_pane->setCurrentClients({ClientListController::clientSpecForId(id)});
    QVERIFY(m_pane->needsDataRefetched());
    QVERIFY(m_pane->activities().isEmpty());
    m_pane->setIsSelectedPane(true);
    // The flag drops as soon as the request is made, while the answer comes later. That is why the
    // count on the next line is waited for.
    QVERIFY(!m_pane->needsDataRefetched());
    QTRY_COMPARE(m_pane->activities().size(), 3);
    QCOMPARE(shown(*m_pane), u"A,B,M"_s);
    QVERIFY(m_pane->canAddPayment());
    QCOMPARE(m_pane->clientForBilling()->uniqueIdentifier(), id);
    // The stored client's own status works out the same balance.
    QCOMPARE(m_pane->clientBalance(), Decimal::fromString(u"100.20"));
    // 120.25 less 20.05 is 100.20, with the canceled 99.99 left out. The client's copy may have no
    // balance yet; value_or() turns that into a plain mismatch to retry instead of reading an
    // empty optional.
    QTRY_COMPARE(ClientListController::clientSpecForId(id)->balance().value_or(Decimal()), Decimal::fromString(u"100.20"));

    // Shown: a change of clients asks at once.
    m_pane->setCurrentClients({PanesTest::allClients()});
    QVERIFY(!m_pane->needsDataRefetched());
    // A payment belongs to one client, so the entry for all clients does not allow adding one.
    QVERIFY(!m_pane->canAddPayment());
    m_pane->setCurrentClients({});
    QVERIFY(m_pane->activities().isEmpty());
    QCOMPARE(m_pane->clientBalance(), Decimal::fromInt(0));
    // The pane follows the client list's copies and goes first; the service is stopped when
    // neither is left.
    m_pane.reset();
    clients.reset();
    ProjectsTest::stopService();
}

// A change another user makes to the billing client reaches the pane through the shell's
// registry, whichever of the two panes was made first.
void TestBillingWindowController::followsPushedClientChanges()
{
    // Here the pane from init() is older than the client list, the reverse of
    // lazyFetchAndModelBalance(), so the two tests together cover both orders.
    useOwnDataFolder();
    AnsweringAlerts alerts;
    const ScopedHook<UserInterfaceServices> alertsHook(alerts);
    std::optional<ClientListController> clients;
    clients.emplace();
    QVERIFY(ProjectsTest::startService(*clients));
    const auto smith = ProjectsTest::makeClient(*clients, u"Smith"_s);
    const auto jones = ProjectsTest::makeClient(*clients, u"Jones"_s);
    QVERIFY(smith && jones);
    // The selection is made in the client list alone; the pane learns of it without being called
    // by the test.
    QVERIFY(clients->selectClientWithIdentifier(smith->uniqueIdentifier()));
    QCOMPARE(m_pane->client()->lastName(), u"Smith"_s);
    // Attached after the selection, so what it records comes from the rename and not from choosing
    // Smith.
    QSignalSpy balance(m_pane.get(), &BillingWindowController::balanceChanged);

    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
    // The arguments are the identifier, the new value and the name of the field it goes into.
    QVERIFY(gateway.clientWithId(smith->uniqueIdentifier(), u"Smythe"_s, u"lastName"_s));
    QTRY_COMPARE(m_pane->client()->lastName(), u"Smythe"_s);
    QCOMPARE(m_pane->clients().size(), 1);
    QCOMPARE(m_pane->clients().first()->lastName(), u"Smythe"_s);
    QVERIFY(!balance.isEmpty());
    // Another client's change leaves the billing client alone.
    QVERIFY(gateway.clientWithId(jones->uniqueIdentifier(), u"Johns"_s, u"lastName"_s));
    // Waits until the change to Jones has arrived, since checking the pane any earlier would prove
    // nothing.
    QTRY_COMPARE(ClientListController::clientSpecForId(jones->uniqueIdentifier())->lastName(), u"Johns"_s);
    QCOMPARE(m_pane->client()->uniqueIdentifier(), smith->uniqueIdentifier());
    m_pane.reset();
    clients.reset();
    ProjectsTest::stopService();
}

// Produces pictures of the pane in its main states; apart from the two selections it checks
// nothing.
void TestBillingWindowController::gallery()
{
    QWidget *view = m_pane->paneView();
    view->resize(760, 320);
    view->show();
    const QList<AccountActivityPtr> account = mixedAccount();
    m_pane->setAccountActivities(pushed(account));
    grabLightAndDark(*view, u"billing-all"_s);
    // Starts after show all, which the first grab covers. Turning a filter off again brings back
    // show all, as it was the last one on, so the next filter is pictured alone.
    for (int tag = Filter::Invoices; tag < BillingFilterModel::FilterCount; ++tag) {
        m_pane->filterAccountActivities(tag, true);
        grabLightAndDark(*view, u"billing-filter-%1"_s.arg(BillingFilterModel::keyForFilterType(tag)));
        m_pane->filterAccountActivities(tag, false);
    }
    QVERIFY(m_pane->selectActivityWithId(account.last()->uniqueIdentifier()));
    grabLightAndDark(*view, u"billing-payment"_s);
    // Selects the reminder R, so that the picture has its invoice D highlighted too.
    QVERIFY(m_pane->selectActivityWithId(account.at(6)->uniqueIdentifier()));
    grabLightAndDark(*view, u"billing-reminder-pair"_s);
    m_pane->setAccountActivities(std::nullopt);
    grabLightAndDark(*view, u"billing-empty"_s);
    view->hide();
}

// Supplies main() with the application object that widgets need and runs the private slots. The
// .moc include after it is required because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(TestBillingWindowController)
#include "tst_billingwindowcontroller.moc"
