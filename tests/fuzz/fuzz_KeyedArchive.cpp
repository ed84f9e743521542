// Feeds arbitrary bytes to the property-list reader, the keyed-archive reader and the
// message-frame reader; what reads must archive again and read back.
#include "foundation/net/MessageFrame.h"
#include "foundation/numbers/Decimal.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/plist/PropertyList.h"

#include <cstdint>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

class FuzzNode : public Archivable
{
public:
    QString name;
    qint64 count = 0;
    double ratio = 0;
    bool flag = false;
    QDateTime when;
    QByteArray blob;
    Decimal amount;
    std::shared_ptr<FuzzNode> parent;
    QList<ArchivablePtr> children;
    QVariant info;

    QString archiveClassName() const override { return u"FuzzNode"_s; }

    void encodeWithCoder(KeyedArchiver &coder) const override
    {
        coder.encodeString(name, u"name"_s);
        coder.encodeInt(count, u"count"_s);
        coder.encodeDouble(ratio, u"ratio"_s);
        coder.encodeBool(flag, u"flag"_s);
        coder.encodeDate(when, u"when"_s);
        coder.encodeData(blob, u"blob"_s);
        coder.encodeDecimal(amount, u"amount"_s);
        coder.encodeObject(parent.get(), u"parent"_s);
        coder.encodeObjectList(children, u"children"_s);
        coder.encodeValue(info, u"info"_s);
    }

    bool initWithCoder(KeyedUnarchiver &coder) override
    {
        name = coder.decodeString(u"name"_s);
        count = coder.decodeInt(u"count"_s);
        ratio = coder.decodeDouble(u"ratio"_s);
        flag = coder.decodeBool(u"flag"_s);
        when = coder.decodeDate(u"when"_s);
        blob = coder.decodeData(u"blob"_s);
        amount = coder.decodeDecimal(u"amount"_s);
        parent = coder.decodeObjectOfClass<FuzzNode>(u"parent"_s);
        children = coder.decodeObjectList(u"children"_s);
        info = coder.decodeValue(u"info"_s);
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool registered = [] {
        Archivable::registerClass<FuzzNode>(u"FuzzNode"_s);
        return true;
    }();
    (void)registered;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));

    if (const auto value = PropertyList::fromData(bytes)) {
        // A value that read must write in both forms unless it holds an unwritable date.
        const QByteArray binary = PropertyList::toBinary(*value);
        if (!binary.isEmpty() && !PropertyList::fromData(binary))
            abort();
        PropertyList::toXml(*value);
    }

    const QStringList allowed{u"FuzzNode"_s};
    if (const ArchivablePtr object = KeyedUnarchiver::unarchivedObject(bytes, allowed)) {
        QString error;
        const QByteArray again = KeyedArchiver::archivedData(*object, &error);
        if (!again.isEmpty() && !KeyedUnarchiver::unarchivedObject(again, allowed))
            abort();
    }
    KeyedUnarchiver::unarchivedValue(bytes);
    KeyedUnarchiver::unarchivedDictionary(bytes);

    // The same bytes as a message frame, plain and with a key.
    zyrfIsMessageComplete(bytes);
    zyrfMessageUsingEncyrptionKey(bytes, QString());
    zyrfMessageUsingEncyrptionKey(bytes, u"key"_s);
    return 0;
}
