/*
 * Translates between parsed vCards and the address book's people and groups, in both directions.
 * Reading takes the properties it understands into fields and notes their positions in a set of
 * consumed indexes; what stays unconsumed is saved as text lines in the record. Writing builds a
 * new card from the fields and puts those saved lines at its end. The two directions have to
 * agree: a property consumed but neither stored nor regenerated is lost on the next save, and one
 * stored but not consumed is written twice.
 */
#include "foundation/contacts/ContactVCard.h"

#include <QRegularExpression>
#include <QSet>

#include <climits>

using namespace Qt::StringLiterals;

const QString ContactVCard::kPersonSuffix = u":ABPerson"_s;
const QString ContactVCard::kGroupSuffix = u":ABGroup"_s;

namespace {

using Property = VCard::Property;
using Parameters = QList<QPair<QString, QStringList>>;

const QString kUid = u"UID"_s;
const QString kN = u"N"_s;
const QString kFn = u"FN"_s;
const QString kOrg = u"ORG"_s;
const QString kNickname = u"NICKNAME"_s;
const QString kNote = u"NOTE"_s;
const QString kTel = u"TEL"_s;
const QString kEmail = u"EMAIL"_s;
const QString kAdr = u"ADR"_s;
const QString kRelatedNames = u"X-ABRELATEDNAMES"_s;
const QString kRelated = u"RELATED"_s;
const QString kPhoto = u"PHOTO"_s;
const QString kLabel = u"X-ABLABEL"_s;
const QString kCountryCode = u"X-ABADR"_s;
const QString kShowAs = u"X-ABSHOWAS"_s;
const QString kKind = u"KIND"_s;
const QString kMember = u"MEMBER"_s;
const QString kProductId = u"PRODID"_s;
const QString kCardType = u"TYPE"_s;
const QString kPref = u"PREF"_s;
const QString kCardEncoding = u"ENCODING"_s;
const QString kCompany = u"COMPANY"_s;
const QString kGroupKind = u"group"_s;
const QString kUrnUuid = u"urn:uuid:"_s;
const QString kProductIdValue = u"-//ZYR Software//Juvo//EN"_s;
const QString kItemGroup = u"item%1"_s;

// TYPE values that say something other than the label.
const QStringList kNonLabelTypes{u"pref"_s, u"internet"_s, u"voice"_s, u"x400"_s};
const QString kCellType = u"cell"_s;
const QString kMobileLabel = u"mobile"_s;

bool isNamed(const Property &property, const QString &name)
{
    return property.name == name;
}

// "_$!<HomeFax>!$_" becomes "homefax". A label not wrapped this way comes back unchanged, so one
// such as "Summer House" keeps its capitals.
QString decodedLabel(const QString &label)
{
    // Standard labels stored by some programs as "_$!<Work>!$_".
    static const QRegularExpression wrapped(u"^_\\$!<([A-Za-z]+)>!\\$_$"_s);
    const QRegularExpressionMatch match = wrapped.match(label);
    return match.hasMatch() ? match.captured(1).toLower() : label;
}

// TYPE can be repeated or hold a comma-separated list in one value; "work, voice" yields "work"
// and "voice". Case is left as found, so callers compare ignoring case or lower it themselves.
QStringList typeValues(const Property &property)
{
    QStringList types;
    for (const QString &value : property.parameterValues(kCardType)) {
        for (const QStringView part : QStringView(value).split(u',')) {
            const QString type = part.trimmed().toString();
            if (!type.isEmpty())
                types.append(type);
        }
    }
    return types;
}

// A lower rank is preferred. TYPE=pref counts as 1 and a numeric PREF parameter as its number, the
// smaller winning; a property with neither gets INT_MAX. A PREF that is not a number is ignored.
int preferenceRank(const Property &property)
{
    int rank = INT_MAX;
    for (const QString &type : typeValues(property)) {
        if (type.compare(kPref, Qt::CaseInsensitive) == 0)
            rank = 1;
    }
    for (const QString &value : property.parameterValues(kPref)) {
        bool ok = false;
        const int level = value.toInt(&ok);
        if (ok && level < rank)
            rank = level;
    }
    return rank;
}

// Tells whether a label survives the round trip as a TYPE. The reader lower-cases types, so "Work"
// would come back as "work"; it skips the words in kNonLabelTypes and turns "cell" into "mobile".
// Such labels need an X-ABLabel instead.
bool isTypeLabel(const QString &label)
{
    static const QRegularExpression lowerLetters(u"^[a-z]+$"_s);
    return lowerLetters.match(label).hasMatch() && !kNonLabelTypes.contains(label) && label != kCellType;
}

// Reads the multi-valued properties of one kind: each value's label comes from the
// X-ABLabel of its item group, else from its TYPE; the preferred value is the primary.
class MultiValueReader
{
public:
    MultiValueReader(const QList<Property> &properties, QSet<qsizetype> &consumed)
        : m_properties(properties)
        , m_consumed(consumed)
    {
    }

    // Expects an empty list, as the primary index is the list's size just before the append. For
    // three values with no preference, PREF=2 and PREF=1, the index goes 0, 1, 2. Equal ranks keep
    // the earlier value, and without any preference the index stays 0.
    template<class Value, class Make>
    void read(const QStringList &names, QList<Value> &values, int &primaryIndex, Make make)
    {
        int bestRank = INT_MAX;
        primaryIndex = 0;
        for (qsizetype i = 0; i < m_properties.size(); ++i) {
            const Property &property = m_properties[i];
            if (!names.contains(property.name))
                continue;
            m_consumed.insert(i);
            const QString label = labelOf(property);
            const int rank = preferenceRank(property);
            if (rank < bestRank) {
                bestRank = rank;
                primaryIndex = int(values.size());
            }
            values.append(make(property, label));
        }
    }

    // The text of a property of the same item group (the country code of an address).
    QString groupValue(const Property &property, const QString &name)
    {
        const qsizetype index = groupIndex(property, name);
        return index < 0 ? QString() : m_properties[index].text();
    }

private:
    // Marks the companion it finds as consumed, because the writer emits labels and country codes
    // anew. A property without a group has no companions; unchecked, it would match any other
    // ungrouped property of that name.
    qsizetype groupIndex(const Property &property, const QString &name)
    {
        if (property.group.isEmpty())
            return -1;
        for (qsizetype i = 0; i < m_properties.size(); ++i) {
            const Property &candidate = m_properties[i];
            if (candidate.name == name && candidate.group.compare(property.group, Qt::CaseInsensitive) == 0) {
                m_consumed.insert(i);
                return i;
            }
        }
        return -1;
    }

    QString labelOf(const Property &property)
    {
        const qsizetype labelIndex = groupIndex(property, kLabel);
        if (labelIndex >= 0)
            return decodedLabel(m_properties[labelIndex].text());
        // The first type that can serve as a label wins: "INTERNET" followed by "HOME" gives
        // "home".
        for (const QString &type : typeValues(property)) {
            const QString lower = decodedLabel(type).toLower();
            if (lower == kCellType)
                return kMobileLabel;
            if (!kNonLabelTypes.contains(lower))
                return lower;
        }
        return {};
    }

    const QList<Property> &m_properties;
    QSet<qsizetype> &m_consumed;
};

// Writes multi-valued properties: a plain lower-case label as a TYPE, any other label
// with an item group and X-ABLabel; the primary value of several is marked pref.
class MultiValueWriter
{
public:
    // Both arguments are held by reference and must outlive the writer. One writer serves all
    // lists of a card, so its item numbers keep rising and no two values share a group.
    MultiValueWriter(VCard &card, const QSet<QString> &takenGroups)
        : m_card(card)
        , m_takenGroups(takenGroups)
    {
    }

    // Answers the item group used, or empty.
    QString write(const QString &name, const QString &value, const QString &label, bool primary, const QStringList &fixedTypes = {})
    {
        // The value must arrive escaped, while the label is escaped here. A primary e-mail
        // labelled "work" gets the types INTERNET, WORK and PREF; labelled "Summer House" it gets
        // INTERNET and PREF, and the label goes into an X-ABLabel of the same item group.
        QStringList types = fixedTypes;
        QString group;
        if (label == kMobileLabel)
            types.append(kCellType.toUpper());
        else if (isTypeLabel(label))
            types.append(label.toUpper());
        else if (!label.isEmpty())
            group = nextGroup();
        if (primary)
            types.append(kPref);
        Parameters parameters;
        if (!types.isEmpty())
            parameters.append({kCardType, types});
        m_card.add(name, value, parameters, group);
        if (!group.isEmpty())
            m_card.add(kLabel, VCard::escape(label), {}, group);
        return group;
    }

    // Passes over the groups that kept lines use, so a new label cannot attach itself to a kept
    // property. With item1 taken, the first answer is item2. The taken names are stored in lower
    // case, hence the lowering before the lookup.
    QString nextGroup()
    {
        QString group;
        do {
            group = kItemGroup.arg(++m_lastItem);
        } while (m_takenGroups.contains(group.toLower()));
        return group;
    }

private:
    VCard &m_card;
    const QSet<QString> &m_takenGroups;
    int m_lastItem = 0;
};

// Accepts base64 data marked by an ENCODING of b or BASE64, or held in a data: URI. Anything else,
// such as a link to a picture, sets ok to false, and the caller then leaves the property
// unconsumed so that its line is kept.
QByteArray decodedPhoto(const Property &property, bool *ok)
{
    QString data = property.value;
    const bool encoded = property.parameterValues(kCardEncoding).value(0).compare(u"b"_s, Qt::CaseInsensitive) == 0
        || property.parameterValues(kCardEncoding).value(0).compare(u"BASE64"_s, Qt::CaseInsensitive) == 0;
    if (!encoded) {
        // data:image/jpeg;base64,....
        const qsizetype comma = data.indexOf(u',');
        if (!data.startsWith(u"data:"_s, Qt::CaseInsensitive) || comma < 0 || !QStringView(data).first(comma).endsWith(u";base64"_s, Qt::CaseInsensitive)) {
            *ok = false;
            return {};
        }
        data = data.mid(comma + 1);
    }
    // White space inside the data would make the strict decoding below fail.
    data.remove(QRegularExpression(u"\\s"_s));
    // toLatin1 makes other characters '?', which the decoder refuses
    const auto result = QByteArray::fromBase64Encoding(data.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    *ok = bool(result);
    return *ok ? *result : QByteArray();
}

QString photoType(const QByteArray &data)
{
    if (data.startsWith("\xFF\xD8\xFF"))
        return u"JPEG"_s;
    if (data.startsWith("\x89PNG"))
        return u"PNG"_s;
    if (data.startsWith("GIF8"))
        return u"GIF"_s;
    // The explicit length of 4 keeps the zero byte in the comparison; a plain C string would end
    // before it.
    if (data.startsWith(QByteArrayView("II*\0", 4)) || data.startsWith(QByteArrayView("MM\0*", 4)))
        return u"TIFF"_s;
    return {};
}

// "urn:uuid:42" becomes "42:ABPerson", the form in which a person's own identifier is built. A
// member without the prefix is taken as a bare UID.
QString memberIdentifier(const QString &member)
{
    const QString uid = member.startsWith(kUrnUuid, Qt::CaseInsensitive) ? member.mid(kUrnUuid.size()) : member;
    return uid + ContactVCard::kPersonSuffix;
}

// "42:ABPerson" becomes "urn:uuid:42". A UID that already is a URN is not prefixed again.
QString memberReference(const QString &personId)
{
    const QString uid = ContactVCard::uid(personId);
    return uid.startsWith(u"urn:"_s, Qt::CaseInsensitive) ? uid : kUrnUuid + uid;
}

QStringList otherLines(const QList<Property> &properties, const QSet<qsizetype> &consumed)
{
    QStringList lines;
    for (qsizetype i = 0; i < properties.size(); ++i) {
        if (!consumed.contains(i))
            lines.append(VCard::lineText(properties[i]));
    }
    return lines;
}

// The kept lines of a record, and the item groups they use.
QList<Property> keptProperties(const QStringList &lines, QSet<QString> *groups = nullptr)
{
    // The new card sets its own version, and a BEGIN or END among its properties would break its
    // structure, so kept lines of these names are dropped. Lines that do not parse are dropped
    // too.
    static const QStringList structural{u"BEGIN"_s, u"END"_s, u"VERSION"_s};
    QList<Property> properties;
    for (const QString &line : lines) {
        std::optional<Property> property = VCard::parseLine(line.toUtf8());
        if (!property || structural.contains(property->name))
            continue;
        if (groups && !property->group.isEmpty())
            groups->insert(property->group.toLower());
        properties.append(*property);
    }
    return properties;
}

bool hasText(const Property &property)
{
    return !property.text().isEmpty();
}

// Blanks around a UID are no part of it, as the members of a group read them and as the
// desktop's contacts service stores them.
bool hasUid(const Property &property)
{
    return !property.text().trimmed().isEmpty();
}

bool hasComponentText(const Property &property)
{
    const QStringList parts = property.components();
    return !parts.value(0).isEmpty() || !parts.value(1).isEmpty();
}

// The first property of a name (with a value the writer would write, when asked),
// marked consumed. Later ones stay among the other lines, after what the writer writes.
std::optional<Property> takeFirst(const QList<Property> &properties, const QString &name, QSet<qsizetype> &consumed,
                                  bool (*written)(const Property &) = nullptr)
{
    for (qsizetype i = 0; i < properties.size(); ++i) {
        // With hasText as the check, an empty NOTE before a filled one is passed over: the filled
        // one is taken and the empty one stays among the other lines.
        if (isNamed(properties[i], name) && !consumed.contains(i) && (!written || written(properties[i]))) {
            consumed.insert(i);
            return properties[i];
        }
    }
    return std::nullopt;
}

} // namespace

bool ContactVCard::isGroup(const VCard &card)
{
    const std::optional<Property> kind = card.property(kKind);
    return kind && kind->text().trimmed().compare(kGroupKind, Qt::CaseInsensitive) == 0;
}

QString ContactVCard::uid(const QString &identifier)
{
    for (const QString &suffix : {kPersonSuffix, kGroupSuffix}) {
        if (identifier.endsWith(suffix))
            return identifier.chopped(suffix.size());
    }
    return identifier;
}

// Refuses names that already carry a meaning of their own here: a field stored as X-ABSHOWAS, for
// one, would be consumed before the custom properties are read. A bare "X-" is what an empty name
// yields.
bool ContactVCard::isCustomPropertyNameFree(const QString &propertyName)
{
    static const QStringList taken{kRelatedNames, kLabel, kCountryCode, kShowAs};
    const QString name = customPropertyName(propertyName);
    return !taken.contains(name) && name != u"X-"_s;
}

QString ContactVCard::customPropertyName(const QString &propertyName)
{
    QString name = u"X-"_s + propertyName.toUpper();
    // A vCard property name may hold only letters, digits and hyphens, so "Shoe size" becomes
    // "X-SHOE-SIZE".
    for (qsizetype i = 2; i < name.size(); ++i) {
        const QChar c = name[i];
        if (!((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-'))
            name[i] = u'-';
    }
    return name;
}

ContactCard ContactVCard::person(const VCard &card, const QStringList &customProperties)
{
    const QList<Property> &properties = card.properties;
    QSet<qsizetype> consumed;
    ContactCard person;

    if (const auto uid = takeFirst(properties, kUid, consumed, hasUid))
        person.uniqueId = uid->text().trimmed() + kPersonSuffix;
    // Taken even when empty, because N is written for every person and an unconsumed one would
    // then appear twice. An empty N also counts as present below, so FN is not used.
    const std::optional<Property> name = takeFirst(properties, kN, consumed);
    if (name) {
        const QStringList parts = name->components();
        person.lastName = parts.value(0);
        person.firstName = parts.value(1);
        person.middleName = parts.value(2);
        person.title = parts.value(3);
        person.suffix = parts.value(4);
    }
    if (const auto nickname = takeFirst(properties, kNickname, consumed, hasText))
        person.nickname = nickname->text();
    if (const auto organization = takeFirst(properties, kOrg, consumed, hasComponentText)) {
        const QStringList parts = organization->components();
        person.organization = parts.value(0);
        person.department = parts.value(1);
    }
    if (const auto note = takeFirst(properties, kNote, consumed, hasText))
        person.note = note->text();

    for (qsizetype i = 0; i < properties.size(); ++i) {
        const Property &property = properties[i];
        // The writer makes both anew, FN from the name fields, so old copies must not linger. The
        // fallback below still finds FN, as it asks the card and not the consumed set.
        if (property.name == kFn || property.name == kProductId) {
            consumed.insert(i);
        } else if (property.name == kShowAs) {
            consumed.insert(i);
            person.showAsCompany = property.text().trimmed().compare(kCompany, Qt::CaseInsensitive) == 0;
        } else if (property.name == kKind) {
            // People are written as version 3.0 cards, which have no kind.
            consumed.insert(i);
            person.showAsCompany = person.showAsCompany || property.text().trimmed().compare(u"org"_s, Qt::CaseInsensitive) == 0;
        } else if (property.name == kPhoto && person.imageData.isEmpty()) {
            // A picture that fails to decode leaves imageData empty, so a later PHOTO can still
            // supply one, and the failed line is kept.
            bool ok = false;
            const QByteArray image = decodedPhoto(property, &ok);
            if (ok) {
                consumed.insert(i);
                person.imageData = image;
            }
        }
    }
    // A card without N (allowed in newer versions) still names its person through FN.
    if (!name) {
        if (const auto formatted = card.property(kFn)) {
            const QString text = formatted->text().trimmed();
            // An FN equal to the organization names a company, so ORG has to be read before this.
            // "Anna Maria Berg" splits at the last space into "Anna Maria" and "Berg"; a single
            // word becomes the first name.
            if (!text.isEmpty() && text != person.organization) {
                const qsizetype space = text.lastIndexOf(u' ');
                person.firstName = space < 0 ? text : text.first(space);
                person.lastName = space < 0 ? QString() : text.mid(space + 1);
            }
        }
    }
    for (const QString &custom : customProperties) {
        if (const auto field = takeFirst(properties, customPropertyName(custom), consumed))
            person.customFields.insert(custom, field->text());
    }

    MultiValueReader reader(properties, consumed);
    const auto labeled = [](const Property &property, const QString &label) { return ContactCard::LabeledValue{label, property.text()}; };
    reader.read({kTel}, person.phones, person.primaryPhoneIndex, [](const Property &property, const QString &label) {
        QString number = property.text();
        const bool isUri = property.parameterValues(u"VALUE"_s).value(0).compare(u"uri"_s, Qt::CaseInsensitive) == 0;
        // "tel:123" becomes "123"; phones are written back without a VALUE parameter, as plain
        // text.
        if (isUri && number.startsWith(u"tel:"_s, Qt::CaseInsensitive))
            number = number.mid(4);
        return ContactCard::LabeledValue{label, number};
    });
    reader.read({kEmail}, person.emails, person.primaryEmailIndex, labeled);
    reader.read({kRelatedNames, kRelated}, person.relatedNames, person.primaryRelatedNameIndex, labeled);
    reader.read({kAdr}, person.addresses, person.primaryAddressIndex, [&reader](const Property &property, const QString &label) {
        const QStringList parts = property.components();
        QStringList streetLines;
        // Street, extended address and post office box become lines of one street text, in that
        // order. The writer puts the whole text into the street component and leaves the first two
        // empty.
        for (const QString &part : {parts.value(2), parts.value(1), parts.value(0)}) {
            if (!part.isEmpty())
                streetLines.append(part);
        }
        ContactCard::Address address;
        address.label = label;
        address.street = streetLines.join(u'\n');
        address.city = parts.value(3);
        address.state = parts.value(4);
        address.zip = parts.value(5);
        address.country = parts.value(6);
        address.countryCode = reader.groupValue(property, kCountryCode);
        return address;
    });

    // Has to come after all reading, since each index not yet consumed counts as unknown.
    person.otherVCardLines = otherLines(properties, consumed);
    return person;
}

VCard ContactVCard::vCard(const ContactCard &person)
{
    VCard card;
    card.version = u"3.0"_s;
    QSet<QString> takenGroups;
    // Parsed before anything is written, as the writer below needs to know which item groups are
    // in use.
    const QList<Property> kept = keptProperties(person.otherVCardLines, &takenGroups);

    card.add(kProductId, kProductIdValue);
    if (!person.uniqueId.isEmpty())
        card.add(kUid, VCard::escape(uid(person.uniqueId)));
    card.add(kN, VCard::joinComponents({person.lastName, person.firstName, person.middleName, person.title, person.suffix}));
    card.add(kFn, VCard::escape(person.zyrmFormattedCompanyFirstLastName()));
    if (!person.nickname.isEmpty())
        card.add(kNickname, VCard::escape(person.nickname));
    if (!person.organization.isEmpty() || !person.department.isEmpty()) {
        // "Acme" alone is written as one component, with "Sales" as "Acme;Sales". A department
        // without an organization leaves the first component empty, which hasComponentText accepts
        // on reading.
        card.add(kOrg, person.department.isEmpty() ? VCard::escape(person.organization) : VCard::joinComponents({person.organization, person.department}));
    }
    if (person.showAsCompany)
        card.add(kShowAs, kCompany);

    MultiValueWriter writer(card, takenGroups);
    for (qsizetype i = 0; i < person.phones.size(); ++i) {
        const auto &phone = person.phones[i];
        // A single phone needs no mark. An index out of range marks none, and reading then yields
        // 0, the first, which is what such an index means anyway.
        writer.write(kTel, VCard::escape(phone.value), phone.label, person.phones.size() > 1 && i == person.primaryPhoneIndex);
    }
    for (qsizetype i = 0; i < person.emails.size(); ++i) {
        const auto &email = person.emails[i];
        writer.write(kEmail, VCard::escape(email.value), email.label, person.emails.size() > 1 && i == person.primaryEmailIndex, {u"INTERNET"_s});
    }
    for (qsizetype i = 0; i < person.addresses.size(); ++i) {
        const auto &address = person.addresses[i];
        const QString value = VCard::joinComponents({QString(), QString(), address.street, address.city, address.state, address.zip, address.country});
        QString group = writer.write(kAdr, value, address.label, person.addresses.size() > 1 && i == person.primaryAddressIndex);
        if (!address.countryCode.isEmpty()) {
            // An empty group means that write() added no label, so the address is still the card's
            // last property and can be given its group afterwards.
            if (group.isEmpty()) {
                // the country code needs an item group of its own address
                card.properties.last().group = group = writer.nextGroup();
            }
            card.add(kCountryCode, VCard::escape(address.countryCode), {}, group);
        }
    }
    for (qsizetype i = 0; i < person.relatedNames.size(); ++i) {
        const auto &related = person.relatedNames[i];
        writer.write(kRelatedNames, VCard::escape(related.value), related.label, person.relatedNames.size() > 1 && i == person.primaryRelatedNameIndex);
    }
    if (!person.note.isEmpty())
        card.add(kNote, VCard::escape(person.note));
    if (!person.imageData.isEmpty()) {
        Parameters parameters{{kCardEncoding, {u"b"_s}}};
        if (const QString type = photoType(person.imageData); !type.isEmpty())
            parameters.append({kCardType, {type}});
        card.add(kPhoto, QString::fromLatin1(person.imageData.toBase64()), parameters);
    }
    for (auto it = person.customFields.cbegin(); it != person.customFields.cend(); ++it)
        card.add(customPropertyName(it.key()), VCard::escape(it.value()));
    // Kept lines go last because reading takes the first usable property of a name: a kept second
    // NOTE must not come before the one written from the field.
    card.properties += kept;
    return card;
}

ContactGroup ContactVCard::group(const VCard &card)
{
    const QList<Property> &properties = card.properties;
    QSet<qsizetype> consumed;
    ContactGroup group;
    if (const auto uid = takeFirst(properties, kUid, consumed, hasUid))
        group.uniqueId = uid->text().trimmed() + kGroupSuffix;
    // Taken even when empty, since FN is written for every group.
    if (const auto name = takeFirst(properties, kFn, consumed))
        group.name = name->text();
    for (qsizetype i = 0; i < properties.size(); ++i) {
        const Property &property = properties[i];
        if (property.name == kKind || property.name == kProductId) {
            consumed.insert(i);
        } else if (property.name == kMember) {
            consumed.insert(i);
            group.memberIds.append(memberIdentifier(property.text().trimmed()));
        }
    }
    group.otherVCardLines = otherLines(properties, consumed);
    return group;
}

VCard ContactVCard::vCard(const ContactGroup &group)
{
    VCard card;
    // KIND and MEMBER exist only from version 4.0 on, hence the difference from people, who are
    // written as 3.0.
    card.version = u"4.0"_s;
    card.add(kProductId, kProductIdValue);
    card.add(kKind, kGroupKind);
    if (!group.uniqueId.isEmpty())
        card.add(kUid, VCard::escape(uid(group.uniqueId)));
    card.add(kFn, VCard::escape(group.name));
    for (const QString &member : group.memberIds)
        card.add(kMember, VCard::escape(memberReference(member)));
    // Taken groups are not asked for, as nothing written above uses an item group.
    card.properties += keptProperties(group.otherVCardLines);
    return card;
}
