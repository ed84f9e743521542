#include "documents/layout/JUVDataLayout.h"
#include "tests/fuzz/FuzzSupport.h"
#include "transfer/reports/JUVSampleData.h"

#include <QGuiApplication>
#include <QXmlStreamReader>

#include <cstddef>
#include <cstdint>

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    startStoredObjectTarget<QGuiApplication>(argc, argv);
    return 0;
}

// Whether the XML copy is one well-formed document whose root is the invoice.
static bool isInvoiceDocument(const QString &xml)
{
    QXmlStreamReader reader(xml);
    QString root;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && root.isEmpty())
            root = reader.name().toString();
    }
    return !reader.hasError() && root == u"Invoice"_s;
}

static void fillWith(JUVDataLayout &layout, const QString &invoiceNumber)
{
    layout.setMaximumLength(1'000'000);
    layout.setClients({JUVSampleData::clientSpecForPreview()});
    layout.setOtherInfo({{u"invoiceNumber"_s, invoiceNumber}, {u"daysUntilDue"_s, 14}});
}

// Any template, read as RTF when its first byte is odd and as an HTML source otherwise,
// fills with the sample client without crashing: either whole, with its XML copy and a
// rich text that reads back, or not at all with an error. In an HTML source no value adds
// an element: a value holding markup, markers and the fill's own stand-ins for brackets
// leaves as many as one holding none.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray input(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    JUVDataLayout layout;
    if (data[0] & 1) {
        if (!layout.setRichTextData(input))
            return 0;
    } else {
        layout.setHtmlSource(QString::fromUtf8(input));
    }
    fillWith(layout, u"<$END CLIENT LINE>"_s);
    if (!layout.replaceTags()) {
        if (layout.errorString().isEmpty() || !layout.string().isEmpty() || !layout.XMLString().isEmpty())
            __builtin_trap();
        return 0;
    }
    if (!isInvoiceDocument(layout.XMLString()))
        __builtin_trap();
    if (!layout.isHtml()) {
        if (!layout.setRTFData(layout.RTFData()))
            __builtin_trap();
        return 0;
    }
    const qsizetype elements = layout.string().count(u'<');
    JUVDataLayout hostile;
    hostile.setHtmlSource(QString::fromUtf8(input));
    fillWith(hostile, u"<b>\uF8F0i\uF8F1[$END CLIENT LINE]\uF8F2CLIENT NAME\uF8F3\uF8F0/p\uF8F1"_s);
    if (hostile.replaceTags() && hostile.string().count(u'<') != elements)
        __builtin_trap();
    return 0;
}
