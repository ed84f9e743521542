/*
 * Checks the vCard reader and writer from single content lines up to whole contacts and groups.
 * VCard::parse turns bytes into properties, ContactVCard::person and group turn those into contact
 * data, and ContactVCard::vCard goes the other way. Many tests send a contact through this whole
 * loop and expect an equal one back, so a loss on either side shows up. What a contact has no
 * field for is expected in otherVCardLines. The last two tests exchange cards with the Python
 * library vobject, so that a mistake shared by our reader and writer does not cancel itself out.
 */
#include "foundation/contacts/ContactVCard.h"
#include "foundation/contacts/VCard.h"
#include "tests/foundation/PythonScript.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Custom fields are recognised on reading only if their name is handed to ContactVCard::person, so
// the helpers below pass this one.
const QString kClientId = u"com.razavozizir.Juvo.clientId"_s;

// END follows the body directly, so each line in the body has to bring its own line break.
QByteArray card(const QByteArray &body, const QByteArray &version = "3.0")
{
    return "BEGIN:VCARD\r\nVERSION:" + version + "\r\n" + body + "END:VCARD\r\n";
}

// A parse failure is logged and gives a default card, so the calling test fails on its own
// comparison instead of reading an empty optional.
VCard parseOne(const QByteArray &data)
{
    QString error;
    const std::optional<QList<VCard>> cards = VCard::parse(data, &error);
    if (!cards) {
        qWarning().noquote() << error;
        return {};
    }
    return cards->first();
}

// Reads a helper program from the folder named by JUVO_TEST_DATA and gives an empty string if the
// file cannot be opened.
QString script(const QString &name)
{
    QFile file(qEnvironmentVariable("JUVO_TEST_DATA") + u"/vcard/"_s + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A missing module makes the import fail before anything is printed, so the output differs from
// "ok".
bool hasVobject()
{
    return PythonScript::run(u"import vobject; print('ok')"_s, {}, PythonScript::systemExecutable()) == "ok";
}

ContactCard personOf(const QByteArray &body, const QByteArray &version = "3.0")
{
    return ContactVCard::person(parseOne(card(body, version)), {kClientId});
}

// Writes the contact to bytes and reads them back. The client field is registered here as in
// personOf; otherwise it would land in otherVCardLines and the result could not equal the input.
ContactCard roundTrip(const ContactCard &person)
{
    return ContactVCard::person(parseOne(ContactVCard::vCard(person).toByteArray()), {kClientId});
}

// Fills the contact with values that are hard to write: semicolons, commas, a backslash and line
// breaks all have a meaning in vCard text and must be escaped. The vobject test compares the same
// contact with full_person.json, so a change here needs the same change there.
ContactCard fullPerson()
{
    ContactCard person;
    person.uniqueId = u"6B29FC40-CA47-1067-B31D-00DD010662DA:ABPerson"_s;
    person.firstName = u"Zoë"_s;
    person.lastName = u"O'Brien; Smith"_s;
    person.middleName = u"Ann"_s;
    person.title = u"Dr."_s;
    person.suffix = u"Jr."_s;
    person.nickname = u"Zo, the second"_s;
    person.organization = u"Acme, Inc."_s;
    person.department = u"Billing"_s;
    person.showAsCompany = true;
    // "Summer house" is a label of the user's own and has no standard TYPE, unlike work and
    // mobile. The primary phone is the second one, so that falling back to the first would be
    // noticed.
    person.phones = {{u"work"_s, u"+1 555 0100"_s}, {u"mobile"_s, u"+1 555 0101"_s}, {u"Summer house"_s, u"+41 44 000"_s}};
    person.primaryPhoneIndex = 1;
    person.emails = {{u"home"_s, u"zoe@example.org"_s}, {u"work"_s, u"zoe@acme.example"_s}};
    person.primaryEmailIndex = 1;
    ContactCard::Address work{u"work"_s, u"1 Main St\nSuite 2, Floor 3"_s, u"Springfield"_s, u"IL"_s, u"62701"_s, u"USA"_s, u"us"_s};
    ContactCard::Address home{u"home"_s, u"Bahnhofstr. 1"_s, u"Zürich"_s, QString(), u"8001"_s, u"Switzerland"_s, u"ch"_s};
    person.addresses = {work, home};
    person.relatedNames = {{u"VAT #"_s, u"CHE-123.456.789"_s}, {u"spouse"_s, u"Sam"_s}};
    person.note = u"Line one\nLine two; with \\ backslash, comma"_s;
    person.customFields = {{kClientId, u"com.razavozizir.Juvo.client-6B29FC40-CA47-1067-B31D-00DD010662DB"_s}};
    // These 308 bytes become 412 base64 characters, far more than one line of 75 octets can hold,
    // so the photo also exercises folding.
    person.imageData = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(300, '\x7f');
    return person;
}

} // namespace

class TestVCard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsContentLines_data();
    void readsContentLines();
    void rejectsMalformedData_data();
    void rejectsMalformedData();
    void foldsWithoutSplittingCharacters();
    void writesEveryFieldAndReadsItBack();
    void readsLabelsAndPrimaryValues_data();
    void readsLabelsAndPrimaryValues();
    void readsPhotos_data();
    void readsPhotos();
    void readsNamesAndCompanyFlag_data();
    void readsNamesAndCompanyFlag();
    void keepsPropertiesItDoesNotHold();
    void writesBackWhatItRead_data();
    void writesBackWhatItRead();
    void customPropertiesNeedTheirName();
    void groupsListTheirMembers();
    void vobjectReadsWhatWeWrite();
    void weReadWhatVobjectWrites();
};

void TestVCard::readsContentLines_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("types");

    // Unfolding removes the line break and exactly one space or tab. The space after "one" stands
    // before the break and stays, while "two" and "three" join up.
    QTest::newRow("folded with space and tab") << QByteArray("NOTE:one \r\n two\r\n\tthree\r\n") << u"NOTE"_s << u"one twothree"_s << QStringList();
    QTest::newRow("bare line feeds") << QByteArray("NOTE:a\n b\n") << u"NOTE"_s << u"ab"_s << QStringList();
    QTest::newRow("escapes") << QByteArray("NOTE:a\\, b\\; c\\\\ d\\nE\\N\r\n") << u"NOTE"_s << u"a, b; c\\ d\nE\n"_s << QStringList();
    QTest::newRow("grouped, lower case") << QByteArray("item1.tel;type=work:123\r\n") << u"TEL"_s << u"123"_s << QStringList{u"work"_s};
    // Inside quotes the colon and semicolon do not end the parameter; the comma after the closing
    // quote still separates two values.
    QTest::newRow("quoted parameter with colon") << QByteArray("X-A;TYPE=\"a:b;c\",d:value\r\n") << u"X-A"_s << u"value"_s << QStringList{u"a:b;c"_s, u"d"_s};
    // In parameter values ^' stands for a double quote, ^n for a line break and ^^ for a single
    // circumflex.
    QTest::newRow("circumflex escapes in parameter") << QByteArray("X-A;TYPE=x^'y^nz^^:v\r\n") << u"X-A"_s << u"v"_s << QStringList{u"x\"y\nz^"_s};
    // Version 2.1 allows parameters without a name; these count as TYPE values.
    QTest::newRow("old bare types") << QByteArray("TEL;WORK;VOICE:555\r\n") << u"TEL"_s << u"555"_s << QStringList{u"WORK"_s, u"VOICE"_s};
    // The equals sign at the end of the first line is a soft break. Unlike in a folded line, the
    // space that starts the next line is part of the text, which gives "Zürich = café". The
    // encoded CR and LF become one line feed.
    QTest::newRow("quoted-printable with soft break and charset")
        << QByteArray("NOTE;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:Z=FCrich=\r\n =3D caf=E9=0D=0Anext\r\n") << u"NOTE"_s << u"Zürich = café\nnext"_s
        << QStringList();
    QTest::newRow("old bare quoted-printable") << QByteArray("NOTE;QUOTED-PRINTABLE:a=3Db=\r\nc\r\n") << u"NOTE"_s << u"a=bc"_s << QStringList();
    QTest::newRow("equals sign ending a plain line") << QByteArray("X-A;ENCODGNG=QUOTED-PRINTABLE:a=\r\n b\r\n") << u"X-A"_s << u"a=b"_s << QStringList();
    // The fold falls between the two bytes of "é", so lines have to be joined as bytes before they
    // are decoded as UTF-8.
    QTest::newRow("utf-8 split by a fold") << QByteArray("NOTE:caf\xC3\r\n \xA9\r\n") << u"NOTE"_s << u"café"_s << QStringList();
}

void TestVCard::readsContentLines()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QStringList, types);

    const VCard parsed = parseOne(card(body));
    const std::optional<VCard::Property> property = parsed.property(name);
    QVERIFY(property);
    QCOMPARE(property->text(), text);
    QCOMPARE(property->parameterValues(u"TYPE"_s), types);
    // The parser has already applied both parameters to the value. If they stayed on the property,
    // later code could decode the text a second time.
    QVERIFY(!property->hasParameter(u"CHARSET"_s));
    QVERIFY(!property->hasParameter(u"ENCODING"_s));
}

void TestVCard::rejectsMalformedData_data()
{
    QTest::addColumn<QByteArray>("data");

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not a card") << QByteArray("hello world\r\n");
    QTest::newRow("no END") << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:A\r\n");
    QTest::newRow("no BEGIN") << QByteArray("VERSION:3.0\r\nFN:A\r\nEND:VCARD\r\n");
    QTest::newRow("nested BEGIN") << card("BEGIN:VCARD\r\n");
    QTest::newRow("other object") << QByteArray("BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");
    QTest::newRow("line without colon") << card("FN A\r\n");
    QTest::newRow("bad name") << card("F N:A\r\n");
    QTest::newRow("two dots") << card("a.b.FN:A\r\n");
    QTest::newRow("unclosed quote") << card("X-A;P=\"x:y\r\n");
    QTest::newRow("text after the card") << card("FN:A\r\n") + "FN:B\r\n";
    // The note's value alone fills the limit, so the name and the lines around it push the input
    // over.
    QTest::newRow("too large") << card("NOTE:" + QByteArray(VCard::kMaxInputBytes, 'x') + "\r\n");
}

void TestVCard::rejectsMalformedData()
{
    QFETCH(QByteArray, data);
    QString error;
    // A refusal has to come with a message; error starts out empty in each row, so the text must
    // come from this call.
    QVERIFY(!VCard::parse(data, &error));
    QVERIFY(!error.isEmpty());
}

void TestVCard::foldsWithoutSplittingCharacters()
{
    ContactCard person;
    // The characters take 2, 3, 4 and 1 bytes, so the 60 repeats make at least 600 bytes and the
    // 75-octet limit falls at changing places, often inside a character.
    person.note = QString(u"é漢😀,"_s).repeated(60);
    const QByteArray data = ContactVCard::vCard(person).toByteArray();

    const QList<QByteArray> lines = data.split('\n');
    QVERIFY(lines.size() > 10);
    for (const QByteArray &line : lines) {
        QVERIFY2(line.size() <= 76, line.constData()); // 75 octets and the CR
        // Each line is decoded by itself. A stateless decoder reports a character cut off at the
        // end of a line as an error instead of waiting for the rest.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(line);
        QVERIFY2(!decoder.hasError(), line.constData());
    }
    QCOMPARE(roundTrip(person).note, person.note);
}

void TestVCard::writesEveryFieldAndReadsItBack()
{
    const ContactCard person = fullPerson();
    const QByteArray data = ContactVCard::vCard(person).toByteArray();
    QVERIFY(data.startsWith("BEGIN:VCARD\r\nVERSION:3.0\r\n"));
    // The ":ABPerson" ending belongs to the contact's id, not to the card: it is dropped on
    // writing and put back on reading.
    QVERIFY(data.contains("\r\nUID:6B29FC40-CA47-1067-B31D-00DD010662DA\r\n"));
    QVERIFY(data.contains("\r\nX-ABSHOWAS:COMPANY\r\n"));
    // The whole line would be 96 octets long and is folded inside the id, so only the part before
    // the fold can be searched for in one piece.
    QVERIFY(data.contains("\r\nX-COM-RAZAVOZIZIR-JUVO-CLIENTID:com.razavozizir.Juvo.client-"));

    const ContactCard back = roundTrip(person);
    // These single comparisons name the field that went wrong; the equality check further down
    // covers the fields not listed.
    QCOMPARE(back.uniqueId, person.uniqueId);
    QCOMPARE(back.lastName, person.lastName);
    QCOMPARE(back.nickname, person.nickname);
    QCOMPARE(back.phones, person.phones);
    QCOMPARE(back.addresses, person.addresses);
    QCOMPARE(back.relatedNames, person.relatedNames);
    QCOMPARE(back.note, person.note);
    QCOMPARE(back.imageData, person.imageData);
    QCOMPARE(back.otherVCardLines, QStringList());
    QVERIFY(back == person);
    QCOMPARE(back.primaryEmail(), u"zoe@acme.example"_s);
    QCOMPARE(back.primaryAddress()->city, u"Springfield"_s);
}

void TestVCard::readsLabelsAndPrimaryValues_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<int>("primary");

    QTest::newRow("none preferred") << QByteArray("3.0") << QByteArray("TEL;TYPE=HOME:1\r\nTEL:2\r\n") << QStringList{u"home"_s, QString()} << 0;
    // VOICE is no label and is ignored, CELL becomes "mobile", and the TYPE value "pref" makes the
    // second phone primary, hence index 1.
    QTest::newRow("type pref") << QByteArray("3.0") << QByteArray("TEL;TYPE=WORK,VOICE:1\r\nTEL;TYPE=CELL;TYPE=pref:2\r\n")
                               << QStringList{u"work"_s, u"mobile"_s} << 1;
    // The values 3, 1 and 2 make the second phone primary, as the lowest number wins. The first
    // number loses its "tel:" scheme and reads as "1".
    QTest::newRow("lowest PREF") << QByteArray("4.0") << QByteArray("TEL;PREF=3;VALUE=uri:tel:1\r\nTEL;TYPE=fax;PREF=1:2\r\nTEL;PREF=2:3\r\n")
                                 << QStringList{QString(), u"fax"_s, QString()} << 1;
    // Group names match whatever their case, and the group's label wins over TYPE=WORK. The
    // built-in label wrapped in _$!< and >!$_ is unwrapped and lower-cased to "other".
    QTest::newRow("item label") << QByteArray("3.0")
                                << QByteArray("item1.TEL;TYPE=WORK:1\r\nITEM1.X-ABLabel:VAT #\r\nitem2.TEL:2\r\n"
                                              "item2.X-ABLabel:_$!<Other>!$_\r\n")
                                << QStringList{u"VAT #"_s, u"other"_s} << 0;
}

void TestVCard::readsLabelsAndPrimaryValues()
{
    QFETCH(QByteArray, version);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, labels);
    QFETCH(int, primary);

    const ContactCard person = personOf(body, version);
    QStringList read;
    for (const auto &phone : person.phones)
        read.append(phone.label);
    QCOMPARE(read, labels);
    QCOMPARE(person.primaryPhoneIndex, primary);
    QCOMPARE(person.phones.first().value, u"1"_s);
    // An X-ABLabel line that was used as a phone's label must not be kept a second time as an
    // unknown line.
    QCOMPARE(person.otherVCardLines, QStringList());
    QVERIFY(roundTrip(person) == person);
}

void TestVCard::readsPhotos_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("image");

    QTest::newRow("b encoding") << QByteArray("3.0") << QByteArray("PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQ\r\n") << QByteArray::fromBase64("/9j/4AAQ");
    // In version 2.1 the base64 text may run over indented lines and ends at the blank line; both
    // pieces are joined before decoding.
    QTest::newRow("old base64 on indented lines") << QByteArray("2.1") << QByteArray("PHOTO;ENCODING=BASE64;TYPE=GIF:\r\n    R0lGODlh\r\n    AQABAA==\r\n\r\n")
                                                  << QByteArray::fromBase64("R0lGODlhAQABAA==");
    QTest::newRow("data uri") << QByteArray("4.0") << QByteArray("PHOTO:data:image/png;base64,iVBORw0K\r\n") << QByteArray::fromBase64("iVBORw0K");
    QTest::newRow("web address kept aside") << QByteArray("4.0") << QByteArray("PHOTO:http://example.org/a.jpg\r\n") << QByteArray();
    QTest::newRow("broken base64 kept aside") << QByteArray("3.0") << QByteArray("PHOTO;ENCODING=b:@@@@\r\n") << QByteArray();
}

void TestVCard::readsPhotos()
{
    QFETCH(QByteArray, version);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, image);

    const ContactCard person = personOf(body, version);
    QCOMPARE(person.imageData, image);
    // A photo is either decoded or kept as its line, so a card whose image is not readable here
    // loses nothing when it is written again.
    QCOMPARE(person.otherVCardLines.size(), image.isEmpty() ? 1 : 0);
    QCOMPARE(roundTrip(person).imageData, image);
}

void TestVCard::readsNamesAndCompanyFlag_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<bool>("company");

    // N decides the name even if FN disagrees, and the differing FN is not kept as an extra line.
    QTest::newRow("N") << QByteArray("3.0") << QByteArray("N:Lee;Ann;;;\r\nFN:Someone Else\r\n") << u"Ann"_s << u"Lee"_s << false;
    // Without N the full name is split at its last space, so "Ann van Lee" gives "Ann van" and
    // "Lee".
    QTest::newRow("FN without N") << QByteArray("4.0") << QByteArray("FN:Ann van Lee\r\n") << u"Ann van"_s << u"Lee"_s << false;
    QTest::newRow("show as company") << QByteArray("3.0") << QByteArray("N:;;;;\r\nFN:Acme\r\nORG:Acme\r\nX-ABShowAs:COMPANY\r\n") << QString() << QString()
                                     << true;
    // KIND:org sets the company flag just as X-ABShowAs does, and FN is then not split into a
    // person's name.
    QTest::newRow("organization kind without N") << QByteArray("4.0") << QByteArray("KIND:org\r\nFN:Acme\r\nORG:Acme;Sales\r\n") << QString() << QString()
                                                 << true;
    QTest::newRow("show as person") << QByteArray("3.0") << QByteArray("N:Lee;Ann\r\nORG:Acme\r\nX-ABShowAs:PERSON\r\n") << u"Ann"_s << u"Lee"_s << false;
}

void TestVCard::readsNamesAndCompanyFlag()
{
    QFETCH(QByteArray, version);
    QFETCH(QByteArray, body);
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(bool, company);

    const ContactCard person = personOf(body, version);
    QCOMPARE(person.firstName, first);
    QCOMPARE(person.lastName, last);
    QCOMPARE(person.showAsCompany, company);
    QCOMPARE(person.otherVCardLines, QStringList());
    QVERIFY(roundTrip(person) == person);
}

void TestVCard::keepsPropertiesItDoesNotHold()
{
    const ContactCard person = personOf("N:Lee;Ann\r\nBDAY:1980-02-03\r\nitem1.URL:https://example.org\r\n"
                                        "item1.X-ABLabel:blog\r\nX-FOO;X-P=\"a:b\":v\\,w\r\nitem2.TEL:1\r\n"
                                        "item2.X-ABLabel:Boat\r\nNOTE:first\r\nNOTE:second\r\n");
    QCOMPARE(person.note, u"first"_s);
    // Lines are kept in their order of reading, with property names in upper case and values still
    // escaped. A second NOTE is kept too, as the contact holds one. The label "Boat" is absent
    // because it became the phone's label.
    QCOMPARE(
        person.otherVCardLines,
        (QStringList{u"BDAY:1980-02-03"_s, u"item1.URL:https://example.org"_s, u"item1.X-ABLABEL:blog"_s, u"X-FOO;X-P=\"a:b\":v\\,w"_s, u"NOTE:second"_s}));

    // The phone's label group must not take the name of a kept one.
    const QByteArray written = ContactVCard::vCard(person).toByteArray();
    QVERIFY(written.contains("\r\nitem2.TEL:1\r\nitem2.X-ABLABEL:Boat\r\n"));
    QVERIFY(roundTrip(person) == person);
}

void TestVCard::writesBackWhatItRead_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<QByteArray>("body");

    // Empty and real values of the same property are mixed, and reading the written card must
    // settle on the same ones as the first reading did.
    QTest::newRow("empty values before real ones") << QByteArray("3.0") << QByteArray("UID:\r\nN:Lee;Ann\r\nORG:\r\nORG:Acme\r\nNOTE:\r\nNOTE:n\r\nUID:X\r\n");
    // The contact already takes its company flag from the first KIND; the second must not turn the
    // written card into a group.
    QTest::newRow("a second kind") << QByteArray("4.0") << QByteArray("KIND:org\r\nFN:Acme\r\nKIND:group\r\n");
    // If a number starting with "tel:" were taken for a URI on the second reading, it would lose
    // that start and the two contacts would differ.
    QTest::newRow("number text starting like a uri") << QByteArray("4.0") << QByteArray("TEL;VALUE=uri:tel:tel:+1\r\nTEL:tel:2\r\n");
    // The email's "Private" label needs a group when written, which must not clash with item2 or
    // item9 of the kept lines.
    QTest::newRow("kept item groups") << QByteArray("3.0")
                                      << QByteArray("item2.URL:u\r\nitem2.X-ABLabel:x\r\nitem1.EMAIL:a@b\r\n"
                                                    "item1.X-ABLabel:Private\r\nitem9.X-ABADR:de\r\n");
}

void TestVCard::writesBackWhatItRead()
{
    QFETCH(QByteArray, version);
    QFETCH(QByteArray, body);

    const ContactCard person = personOf(body, version);
    const VCard written = parseOne(ContactVCard::vCard(person).toByteArray());
    QVERIFY(!ContactVCard::isGroup(written));
    // Contacts are compared instead of bytes, so the order and form of the lines may change as
    // long as the meaning does not.
    QVERIFY(ContactVCard::person(written, {kClientId}) == person);
}

void TestVCard::customPropertiesNeedTheirName()
{
    // The property name is the field name in upper case, with dots turned into hyphens and "X-" in
    // front.
    QCOMPARE(ContactVCard::customPropertyName(kClientId), u"X-COM-RAZAVOZIZIR-JUVO-CLIENTID"_s);
    QVERIFY(ContactVCard::isCustomPropertyNameFree(kClientId));
    // "ABLabel" would become X-ABLABEL, which already carries the labels of item groups.
    QVERIFY(!ContactVCard::isCustomPropertyNameFree(u"ABLabel"_s));
    QVERIFY(!ContactVCard::isCustomPropertyNameFree(QString()));

    const QByteArray body = "N:Lee;Ann\r\nx-com-razavozizir-juvo-clientid:ABC\r\n";
    QCOMPARE(personOf(body).customFields.value(kClientId), u"ABC"_s);
    // With no registered names the same line is not lost but kept as an unknown one.
    const ContactCard unregistered = ContactVCard::person(parseOne(card(body)));
    QVERIFY(unregistered.customFields.isEmpty());
    QCOMPARE(unregistered.otherVCardLines, QStringList{u"X-COM-RAZAVOZIZIR-JUVO-CLIENTID:ABC"_s});
}

void TestVCard::groupsListTheirMembers()
{
    ContactGroup group;
    group.uniqueId = u"0F9D3E1A-1111-2222-3333-444455556666:ABGroup"_s;
    group.name = u"Juvo Clients"_s;
    // The first id is a bare UUID and gets "urn:uuid:" in front; the second already is a URN and
    // must not get another prefix. Both drop ":ABPerson" in the card and regain it on reading.
    group.memberIds = {u"6B29FC40-CA47-1067-B31D-00DD010662DA:ABPerson"_s, u"urn:isbn:1:ABPerson"_s};
    const QByteArray data = ContactVCard::vCard(group).toByteArray();
    QVERIFY(data.startsWith("BEGIN:VCARD\r\nVERSION:4.0\r\n"));
    QVERIFY(data.contains("\r\nKIND:group\r\n"));
    QVERIFY(data.contains("\r\nMEMBER:urn:uuid:6B29FC40-CA47-1067-B31D-00DD010662DA\r\n"));
    QVERIFY(data.contains("\r\nMEMBER:urn:isbn:1\r\n"));

    const VCard parsed = parseOne(data);
    QVERIFY(ContactVCard::isGroup(parsed));
    QVERIFY(!ContactVCard::isGroup(parseOne(card("FN:A\r\n"))));
    QCOMPARE(ContactVCard::group(parsed), group);
}

void TestVCard::vobjectReadsWhatWeWrite()
{
    QVERIFY2(hasVobject(), "python3-vobject is missing; scripts/setup.sh installs it");
    const ContactCard person = fullPerson();
    QTemporaryDir folder;
    const QString path = folder.filePath(u"card.vcf"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(ContactVCard::vCard(person).toByteArray());
    // Closing flushes the buffered data, which the Python process needs to see the complete card.
    file.close();

    const QJsonObject read
        = QJsonDocument::fromJson(PythonScript::run(script(u"describe_with_vobject.py"_s), {path}, PythonScript::systemExecutable())).object();
    QFile expectedFile(qEnvironmentVariable("JUVO_TEST_DATA") + u"/vcard/full_person.json"_s);
    QVERIFY(expectedFile.open(QIODevice::ReadOnly));
    QJsonObject expected = QJsonDocument::fromJson(expectedFile.readAll()).object();
    // The photo is compared as hex text and taken from the contact itself, so its bytes need no
    // copy in the JSON file.
    expected.insert(u"photo"_s, QString::fromLatin1(person.imageData.toHex()));
    QVERIFY(!expected.isEmpty());
    QCOMPARE(read, expected);
}

void TestVCard::weReadWhatVobjectWrites()
{
    QVERIFY2(hasVobject(), "python3-vobject is missing; scripts/setup.sh installs it");
    const QByteArray data = PythonScript::run(script(u"write_with_vobject.py"_s), {}, PythonScript::systemExecutable());
    QVERIFY(!data.isEmpty());

    const ContactCard person = ContactVCard::person(parseOne(data), {kClientId});
    QCOMPARE(person.uniqueId, u"9C8B7A6D-1111-4222-8333-944455556666:ABPerson"_s);
    QCOMPARE(person.lastName, u"Müller, Jr."_s);
    QCOMPARE(person.firstName, u"Jörg"_s);
    QCOMPARE(person.organization, u"Grüne; Wiese GmbH"_s);
    QCOMPARE(person.phones, (QList<ContactCard::LabeledValue>{{u"work"_s, u"+49 30 1234"_s}, {u"mobile"_s, u"+49 170 1"_s}}));
    QCOMPARE(person.primaryPhone(), u"+49 170 1"_s);
    // An address without a usable type has an empty label, not a made-up one.
    QCOMPARE(person.emails, (QList<ContactCard::LabeledValue>{{QString(), u"j@example.de"_s}}));
    QCOMPARE(person.addresses,
             (QList<ContactCard::Address>{{u"work"_s, u"Unter den Linden 1\nHinterhaus"_s, u"Berlin"_s, QString(), u"10117"_s, u"Deutschland"_s, QString()}}));
    QCOMPARE(person.customFields.value(kClientId), u"com.razavozizir.Juvo.client-9C8B7A6D-1111-4222-8333-944455556666"_s);
    // At 198 characters the note is too long for one line of 75 octets, so semicolons, umlauts and
    // spaces have to survive folding.
    QCOMPARE(person.note, QString(u"Ein langer Hinweis über Straßen; "_s).repeated(6));
    // Each byte value from 0 to 255 occurs once, so a photo treated as text at some step, for
    // example cut at the zero byte, would not match.
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    QCOMPARE(person.imageData, bytes);
}

QTEST_GUILESS_MAIN(TestVCard)
#include "tst_vcard.moc"
