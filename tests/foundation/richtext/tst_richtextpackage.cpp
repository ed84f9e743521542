/*
 * Writes RTF into a package directory, where it lands in TXT.rtf, and reads it back byte for byte.
 * Data that is not RTF has to be refused in both directions, and so does a package that does not
 * exist.
 */
#include "foundation/richtext/RichTextPackage.h"
#include "foundation/richtext/RtfReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

using namespace Qt::StringLiterals;

class TestRichTextPackage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesAndReadsThePackage()
    {
        QTemporaryDir dir;
        // The parent Folder does not exist yet, so write has to create the whole path.
        const QString package = dir.filePath(u"Folder/RichText.rtfd"_s);
        const QByteArray rtf = "{\\rtf1\\ansi Invoice {\\b 42}\\par}";
        QVERIFY(RichTextPackage::write(package, rtf));
        QVERIFY(QFile::exists(QDir(package).filePath(u"TXT.rtf"_s)));
        QCOMPARE(RichTextPackage::read(package).value_or(QByteArray()), rtf);

        // Nothing to write still leaves a readable, empty document.
        QVERIFY(RichTextPackage::write(package, QByteArray()));
        const std::optional<QByteArray> empty = RichTextPackage::read(package);
        QVERIFY(empty);
        QTextDocument document;
        // RtfReader refuses zero bytes, so read must return a real, if empty, RTF document here.
        QVERIFY(RtfReader().read(*empty, &document));
        QVERIFY(document.toPlainText().isEmpty());
    }

    void refusesWhatIsNotRtf()
    {
        QTemporaryDir dir;
        const QString package = dir.filePath(u"RichText.rtfd"_s);
        QString error;
        QVERIFY(!RichTextPackage::write(package, "rtfd\0\0\0\x03", &error));
        QVERIFY(!error.isEmpty());
        // A refused write must not leave a file behind that a later read would find.
        QVERIFY(!QFile::exists(QDir(package).filePath(u"TXT.rtf"_s)));

        // The refused write may not have created the directory, and the file below cannot be
        // opened without it.
        QVERIFY(QDir().mkpath(package));
        QFile text(QDir(package).filePath(u"TXT.rtf"_s));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("plain words");
        text.close();
        QVERIFY(!RichTextPackage::read(package, &error));
        QVERIFY(!RichTextPackage::read(dir.filePath(u"Missing.rtfd"_s), &error));
    }
};

QTEST_GUILESS_MAIN(TestRichTextPackage)
#include "tst_richtextpackage.moc"
