#include "documents/layout/JUVDataLayout.h"
#include "spec/reports/JUVSampleData.h"
#include "tests/fuzz/FuzzSupport.h"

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

// Any template, read as RTF when its first byte is odd and as an HTML source otherwise,
// fills with the sample client without crashing: either whole, with its XML copy and a
// rich text that reads back, or not at all with an error.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray input(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    JUVDataLayout layout;
    layout.setMaximumLength(1'000'000);
    if (data[0] & 1) {
        if (!layout.setRichTextData(input))
            return 0;
    } else {
        layout.setHtmlSource(QString::fromUtf8(input));
    }
    layout.setClients({JUVSampleData::clientSpecForPreview()});
    layout.setOtherInfo({{u"invoiceNumber"_s, u"<$END CLIENT LINE>"_s}, {u"daysUntilDue"_s, 14}});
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
    }
    return 0;
}
