// Loads the plug-in the way the desktop search does: through KFileMetaData's extractor
// collection, from QT_PLUGIN_PATH, for the type that the MIME package under XDG_DATA_HOME
// gives the item files. JUVO_ITEMS holds item files that the program's own writer made,
// JUVO_BINARY_ITEMS binary copies of them made by another writer (python's plistlib).

#include <KFileMetaData/ExtractorCollection>
#include <KFileMetaData/SimpleExtractionResult>

#include <QMimeDatabase>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace KFileMetaData;

namespace {
const QString ItemType = QStringLiteral("application/x-juvomditem");
// The projects that the item writer of the test suite saves.
const QString WebsiteId = QStringLiteral("5F3A3D22-0D51-4C4B-9E0B-2C1D6C6B7A01");
const QString GardenId = QStringLiteral("5F3A3D22-0D51-4C4B-9E0B-2C1D6C6B7A02");

QString itemFile(const char *folderVariable, const QString &identifier)
{
    return QString::fromLocal8Bit(qgetenv(folderVariable)) + QLatin1Char('/') + identifier + QStringLiteral(".juvomditem");
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray plist(const QByteArray &root)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">"
        + root + "</plist>\n";
}

void appendBigEndian(QByteArray &bytes, quint64 value, int size)
{
    for (int shift = (size - 1) * 8; shift >= 0; shift -= 8)
        bytes.append(char(value >> shift & 0xFF));
}

// A binary property list whose root dictionary holds "name" = "Deep" and, as "keywords",
// the first of `count` arrays, each holding `width` references to the next; the last one
// refers to `last` (`width` times), or is empty when `last` is negative.
QByteArray binaryArrays(int count, int width, int last)
{
    QByteArray bytes("bplist00");
    QList<quint64> offsets;
    const auto reference = [&bytes](quint64 object) { appendBigEndian(bytes, object, 4); };
    // 0: the root; 1 to count: the arrays; then the strings.
    const int name = count + 1;
    offsets.append(bytes.size());
    bytes.append(char(0xD2));
    reference(name);
    reference(name + 2);
    reference(name + 1);
    reference(1);
    for (int array = 1; array <= count; ++array) {
        offsets.append(bytes.size());
        const int target = array < count ? array + 1 : last;
        bytes.append(char(0xA0 | (target < 0 ? 0 : width)));
        for (int i = 0; target >= 0 && i < width; ++i)
            reference(target);
    }
    for (const QByteArray &text : {QByteArray("name"), QByteArray("Deep"), QByteArray("keywords")}) {
        offsets.append(bytes.size());
        bytes.append(char(0x50 | text.size())).append(text);
    }
    const quint64 table = bytes.size();
    for (quint64 offset : offsets)
        appendBigEndian(bytes, offset, 4);
    bytes.append(QByteArray(6, '\0'));
    bytes.append(char(4)).append(char(4));
    appendBigEndian(bytes, offsets.size(), 8);
    appendBigEndian(bytes, 0, 8);
    appendBigEndian(bytes, table, 8);
    return bytes;
}

QByteArray nestedXml(int depth)
{
    return plist("<dict><key>name</key><string>Deep</string><key>keywords</key>" + QByteArray("<array>").repeated(depth)
                 + QByteArray("</array>").repeated(depth) + "</dict>");
}

struct Expected
{
    QString title;
    QString description;
    QStringList keywords;
    QStringList authors;
    QString text;
};

PropertyMultiMap properties(const Expected &expected)
{
    PropertyMultiMap map;
    if (!expected.title.isNull())
        map.insert(Property::Title, expected.title);
    if (!expected.description.isNull())
        map.insert(Property::Description, expected.description);
    for (const QString &keyword : expected.keywords)
        map.insert(Property::Keywords, keyword);
    for (const QString &author : expected.authors)
        map.insert(Property::Author, author);
    return map;
}

// The text the extractor hands over: the notes, then each keyword.
QString textOf(const Expected &expected)
{
    QStringList words;
    if (!expected.text.isEmpty())
        words.append(expected.text);
    words += expected.keywords;
    return words.join(QLatin1Char(' '));
}

const Expected Website{QStringLiteral("Website Redesign"), QStringLiteral("Juvo Project"), {QStringLiteral("Design"), QStringLiteral("Meeting")}, {}, {}};
const Expected Garden{
    QStringLiteral("Garden Café"), QStringLiteral("Juvo Project"), {QStringLiteral("Site visit")}, {}, QStringLiteral("Pergola and irrigation quote")};
} // namespace

Q_DECLARE_METATYPE(Expected)

class TestJuvoItemExtractor : public QObject
{
    Q_OBJECT

private:
    ExtractorCollection m_collection;
    QTemporaryDir m_dir;

    Extractor *extractor() const
    {
        const QList<Extractor *> extractors = m_collection.fetchExtractors(ItemType);
        return extractors.size() == 1 ? extractors.first() : nullptr;
    }

    QString write(const QString &name, const QByteArray &bytes)
    {
        QFile file(m_dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        return file.fileName();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QFile::exists(itemFile("JUVO_ITEMS", WebsiteId)));
        QVERIFY(QFile::exists(itemFile("JUVO_BINARY_ITEMS", WebsiteId)));
    }

    void collectionHandsOutThePlugin()
    {
        Extractor *found = extractor();
        QVERIFY(found);
        QCOMPARE(found->mimetypes(), QStringList{ItemType});
        QCOMPARE(found->extractorProperties().value(QStringLiteral("Id")).toString(), QStringLiteral("5545C236-471B-4061-B120-6FAE1430FD77"));
        // The indexer asks the type of the file: the package makes the name win over the
        // XML content, which is an ancestor.
        const QMimeType type = QMimeDatabase().mimeTypeForFile(itemFile("JUVO_ITEMS", WebsiteId));
        QCOMPARE(type.name(), ItemType);
        QVERIFY(type.inherits(QStringLiteral("application/xml")));
    }

    void extracts_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<Expected>("expected");

        QTest::newRow("the program's item") << itemFile("JUVO_ITEMS", WebsiteId) << Website;
        QTest::newRow("the program's item with notes") << itemFile("JUVO_ITEMS", GardenId) << Garden;
        QTest::newRow("binary copy") << itemFile("JUVO_BINARY_ITEMS", WebsiteId) << Website;
        QTest::newRow("binary copy with notes") << itemFile("JUVO_BINARY_ITEMS", GardenId) << Garden;
        QTest::newRow("contributors") << write(QStringLiteral("contributors.juvomditem"),
                                               plist("<dict><key>name</key><string>Shared</string><key>contributors</key>"
                                                     "<array><string>Ann</string><string>Bo</string></array></dict>"))
                                      << Expected{QStringLiteral("Shared"), {}, {}, {QStringLiteral("Ann"), QStringLiteral("Bo")}, {}};
        QTest::newRow("empty dictionary") << write(QStringLiteral("empty.juvomditem"), plist("<dict/>")) << Expected{};
        QTest::newRow("root array") << write(QStringLiteral("array.juvomditem"), plist("<array><string>Website Redesign</string></array>")) << Expected{};
        QTest::newRow("root string") << write(QStringLiteral("string.juvomditem"), plist("<string>Website Redesign</string>")) << Expected{};
        QTest::newRow("missing file") << m_dir.filePath(QStringLiteral("missing.juvomditem")) << Expected{};
        QTest::newRow("folder") << m_dir.path() << Expected{};
        QTest::newRow("empty file") << write(QStringLiteral("zero.juvomditem"), QByteArray()) << Expected{};
        QTest::newRow("no property list") << write(QStringLiteral("text.juvomditem"), "name = Website Redesign\n") << Expected{};

        // Values of another type are skipped, never converted; the right ones beside them stay.
        QTest::newRow("wrong types") << write(QStringLiteral("types.juvomditem"),
                                              plist("<dict><key>name</key><integer>42</integer>"
                                                    "<key>itemDescription</key><array><string>Juvo Project</string></array>"
                                                    "<key>notes</key><dict><key>notes</key><string>inner</string></dict>"
                                                    "<key>keywords</key><array><string>Design</string><integer>5</integer>"
                                                    "<true/><array><string>Nested</string></array><string>Meeting</string></array>"
                                                    "<key>contributors</key><string>Ann</string></dict>"))
                                     << Expected{{}, {}, {QStringLiteral("Design"), QStringLiteral("Meeting")}, {}, {}};
        QTest::newRow("keywords not an array") << write(QStringLiteral("keyword.juvomditem"),
                                                        plist("<dict><key>name</key><string>One</string><key>keywords</key><string>Design</string></dict>"))
                                               << Expected{QStringLiteral("One"), {}, {}, {}, {}};

        const QByteArray program = readAll(itemFile("JUVO_ITEMS", WebsiteId));
        QTest::newRow("truncated XML") << write(QStringLiteral("truncated.juvomditem"), program.left(program.size() / 2)) << Expected{};
        const QByteArray binary = readAll(itemFile("JUVO_BINARY_ITEMS", WebsiteId));
        QTest::newRow("truncated binary") << write(QStringLiteral("truncated-binary.juvomditem"), binary.left(binary.size() - 20)) << Expected{};

        // Entities are never expanded: a file that declares one is refused whole.
        QTest::newRow("internal entity") << write(QStringLiteral("entity.juvomditem"),
                                                  "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [<!ENTITY e \"Expanded\">]>\n"
                                                  "<plist version=\"1.0\"><dict><key>name</key><string>&e;</string></dict></plist>\n")
                                         << Expected{};
        QTest::newRow("external entity") << write(QStringLiteral("external.juvomditem"),
                                                  "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>\n"
                                                  "<plist version=\"1.0\"><dict><key>name</key><string>&e;</string></dict></plist>\n")
                                         << Expected{};

        // libplist descends nested values by recursion: deep files are refused before it
        // would overflow the stack, and so are binary ones whose references go in circles
        // or would be copied into a huge tree.
        const Expected deep{QStringLiteral("Deep"), {}, {}, {}, {}};
        QTest::newRow("nested XML") << write(QStringLiteral("nested.juvomditem"), nestedXml(10)) << deep;
        QTest::newRow("deep XML") << write(QStringLiteral("deep.juvomditem"), nestedXml(200000)) << Expected{};
        // Closing tags in text that holds no elements (a comment, CDATA, a processing
        // instruction, an attribute) close nothing: the depth behind them still counts.
        const QByteArray deepKeywords = "<key>keywords</key>" + QByteArray("<array>").repeated(200000) + QByteArray("</array>").repeated(200000);
        const QByteArray closes = QByteArray("</array></dict>").repeated(200000);
        QTest::newRow("closing tags in a comment") << write(QStringLiteral("comment.juvomditem"),
                                                            plist("<dict><key>name</key><string>Deep</string><!--" + closes + "-->" + deepKeywords + "</dict>"))
                                                   << Expected{};
        QTest::newRow("closing tags in CDATA") << write(
            QStringLiteral("cdata.juvomditem"),
            plist("<dict><key>name</key><string>Deep</string><key>notes</key><string><![CDATA[" + closes + "]]></string>" + deepKeywords + "</dict>"))
                                               << Expected{};
        QTest::newRow("closing tags in a processing instruction") << write(
            QStringLiteral("instruction.juvomditem"), plist("<dict><key>name</key><string>Deep</string><?x " + closes + "?>" + deepKeywords + "</dict>"))
                                                                  << Expected{};
        QTest::newRow("closing tags in an attribute") << write(
            QStringLiteral("attribute.juvomditem"), plist("<dict><key>name</key><string a=\"" + closes + "\">Deep</string>" + deepKeywords + "</dict>"))
                                                      << Expected{};
        // The same text beside shallow values hides nothing and is read.
        QTest::newRow("closing tags in a comment, shallow")
            << write(QStringLiteral("comment-shallow.juvomditem"),
                     plist("<dict><key>name</key><string>Deep</string><!-- </array></dict> --><key>keywords</key><array><string>A</string></array></dict>"))
            << Expected{QStringLiteral("Deep"), {}, {QStringLiteral("A")}, {}, {}};
        QTest::newRow("nested binary") << write(QStringLiteral("nested-binary.juvomditem"), binaryArrays(10, 1, -1)) << deep;
        QTest::newRow("deep binary") << write(QStringLiteral("deep-binary.juvomditem"), binaryArrays(100000, 1, -1)) << Expected{};
        QTest::newRow("binary circle") << write(QStringLiteral("circle.juvomditem"), binaryArrays(3, 1, 1)) << Expected{};
        QTest::newRow("few binary copies") << write(QStringLiteral("few-copies.juvomditem"), binaryArrays(5, 4, -1)) << deep;
        QTest::newRow("many binary copies") << write(QStringLiteral("copies.juvomditem"), binaryArrays(60, 4, -1)) << Expected{};

        // A well-formed item over the size limit is not read at all.
        const QByteArray huge(17 * 1024 * 1024, 'a');
        QTest::newRow("17 MiB") << write(QStringLiteral("huge.juvomditem"),
                                         plist("<dict><key>name</key><string>Huge</string><key>notes</key><string>" + huge + "</string></dict>"))
                                << Expected{};
    }

    void extracts()
    {
        QFETCH(QString, path);
        QFETCH(Expected, expected);
        QVERIFY(!path.isEmpty());
        Extractor *found = extractor();
        QVERIFY(found);

        SimpleExtractionResult result(path, ItemType, ExtractionResult::ExtractMetaData | ExtractionResult::ExtractPlainText);
        found->extract(&result);
        QCOMPARE(result.properties(MultiMap), properties(expected));
        QCOMPARE(result.text().trimmed(), textOf(expected));
    }

    void honoursTheFlags_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("metadata");
        QTest::addColumn<bool>("text");
        QTest::newRow("both") << int(ExtractionResult::ExtractMetaData | ExtractionResult::ExtractPlainText) << true << true;
        QTest::newRow("metadata") << int(ExtractionResult::ExtractMetaData) << true << false;
        QTest::newRow("text") << int(ExtractionResult::ExtractPlainText) << false << true;
        QTest::newRow("images only") << int(ExtractionResult::ExtractImageData) << false << false;
        QTest::newRow("nothing") << int(ExtractionResult::ExtractNothing) << false << false;
    }

    void honoursTheFlags()
    {
        QFETCH(int, flags);
        QFETCH(bool, metadata);
        QFETCH(bool, text);
        Extractor *found = extractor();
        QVERIFY(found);

        SimpleExtractionResult result(itemFile("JUVO_ITEMS", GardenId), ItemType, ExtractionResult::Flags(flags));
        found->extract(&result);
        QCOMPARE(result.properties(MultiMap), metadata ? properties(Garden) : PropertyMultiMap());
        QCOMPARE(result.text().trimmed(), text ? textOf(Garden) : QString());
    }

    // A pipe named like an item would block the indexer for good if it were read.
    void pipeIsNotRead()
    {
        const QString path = m_dir.filePath(QStringLiteral("pipe.juvomditem"));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        Extractor *found = extractor();
        QVERIFY(found);
        SimpleExtractionResult result(path, ItemType);
        found->extract(&result);
        QVERIFY(result.properties(MultiMap).isEmpty());
        QVERIFY(result.text().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestJuvoItemExtractor)
#include "tst_juvoitemextractor.moc"
