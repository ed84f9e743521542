/*
 * Checks the helpers that turn a QTextDocument into RTF, PDF or a picture, and that fill one from
 * RTF, an image or an image file. Documents are built in memory, passed through a helper and read
 * back as plain text, through a cursor or through the image queries, so both halves of a round
 * trip are covered. Much of it concerns the text already in the target: null or unreadable RTF
 * leaves it alone, while a null image or an unusable file removes it. The tests share no state,
 * and the file test writes into a temporary folder of its own.
 */
#include "controls/views/TextViewData.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

using namespace Qt::StringLiterals;

// QtTest runs the private slots one by one; a slot ending in _data fills a table first, and its
// partner then runs once per row.
class TestTextViewData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void richTextRoundTrip()
    {
        QTextDocument source;
        QTextCursor cursor(&source);
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        cursor.insertText(u"Weekly "_s);
        cursor.insertText(u"report"_s, bold);
        const QByteArray rtf = TextViewData::richTextData(source);
        QVERIFY(rtf.startsWith("{\\rtf"));

        QTextDocument target;
        // The old text has to go: an import that appended would give "oldWeekly report".
        target.setPlainText(u"old"_s);
        QVERIFY(TextViewData::setRichTextData(target, rtf));
        QCOMPARE(target.toPlainText(), u"Weekly report"_s);
        QTextCursor at(&target);
        // "Weekly " takes positions 0 to 6, so a cursor at 9 reports the format of the character
        // before it, the "e" of the bold "report".
        at.setPosition(9);
        QCOMPARE(at.charFormat().fontWeight(), int(QFont::Bold));
    }

    void richTextDataKeepsTheTextOnNothingOrDamage_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("taken");
        // Null data counts as success although it changes nothing; only data that is present but
        // unreadable is refused.
        QTest::newRow("null") << QByteArray() << true;
        QTest::newRow("not rtf") << QByteArray("plain words") << false;
    }
    void richTextDataKeepsTheTextOnNothingOrDamage()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, taken);
        QTextDocument document;
        document.setPlainText(u"kept"_s);
        // The expected warning must be announced before the call that logs it, and the row fails
        // if it doesn't come.
        if (!taken)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Rich text not taken"_s));
        QCOMPARE(TextViewData::setRichTextData(document, data), taken);
        QCOMPARE(document.toPlainText(), u"kept"_s);
    }

    void emptyViewGivesEmptyRichText()
    {
        QTextDocument empty;
        // An empty document still gives an RTF header, not null data, so reading it back replaces
        // the "x" with nothing instead of keeping it.
        const QByteArray rtf = TextViewData::richTextData(empty);
        QVERIFY(rtf.startsWith("{\\rtf"));
        QTextDocument back;
        back.setPlainText(u"x"_s);
        QVERIFY(TextViewData::setRichTextData(back, rtf));
        QVERIFY(back.isEmpty());
    }

    void containsText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("contains");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("blanks") << u"  \n\t "_s << false;
        // Visible characters aren't enough: text counts from the first letter or digit.
        QTest::newRow("punctuation") << u"... - !"_s << false;
        QTest::newRow("one letter") << u" a "_s << true;
        QTest::newRow("digit") << u"7"_s << true;
        QTest::newRow("accented") << u"é"_s << true;
    }
    void containsText()
    {
        QFETCH(QString, text);
        QFETCH(bool, contains);
        QTextDocument document;
        document.setPlainText(text);
        QCOMPARE(TextViewData::containsText(document), contains);
        QVERIFY(!TextViewData::containsImage(document));
    }

    void imagesAppendAndClear()
    {
        QTextDocument document;
        document.setPlainText(u"Logo:"_s);
        QImage red(12, 8, QImage::Format_RGB32);
        red.fill(Qt::red);
        TextViewData::setImage(document, red);
        QVERIFY(TextViewData::containsImage(document));
        QVERIFY(TextViewData::containsText(document));
        // The image goes in after the text, so just the first five characters can be compared with
        // the original.
        QCOMPARE(document.toPlainText().left(5), u"Logo:"_s);
        QCOMPARE(TextViewData::firstImage(document).size(), QSize(12, 8));

        // Images survive the rich-text round trip.
        QTextDocument copy;
        QVERIFY(TextViewData::setRichTextData(copy, TextViewData::richTextData(document)));
        QCOMPARE(TextViewData::firstImage(copy).pixelColor(3, 3), QColor(Qt::red));

        // A null image clears the whole document, the "Logo:" text included, and not just the
        // earlier image.
        TextViewData::setImage(document, QImage());
        QVERIFY(document.isEmpty());
        QVERIFY(TextViewData::firstImage(document).isNull());
    }

    void imageFromFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("taken");
        QTest::newRow("picture") << u"picture"_s << true;
        QTest::newRow("folder") << u"folder"_s << false;
        QTest::newRow("not a picture") << u"text"_s << false;
        QTest::newRow("missing") << u"missing"_s << false;
    }
    void imageFromFile()
    {
        QFETCH(QString, kind);
        QFETCH(bool, taken);
        QTemporaryDir dir;
        QString path = dir.filePath(u"item"_s);
        if (kind == u"picture"_s) {
            QImage image(5, 5, QImage::Format_RGB32);
            image.fill(Qt::green);
            // The suffix tells QImage::save which format to write.
            path += u".png"_s;
            QVERIFY(image.save(path));
        } else if (kind == u"folder"_s) {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == u"text"_s) {
            // The file object ends with this block, which flushes and closes the file before the
            // helper reads it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("hello");
        }
        QTextDocument document;
        document.setPlainText(u"before"_s);
        QCOMPARE(TextViewData::setImageUsingFileWrapper(document, path), taken);
        QCOMPARE(TextViewData::containsImage(document), taken);
        // The two outcomes differ in the text as well: a taken picture is added after "before", a
        // refused path leaves the document without it.
        QCOMPARE(document.toPlainText().startsWith(u"before"_s), taken);
    }

    void pdfAndImageRepresentations()
    {
        QTextDocument empty;
        QVERIFY(TextViewData::pdfRepresentation(empty).isEmpty());
        QTextDocument document;
        document.setPlainText(u"Invoice notes"_s);
        QVERIFY(TextViewData::pdfRepresentation(document).startsWith("%PDF"));

        QCOMPARE(TextViewData::imageRepresentation(document).size(), QSize(128, 60));
        QCOMPARE(TextViewData::imageOfSize(document, QSize(200, 40)).size(), QSize(200, 40));
        // A size without area gives a null image, not an error.
        QVERIFY(TextViewData::imageOfSize(document, QSize(0, 40)).isNull());
        const QImage drawn = TextViewData::imageRepresentation(document);
        // Looks for one pixel that isn't fully transparent, and both loops stop as soon as it is
        // found.
        bool inked = false;
        for (int y = 0; y < drawn.height() && !inked; ++y) {
            for (int x = 0; x < drawn.width() && !inked; ++x)
                inked = qAlpha(drawn.pixel(x, y)) > 0;
        }
        QVERIFY(inked);
    }
};

QTEST_MAIN(TestTextViewData)
#include "tst_textviewdata.moc"
