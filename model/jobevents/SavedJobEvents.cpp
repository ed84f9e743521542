#include "model/jobevents/SavedJobEvents.h"

#include "foundation/plist/PropertyListValues.h"
#include "foundation/plist/PropertyListXml.h"
#include "model/store/StoredValues.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// The values in key order, as a stored dictionary is written. They come mostly in
// order, which insertion sorting takes in one pass.
void sortByKey(std::vector<const StoredField *> &fields)
{
    const auto less = [](const StoredField *a, const StoredField *b) { return *a->key < *b->key; };
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (it == fields.begin() || less(*(it - 1), *it))
            continue;
        std::rotate(std::upper_bound(fields.begin(), it, *it, less), it, it + 1);
    }
}

bool sameValue(const StoredField::Value &a, const StoredField::Value &b)
{
    if (a.index() != b.index())
        return false;
    if (const auto *real = std::get_if<double>(&a)) // to the bit: 0 and -0 are written apart
        return std::bit_cast<quint64>(*real) == std::bit_cast<quint64>(std::get<double>(b));
    if (const auto *other = std::get_if<QVariant>(&a))
        return PropertyListValues::writtenAlike(*other, std::get<QVariant>(b));
    return a == b;
}

bool sameStoredFields(const StoredField *a, const StoredField *b, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (a[i].key != b[i].key || !sameValue(a[i].value, b[i].value))
            return false;
    }
    return true;
}

// False for what the store could not read back as written: the writer refuses most of it
// itself, and a number that is not finite (which loading would take as no number) here.
bool writeValue(PropertyListXml::Writer &writer, const StoredField::Value &value)
{
    struct Write
    {
        PropertyListXml::Writer &writer;
        bool operator()(bool held) const { return writer.boolean(held); }
        bool operator()(qint64 held) const { return writer.integer(held); }
        bool operator()(double held) const { return std::isfinite(held) && writer.real(held); }
        bool operator()(const QString &held) const { return writer.string(held); }
        bool operator()(const QDateTime &held) const { return writer.date(held); }
        bool operator()(const QVariant &held) const { return StoredValues::storeError(held, writer.depth()).isEmpty() && writer.value(held); }
    };
    return std::visit(Write{writer}, value);
}

} // namespace

void SavedJobEvents::begin(PropertyListXml::Writer &writer)
{
    // The next file is most often about as large as the last.
    writer.reserve(m_file.size() + m_file.size() / 16);
    m_next.values.clear();
    m_next.values.reserve(m_last.values.size());
    m_next.written.clear();
    m_next.written.reserve(m_last.written.size());
    m_next.depth = -1;
    m_cursor = 0;
}

bool SavedJobEvents::write(PropertyListXml::Writer &writer, const QList<JobEventPtr> &events)
{
    if (!writer.beginArray())
        return false;
    m_next.depth = writer.depth();
    for (const JobEventPtr &event : events) {
        if (!writeEvent(writer, *event))
            return false;
    }
    return writer.endArray();
}

bool SavedJobEvents::writeEvent(PropertyListXml::Writer &writer, const JobEventGroup &event)
{
    // Compared in the order the event gives them, which is the same for the same values.
    StoredFields &values = m_next.values;
    const size_t first = values.size();
    event.storedFields(values);
    const size_t count = values.size() - first;
    const qsizetype offset = writer.itemStart();

    const Written *last = lastWritten(&event);
    if (last && m_last.depth == m_next.depth && last->count == count && sameStoredFields(m_last.values.data() + last->first, values.data() + first, count)) {
        writer.append(QByteArrayView(m_file).sliced(last->offset, last->length));
    } else {
        m_sorted.clear();
        for (size_t i = first; i < values.size(); ++i)
            m_sorted.push_back(&values[i]);
        sortByKey(m_sorted);
        if (!writer.beginDictionary())
            return false;
        for (const StoredField *field : m_sorted) {
            if (!writer.key(*field->key) || !writeValue(writer, field->value))
                return false;
        }
        if (!writer.endDictionary())
            return false;
    }
    m_next.written.push_back({&event, offset, writer.size() - offset, first, count});
    return true;
}

const SavedJobEvents::Written *SavedJobEvents::lastWritten(const JobEventGroup *event)
{
    // Most events stay where they were; the index is made only when one moved.
    if (m_cursor < m_last.written.size() && m_last.written[m_cursor].event == event)
        return &m_last.written[m_cursor++];
    if (m_lastIndex.isEmpty()) {
        m_lastIndex.reserve(qsizetype(m_last.written.size()));
        for (size_t i = 0; i < m_last.written.size(); ++i)
            m_lastIndex.insert(m_last.written[i].event, i);
    }
    const auto found = m_lastIndex.constFind(event);
    if (found == m_lastIndex.cend())
        return nullptr;
    m_cursor = *found + 1;
    return &m_last.written[*found];
}

void SavedJobEvents::commit(const QByteArray &file)
{
    m_file = file;
    m_last = std::move(m_next);
    m_next = {};
    m_lastIndex.clear();
}
