/*
 * Runs a service over a known set of preferences and compares what a peer is told with what
 * Defaults holds. A Session empties the keys, starts the service and offers its server member for
 * the peer's calls. The options rows store a value directly and ask the service how it reads it;
 * the preference rows write through the service, then check both the store and the value read
 * back. Values for a row must be set after its Session is built, because the constructor clears
 * them.
 */
#include "NetTestSupport.h"

#include "foundation/DataFolder.h"
#include "foundation/Defaults.h"

#include <QtTest>

namespace {

const QString ToDoState = QStringLiteral("usersUseToDoItemsState");
const QString PresetState = QStringLiteral("usersUseCustomJobEventsState");
const QString LeaveOpen = QStringLiteral("leaveProjectsOpenAfterInvoicing");

// The defaults the tests touch, put back as they were when a test ends.
struct Session : ServiceClient
{
    Session()
    {
        // The values are read before the first removal. A key with nothing stored is kept as an
        // invalid QVariant, which tells the destructor to remove it again.
        for (const QString &key : keys())
            saved.insert(key, Defaults::standard().objectForKey(key));
        for (const QString &key : keys())
            Defaults::standard().removeObjectForKey(key);
        Defaults::standard().setValue(DataFolder::RootDirectoryKey, QStringLiteral("/srv/juvo"));
        start(false);
    }

    ~Session()
    {
        // Stopped first, so the service does not run on over the restored values.
        stop();
        for (auto it = saved.cbegin(); it != saved.cend(); ++it) {
            if (it.value().isValid())
                Defaults::standard().setValue(it.key(), it.value());
            else
                Defaults::standard().removeObjectForKey(it.key());
        }
    }

    // A key written by a new row belongs here too; otherwise its value outlives the row.
    static QStringList keys() { return {ToDoState, PresetState, LeaveOpen, QStringLiteral("compoundTaxes"), DataFolder::RootDirectoryKey}; }

    QVariantMap saved;
};

} // namespace

// The workgroup options and the preference values a peer may reach.
class TestServerOptionRequests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void options_data();
    void options();
    void preferenceValues_data();
    void preferenceValues();
};

void TestServerOptionRequests::options_data()
{
    QTest::addColumn<QVariant>("state");
    QTest::addColumn<bool>("on");

    QTest::newRow("absent") << QVariant() << false;
    QTest::newRow("0") << QVariant(0) << false;
    QTest::newRow("1") << QVariant(1) << true;
    QTest::newRow("2 is no") << QVariant(2) << false;
    QTest::newRow("the text 1 is no") << QVariant(QStringLiteral("1")) << false;
}

void TestServerOptionRequests::options()
{
    QFETCH(QVariant, state);
    QFETCH(bool, on);
    Session session;
    if (state.isValid()) {
        Defaults::standard().setValue(ToDoState, state);
        Defaults::standard().setValue(PresetState, state);
    }
    // valueOr(!on) makes a call without an answer fail: where on is false it yields true.
    QCOMPARE(session.server.usersUseServerToDoItems().valueOr(!on), on);
    QCOMPARE(session.server.usersUseCustomJobEvents().valueOr(!on), on);
    // An absent to-do option is written as off; the preset option is only read.
    QCOMPARE(Defaults::standard().objectForKey(ToDoState), state.isValid() ? state : QVariant(0));
    QCOMPARE(Defaults::standard().hasStoredValue(PresetState), state.isValid());
}

void TestServerOptionRequests::preferenceValues_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    // stored is what Defaults must hold after the write, read what the peer gets back. The data
    // folder keeps /srv/juvo while the peer gets nothing.
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QVariant>("read");

    const QVariant none;
    QTest::newRow("shared key") << LeaveOpen << QVariant(1) << QVariant(1) << QVariant(1);
    QTest::newRow("shared key, flag") << QStringLiteral("compoundTaxes") << QVariant(true) << QVariant(true) << QVariant(true);
    QTest::newRow("shared key, text") << LeaveOpen << QVariant(QStringLiteral("yes")) << none << none;
    QTest::newRow("no key") << QString() << QVariant(1) << none << none;
    // The service's own settings are neither set nor read by a peer.
    QTest::newRow("the data folder") << DataFolder::RootDirectoryKey << QVariant(QStringLiteral("/tmp/evil")) << QVariant(QStringLiteral("/srv/juvo")) << none;
}

void TestServerOptionRequests::preferenceValues()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QVariant, stored);
    QFETCH(QVariant, read);
    Session session;

    session.server.setPreferencesValue(value, key, QStringLiteral("me"));
    if (!key.isEmpty())
        QCOMPARE(Defaults::standard().objectForKey(key), stored);
    const QVariant answer = session.server.preferencesValueForKey(key, QStringLiteral("me")).valueOr(QVariant());
    QCOMPARE(answer.isValid(), read.isValid());
    // Compared as numbers, so a flag matches whether it returns as a bool or as 1.
    if (read.isValid())
        QCOMPARE(answer.toLongLong(), read.toLongLong());
}

QTEST_GUILESS_MAIN(TestServerOptionRequests)
#include "tst_serveroptionrequests.moc"
