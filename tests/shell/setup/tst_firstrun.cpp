/*
 * Exercises the setup assistant from outside, by its public calls and its wizard buttons, and
 * checks what it leaves in the defaults, the address book and the service. The tests that drive
 * the assistant build a FirstRunProgram, then an AppController, then hook in the program's alerts,
 * and only then call prepareForStart() and walk the pages. The assistant, the defaults, the
 * address book, the subsystem entries and the template list are shared by the process, so
 * cleanup() has to reset state between data rows. Functions ending in _data supply those rows.
 */
#include "PeopleListSupport.h"
#include "ShellTestSupport.h"
#include "tests/model/ClientTestSupport.h"

#include "foundation/contacts/ContactVCard.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/ClientAddressBook.h"
#include "model/jobevents/CustomJobEvents.h"
#include "model/templates/JUVTemplate.h"
#include "model/templates/JUVTemplateList.h"
#include "model/templates/UserInfoTags.h"
#include "network/client/NetClientGateway.h"
#include "shell/main/AppController.h"
#include "shell/setup/DefaultTemplateLoader.h"
#include "shell/setup/JUVFirstRunController.h"
#include "shell/sheets/CardPickerSheet.h"
#include "shell/sheets/PeoplePicker.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using namespace Qt::StringLiterals;
using Page = JUVFirstRunController::Page;

namespace {

// A data folder, an address book with the clients group (Ann a client already), two
// people who are not clients and the group "Team" of all three, the single-user edition connected to its in-process service.
struct FirstRunProgram
{
    // The stored keys go first because the defaults are shared by the process: a key left by an
    // earlier row would make the assistant look already shown or already asked about.
    FirstRunProgram()
    {
        Defaults &defaults = Defaults::standard();
        for (const QString &key : {JUVFirstRunController::AskedAboutMonitorKey, JUVFirstRunController::UpgradeCompleteKey, JUVFirstRunController::ShownKey,
                                   JUVFirstRunController::ShellShownKey, UserInfoTags::UsersABUniqueIDKey, CustomJobEvents::DefaultRateInfoDefault})
            defaults.removeObjectForKey(key);
        CustomJobEvents::reset();
        ann = data.addPerson(u"Ann"_s, u"Lee"_s);
        // The last argument false keeps Bob and Cy out of the clients group, so tests can still
        // add them. Ann is added without it and is a client from the start.
        bob = data.addPerson(u"Bob"_s, u"Moss"_s, QString(), false);
        cy = data.addPerson(u"Cy"_s, u"Ray"_s, u"Ray Works"_s, false);
        // Ann is in the group too, so adding "Team" covers the mix of an existing client and new
        // people.
        const ContactGroup team = data.book().addGroup(u"Team"_s);
        for (const ContactCard &member : {ann, bob, cy})
            data.book().addMember(team.uniqueId, member.uniqueId);
        data.book().save();
    }

    // Joins the people's vCards into one payload, as a drop of several cards carries them. An
    // empty list gives mime data with empty content. Each person must be in the shared address
    // book, since the result is dereferenced unchecked. The caller owns the returned object.
    QMimeData *cards(const QList<ContactCard> &people) const
    {
        QByteArray vCards;
        for (const ContactCard &person : people)
            vCards += *ClientAddressBook::book().vCardRepresentation(person.uniqueId);
        auto *mime = new QMimeData;
        mime->setData(JUVFirstRunController::VCardMimeType, vCards);
        return mime;
    }

    // Declared before the cards, so it is constructed first and destroyed last; the constructor
    // body fills the cards from it.
    ClientFixture data;
    ContactCard ann;
    ContactCard bob;
    ContactCard cy;
    // Installed by each test after its program, whose own alerts it replaces.
    AnsweringAlerts alerts;
};

// Turns rows into text that shows both name and deletability: a row that cannot be deleted gets a
// suffix, as in "Ann Lee (client)", while an added one is plain "Bob Moss". One list comparison
// then checks order, names and the flag.
QStringList names(const QList<JUVFirstRunController::ClientRow> &rows)
{
    QStringList listed;
    for (const JUVFirstRunController::ClientRow &row : rows)
        listed.append(row.name + (row.canDelete ? u""_s : u" (client)"_s));
    return listed;
}

// Starts the program's connection and prepares the assistant for showing.
JUVFirstRunController &preparedAssistant(AppController &controller)
{
    // Unlike connectedWithTheTemplateLoader(), this does not wait for the connection, so callers
    // that need the service to answer must wait themselves.
    controller.start();
    JUVFirstRunController &assistant = JUVFirstRunController::sharedFirstRunController();
    assistant.prepareForStart();
    return assistant;
}

// Starts the program's connection with the template library's entry as the client program
// registers it; false when the connection never stood.
bool connectedWithTheTemplateLoader(AppController &controller)
{
    controller.start();
    // The wait keeps events running while it polls, for up to qWaitFor's default of five seconds.
    // Returning false lets the caller fail in its own QVERIFY, which would not stop the test from
    // inside a helper.
    if (!QTest::qWaitFor([] { return NetClientController::sharedInstance().isConnected(); }))
        return false;
    // The real loader is registered here, where finishStoresEverythingOnce() puts a counter, so
    // the tests using this helper can look at the templates the service ends up with.
    SubsystemEntries::shared().registerEntry(SubsystemEntries::Entry::LoadDefaultTemplates, [] { DefaultTemplateLoader::loadAllTemplates(false); });
    return true;
}

} // namespace

// The setup assistant offscreen against the in-process service: pages by edition, the
// cards dropped, the finish, the questions asked once, and grabs of each page.
class TestFirstRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    // Qt Test pairs this with the slot of the same name without _data and runs that one for each
    // row added here, so the two names must change together.
    void pagesByEdition_data();
    void pagesByEdition();
    void droppedCards_data();
    void droppedCards();
    void cardFromThePicker();
    void vCardMatching_data();
    void vCardMatching();
    void finishStoresEverythingOnce();
    void finishStoresTheDefaultTemplates_data();
    void finishStoresTheDefaultTemplates();
    void skippingStoresTheDefaultTemplates_data();
    void skippingStoresTheDefaultTemplates();
    void notConnectedMayLeaveToRelaunch_data();
    void notConnectedMayLeaveToRelaunch();
    void upgradingUserGoesOnToTheUpgrade();
    void grabs();
};

// Qt Test calls this after each row, failed ones included. The test's locals, such as the
// controller and the program, are already destroyed by then, so only state that outlives a test
// function is dealt with here.
void TestFirstRun::cleanup()
{
    JUVFirstRunController::resetSharedInstance();
    CustomJobEvents::reset();
    resetProgramState();
    JUVTemplateList::resetSharedTemplateList();
}

void TestFirstRun::pagesByEdition_data()
{
    QTest::addColumn<bool>("network");
    // Page ids in the order they are walked forward; the same list is compared again after walking
    // back.
    QTest::addColumn<QList<int>>("pages");

    QTest::addColumn<QString>("finishNote");

    const QString rates = u"New job events start at the rate and taxes set here; each job event's own are changed in its row or inspector."_s;
    // The note names only what changes each setting later: the network client's
    // preferences have no Invoices pane, nor has it the Clients page.
    QTest::newRow("single-user") << false << QList<int>{Page::CardPage, Page::RatesPage, Page::ClientsPage, Page::FinishPage}
                                 << u"Your card can be changed later in the Clients pane of the preferences, and your logo in their "
                                    "Invoices pane. "_s
            + rates + u" Clients are added and deleted in the main window's client list."_s;
    // Without the clients page the walk has three stops instead of four, and the note loses both
    // the part about the logo and the closing sentence about clients.
    QTest::newRow("network client") << true << QList<int>{Page::CardPage, Page::RatesPage, Page::FinishPage}
                                    << u"Your card can be changed later in the Clients pane of the preferences. "_s + rates;
}

void TestFirstRun::pagesByEdition()
{
    QFETCH(bool, network);
    QFETCH(QList<int>, pages);
    QFETCH(QString, finishNote);
    FirstRunProgram program;
    // Answer 1 continues when the assistant reports that it is not connected, which the network
    // row can meet because its client has no server. Answer 0 would leave the set-up.
    program.alerts.answer = 1;
    AppController controller(AppController::Options{network});
    // Declared after the program and the controller, so it is destroyed before them and the alerts
    // outlive the hook that refers to them.
    ScopedHook<UserInterfaceServices> recording(program.alerts);
    JUVFirstRunController &assistant = JUVFirstRunController::sharedFirstRunController();
    assistant.prepareForStart();
    assistant.show();
    QList<int> forward{assistant.currentId()};
    // QWizard's nextId() is -1 on the last page, so the walk finds its own end and an unexpected
    // extra page would show up in the comparison.
    while (assistant.nextId() != -1) {
        assistant.next();
        forward.append(assistant.currentId());
    }
    QCOMPARE(forward, pages);
    QCOMPARE(assistant.currentPage()->findChild<QLabel *>(u"finishNote"_s)->text(), finishNote);
    // Spaces in the row's tag become hyphens in the picture's name: "network client" gives
    // "setup-assistant-finish-network-client".
    grabLightAndDark(assistant, u"setup-assistant-finish-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    // Back walks the same pages.
    QList<int> back{assistant.currentId()};
    // Prepending restores forward order. In the single-user row the list starts with the finish
    // page, then gains the clients, rates and card pages in front, and so can be compared with the
    // same expected list.
    while (assistant.currentId() != Page::CardPage) {
        assistant.back();
        back.prepend(assistant.currentId());
    }
    QCOMPARE(back, pages);
}

// Each string in "drops" is one drop, with the people in it separated by spaces; "taken" holds the
// expected result of each drop at the same index, and "listed" the rows after the last one.
void TestFirstRun::droppedCards_data()
{
    QTest::addColumn<QString>("via");
    QTest::addColumn<QStringList>("drops");
    QTest::addColumn<QList<bool>>("taken");
    QTest::addColumn<QStringList>("listed");

    const QString ann = u"Ann Lee (client)"_s;
    // Cards dropped from another program, people picked in our picker and added, or dragged
    // from it.
    for (const QString &via : {u"cards"_s, u"added"_s, u"dragged"_s}) {
        // Puts the way of adding into the tag, as in "one card, added", so that the six cases run
        // in three ways give eighteen distinct row names.
        const auto row = [&via](const char *name) -> QTestData & { return QTest::newRow(qPrintable(QString::fromUtf8(name) + u", "_s + via)); };
        row("one card") << via << QStringList{u"bob"_s} << QList<bool>{true} << QStringList{ann, u"Bob Moss"_s};
        // The second drop adds nobody and must report false, while the row from the first stays
        // single.
        row("the same card twice") << via << QStringList{u"bob"_s, u"bob"_s} << QList<bool>{true, false} << QStringList{ann, u"Bob Moss"_s};
        row("a client's card") << via << QStringList{u"ann"_s} << QList<bool>{false} << QStringList{ann};
        // The group still counts as taken because Bob is new. Cy keeps his earlier place and Ann
        // is a client already, so only Bob is appended and the order is Ann, Cy, Bob.
        row("a group after one of its members") << via << QStringList{u"cy"_s, u"team"_s} << QList<bool>{true, true}
                                                << QStringList{ann, u"Cy Ray"_s, u"Bob Moss"_s};
        // One drop names Bob twice, once through the group and once by himself, and he must be
        // listed once.
        row("a group and its member together") << via << QStringList{u"team bob"_s} << QList<bool>{true} << QStringList{ann, u"Bob Moss"_s, u"Cy Ray"_s};
        // An empty string splits into no keys, so nothing is put in the cards or selected in the
        // picker, and the drop must be refused.
        row("no card") << via << QStringList{u""_s} << QList<bool>{false} << QStringList{ann};
    }
}

void TestFirstRun::droppedCards()
{
    QFETCH(QString, via);
    QFETCH(QStringList, drops);
    QFETCH(QList<bool>, taken);
    QFETCH(QStringList, listed);
    FirstRunProgram program;
    AppController controller({});
    ScopedHook<UserInterfaceServices> recording(program.alerts);
    JUVFirstRunController &assistant = preparedAssistant(controller);
    QListView &picker = *assistant.clientsPicker()->peopleView();
    // The later selection by name needs the group to be shown in the picker, so its absence fails
    // here rather than as a puzzling result further on.
    QVERIFY(shownNames(picker).contains(u"Team"_s));
    const QHash<QString, ContactCard> people = {{u"ann"_s, program.ann}, {u"bob"_s, program.bob}, {u"cy"_s, program.cy}};
    for (int drop = 0; drop < drops.size(); ++drop) {
        const QStringList keys = drops.at(drop).split(u' ', Qt::SkipEmptyParts);
        // A vCard payload holds people only, so the group is spelled out as its three members
        // here. The other two ways select the group as a single row and leave finding its members
        // to the assistant.
        if (via == u"cards"_s) {
            QList<ContactCard> cards;
            for (const QString &key : keys)
                cards += key == u"team"_s ? QList<ContactCard>{program.ann, program.bob, program.cy} : QList<ContactCard>{people.value(key)};
            // The test keeps ownership and deletes the data at the end of the iteration, so the
            // assistant may use it only during the call.
            std::unique_ptr<QMimeData> data(program.cards(cards));
            QCOMPARE(assistant.acceptDroppedCards(data.get()), taken.at(drop));
            continue;
        }
        QStringList names;
        for (const QString &key : keys)
            names.append(key == u"team"_s ? u"Team"_s : people.value(key).zyrmFormattedCompanyFirstLastName());
        selectNames(picker, names);
        if (via == u"added"_s) {
            QCOMPARE(assistant.addPickedPeople(), taken.at(drop));
        } else {
            // Takes the data from the picker's own model, as a drag from the view would, so the
            // format written by the picker and the one read by the assistant are tested together.
            std::unique_ptr<QMimeData> data(picker.model()->mimeData(picker.selectionModel()->selectedRows()));
            QCOMPARE(assistant.acceptDroppedCards(data.get()), taken.at(drop));
        }
    }
    QCOMPARE(names(assistant.clientsToAdd()), listed);
    // The existing client stays; added people can go.
    QVERIFY(!assistant.removeClientRow(0));
    // Row 0 is Ann, so row 1 is the first added person if there is one. With three rows listed,
    // two must remain; with Ann alone there is nothing to remove.
    if (listed.size() > 1) {
        QVERIFY(assistant.removeClientRow(1));
        QCOMPARE(assistant.clientsToAdd().size(), listed.size() - 1);
    }
}

// The card of the user's business comes from the picker's sheet: a person, never a group,
// and nothing changes when the sheet is cancelled.
void TestFirstRun::cardFromThePicker()
{
    FirstRunProgram program;
    AppController controller({});
    ScopedHook<UserInterfaceServices> recording(program.alerts);
    JUVFirstRunController &assistant = preparedAssistant(controller);
    assistant.show();
    // No own card is set in this program and the stored identifier was cleared, so the assistant
    // has no name to show until one is chosen.
    QVERIFY(!assistant.content().contains(u"usersABName"_s));
    assistant.findChild<QPushButton *>(u"chooseNewABCard"_s)->click();
    CardPickerSheet *sheet = assistant.cardSheet();
    QVERIFY(sheet->isVisible());
    // This reference is used again after the sheet is opened a second time, so the assistant must
    // keep the same sheet and view between openings.
    QListView &view = *sheet->picker()->peopleView();
    QPushButton *choose = sheet->chooseButton();
    selectNames(view, {u"Team"_s});
    QVERIFY(!choose->isEnabled());
    selectNames(view, {u"Bob Moss"_s});
    QVERIFY(choose->isEnabled());
    grabLightAndDark(*sheet, u"firstrun-card-sheet"_s);
    choose->click();
    QVERIFY(!sheet->isVisible());
    QCOMPARE(assistant.content().value(u"usersABName"_s).toString(), u"Bob Moss"_s);
    // The name on the page and the stored identifier are checked separately, as the page could
    // show Bob without his card having been stored.
    QCOMPARE(Defaults::standard().stringForKey(UserInfoTags::UsersABUniqueIDKey), program.bob.uniqueId);

    assistant.chooseNewABCard();
    // The stored card is the one shown as current.
    QCOMPARE(view.currentIndex().data().toString(), u"Bob Moss"_s);
    // Cy is selected but never confirmed, so both the shown name and the stored identifier must
    // still be Bob's after the sheet is rejected.
    selectNames(view, {u"Cy Ray"_s});
    sheet->reject();
    QCOMPARE(assistant.content().value(u"usersABName"_s).toString(), u"Bob Moss"_s);
    QCOMPARE(Defaults::standard().stringForKey(UserInfoTags::UsersABUniqueIDKey), program.bob.uniqueId);
}

// "card" is vCard text, except for the word "bob", which the test replaces with Bob's own card
// from the address book. A null "match" means that nobody may be found.
void TestFirstRun::vCardMatching_data()
{
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("match");

    QTest::newRow("same identifier") << u"bob"_s << u"Bob Moss"_s;
    // This card has no identifier, so only the first and last name can lead to Bob.
    QTest::newRow("names alone, another program's card") << u"BEGIN:VCARD\r\nVERSION:3.0\r\nN:Moss;Bob;;;\r\nFN:Bob Moss\r\nEND:VCARD\r\n"_s << u"Bob Moss"_s;
    // The person's name is empty and the organization equals Cy's company, so the match must come
    // from the company; the result is still shown by Cy's own name.
    QTest::newRow("company alone") << u"BEGIN:VCARD\r\nVERSION:3.0\r\nN:;;;;\r\nFN:Ray Works\r\nORG:Ray Works\r\nEND:VCARD\r\n"_s << u"Cy Ray"_s;
    // Shares the last name with Bob but not the first, which must not be enough.
    QTest::newRow("a name nobody has") << u"BEGIN:VCARD\r\nVERSION:3.0\r\nN:Moss;Dan;;;\r\nFN:Dan Moss\r\nEND:VCARD\r\n"_s << QString();
    // Empty names must not match a person whose fields are empty too, such as Bob, who has no
    // company.
    QTest::newRow("no names") << u"BEGIN:VCARD\r\nVERSION:3.0\r\nN:;;;;\r\nFN:\r\nEND:VCARD\r\n"_s << QString();
    QTest::newRow("no card") << u"garbage"_s << QString();
}

void TestFirstRun::vCardMatching()
{
    QFETCH(QString, card);
    QFETCH(QString, match);
    FirstRunProgram program;
    const QByteArray data = card == u"bob"_s ? *ClientAddressBook::book().vCardRepresentation(program.bob.uniqueId) : card.toUtf8();
    const std::optional<ContactCard> person = JUVFirstRunController::personMatchingVCardRepresentation(data, ClientAddressBook::book());
    // An empty result becomes a null string, so one comparison serves both the found and the not
    // found rows.
    QCOMPARE(person ? person->zyrmFormattedCompanyFirstLastName() : QString(), match);
}

void TestFirstRun::finishStoresEverythingOnce()
{
    FirstRunProgram program;
    // Set before prepareForStart(), which takes this card as the user's business card without the
    // picker being opened.
    ClientAddressBook::book().setMe(program.cy.uniqueId);
    AppController controller({});
    ScopedHook<UserInterfaceServices> recording(program.alerts);
    controller.start();
    QTRY_VERIFY(NetClientController::sharedInstance().isConnected());
    // A counter in place of the loader shows how often the finish asks for the templates, without
    // storing any.
    int templateLoads = 0;
    SubsystemEntries::shared().registerEntry(SubsystemEntries::Entry::LoadDefaultTemplates, [&templateLoads] { ++templateLoads; });
    // An entry that does nothing, so a request to start the monitor has no effect on the test.
    SubsystemEntries::shared().registerEntry(SubsystemEntries::Entry::StartAppMonitor, [] {});
    JUVFirstRunController &assistant = JUVFirstRunController::sharedFirstRunController();
    assistant.prepareForStart();
    // The presets' defaults when none are set; the user's own card.
    QCOMPARE(assistant.content().value(u"defaultRate"_s).toDouble(), 50.0);
    QCOMPARE(assistant.content().value(u"tax1"_s).toDouble(), 0.0);
    QCOMPARE(assistant.content().value(u"usersABName"_s).toString(), u"Cy Ray"_s);
    QCOMPARE(Defaults::standard().stringForKey(UserInfoTags::UsersABUniqueIDKey), program.cy.uniqueId);
    // The values differ from the starting 50 and 0, so finding 80 and 7.5 stored later proves that
    // the finish wrote what was entered.
    assistant.findChild<QDoubleSpinBox *>(u"defaultRate"_s)->setValue(80);
    assistant.findChild<QDoubleSpinBox *>(u"tax1"_s)->setValue(7.5);
    std::unique_ptr<QMimeData> bob(program.cards({program.bob}));
    QVERIFY(assistant.acceptDroppedCards(bob.get()));
    assistant.show();
    while (assistant.currentId() != Page::FinishPage)
        assistant.next();
    QCOMPARE(assistant.button(QWizard::FinishButton)->text(), u"Done"_s);
    assistant.button(QWizard::FinishButton)->click();
    QVERIFY(!assistant.isVisible());

    const QVariantMap rates = CustomJobEvents::defaultRateInfo();
    QCOMPARE(rates.value(CustomJobEvents::DefaultRateKey).toDouble(), 80.0);
    QCOMPARE(rates.value(CustomJobEvents::DefaultTaxRate1Key).toDouble(), 7.5);
    QVERIFY(CustomJobEvents::useDefaultRate());
    QVERIFY(CustomJobEvents::useDefaultTaxRates());
    QCOMPARE(templateLoads, 1);
    // Bob became a client of the service.
    QTRY_VERIFY(ClientAddressBook::book().isMember(ClientAddressBook::clientsGroup()->uniqueId, program.bob.uniqueId));
    // Asked once, and never again; the note names the two controls that start the monitor.
    QCOMPARE(program.alerts.titles, QStringList{u"Document Monitor"_s});
    QVERIFY(program.alerts.texts.first().contains(u"Start it from its window, which the toolbar item \"Doc. Monitor\" opens."_s));
    // A second full run through the finish must add no title to the recorded alerts, so the list
    // still holds the single one from the first run.
    assistant.prepareForStart();
    assistant.show();
    while (assistant.currentId() != Page::FinishPage)
        assistant.next();
    assistant.button(QWizard::FinishButton)->click();
    QCOMPARE(program.alerts.titles, QStringList{u"Document Monitor"_s});
}

// The service's templates as "name/kind", sorted.
QStringList storedTemplates()
{
    // A failed request becomes the entry "no answer", which keeps it apart from a service that
    // answers with no templates.
    const std::optional<QList<JUVTemplatePtr>> listed = NetClientController::sharedInstance().gateway().templates();
    if (!listed)
        return {u"no answer"_s};
    QStringList stored;
    for (const JUVTemplatePtr &item : *listed)
        stored.append(u"%1/%2"_s.arg(item->name()).arg(item->templateType()));
    // Sorting makes the comparisons independent of the order in which the service lists the
    // templates.
    stored.sort();
    return stored;
}

void TestFirstRun::finishStoresTheDefaultTemplates_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");

    // Already in sorted order, as storedTemplates() returns them. The number after the slash is
    // the template type.
    const QStringList defaults{u"Basic Invoice/0"_s, u"Basic Report/1"_s, u"Basic Statement/2"_s, u"Estimate/0"_s, u"Modern Invoice/0"_s};
    QTest::newRow("a new data folder") << QStringList() << defaults;
    // The stored one must be recognized, leaving five templates and not six.
    QTest::newRow("one of them stored already") << QStringList{u"Estimate/0"_s} << defaults;
    // Name and type count together: "Estimate/1" does not stand in for "Estimate/0", so both exist
    // afterwards and six are stored.
    QTest::newRow("its name as another kind") << QStringList{u"Estimate/1"_s} << (QStringList(defaults) << u"Estimate/1"_s);
    QTest::newRow("a template of the user's own") << QStringList{u"Mine/0"_s} << (QStringList(defaults) << u"Mine/0"_s);
}

// The entry the client program registers for the template library: a finished first run
// leaves each default template stored once, also when run again.
void TestFirstRun::finishStoresTheDefaultTemplates()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    FirstRunProgram program;
    AppController controller({});
    ScopedHook<UserInterfaceServices> recording(program.alerts);
    QVERIFY(connectedWithTheTemplateLoader(controller));
    for (const QString &stored : std::as_const(before)) {
        const JUVTemplatePtr made = JUVTemplate::create();
        // The text splits at the slash: "Estimate/1" gives the name "Estimate" and the type 1.
        made->setName(stored.section(u'/', 0, 0));
        made->setTemplateType(stored.section(u'/', 1).toInt());
        QVERIFY(NetClientController::sharedInstance().gateway().insertNewTemplate(made->dictionaryToSendToServer()));
    }
    // Shows that the templates just inserted are there and that connecting alone has not stored
    // the defaults.
    QCOMPARE(storedTemplates().size(), before.size());
    // Rows append their extra template at the end, but "Estimate/1" belongs between "Estimate/0"
    // and "Modern Invoice/0" in the sorted answer.
    after.sort();
    JUVFirstRunController &assistant = JUVFirstRunController::sharedFirstRunController();
    // The second pass asks for the defaults while they are stored already; a loader that did not
    // look first would leave duplicates.
    for (int run = 0; run < 2; ++run) {
        assistant.prepareForStart();
        assistant.show();
        while (assistant.currentId() != Page::FinishPage)
            assistant.next();
        assistant.button(QWizard::FinishButton)->click();
        QCOMPARE(storedTemplates(), after);
    }
}

void TestFirstRun::skippingStoresTheDefaultTemplates_data()
{
    QTest::addColumn<QString>("ending");
    QTest::newRow("Cancel on the first page") << u"cancel"_s;
    QTest::newRow("Escape on the rates page") << u"escape"_s;
    QTest::newRow("the window closed") << u"close"_s;
}

// The assistant is shown once: one who leaves it unfinished still has the default
// templates to bill with.
void TestFirstRun::skippingStoresTheDefaultTemplates()
{
    QFETCH(QString, ending);
    FirstRunProgram program;
    AppController controller({});
    ScopedHook<UserInterfaceServices> recording(program.alerts);
    QVERIFY(connectedWithTheTemplateLoader(controller));
    // Starting from none, whatever is stored at the end must come from leaving the assistant.
    QCOMPARE(storedTemplates(), QStringList());
    JUVFirstRunController &assistant = JUVFirstRunController::sharedFirstRunController();
    assistant.prepareForStart();
    assistant.show();
    QVERIFY(QTest::qWaitForWindowExposed(&assistant));
    // Each ending leaves by a different route: the wizard's button, a key press on a later page,
    // and closing the window itself.
    if (ending == u"cancel"_s) {
        assistant.button(QWizard::CancelButton)->click();
    } else if (ending == u"escape"_s) {
        assistant.next();
        QCOMPARE(assistant.currentId(), int(Page::RatesPage));
        QTest::keyClick(&assistant, Qt::Key_Escape);
    } else {
        assistant.close();
    }
    QTRY_VERIFY(!assistant.isVisible());
    QCOMPARE(storedTemplates(), (QStringList{u"Basic Invoice/0"_s, u"Basic Report/1"_s, u"Basic Statement/2"_s, u"Estimate/0"_s, u"Modern Invoice/0"_s}));
}

void TestFirstRun::notConnectedMayLeaveToRelaunch_data()
{
    // The index of the button chosen in the alert; the row names are the buttons' titles.
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("shownAgain");

    QTest::newRow("I'll Quit and Relaunch") << 0 << true;
    QTest::newRow("Continue Without Upgrading Templates") << 1 << false;
}

void TestFirstRun::notConnectedMayLeaveToRelaunch()
{
    QFETCH(int, answer);
    QFETCH(bool, shownAgain);
    FirstRunProgram program;
    Defaults &defaults = Defaults::standard();
    // Set beforehand so that finding it false later proves that the assistant cleared it, and
    // finding it true that it was left alone.
    defaults.setValue(JUVFirstRunController::ShellShownKey, true);
    program.alerts.answer = answer;
    // A network client with no server.
    AppController controller(AppController::Options{true});
    ScopedHook<UserInterfaceServices> recording(program.alerts);
    JUVFirstRunController &assistant = JUVFirstRunController::sharedFirstRunController();
    assistant.prepareForStart();
    QCOMPARE(program.alerts.titles, QStringList{u"Not Connected to Server"_s});
    // The key the shell reads brings the assistant back at the next launch.
    QCOMPARE(defaults.boolForKey(JUVFirstRunController::ShellShownKey), !shownAgain);
    // With answer 0 this key holds a value and the shell's key is false; with answer 1 it stays
    // unset and the shell's key stays true.
    QCOMPARE(defaults.objectForKey(JUVFirstRunController::UpgradeCompleteKey).isValid(), shownAgain);
    // Leaving stops the set-up: no card taken, no clients listed.
    QCOMPARE(assistant.clientsToAdd().isEmpty(), shownAgain);
}

void TestFirstRun::upgradingUserGoesOnToTheUpgrade()
{
    FirstRunProgram program;
    QVERIFY(!JUVFirstRunController::upgradingUser());
    // People in the address book do not make an upgrading user, as the check before this shows;
    // one stored project does.
    ClientFixture::storedProject(u"Old"_s);
    QVERIFY(JUVFirstRunController::upgradingUser());
    AppController controller({});
    ScopedHook<UserInterfaceServices> recording(program.alerts);
    controller.start();
    int refreshes = 0;
    // Counts the requests to refresh the templates, so the test can tell that finishing the
    // upgrade page makes exactly one.
    SubsystemEntries::shared().registerEntry(SubsystemEntries::Entry::RefreshTemplates, [&refreshes] { ++refreshes; });
    JUVFirstRunController &assistant = JUVFirstRunController::sharedFirstRunController();
    assistant.prepareForStart();
    assistant.show();
    // For an upgrading user the finish page is not the last, so the loop stops by page id, and the
    // Next button there leads on to the upgrade.
    while (assistant.currentId() != Page::FinishPage)
        assistant.next();
    QCOMPARE(assistant.button(QWizard::NextButton)->text(), u"Continue..."_s);
    assistant.next();
    QCOMPARE(assistant.currentId(), int(Page::UpgradePage));
    grabLightAndDark(assistant, u"firstrun-upgrade"_s);
    assistant.button(QWizard::FinishButton)->click();
    QCOMPARE(refreshes, 1);
    // The project is still stored, so this holds only if finishing has recorded that the upgrade
    // is done.
    QVERIFY(!JUVFirstRunController::upgradingUser());
}

void TestFirstRun::grabs()
{
    FirstRunProgram program;
    ClientAddressBook::book().setMe(program.cy.uniqueId);
    AppController controller({});
    ScopedHook<UserInterfaceServices> recording(program.alerts);
    controller.start();
    JUVFirstRunController &assistant = JUVFirstRunController::sharedFirstRunController();
    assistant.prepareForStart();
    std::unique_ptr<QMimeData> bob(program.cards({program.bob}));
    assistant.acceptDroppedCards(bob.get());
    // A fixed size keeps the pictures the same size from run to run.
    assistant.resize(620, 460);
    assistant.show();
    QVERIFY(QTest::qWaitForWindowExposed(&assistant));
    // The names must follow the page order, since each picture is taken before moving on. After
    // "finish" there is no further page, and next() stays where it is.
    for (const QString &name : {u"card"_s, u"rates"_s, u"clients"_s, u"finish"_s}) {
        grabLightAndDark(assistant, u"firstrun-"_s + name);
        assistant.next();
    }
}

QTEST_MAIN(TestFirstRun)
#include "tst_firstrun.moc"
