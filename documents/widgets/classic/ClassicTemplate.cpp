/*
 * Gathers one template folder into a flat dictionary: two settings from its property list, and
 * each RTF file as raw bytes under the key by which the window code looks it up.
 */
#include "documents/widgets/classic/ClassicTemplate.h"

#include "documents/classic/ClassicInvoiceText.h"
#include "foundation/plist/PropertyList.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace ClassicTemplate {

QVariantMap dictionary(const QString &folder)
{
    QVariantMap entries;
    const QDir dir(folder);
    if (const std::optional<QVariant> attributes = PropertyList::readFile(dir.filePath(u"Attributes"_s))) {
        const QVariantMap values = attributes->toMap();
        // Other keys of the property list are not passed on.
        for (const QString &key : {NameKey, PrintAttributesKey}) {
            if (values.contains(key))
                entries.insert(key, values.value(key));
        }
    }
    const QList<std::pair<QString, QString>> files{{u"Head.rtf"_s, ClassicInvoiceText::HeadKey},
                                                   {u"JobEventLine.rtf"_s, ClassicInvoiceText::JobEventLineKey},
                                                   {u"ClientLine.rtf"_s, ClientLineKey},
                                                   {u"ProjectLine.rtf"_s, ProjectLineKey}};
    for (const auto &[name, key] : files) {
        QFile file(dir.filePath(name));
        // A file that cannot be opened leaves its key out; the text report tests for the key and
        // then drops that kind of line.
        if (file.open(QIODevice::ReadOnly))
            entries.insert(key, file.readAll());
    }
    return entries;
}

} // namespace ClassicTemplate
