/*
 * Compares what each model object writes into its dictionary with the table of keys and kinds that
 * stored files are checked against. A row pairs a table with a writer, which builds an object,
 * fills its text keys from that table and returns its dictionary. The comparison goes both ways,
 * from table to dictionary and back. A second test makes sure that a table lists no key twice.
 */
#include "ClientTestSupport.h"

#include "model/clients/ClientGroup.h"
#include "model/clients/ClientKeys.h"
#include "model/projects/Project.h"
#include "model/projects/ProjectKeys.h"
#include "model/projects/ProjectToDo.h"
#include "model/projects/ProjectToDoKeys.h"
#include "model/store/StoredForm.h"

#include <QTest>

#include <functional>
#include <span>

using namespace Qt::StringLiterals;

namespace {
using Table = std::span<const StoredForm::KeyKind>;
// Writes the stored dictionary of an object whose text keys of the table all hold a text.
using Writer = std::function<QVariantMap(Table)>;

// Sets the texts through key-value access, so a text key added to a table is filled without a
// change here. Unset texts can be missing from a dictionary, as a to-do's assignee is, and each
// text names its key.
template<typename Object>
void fillTexts(Object &object, Table table)
{
    for (const StoredForm::KeyKind &entry : table) {
        if (entry.kind == StoredForm::Kind::String)
            object.takeValueForKey(QVariant(u"text of "_s + entry.key), entry.key);
    }
}
} // namespace

// Needed for a type to serve as a test data column, and it has to stand outside any namespace.
Q_DECLARE_METATYPE(Table)
Q_DECLARE_METATYPE(Writer)

// The key tables are what the stored-form check holds a file to: a key that the writer
// writes and the table leaves out would go unchecked when the file is read back.
class TestStoredKeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writtenKeysAreCheckedWithTheirKinds_data()
    {
        QTest::addColumn<Table>("table");
        QTest::addColumn<Writer>("write");
        QTest::newRow("to-do") << Table(ProjectToDoKeys::Stored) << Writer([](Table table) {
            ProjectToDo toDo;
            fillTexts(toDo, table);
            return toDo.dictionary();
        });
        QTest::newRow("project") << Table(ProjectKeys::Stored) << Writer([](Table table) {
            Project project;
            fillTexts(project, table);
            // Gives the project a to-do, so that its list has something to write.
            project.insertInToDos(std::make_shared<ProjectToDo>(), 0);
            return project.dictionary();
        });
        QTest::newRow("client") << Table(ClientKeys::Stored) << Writer([](Table table) {
            const auto client = std::make_shared<Client>();
            fillTexts(*client, table);
            return client->dictionary();
        });
        QTest::newRow("client group") << Table(ClientGroupKeys::Stored) << Writer([](Table table) {
            ClientGroup group;
            fillTexts(group, table);
            return group.dictionary();
        });
        // This writer ignores the table and fills no texts; it only puts one client in the list.
        QTest::newRow("clients file") << Table(ClientListKeys::Stored) << Writer([](Table) {
            ClientList list;
            list.insertInClients(std::make_shared<Client>(), 0);
            return list.dictionary();
        });
    }

    void writtenKeysAreCheckedWithTheirKinds()
    {
        QFETCH(Table, table);
        QFETCH(Writer, write);
        // Made before write() runs, since that call builds the model objects, and kept until the
        // checks are done.
        const ClientFixture fixture;
        const QVariantMap written = write(table);
        // Only text keys must be present, because only those were given a value by fillTexts().
        for (const StoredForm::KeyKind &entry : table) {
            if (entry.kind == StoredForm::Kind::String)
                QVERIFY2(written.contains(entry.key), qPrintable(entry.key + u" is never written"_s));
        }
        for (auto it = written.cbegin(); it != written.cend(); ++it) {
            const auto entry = std::find_if(table.begin(), table.end(), [&it](const StoredForm::KeyKind &e) { return e.key == it.key(); });
            // Has to come before the kind check: on failure it leaves the function, so the end
            // iterator is never dereferenced.
            QVERIFY2(entry != table.end(), qPrintable(it.key() + u" is written but not checked"_s));
            QVERIFY2(StoredForm::hasKind(*it, entry->kind), qPrintable(it.key() + u" is written as "_s + QString::fromLatin1(it->typeName())));
        }
    }

    // The lookup in the test above stops at the first entry for a key, so a second one with
    // another kind would go unnoticed there.
    void tablesNameEachKeyOnce_data()
    {
        QTest::addColumn<Table>("table");
        QTest::newRow("to-do") << Table(ProjectToDoKeys::Stored);
        QTest::newRow("project") << Table(ProjectKeys::Stored);
        QTest::newRow("client") << Table(ClientKeys::Stored);
        QTest::newRow("client group") << Table(ClientGroupKeys::Stored);
        QTest::newRow("clients file") << Table(ClientListKeys::Stored);
    }

    void tablesNameEachKeyOnce()
    {
        QFETCH(Table, table);
        QSet<QString> seen;
        for (const StoredForm::KeyKind &entry : table) {
            QVERIFY2(!seen.contains(entry.key), qPrintable(entry.key));
            seen.insert(entry.key);
        }
    }
};

QTEST_GUILESS_MAIN(TestStoredKeys)
#include "tst_storedkeys.moc"
