#include "foundation/plist/PropertyList.h"

#include "foundation/Logging.h"
#include "foundation/plist/FolderSync.h"
#include "foundation/plist/PropertyListBinary.h"
#include "foundation/plist/PropertyListValues.h"
#include "foundation/plist/PropertyListXml.h"

#include <QFile>
#include <QSaveFile>

#include <functional>

#include <sys/mman.h>

using namespace Qt::StringLiterals;

namespace {

std::optional<QVariant> parse(QByteArrayView data, QString *error, const PropertyList::Limits &limits, const std::function<void(qsizetype)> &consumed = {})
{
    if (data.isEmpty()) {
        setErrorText(error, u"property list is empty"_s);
        return std::nullopt;
    }
    if (data.size() > limits.maxBytes) {
        setErrorText(error, u"property list is larger than the size limit"_s);
        return std::nullopt;
    }
    if (PropertyListBinary::isBinary(data))
        return PropertyListBinary::read(data, limits, error);
    return PropertyListXml::read(data, limits, error, consumed);
}

bool readSettings(QIODevice &device, QSettings::SettingsMap &map)
{
    const QByteArray data = device.readAll();
    if (data.trimmed().isEmpty())
        return true;
    QString error;
    const auto value = PropertyList::fromData(data, &error);
    if (!value || value->typeId() != QMetaType::QVariantMap) {
        qCWarning(lcFoundation) << "settings file is not a property-list dictionary:" << (value ? u"not a dictionary"_s : error);
        return false;
    }
    map = value->toMap();
    return true;
}

bool writeSettings(QIODevice &device, const QSettings::SettingsMap &map)
{
    QVariantMap stored;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.value().isValid())
            stored.insert(it.key(), it.value());
    }
    QString error;
    const QByteArray xml = PropertyList::toXml(stored, &error);
    if (xml.isEmpty()) {
        qCWarning(lcFoundation) << "settings could not be written:" << error;
        return false;
    }
    return device.write(xml) == xml.size();
}

} // namespace

std::optional<QVariant> PropertyList::fromData(const QByteArray &data, QString *error, const Limits &limits)
{
    return parse(data, error, limits);
}

QByteArray PropertyList::toXml(const QVariant &value, QString *error)
{
    return PropertyListXml::write(value, error);
}

QByteArray PropertyList::toBinary(const QVariant &value, QString *error)
{
    return PropertyListBinary::write(value, error);
}

std::optional<QVariant> PropertyList::readFile(const QString &path, QString *error, const Limits &limits)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setErrorText(error, u"cannot open %1: %2"_s.arg(path, file.errorString()));
        return std::nullopt;
    }
    if (file.size() > limits.maxBytes) {
        setErrorText(error, u"%1 is larger than the size limit"_s.arg(path));
        return std::nullopt;
    }
    // A large file is mapped rather than copied: its bytes are read once, straight from the
    // page cache, and the pages the XML reader is done with leave memory while it builds the
    // values. A small one is copied: mapping it costs more in system calls and page faults
    // than copying its bytes, and a data folder holds a thousand of them.
    QByteArray copy;
    QByteArrayView data;
    std::function<void(qsizetype)> consumed;
    constexpr qint64 LargestCopied = 1 << 20;
    if (uchar *mapped = file.size() > LargestCopied ? file.map(0, file.size()) : nullptr) {
        data = QByteArrayView(reinterpret_cast<const char *>(mapped), file.size());
        consumed = [mapped](qsizetype bytes) {
            const qsizetype page = 4096;
            madvise(mapped, size_t(bytes / page * page), MADV_DONTNEED);
        };
    } else {
        copy = file.readAll();
        data = copy;
    }
    QString why;
    auto value = parse(data, &why, limits, consumed);
    if (!value)
        setErrorText(error, u"%1: %2"_s.arg(path, why));
    return value;
}

bool PropertyList::writeFile(const QString &path, const QVariant &value, Format format, QString *error)
{
    // The whole list is made before the file is touched, so a value that cannot be
    // stored leaves the old file as it was.
    QString why;
    const QByteArray bytes = format == Format::Xml ? toXml(value, &why) : toBinary(value, &why);
    if (bytes.isEmpty()) {
        setErrorText(error, why);
        return false;
    }
    return writeBytes(path, bytes, error);
}

bool PropertyList::writeBytes(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    // Flushed first: a commit drops the error of the write its own flush makes, so a full
    // disk would put an empty or cut file in the old one's place and report success.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() || !file.commit()) {
        setErrorText(error, u"cannot write %1: %2"_s.arg(path, writeFailure(file)));
        return false;
    }
    return syncFolderOf(path, error);
}

QSettings::Format PropertyList::settingsFormat()
{
    static const QSettings::Format format = QSettings::registerFormat(u"plist"_s, readSettings, writeSettings);
    return format;
}
