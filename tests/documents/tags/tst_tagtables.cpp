#include "documents/tags/FillText.h"
#include "documents/tags/LineBlocks.h"
#include "documents/tags/TagTables.h"
#include "tests/documents/DocumentTestSupport.h"

#include <QFile>
#include <QObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using namespace Qt::StringLiterals;

class TestTagTables : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Amounts are expected with a comma for thousands and a point for decimals, which depends on
    // this locale.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Every tag the default templates carry is in a table, or is filled at import or by
    // the paginator.
    void defaultTemplatesUseOnlyKnownTags()
    {
        QStringList known = TagTables::allTags() + LineBlocks::allMarkers();
        for (const char *imported : {"<MY LOGO>", "<MY NAME>", "<MY COMPANY>", "<MY STREET>", "<MY CITY>", "<MY STATE>", "<MY ZIP>", "<MY PHONE>", "<MY EMAIL>",
                                     "<PAGE NO.>", "<TOTAL PAGES>"})
            known.append(QString::fromLatin1(imported));
        // Matches capitals only, so lower-case HTML elements such as <td> are passed over while
        // <CLIENT NAME>, [$END JOB EVENT LINE] and <PAGE NO.> are caught. A tag with a character
        // outside this set would go unchecked.
        static const QRegularExpression tag(u"[<\\[][$A-Z][A-Z0-9 .$+]*[>\\]]"_s);
        int files = 0;
        for (const QString &path :
             {u"Default_Invoice_Templates/Basic.juvtemplate/RichText.rtfd/TXT.rtf"_s, u"Default_Invoice_Templates/Estimate.juvtemplate/RichText.rtfd/TXT.rtf"_s,
              u"Default_Invoice_Templates/HTML_Invoice.juvtemplate/index.html"_s, u"Default_Report_Templates/Basic.juvtemplate/RichText.rtfd/TXT.rtf"_s,
              u"Default_Statement_Templates/Basic.juvtemplate/RichText.rtfd/TXT.rtf"_s}) {
            QFile file(u":/templates/"_s + path);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
            ++files;
            const QString text = QString::fromUtf8(file.readAll());
            for (auto it = tag.globalMatch(text); it.hasNext();) {
                QString found = it.next().captured();
                // The known tags are listed in angle brackets, so the square form is turned into
                // that before the lookup.
                found.replace(u'[', u'<').replace(u']', u'>');
                if (known.contains(found))
                    continue;
                QFAIL(qPrintable(u"%1 in %2 is in no tag table"_s.arg(found, path)));
            }
        }
        QCOMPARE(files, 5);
    }

    void tablesHoldTheirKeys()
    {
        QCOMPARE(TagTables::table(TagTables::Kind::Activity).size(), 7);
        QVERIFY(TagTables::table(TagTables::Kind::MiscInvoice).contains(TagTables::Entry{u"<TODAYS DATE>"_s, u"todaysDateLong"_s}));
        QVERIFY(TagTables::table(TagTables::Kind::MiscInvoice).contains(TagTables::Entry{u"<SUBTOTAL AMOUNT>"_s, u"subtotal"_s}));
        // An entry pairs a tag with the key its value is looked up by. The two can differ widely,
        // as here, so the pairs are checked and not just the tags.
        QVERIFY(TagTables::table(TagTables::Kind::Activity).contains(TagTables::Entry{u"<ACT DUE>"_s, u"statusName"_s}));
        QVERIFY(TagTables::table(TagTables::Kind::Client).contains(TagTables::Entry{u"<CLIENT BALANCE>"_s, u"permissionsBalance"_s}));
    }

    void missingOrDamagedTableGivesNoTags_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not a property list") << QByteArray("<CLIENT NAME> clientName");
        QTest::newRow("an array") << QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>");
        // The root and its key are right, but the first entry is a string where a dictionary
        // belongs and the second has two tags in one keyDict. Neither may give a tag, not even the
        // first of the pair.
        QTest::newRow("wrong entries") << QByteArray(
            "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>ClientKeys</key><array><string>x</string>"
            "<dict><key>keyDict</key><dict><key>&lt;A&gt;</key><string>a</string><key>&lt;B&gt;</key><string>b</string></dict></dict>"
            "</array></dict></plist>");
    }

    void missingOrDamagedTableGivesNoTags()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"ClientKeys.plist"_s);
        if (!content.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        QVERIFY(TagTables::readTable(path, u"ClientKeys"_s).isEmpty());
    }

    void valueText_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        const auto decimal = [](const char *text) { return QVariant::fromValue(Decimal::fromString(QString::fromLatin1(text))); };
        using K = TagTables::Kind;
        QTest::newRow("negative amount") << int(K::Client) << decimal("-1234.5") << u"-1,234.50"_s;
        // For plain numbers the kind of table decides: 2.5 stays 2.5 for a client but becomes 2.50
        // for a job event. A Decimal is written as an amount in the info table too, where the
        // integer 30 stays 30 and the Decimal 30 becomes 30.00.
        QTest::newRow("client number as it is") << int(K::Client) << QVariant(2.5) << u"2.5"_s;
        QTest::newRow("job event number as amount") << int(K::JobEvent) << QVariant(2.5) << u"2.50"_s;
        QTest::newRow("activity integer as amount") << int(K::Activity) << QVariant(40) << u"40.00"_s;
        QTest::newRow("info days") << int(K::MiscInvoice) << QVariant(30) << u"30"_s;
        QTest::newRow("info flag") << int(K::MiscInvoice) << QVariant(true) << u"1"_s;
        QTest::newRow("info decimal") << int(K::MiscInvoice) << decimal("30") << u"30.00"_s;
        QTest::newRow("nothing") << int(K::Project) << QVariant() << QString();
        QTest::newRow("null") << int(K::MiscInvoice) << QVariant::fromValue(nullptr) << QString();
        QTest::newRow("text") << int(K::JobEvent) << QVariant(u"Design"_s) << u"Design"_s;
    }

    void valueText()
    {
        QFETCH(int, kind);
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QCOMPARE(TagTables::valueText(TagTables::Kind(kind), value), text);
    }

    void blocks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("location");
        QTest::addColumn<qsizetype>("length");
        // The range takes in both markers: 21 characters for the opening one, 1 for the x and 19
        // for the closing one make 41, starting after "ab" at 2.
        QTest::newRow("angle") << u"ab<$BEGIN PROJECT LINE>x<$END PROJECT LINE>c"_s << qsizetype(2) << qsizetype(41);
        // The square pair wins although the angle pair opens earlier: the block found starts at
        // 21, right behind the first angle marker.
        QTest::newRow("square first") << u"<$BEGIN PROJECT LINE>[$BEGIN PROJECT LINE]x[$END PROJECT LINE]<$END PROJECT LINE>"_s << qsizetype(21)
                                      << qsizetype(41);
        QTest::newRow("mixed forms") << u"[$BEGIN PROJECT LINE]x<$END PROJECT LINE>"_s << qsizetype(-1) << qsizetype(0);
        QTest::newRow("lower case") << u"<$begin project line>x<$END PROJECT LINE>"_s << qsizetype(-1) << qsizetype(0);
        QTest::newRow("out of order") << u"<$END PROJECT LINE>x<$BEGIN PROJECT LINE>"_s << qsizetype(-1) << qsizetype(0);
        QTest::newRow("missing end") << u"<$BEGIN PROJECT LINE>x"_s << qsizetype(-1) << qsizetype(0);
    }

    void blocks()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, location);
        QFETCH(qsizetype, length);
        QTextDocument document;
        document.setPlainText(text);
        // Plain and rich texts must report the same positions, because code that cuts out a block
        // uses the range without asking which sort of text it has.
        for (const FillText &fill : {FillText::fromPlainText(text, FillText::Format::Plain), FillText::fromDocument(document)}) {
            const std::optional<LineBlocks::Range> range = LineBlocks::find(fill, LineBlocks::Kind::Project);
            QCOMPARE(range.has_value(), location >= 0);
            if (range) {
                QCOMPARE(range->location, location);
                QCOMPARE(range->length, length);
            }
        }
    }

    // Replaced text keeps the format of the tag's first character; the value's brackets
    // come back only when the fill finishes.
    void richReplacementKeepsFormat()
    {
        QTextDocument document;
        QTextCursor cursor(&document);
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        cursor.insertText(u"Name: "_s);
        // Written in square brackets and lower case on purpose: replaceTag() is given <CLIENT
        // NAME> and must still find it.
        cursor.insertText(u"[client name]"_s, bold);
        FillText text = FillText::fromDocument(document);
        text.replaceTag(u"<CLIENT NAME>"_s, u"<A & B>"_s);
        // Until finish() the value's brackets are other characters, so a later tag search cannot
        // take part of a value for a tag.
        QVERIFY(!text.plainText().contains(u'<'));
        text.finish();
        QCOMPARE(text.plainText(), u"Name: <A & B>"_s);
        QTextCursor probe(const_cast<QTextDocument *>(text.document()));
        // A cursor reports the format of the character before it, so position 8 reads the "A" at
        // index 7, inside the value. QTextCursor wants a document it may change; the cast serves
        // reading alone.
        probe.setPosition(8);
        QCOMPARE(probe.charFormat().fontWeight(), int(QFont::Bold));
    }

    // A value comes out as typed, its own stand-in characters too, in a plain text and in a
    // rich one, whether the tag is replaced alone or with the words of its text.
    void valuesComeOutAsTyped_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("brackets") << u"<b>[i]"_s;
        // These are the characters that brackets are held as during a fill. When the value itself
        // contains them, finish() must leave them as they are and not turn them into brackets.
        QTest::newRow("stand-ins") << u"\uF8F0b\uF8F1 \uF8F2i\uF8F3"_s;
        QTest::newRow("stand-in of a marker") << u"\uF8F0$END PROJECT LINE\uF8F1"_s;
        QTest::newRow("escape before a stand-in") << u"\uF8F4\uF8F0x"_s;
        QTest::newRow("escapes alone") << u"\uF8F4\uF8F4 \uF8F4"_s;
        QTest::newRow("at the end") << u"x\uF8F4"_s;
        QTest::newRow("mixed") << u"<\uF8F0\uF8F4>\uF8F3]"_s;
    }

    void valuesComeOutAsTyped()
    {
        QFETCH(QString, value);
        const QString source = u"Name: [client name] <NAME>."_s;
        QTextDocument document;
        document.setPlainText(source);
        FillText::WordForms forms;
        forms.add(u"<NAME>"_s);
        for (FillText text : {FillText::fromPlainText(source, FillText::Format::Plain), FillText::fromDocument(document)}) {
            text.replaceTag(u"<CLIENT NAME>"_s, value);
            // The first tag is already filled, so just <NAME> is left to find. The value goes in
            // once through each route, replaceTag() and replaceWords(), and both copies must come
            // out alike.
            const QList<FillText::Word> words = text.bracketedWords(forms);
            QCOMPARE(words.size(), 1);
            text.replaceWords({{words.first(), value}});
            text.finish();
            QCOMPARE(text.plainText(), u"Name: "_s + value + u' ' + value + u'.');
        }
        QTextDocument classic;
        // The same promise for a document filled without a FillText: heldValue() prepares the
        // value before it goes in, and releaseHeld() restores it in the document afterwards.
        classic.setPlainText(u"Name: "_s + FillText::heldValue(value));
        FillText::releaseHeld(classic);
        QCOMPARE(classic.toPlainText(), u"Name: "_s + value);
    }

    // The one-pass fill of the words a text holds gives what searching each tag in turn
    // gives: the same text, each value in the format of its tag's first character.
    void wordsFillAsTheTagSearch_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("formatNumber");
        QTest::newRow("rich, formats and both forms") << u"[NAME] on <date>:\t<Name>|<NOTES>"_s << int(FillText::Format::Rich);
        QTest::newRow("rich, at both ends, adjacent") << u"<NAME><DATE>\n<NOTES>x<NAME>"_s << int(FillText::Format::Rich);
        // The outcome for the no-break space is not written down here; what counts is that both
        // ways of filling treat it alike.
        QTest::newRow("rich, no-break space in a tag") << u"a <JOB\u00A0NAME> b <DATE>"_s << int(FillText::Format::Rich);
        QTest::newRow("rich, bracket before a tag") << u"<<NAME>> [[DATE]] <x <NOTES>"_s << int(FillText::Format::Rich);
        QTest::newRow("rich, no tags") << u"plain <b> text"_s << int(FillText::Format::Rich);
        QTest::newRow("html, markup around tags") << u"<tr><td>[DATE]</td><td>[NAME]<div>[NOTES]</div></td></tr>"_s << int(FillText::Format::Html);
        QTest::newRow("plain, letter case") << u"<name> [Date] <NOTES> <NOTES>"_s << int(FillText::Format::Plain);
    }

    void wordsFillAsTheTagSearch()
    {
        QFETCH(QString, source);
        QFETCH(int, formatNumber);
        const auto format = FillText::Format(formatNumber);
        // The values cover three hazards: one with brackets and an ampersand of its own, an empty
        // one that makes its tag vanish, and a tag with a space in its name.
        const QList<std::pair<QString, QString>> values{
            {u"<NAME>"_s, u"Design & <build>"_s}, {u"<DATE>"_s, u"2/2/09"_s}, {u"<NOTES>"_s, QString()}, {u"<JOB NAME>"_s, u"Job"_s}};
        FillText searched = FillText::fromPlainText(source, format);
        if (format == FillText::Format::Rich) {
            // Each character in its own format, so any value in a wrong one shows.
            QTextDocument document;
            QTextCursor cursor(&document);
            for (qsizetype i = 0; i < source.size(); ++i) {
                QTextCharFormat own;
                own.setFontPointSize(8 + double(i));
                if (source.at(i) == u'\n')
                    cursor.insertBlock();
                else
                    cursor.insertText(QString(source.at(i)), own);
            }
            searched = FillText::fromDocument(document);
        }
        FillText passed = searched;

        FillText::WordForms forms;
        QHash<QString, QString> valueOfWord;
        for (const auto &[tag, value] : values) {
            searched.replaceTag(tag, value);
            // replaceTag() finds both bracket forms and any letter case by itself. The word search
            // has to be told each form, and its answers are looked up by their case-folded text.
            for (const QString &form : {tag, TagReplacement::otherForm(tag)}) {
                forms.add(form);
                valueOfWord.insert(form.toCaseFolded(), value);
            }
        }
        // All words are found before the first one is replaced and are then handed over together.
        // Replacing them one at a time would change the text's length and shift the places of
        // those still to come.
        QList<std::pair<FillText::Word, QString>> replacements;
        for (const FillText::Word &word : passed.bracketedWords(forms)) {
            if (valueOfWord.contains(word.folded))
                replacements.append({word, valueOfWord.value(word.folded)});
        }
        passed.replaceWords(replacements);

        searched.finish();
        passed.finish();
        QCOMPARE(passed.plainText(), searched.plainText());
        if (format != FillText::Format::Rich)
            return;
        for (int position = 0; position < searched.length(); ++position) {
            QTextCursor a(const_cast<QTextDocument *>(searched.document()));
            QTextCursor b(const_cast<QTextDocument *>(passed.document()));
            // The cursor reads the character before it, so position + 1 gives the format of the
            // character at position.
            a.setPosition(position + 1);
            b.setPosition(position + 1);
            QCOMPARE(b.charFormat(), a.charFormat());
        }
    }

    // A line copy holds the text and every format of the line, as the whole copy does.
    void lineCopyKeepsFormats()
    {
        QTextDocument document;
        QTextCursor cursor(&document);
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        QTextBlockFormat right;
        right.setAlignment(Qt::AlignRight);
        right.setTopMargin(6);
        cursor.insertText(u"<$BEGIN JOB EVENT LINE>"_s);
        cursor.insertText(u"<NAME>"_s, bold);
        cursor.insertBlock(right);
        cursor.insertText(u"<FEE><$END JOB EVENT LINE>"_s);
        const FillText line = FillText::fromDocument(document);
        for (int round = 0; round < 2; ++round) {
            // The second round copies from the kept fragment.
            const FillText copy = line.lineCopy();
            compareTexts(copy, FillText(line));
            // A failed QCOMPARE returns from compareTexts() alone, so the caller has to ask before
            // going on to the next round.
            if (QTest::currentTestFailed())
                return;
        }
    }

    // A line filled where it goes gives what a filled copy of it put there gives: the same
    // text, blocks and formats, wherever it goes.
    void filledInsertAsCopyFilledAndInserted_data()
    {
        QTest::addColumn<int>("formatNumber");
        QTest::addColumn<int>("position");
        for (const int format : {int(FillText::Format::Rich), int(FillText::Format::Html)}) {
            const QString name = format == int(FillText::Format::Rich) ? u"rich"_s : u"html"_s;
            QTest::newRow(qPrintable(name + u", at the start"_s)) << format << 0;
            QTest::newRow(qPrintable(name + u", inside a block"_s)) << format << 2;
            QTest::newRow(qPrintable(name + u", at a block's start"_s)) << format << 5;
            // "Head", the block break and "Tail: end" take 4 + 1 + 9 = 14 positions. So 14 is the
            // very end, 5 is the start of the second block and 2 lies within "Head".
            QTest::newRow(qPrintable(name + u", at the end"_s)) << format << 14;
        }
    }

    void filledInsertAsCopyFilledAndInserted()
    {
        QFETCH(int, formatNumber);
        QFETCH(int, position);
        const auto format = FillText::Format(formatNumber);
        FillText line = FillText::fromPlainText(u"<NAME> on <DATE>\n<FEE>!"_s, format);
        FillText target = FillText::fromPlainText(u"Head\nTail: end"_s, format);
        if (format == FillText::Format::Rich) {
            QTextCharFormat bold;
            bold.setFontWeight(QFont::Bold);
            QTextBlockFormat right;
            right.setAlignment(Qt::AlignRight);
            QTextDocument document;
            QTextCursor cursor(&document);
            cursor.insertText(u"<NAME>"_s, bold);
            cursor.insertText(u" on <DATE>"_s);
            cursor.insertBlock(right);
            cursor.insertText(u"<FEE>!"_s, bold);
            line = FillText::fromDocument(document);
            QTextDocument into;
            QTextCursor intoCursor(&into);
            QTextBlockFormat centred;
            centred.setAlignment(Qt::AlignHCenter);
            intoCursor.insertText(u"Head"_s);
            intoCursor.insertBlock(centred);
            intoCursor.insertText(u"Tail: "_s, bold);
            intoCursor.insertText(u"end"_s);
            target = FillText::fromDocument(into);
        }
        FillText::WordForms forms;
        for (const QString &tag : {u"<NAME>"_s, u"<DATE>"_s, u"<FEE>"_s})
            forms.add(tag);
        const QList<FillText::Word> words = line.bracketedWords(forms);
        QCOMPARE(words.size(), 3);
        // The line is searched once and keeps its words, so the same list serves for each place
        // the line is filled into.
        line.rememberWords(words);
        const QList<std::pair<FillText::Word, QString>> replacements{{words[0], u"Design <x>"_s}, {words[1], QString()}, {words[2], u"$5"_s}};

        FillText copied = target;
        // The words were found in the line itself, yet they can be used on its copy because the
        // two texts are the same. This is the longer way, copy, fill, then insert, that
        // insertFilled() is measured against.
        FillText filledCopy = line.lineCopy();
        filledCopy.replaceWords(replacements);
        copied.insert(position, filledCopy);
        FillText inPlace = target;
        inPlace.insertFilled(position, line, replacements);
        copied.finish();
        inPlace.finish();
        compareTexts(inPlace, copied);
        // The line is left as it was, for the next one.
        QCOMPARE(line.plainText(), u"<NAME> on <DATE>\n<FEE>!"_s);
    }

private:
    // Compares the plain text first, then, if there is a document, its blocks and their fragments
    // in step. A fragment is a run of characters in one format, so a run split differently fails
    // even when the words agree. Texts without a document end after the first check.
    static void compareTexts(const FillText &actual, const FillText &expected)
    {
        QCOMPARE(actual.plainText(), expected.plainText());
        if (!expected.document())
            return;
        QTextBlock a = expected.document()->begin();
        QTextBlock b = actual.document()->begin();
        for (; a.isValid() && b.isValid(); a = a.next(), b = b.next()) {
            QCOMPARE(b.blockFormat(), a.blockFormat());
            // Goes on until both blocks are used up, so that a block with fewer fragments fails in
            // the check below before its end is read.
            for (QTextBlock::iterator ia = a.begin(), ib = b.begin(); !ia.atEnd() || !ib.atEnd(); ++ia, ++ib) {
                QVERIFY(!ia.atEnd() && !ib.atEnd());
                QCOMPARE(ib.fragment().text(), ia.fragment().text());
                QCOMPARE(ib.fragment().charFormat(), ia.fragment().charFormat());
            }
        }
        // The loop stops at the shorter document; this catches extra blocks in the longer one.
        QCOMPARE(a.isValid(), b.isValid());
    }
};

QTEST_MAIN(TestTagTables)
#include "tst_tagtables.moc"
