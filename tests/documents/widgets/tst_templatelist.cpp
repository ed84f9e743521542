/*
 * Checks how a client's template library sorts pushed templates and splits them into invoices,
 * reports and statements. The table tests put an order into the defaults, hand templates straight
 * to a local library and compare the resulting names. The last test instead runs a same-machine
 * service and its connection, so that changes reach the shared library as pushes. Defaults and
 * shared instances outlive a single test, so the setup and teardown around each one clear them and
 * supply a temporary data folder.
 */
#include "documents/widgets/TemplatesWindowController.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/Client.h"
#include "model/clients/ClientList.h"
#include "model/templates/JUVTemplate.h"
#include "model/templates/JUVTemplateList.h"
#include "network/client/NetClientController.h"
#include "network/client/NetClientGateway.h"
#include "network/service/ServerController.h"

#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// A template's identifier, of the form the service takes, made from its name.
QString idOf(const QString &name)
{
    // A version 5 UUID is computed from its input, so a name gives the same identifier on each
    // call. Tests can therefore work out the identifier of a template from its name alone, without
    // holding the template.
    return QUuid::createUuidV5(QUuid(), name).toString(QUuid::WithoutBraces).toUpper();
}

// One pushed template: "name:type:index".
JUVTemplatePtr templateOf(const QString &description)
{
    // The name may not contain a colon, and all three parts must be there, since at() requires a
    // valid index. A type or index that is no number would quietly become 0.
    const QStringList parts = description.split(u':');
    JUVTemplatePtr made = JUVTemplate::create();
    made->setName(parts.at(0));
    made->setTemplateType(parts.at(1).toInt());
    made->setIndex(parts.at(2).toInt());
    made->setUniqueIdentifier(idOf(parts.at(0)));
    made->setRTFData("{\\rtf1 " + parts.at(0).toUtf8() + '}');
    return made;
}

QStringList names(const QList<JUVTemplatePtr> &templates)
{
    // The list's order is kept, so comparing the result checks the sorting as well as which
    // templates are present.
    QStringList found;
    for (const auto &each : templates)
        found.append(each->name());
    return found;
}

} // namespace

// The client's template list: the order the user gave the library kept over pushes, the
// lists other windows read, and the menu of invoice templates.
class TestTemplateList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and, for a table test, before each row, so no
    // row sees the folder or stored order of the row before.
    void init()
    {
        m_root.emplace();
        Defaults::standard().setValue(DataFolder::RootDirectoryKey, m_root->path());
        Defaults::standard().removeObjectForKey(TemplatesWindowController::TemplateOrderKey);
    }

    void cleanup()
    {
        // Qt Test runs this after a failed test too. The shared instances are dropped while the
        // data folder and the defaults key naming it still exist; the folder itself goes last.
        TemplatesWindowController::resetSharedTemplatesController();
        NetClientController::resetSharedInstance();
        ServerController::resetSharedInstance();
        JUVTemplateList::resetSharedTemplateList();
        ClientList::resetSharedInstance();
        Client::removeAllClients();
        Defaults::standard().removeObjectForKey(TemplatesWindowController::TemplateOrderKey);
        Defaults::standard().removeObjectForKey(DataFolder::RootDirectoryKey);
        // Destroying the QTemporaryDir deletes the folder with its contents.
        m_root.reset();
    }

    void wholeList_data()
    {
        // Each entry is "name:type:index". The expected columns show the types: 0 is listed as an
        // invoice, 1 as a report and 2 as a statement.
        QTest::addColumn<QStringList>("pushed");
        QTest::addColumn<QStringList>("storedOrder"); // "name:index"
        QTest::addColumn<QStringList>("orderedInvoices");
        QTest::addColumn<QStringList>("reports");
        QTest::addColumn<QStringList>("statements");

        // With no stored order the pushed index decides: Estimate has 0 and Basic 1, so Estimate
        // comes first although it was pushed third.
        QTest::newRow("the pushed places") << QStringList{u"Basic:0:1"_s, u"Sales:1:0"_s, u"Estimate:0:0"_s, u"Monthly:2:2"_s} << QStringList()
                                           << QStringList{u"Estimate"_s, u"Basic"_s} << QStringList{u"Sales"_s} << QStringList{u"Monthly"_s};
        QTest::newRow("the stored order wins") << QStringList{u"Basic:0:0"_s, u"Estimate:0:1"_s, u"Web:0:2"_s}
                                               << QStringList{u"Web:0"_s, u"Basic:1"_s, u"Estimate:2"_s} << QStringList{u"Web"_s, u"Basic"_s, u"Estimate"_s}
                                               << QStringList() << QStringList();
        // Entries without a template are skipped; templates not named keep their place.
        QTest::newRow("stored order of gone and new templates")
            << QStringList{u"Basic:0:1"_s, u"Fresh:0:3"_s, u"Estimate:0:2"_s} << QStringList{u"Gone:0"_s, u"Estimate:0"_s}
            << QStringList{u"Estimate"_s, u"Basic"_s, u"Fresh"_s} << QStringList() << QStringList();
        // Equal places keep the order of the push.
        QTest::newRow("equal places") << QStringList{u"B:0:0"_s, u"A:0:0"_s} << QStringList() << QStringList{u"B"_s, u"A"_s} << QStringList() << QStringList();
        // Even an empty push must be announced once, as the shared checks in the test body demand.
        QTest::newRow("nothing") << QStringList() << QStringList() << QStringList() << QStringList() << QStringList();
    }

    void wholeList()
    {
        QFETCH(QStringList, pushed);
        QFETCH(QStringList, storedOrder);
        QFETCH(QStringList, orderedInvoices);
        QFETCH(QStringList, reports);
        QFETCH(QStringList, statements);

        QVariantList order;
        for (const QString &entry : storedOrder)
            order.append(QVariantMap{{u"uniqueIdentifier"_s, QVariant(idOf(entry.section(u':', 0, 0)))}, {u"index"_s, entry.section(u':', 1).toInt()}});
        // A row without a stored order leaves the key unset, as init() left it, rather than
        // storing an empty list.
        if (!order.isEmpty())
            Defaults::standard().setValue(TemplatesWindowController::TemplateOrderKey, order);

        TemplatesWindowController library;
        // Counts the notifications sent by this library only, as the observer is registered with
        // it as the sender.
        int announced = 0;
        auto observer = NotificationCenter::defaultCenter().addObserver(this, TemplatesWindowController::MenuChangedNotification, &library,
                                                                        [&](const Notification &) { ++announced; });
        QList<JUVTemplatePtr> templates;
        for (const QString &each : pushed)
            templates.append(templateOf(each));
        library.setTemplates(templates);

        QCOMPARE(announced, 1);
        QCOMPARE(names(library.orderedInvoiceTemplates()), orderedInvoices);
        QCOMPARE(names(library.reportTemplates()), reports);
        QCOMPARE(names(library.statementTemplates()), statements);
        // The index counts within the sorted invoices, not the whole list, and one past the last
        // gives null. With no invoices this asks for index 0, which is why the next check must not
        // dereference the result then.
        QCOMPARE(library.templateAtIndex(orderedInvoices.size()), nullptr);
        if (!orderedInvoices.isEmpty())
            QCOMPARE(library.templateAtIndex(0)->name(), orderedInvoices.first());

        // None empties the list, as a lost connection does.
        library.setTemplates(std::nullopt);
        QVERIFY(library.templates().isEmpty());
        // Emptying the list is announced like any other change, even when it was empty already.
        QCOMPARE(announced, 2);
        NotificationCenter::defaultCenter().removeObserver(observer);
    }

    // A damaged stored order names no place: its entries are skipped, equal places keep
    // the pushed order, and every template stays listed.
    void damagedStoredOrder_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QStringList>("orderedInvoices");

        // Builds one stored entry. An invalid QVariant, written {} in the rows, leaves its key out
        // altogether, while an empty string is valid and is stored as an empty identifier.
        const auto place = [](const QVariant &identifier, const QVariant &index) {
            QVariantMap entry;
            if (identifier.isValid())
                entry.insert(u"uniqueIdentifier"_s, identifier);
            if (index.isValid())
                entry.insert(u"index"_s, index);
            return QVariant(entry);
        };
        QTest::newRow("no list") << QVariant(u"Basic"_s) << QStringList{u"Basic"_s, u"Estimate"_s, u"Web"_s};
        // Only the third entry counts and moves Web from 2 to 0. Basic also has 0 and was pushed
        // earlier, so it stays ahead of Web, and Estimate follows with 1.
        QTest::newRow("entries without identifier") << QVariant(QVariantList{place({}, 0), place(u""_s, 0), place(idOf(u"Web"_s), 0)})
                                                    << QStringList{u"Basic"_s, u"Web"_s, u"Estimate"_s};
        // Web lacks an index, Basic has text for one, and the last entry is no map at all, so the
        // pushed places 0, 1 and 2 remain.
        QTest::newRow("entries without a number") << QVariant(QVariantList{place(idOf(u"Web"_s), {}), place(idOf(u"Basic"_s), u"last"_s), u"junk"_s})
                                                  << QStringList{u"Basic"_s, u"Estimate"_s, u"Web"_s};
        QTest::newRow("equal places") << QVariant(QVariantList{place(idOf(u"Web"_s), 1), place(idOf(u"Basic"_s), 1), place(idOf(u"Estimate"_s), 1)})
                                      << QStringList{u"Basic"_s, u"Estimate"_s, u"Web"_s};
    }

    void damagedStoredOrder()
    {
        QFETCH(QVariant, stored);
        QFETCH(QStringList, orderedInvoices);

        // The value is stored exactly as the row gives it, so it need not even be a list.
        Defaults::standard().setValue(TemplatesWindowController::TemplateOrderKey, stored);
        TemplatesWindowController library;
        library.setTemplates(QList<JUVTemplatePtr>{templateOf(u"Basic:0:0"_s), templateOf(u"Estimate:0:1"_s), templateOf(u"Web:0:2"_s)});
        QCOMPARE(names(library.orderedInvoiceTemplates()), orderedInvoices);
    }

    // The library as the connection's receiver: the service's pushes of a new template, a
    // changed one and the whole list, with the order the user gave written and kept.
    void pushesOfTheService()
    {
        JUVTemplateList::resetSharedTemplateList();
        // This is the list on the service's side; the library under test has to receive it through
        // the connection.
        JUVTemplateList::sharedTemplateList().setTemplates({templateOf(u"Basic:0:0"_s), templateOf(u"Estimate:0:1"_s)});
        ServerController::sharedInstance().setupSameMachineService();
        const ScopedHook<TemplateLibraryReceiver> receiver(TemplatesWindowController::sharedTemplatesController());
        NetClientController &connection = NetClientController::sharedInstance();
        QVERIFY(connection.setUpForSameMachine());
        TemplatesWindowController &library = TemplatesWindowController::sharedTemplatesController();
        QVERIFY(library.refreshTemplates());
        // QTRY_COMPARE keeps the event loop running until the values match or time runs out, so
        // the push may arrive after the request returns. The extra parentheses stop the macro from
        // splitting the braced list at its commas.
        QTRY_COMPARE(names(library.orderedInvoiceTemplates()), (QStringList{u"Basic"_s, u"Estimate"_s}));

        // A new template goes first, and the order is written.
        const JUVTemplatePtr fresh = templateOf(u"Fresh:0:7"_s);
        // The template carries index 7, which by itself would sort it last, yet it has to appear
        // first.
        QVERIFY(connection.gateway().insertNewTemplate(fresh->dictionaryToSendToServer()));
        QTRY_COMPARE(names(library.orderedInvoiceTemplates()), (QStringList{u"Fresh"_s, u"Basic"_s, u"Estimate"_s}));
        const QVariantList written = Defaults::standard().arrayForKey(TemplatesWindowController::TemplateOrderKey);
        // The written order covers the whole list, not just the newcomer: three entries, with
        // Fresh first and index 2 on the last.
        QCOMPARE(written.size(), 3);
        QCOMPARE(written.first().toMap().value(u"uniqueIdentifier"_s).toString(), fresh->uniqueIdentifier());
        QCOMPARE(written.last().toMap().value(u"index"_s).toInt(), 2);

        // A changed template keeps its place.
        QVariantMap renamed = library.templateAtIndex(1)->dictionaryToSendToServer();
        // Only the name changes. The identifier is still the one made from "Basic", which is how
        // the replacement finds its template and the template its stored place at index 1.
        renamed.insert(u"name"_s, u"Plain"_s);
        QVERIFY(connection.gateway().replaceTemplateWithId(idOf(u"Basic"_s), renamed));
        QTRY_COMPARE(names(library.orderedInvoiceTemplates()), (QStringList{u"Fresh"_s, u"Plain"_s, u"Estimate"_s}));

        // The whole list again keeps the order the user gave, whatever the service sends.
        QVERIFY(library.refreshTemplates());
        QTRY_COMPARE(library.templates().size(), 3);
        QCOMPARE(names(library.orderedInvoiceTemplates()), (QStringList{u"Fresh"_s, u"Plain"_s, u"Estimate"_s}));
    }

private:
    // Optional because a QTemporaryDir creates its folder when constructed and cannot be copied;
    // this way each test can make and destroy its own.
    std::optional<QTemporaryDir> m_root;
};

// Supplies main(), which creates the application object and runs the slots. The moc output is
// included below because the Q_OBJECT class is declared in a source file, not a header.
QTEST_MAIN(TestTemplateList)
#include "tst_templatelist.moc"
