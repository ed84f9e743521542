/*
 * Drives the add-client sheet as a user would, over a small address book written to a temporary
 * folder. Each test opens the sheet with runAsSheet(), then types, selects and clicks, and reads
 * the result from the list view or from the sheet's signals. Those signals carry the outcome:
 * identifiers for people picked, a map of values for a new person. The last argument of
 * runAsSheet() switches from the address book to people handed in from the service.
 */
#include "PeopleListSupport.h"
#include "ShellTestSupport.h"

#include "foundation/contacts/AddressBook.h"
#include "shell/sheets/AddClientController.h"
#include "shell/sheets/PeopleListModel.h"
#include "transfer/clients/ClientSpec.h"

#include <QAbstractItemModelTester>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Sets no identifier, so init() reads the identifiers from the cards after adding them.
ContactCard person(const QString &first, const QString &last, const QString &organization = {})
{
    ContactCard card;
    card.firstName = first;
    card.lastName = last;
    card.organization = organization;
    return card;
}

} // namespace

// The add-client sheet over a real vCard folder: the search typed and pasted, people and
// groups picked together, the new person's details, the service's people, vCards dragged out.
class TestAddClientController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void search_data();
    void search();
    void peopleAndGroups();
    void newPerson();
    void remotePeople();

private:
    // Declared before the book, so the folder is still there when the book is destroyed; cleanup()
    // keeps the same order.
    std::optional<QTemporaryDir> m_folder;
    std::unique_ptr<AddressBook> m_book;
    QString m_ann;
    QString m_bo;
    QString m_cy;
};

// Runs before each test and each data row, so every search starts from the same three people and
// one group.
void TestAddClientController::init()
{
    m_folder.emplace();
    m_book = std::make_unique<AddressBook>(m_folder->path());
    ContactCard ann = person(u"Ann"_s, u"Lee"_s, u"Acme"_s);
    ContactCard bo = person(u"Bo"_s, u"Smith"_s);
    // A card with a company but no personal name, to be listed under "Smithers Ltd".
    ContactCard cy = person(QString(), QString(), u"Smithers Ltd"_s);
    QVERIFY(m_book->addPerson(ann) && m_book->addPerson(bo) && m_book->addPerson(cy));
    m_ann = ann.uniqueId;
    m_bo = bo.uniqueId;
    m_cy = cy.uniqueId;
    const ContactGroup team = m_book->addGroup(u"Team"_s);
    // Cy joins before Ann although the list shows Ann first, so peopleAndGroups() can tell the
    // group's order from the list's.
    QVERIFY(m_book->addMember(team.uniqueId, m_cy) && m_book->addMember(team.uniqueId, m_ann));
}

void TestAddClientController::cleanup()
{
    m_book.reset();
    m_folder.reset();
}

void TestAddClientController::search_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QStringList>("shown");

    // Groups come before people.
    QTest::newRow("nothing") << QString() << QString() << QStringList{u"Team"_s, u"Ann Lee"_s, u"Bo Smith"_s, u"Smithers Ltd"_s};
    // Finds Bo by last name and Cy's card by company, whatever the case.
    QTest::newRow("typed, upper case") << u"SMITH"_s << QString() << QStringList{u"Bo Smith"_s, u"Smithers Ltd"_s};
    // The company is searched but not shown: "acm" matches Acme, and the row reads Ann Lee.
    QTest::newRow("a company") << u"acm"_s << QString() << QStringList{u"Ann Lee"_s};
    QTest::newRow("pasted with blanks") << QString() << u"  lee\n"_s << QStringList{u"Ann Lee"_s};
    QTest::newRow("typed, then pasted over") << u"bo"_s << u"smithers"_s << QStringList{u"Smithers Ltd"_s};
}

void TestAddClientController::search()
{
    QFETCH(QString, typed);
    QFETCH(QString, pasted);
    QFETCH(QStringList, shown);
    AddClientController sheet;
    // Watches the model while the search changes its rows and reports a broken signal order or
    // index as a test failure.
    QAbstractItemModelTester tester(sheet.people(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    sheet.runAsSheet(m_book.get(), {}, false);
    // Sends one key event per character; an empty text sends none.
    QTest::keyClicks(sheet.searchField(), typed);
    if (!pasted.isEmpty()) {
        // insert() replaces the selection, so "bo" followed by "smithers" searches for "smithers",
        // not "bosmithers".
        sheet.searchField()->selectAll();
        sheet.searchField()->insert(pasted);
    }
    QCOMPARE(shownNames(*sheet.peopleView()), shown);
}

void TestAddClientController::peopleAndGroups()
{
    QWidget window;
    window.resize(480, 420);
    window.show();
    AddClientController sheet(&window);
    sheet.runAsSheet(m_book.get(), {}, false);
    QVERIFY(!sheet.useRemoteABPeople());
    auto *add = sheet.findChild<QPushButton *>(u"add"_s);
    // Nothing is selected yet, so there is nobody to add.
    QVERIFY(!add->isEnabled());
    // A group gives its members, each person once, in list order.
    selectNames(*sheet.peopleView(), {u"Team"_s, u"Ann Lee"_s, u"Bo Smith"_s});
    QVERIFY(add->isEnabled());
    // Team gives Cy and Ann, Ann's own row adds nothing new, and Bo comes last: three identifiers
    // from three rows.
    QCOMPARE(sheet.selectedPersonIdentifiers(), (QStringList{m_cy, m_ann, m_bo}));
    grabLightAndDark(sheet, u"addclient-people"_s);

    // Dragged out, the people travel as vCards.
    QModelIndexList rows;
    for (const QModelIndex &index : sheet.peopleView()->selectionModel()->selectedRows())
        rows.append(index);
    // mimeData() makes a new object that belongs to the caller, hence the unique_ptr.
    std::unique_ptr<QMimeData> dragged(sheet.peopleView()->model()->mimeData(rows));
    QVERIFY(dragged);
    // Three cards, as the dragged group stands for its members and Ann is again counted once.
    QCOMPARE(dragged->data(PeopleListModel::VCardMimeType).count("BEGIN:VCARD"), 3);

    QSignalSpy added(&sheet, &AddClientController::addABRecordsWithIds);
    add->click();
    QCOMPARE(added.size(), 1);
    // The signal carries the same identifiers in the same order as selectedPersonIdentifiers()
    // gave before the click.
    QCOMPARE(added.first().first().toStringList(), (QStringList{m_cy, m_ann, m_bo}));
    QVERIFY(!sheet.isVisible());
}

void TestAddClientController::newPerson()
{
    QWidget window;
    window.show();
    AddClientController sheet(&window);
    QSignalSpy created(&sheet, &AddClientController::createNewClientWithInfo);
    // The same sheet is used twice, because only a second round can show values left over from the
    // first.
    for (int round = 0; round < 2; ++round) {
        sheet.runAsSheet(m_book.get(), {}, false);
        sheet.findChild<QPushButton *>(u"newPerson"_s)->click();
        QVERIFY(sheet.showsNewPerson());
        // Empty every time, even after an earlier new person.
        for (const QString &key : AddClientController::NewClientInfoKeys)
            QVERIFY2(sheet.detailField(key)->text().isEmpty(), qPrintable(key));
        auto *create = sheet.findChild<QPushButton *>(u"create"_s);
        QVERIFY(!create->isEnabled());
        QTest::keyClicks(sheet.detailField(u"lastName"_s), u"Park"_s);
        // Inserted with blanks on both sides, which must be gone from the map checked below.
        sheet.detailField(u"email"_s)->insert(u" eve@example.net "_s);
        QVERIFY(create->isEnabled());
        if (round == 0)
            grabLightAndDark(sheet, u"addclient-new-person"_s);
        create->click();
    }
    QCOMPARE(created.size(), 2);
    const QVariantMap info = created.last().first().toMap();
    // value() gives an empty text for a missing key as well, so the number of keys is what shows
    // that untouched fields are passed on too.
    QCOMPARE(info.keys().size(), AddClientController::NewClientInfoKeys.size());
    QCOMPARE(info.value(u"lastName"_s).toString(), u"Park"_s);
    QCOMPARE(info.value(u"email"_s).toString(), u"eve@example.net"_s);
    QCOMPARE(info.value(u"firstName"_s).toString(), QString());
}

void TestAddClientController::remotePeople()
{
    AddClientController sheet;
    auto remote = std::make_shared<ClientSpec>();
    remote->setUniqueIdentifier(u"remote-1"_s);
    remote->setLastName(u"Far"_s);
    remote->setFirstName(u"Flo"_s);
    // The book is handed in as well, but with true only the service's people are listed: one row,
    // not the book's three people and a group.
    sheet.runAsSheet(m_book.get(), {remote}, true);
    QVERIFY(sheet.useRemoteABPeople());
    QCOMPARE(sheet.peopleView()->model()->rowCount(), 1);
    QTest::keyClicks(sheet.searchField(), u"flo"_s);
    QCOMPARE(sheet.peopleView()->model()->rowCount(), 1);
    sheet.peopleView()->selectAll();
    // For these people the identifier is the one set on the ClientSpec.
    QCOMPARE(sheet.selectedPersonIdentifiers(), QStringList{u"remote-1"_s});
    // The service's people are no cards of this machine: nothing to drag.
    QVERIFY(!(sheet.peopleView()->model()->flags(sheet.peopleView()->model()->index(0, 0)) & Qt::ItemIsDragEnabled));
}

QTEST_MAIN(TestAddClientController)
#include "tst_addclientcontroller.moc"
