#include "foundation/plist/PropertyList.h"
#include "model/store/StoredDictionary.h"

#include <QTest>
#include <QThread>

#include <array>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

const QStringList LookedFor{u"alpha"_s, u"beta"_s, u"gamma"_s, u"delta"_s, u"epsilon"_s, u"zeta"_s};

// What a listed dictionary answers for each key must be the very value the map holds
// under it, or nothing where the map holds none.
void expectTheMapsAnswers(const QVariantMap &values, const QStringList &keys)
{
    const StoredDictionary listed(values, "test", StoredDictionary::Listed);
    for (const QString &key : keys) {
        const auto it = values.constFind(key);
        const QVariant *expected = it == values.cend() ? nullptr : &*it;
        QVERIFY2(listed.value(key) == expected, qPrintable(key));
        QCOMPARE(listed.contains(key), expected != nullptr);
    }
}

QVariantMap mapOf(const QStringList &keys)
{
    QVariantMap values;
    for (const QString &key : keys)
        values.insert(key, key.size());
    return values;
}

QVariantList readXml(const QByteArray &xml)
{
    const std::optional<QVariant> read = PropertyList::fromData(xml);
    return read ? read->toList() : QVariantList();
}

} // namespace

using Dictionaries = std::function<QList<QVariantMap>()>;
Q_DECLARE_METATYPE(Dictionaries)

// A listed dictionary finds its keys by numbers that its thread gives the keys looked for,
// and keeps its answers by where a key's characters lie: it must answer as the map does
// whatever copies of the keys it meets, in whatever order keys are first looked for.
class TestStoredDictionary : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answersAsTheMapDoes_data()
    {
        QTest::addColumn<Dictionaries>("dictionaries");
        QTest::addColumn<QStringList>("keys");
        // One copy of each key for all the file's dictionaries, which lack some keys.
        QTest::newRow("read from a file") << Dictionaries([] {
            const QVariantList read = readXml("<plist><array>"
                                              "<dict><key>alpha</key><integer>1</integer><key>beta</key><string>b</string></dict>"
                                              "<dict><key>beta</key><integer>2</integer><key>gamma</key><true/><key>other</key><real>1.5</real></dict>"
                                              "<dict><key>alpha</key><integer>3</integer><key>zeta</key><string/></dict>"
                                              "</array></plist>");
            QList<QVariantMap> maps;
            for (const QVariant &map : read)
                maps.append(map.toMap());
            return maps;
        }) << LookedFor;
        // Each key first looked for after the dictionaries before it were listed.
        QTest::newRow("keys first looked for later") << Dictionaries([] {
            return QList<QVariantMap>{mapOf({u"eta"_s}), mapOf({u"eta"_s, u"theta"_s}), mapOf({u"iota"_s, u"theta"_s}), mapOf({})};
        }) << QStringList{u"eta"_s, u"theta"_s, u"iota"_s, u"kappa"_s};
        // Every dictionary with its own copies of the texts, the numbered keys among others.
        QTest::newRow("other copies of the texts") << Dictionaries([] {
            QList<QVariantMap> maps;
            for (int i = 0; i < 50; ++i) {
                QVariantMap values;
                for (int k = i % 3; k < LookedFor.size(); k += 2)
                    values.insert(QString(LookedFor[k].constData(), LookedFor[k].size()), k);
                values.insert(u"unknown%1"_s.arg(i), i);
                maps.append(values);
            }
            return maps;
        }) << LookedFor;
        // More key copies than are kept at once, all alive, so none lies where another lay.
        QTest::newRow("more copies than are kept") << Dictionaries([] {
            QList<QVariantMap> maps;
            for (int i = 0; i < 400; ++i)
                maps.append(mapOf({QString(LookedFor[i % 6].constData(), LookedFor[i % 6].size()), u"unknown%1"_s.arg(i), u"alpha"_s + QString::number(i)}));
            return maps;
        }) << LookedFor;
    }

    void answersAsTheMapDoes()
    {
        QFETCH(Dictionaries, dictionaries);
        QFETCH(QStringList, keys);
        const QList<QVariantMap> maps = dictionaries();
        QVERIFY(!maps.isEmpty());
        for (int round = 0; round < 2; ++round) {
            for (const QVariantMap &values : maps)
                expectTheMapsAnswers(values, keys);
        }
    }

    // The last listing serves the same map listed again, but not for keys numbered since,
    // nor for a copy changed since.
    void sameDictionaryListedAgain()
    {
        const QVariantMap values = mapOf({u"lambda"_s, u"mu"_s, u"alpha"_s});
        {
            const StoredDictionary first(values, "test", StoredDictionary::Listed);
            QVERIFY(first.value(u"lambda"_s) == &*values.constFind(u"lambda"_s));
        }
        expectTheMapsAnswers(values, {u"lambda"_s, u"mu"_s, u"alpha"_s, u"nu"_s});
        QVariantMap changed = values;
        changed.insert(u"mu"_s, 5);
        changed.remove(u"alpha"_s);
        expectTheMapsAnswers(changed, {u"lambda"_s, u"mu"_s, u"alpha"_s, u"nu"_s});
        QCOMPARE(StoredDictionary(changed, "test", StoredDictionary::Listed).integer(u"mu"_s), 5);
        expectTheMapsAnswers(values, {u"lambda"_s, u"mu"_s, u"alpha"_s, u"nu"_s});
    }

    // Characters a key does not own can change at the same place: a key of raw data in the
    // dictionary, and one looked for, each rewritten to another text of the same length.
    void rawKeysRewrittenInPlace()
    {
        std::array<char16_t, 5> inMap{u'a', u'l', u'p', u'h', u'a'};
        std::array<char16_t, 5> lookedFor{u'a', u'l', u'p', u'h', u'a'};
        const auto raw = [](const std::array<char16_t, 5> &text) { return QString::fromRawData(reinterpret_cast<const QChar *>(text.data()), 5); };
        {
            const QVariantMap values{{raw(inMap), 1}};
            expectTheMapsAnswers(values, {raw(lookedFor), u"omega"_s});
        }
        std::copy_n(u"omega", 5, inMap.begin());
        {
            const QVariantMap values{{raw(inMap), 2}};
            expectTheMapsAnswers(values, {raw(lookedFor), u"omega"_s, u"alpha"_s});
            std::copy_n(u"omega", 5, lookedFor.begin());
            expectTheMapsAnswers(values, {raw(lookedFor), u"alpha"_s});
        }
    }

    // The numbers are each thread's own: a dictionary listed on one thread and read on
    // another answers as the map does.
    void readOnAnotherThread()
    {
        const QVariantMap values = mapOf({u"beta"_s, u"gamma"_s});
        expectTheMapsAnswers(values, LookedFor);
        const StoredDictionary listed(values, "test", StoredDictionary::Listed);
        QList<const QVariant *> answers;
        QThread *thread = QThread::create([&] {
            for (const QString &key : {u"gamma"_s, u"alpha"_s, u"beta"_s})
                answers.append(listed.value(key));
        });
        thread->start();
        QVERIFY(thread->wait(10'000));
        delete thread;
        QCOMPARE(answers, (QList<const QVariant *>{&*values.constFind(u"gamma"_s), nullptr, &*values.constFind(u"beta"_s)}));
    }
};

QTEST_GUILESS_MAIN(TestStoredDictionary)
#include "tst_storeddictionary.moc"
