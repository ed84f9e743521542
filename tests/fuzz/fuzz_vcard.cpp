/*
 * Parses fuzzer bytes as a list of vCards and takes each card through two round trips. The first
 * rewrites the card as parsed; the second goes through a group or a person, whichever the card is.
 * A failed check traps.
 */
#include "foundation/contacts/ContactVCard.h"
#include "foundation/contacts/VCard.h"

#include <cstddef>
#include <cstdint>

using namespace Qt::StringLiterals;

// Any bytes read as vCards without crashing; what was read writes a card that reads
// back whole, and a person read from it reads back the same.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QStringList customProperties{u"com.razavozizir.Juvo.clientId"_s};
    // Wraps the fuzzer's buffer without copying it, so it must not be used after this call
    // returns.
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<QList<VCard>> cards = VCard::parse(input);
    if (!cards)
        return 0;
    for (const VCard &card : *cards) {
        const std::optional<QList<VCard>> raw = VCard::parse(card.toByteArray());
        if (!raw || raw->size() != 1)
            __builtin_trap();
        if (ContactVCard::isGroup(card)) {
            const std::optional<QList<VCard>> group = VCard::parse(ContactVCard::vCard(ContactVCard::group(card)).toByteArray());
            if (!group || group->size() != 1 || !ContactVCard::isGroup(group->first()))
                __builtin_trap();
            continue;
        }
        const ContactCard person = ContactVCard::person(card, customProperties);
        const std::optional<QList<VCard>> written = VCard::parse(ContactVCard::vCard(person).toByteArray());
        if (!written || written->size() != 1 || ContactVCard::isGroup(written->first()))
            __builtin_trap();
        // Persons are compared, not cards: the rewritten card is made from the person alone, so
        // whatever the person doesn't hold is lost.
        if (!(ContactVCard::person(written->first(), customProperties) == person))
            __builtin_trap();
    }
    return 0;
}
