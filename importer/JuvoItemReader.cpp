#include "JuvoItemReader.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <plist/plist.h>

#include <memory>
#include <vector>

namespace {
struct PlistFree
{
    void operator()(plist_t node) const { plist_free(node); }
};
using Plist = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistFree>;

// libplist parses nested arrays and dictionaries by recursion without a limit, so a small
// file of deep nesting would overflow the indexer's stack. The program writes a depth of
// two (the keywords in the root); deeper files are refused before libplist sees them.
constexpr int MaxNesting = 64;
// A binary list may refer to one object many times, and libplist copies it each time.
constexpr uint64_t MaxNodes = 1 << 21;

// Whether the XML is well-formed and no element lies deeper than MaxNesting, as a real
// XML tokenizer reads it: comments, CDATA sections, processing instructions, the
// document type and attribute values hold no elements, however many tags their text
// shows (counting those once let a file hide its closing tags in a comment and then nest
// as deep as it liked). libplist reads the same elements of a well-formed file; one that
// is not well-formed is no item the program wrote and is refused before libplist sees it.
bool xmlNestingWithin(const QByteArray &bytes)
{
    QXmlStreamReader reader(bytes);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth > MaxNesting)
                return false;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    return !reader.hasError();
}

uint64_t bigEndian(const QByteArray &bytes, qsizetype at, int size)
{
    uint64_t value = 0;
    for (int i = 0; i < size; ++i)
        value = value << 8 | static_cast<uchar>(bytes.at(at + i));
    return value;
}

// Walks the object references of a binary property list from its root and answers whether
// no path is deeper than MaxNesting, none runs in a circle and the tree that libplist
// builds (it copies an object for each reference to it) stays within MaxNodes. Any
// reference or count outside the data refuses the file.
bool binaryShapeWithin(const QByteArray &bytes)
{
    constexpr qsizetype HeaderSize = 8;
    constexpr qsizetype TrailerSize = 32;
    if (bytes.size() < HeaderSize + TrailerSize)
        return false;
    const qsizetype trailer = bytes.size() - TrailerSize;
    const int offsetSize = static_cast<uchar>(bytes.at(trailer + 6));
    const int refSize = static_cast<uchar>(bytes.at(trailer + 7));
    const uint64_t objectCount = bigEndian(bytes, trailer + 8, 8);
    const uint64_t root = bigEndian(bytes, trailer + 16, 8);
    const uint64_t offsetTable = bigEndian(bytes, trailer + 24, 8);
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || objectCount == 0 || root >= objectCount
        || objectCount > static_cast<uint64_t>(bytes.size()) || offsetTable > static_cast<uint64_t>(trailer)
        || objectCount * offsetSize > static_cast<uint64_t>(trailer) - offsetTable)
        return false;

    struct Step
    {
        uint64_t object;
        qsizetype next; // the next reference to follow
        qsizetype end;
        int height; // of the deepest child so far
        uint64_t nodes; // in the copies of the children so far
    };
    // The references an object holds: [next, end) in the data, empty for a leaf.
    const auto step = [&](uint64_t object) -> std::optional<Step> {
        const uint64_t offset = bigEndian(bytes, static_cast<qsizetype>(offsetTable + object * offsetSize), offsetSize);
        if (offset < HeaderSize || offset >= offsetTable)
            return std::nullopt;
        qsizetype at = static_cast<qsizetype>(offset);
        const uchar marker = static_cast<uchar>(bytes.at(at++));
        const int type = marker >> 4;
        if (type != 0xA && type != 0xC && type != 0xD)
            return Step{object, at, at, 0, 0};
        uint64_t count = marker & 0x0F;
        if (count == 0x0F) {
            if (at >= static_cast<qsizetype>(offsetTable) || (static_cast<uchar>(bytes.at(at)) >> 4) != 0x1)
                return std::nullopt;
            const int size = 1 << (bytes.at(at) & 0x0F);
            if (size > 8 || at + 1 + size > static_cast<qsizetype>(offsetTable))
                return std::nullopt;
            count = bigEndian(bytes, at + 1, size);
            at += 1 + size;
        }
        if (count > static_cast<uint64_t>(bytes.size()))
            return std::nullopt;
        const uint64_t refs = type == 0xD ? count * 2 : count;
        if (refs * refSize > offsetTable - static_cast<uint64_t>(at))
            return std::nullopt;
        return Step{object, at, at + static_cast<qsizetype>(refs * refSize), 0, 0};
    };

    // Per object: 0 while unvisited, -1 while on the path, else its height; and the nodes
    // of its copy.
    std::vector<int> heights(objectCount, 0);
    std::vector<uint64_t> nodes(objectCount, 0);
    std::vector<Step> path;
    std::optional<Step> first = step(root);
    if (!first)
        return false;
    heights[root] = -1;
    path.push_back(*first);
    while (!path.empty()) {
        Step &top = path.back();
        if (top.next == top.end) {
            const Step done = top;
            path.pop_back();
            heights[done.object] = done.height + 1;
            nodes[done.object] = done.nodes + 1;
            if (nodes[done.object] > MaxNodes)
                return false;
            if (!path.empty()) {
                path.back().height = std::max(path.back().height, heights[done.object]);
                path.back().nodes += nodes[done.object];
            }
            continue;
        }
        const uint64_t child = bigEndian(bytes, top.next, refSize);
        top.next += refSize;
        if (child >= objectCount || heights[child] < 0)
            return false;
        if (heights[child] > 0) {
            top.height = std::max(top.height, heights[child]);
            top.nodes += nodes[child];
            if (top.nodes > MaxNodes)
                return false;
            continue;
        }
        std::optional<Step> next = step(child);
        if (!next || path.size() >= static_cast<size_t>(MaxNesting))
            return false;
        heights[child] = -1;
        path.push_back(*next);
    }
    return heights[root] <= MaxNesting;
}

std::optional<QString> stringValue(plist_t node)
{
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return std::nullopt;
    uint64_t length = 0;
    const char *bytes = plist_get_string_ptr(node, &length);
    return QString::fromUtf8(bytes, static_cast<int>(length));
}

// The strings of an array; other elements, or a value that is no array, give none.
QStringList stringValues(plist_t node)
{
    QStringList values;
    if (!node || plist_get_node_type(node) != PLIST_ARRAY)
        return values;
    const uint32_t count = plist_array_get_size(node);
    for (uint32_t i = 0; i < count; ++i) {
        if (std::optional<QString> value = stringValue(plist_array_get_item(node, i)))
            values.append(*value);
    }
    return values;
}
} // namespace

namespace JuvoItemReader {

std::optional<JuvoItem> read(const QByteArray &bytes)
{
    if (bytes.isEmpty() || bytes.size() > MaxBytes)
        return std::nullopt;
    const bool binary = plist_is_binary(bytes.constData(), static_cast<uint32_t>(bytes.size()));
    if (!(binary ? binaryShapeWithin(bytes) : xmlNestingWithin(bytes)))
        return std::nullopt;
    plist_t parsed = nullptr;
    plist_from_memory(bytes.constData(), static_cast<uint32_t>(bytes.size()), &parsed);
    const Plist root(parsed);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT)
        return std::nullopt;
    JuvoItem item;
    item.title = stringValue(plist_dict_get_item(root.get(), "name"));
    item.description = stringValue(plist_dict_get_item(root.get(), "itemDescription"));
    item.text = stringValue(plist_dict_get_item(root.get(), "notes"));
    item.keywords = stringValues(plist_dict_get_item(root.get(), "keywords"));
    item.authors = stringValues(plist_dict_get_item(root.get(), "contributors"));
    return item;
}

std::optional<JuvoItem> readFile(const QString &path)
{
    // A pipe or device would block the indexer or never end.
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > MaxBytes)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The file may have grown since it was measured.
    const QByteArray bytes = file.read(MaxBytes + 1);
    return read(bytes);
}

} // namespace JuvoItemReader
