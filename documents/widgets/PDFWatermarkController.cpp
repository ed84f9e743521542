/*
 * Lets the user tune a text and image watermark and re-stamps the original PDF on their changes.
 * The member values hold the state; the sidebar's controls write to them, and showSettings copies
 * the numbers back. Text, slider and number changes start the single-shot timer m_refresh, while
 * image, font, colour and centring changes go straight to updateWatermark. That method stamps the
 * text, then the image, and hands the result to m_final, the preview and the defaults. done passes
 * m_final to the delegate, and m_finished bars a second ending. buildWindow has to run before any
 * setter, because the setters write to its widgets.
 */
#include "documents/widgets/PDFWatermarkController.h"

#include "documents/pdf/ZYRPDFWatermark.h"
#include "documents/widgets/DocumentWidgetsLogging.h"
#include "foundation/richtext/RtfReader.h"
#include "foundation/richtext/RtfWriter.h"
#include "foundation/settings/Defaults.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSplitter>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

const QString PDFWatermarkController::TextDefaultsKey = u"watermarkAttributedStringData"_s;
const QString PDFWatermarkController::ImageDefaultsKey = u"watermarkImageData"_s;
// These four strings name both the entries of settings(), which the stamper reads, and the stored
// defaults. Changing one here has to match the stamper and leaves the number saved under the old
// name unread.
const QString PDFWatermarkController::AngleKey = u"angle"_s;
const QString PDFWatermarkController::XOffsetKey = u"xOffset"_s;
const QString PDFWatermarkController::YOffsetKey = u"yOffset"_s;
const QString PDFWatermarkController::AlphaKey = u"alpha"_s;

namespace {

// Both the fixed size of the image well and the box its thumbnail is scaled into, so a thumbnail
// fits without being cropped.
constexpr QSize kWellSize(160, 100);

// Goes through a temporary document because the writer takes a QTextDocument; textFromRTF is the
// way back.
QByteArray rtfOf(const AttributedText &text)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    text.insertInto(cursor);
    return RtfWriter().write(&document);
}

// The stored text; empty, with a log line, when the value does not read as RTF.
AttributedText textFromRTF(const QByteArray &rtf)
{
    QTextDocument document;
    RtfReader reader;
    if (!reader.read(rtf, &document) || document.isEmpty()) {
        qCWarning(lcDocumentWidgets) << "watermark: the stored text does not read, the default serves:" << reader.errorString();
        return {};
    }
    // A cursor's charFormat describes the character before it, so the cursor steps over the first
    // character to read that one's format.
    QTextCursor first(&document);
    first.movePosition(QTextCursor::NextCharacter);
    // One line: the paragraph ends a writer adds are no part of the text.
    QString text = document.toPlainText();
    // The trailing ends go first, so that they do not turn into spaces below: "PAST\nDUE\n"
    // becomes "PAST DUE", without a blank at its end.
    while (text.endsWith(u'\n'))
        text.chop(1);
    text.replace(u'\n', u' ');
    return AttributedText(text, first.charFormat());
}

// PNG is lossless and keeps transparency, so an image saved and loaded again and again does not
// degrade.
QByteArray pngOf(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// A stored number; the fallback when absent or no number.
double numberOf(const Defaults &defaults, const QString &key, double fallback)
{
    const QVariant value = defaults.objectForKey(key);
    bool ok = false;
    const double number = value.toDouble(&ok);
    // Infinity and NaN convert to double without an error, so they are refused separately. A
    // stored string such as "12.5" still counts as a number.
    return value.isValid() && ok && std::isfinite(number) ? number : fallback;
}

// Image data in the drag wins over its URLs. Otherwise the local files are tried in order and the
// first that decodes is taken; remote URLs are passed over, and a null image means that nothing
// was usable.
QImage imageOf(const QMimeData &data)
{
    if (data.hasImage())
        return qvariant_cast<QImage>(data.imageData());
    for (const QUrl &url : data.urls()) {
        if (!url.isLocalFile())
            continue;
        QImageReader reader(url.toLocalFile());
        if (const QImage image = reader.read(); !image.isNull())
            return image;
    }
    return {};
}

} // namespace

PDFWatermarkController::PDFWatermarkController(Defaults &defaults, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_defaults(defaults)
{
    // Closing deletes the object, so it has to be created with new and not be held by an owner
    // that deletes it as well.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Reminder"));
    m_refresh.setSingleShot(true);
    connect(&m_refresh, &QTimer::timeout, this, [this] { updateWatermark(); });
    // The widgets have to exist before the saved settings are put into them. No stamping happens
    // here, as there is no PDF yet.
    buildWindow();
    loadSavedSettings();
}

PDFWatermarkController::~PDFWatermarkController()
{
    // The view is a child widget and is destroyed only after the members, m_document among them.
    // Detaching it first keeps it from holding a document that is already gone.
    m_pdfView->setDocument(nullptr);
}

AttributedText PDFWatermarkController::defaultText()
{
    QTextCharFormat format;
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(34.0);
    format.setFont(font);
    format.setForeground(QColor(Qt::red));
    return AttributedText(tr("INVOICE OVERDUE"), format);
}

void PDFWatermarkController::buildWindow()
{
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_pdfView = new QPdfView(m_splitter);
    m_pdfView->setPageMode(QPdfView::PageMode::MultiPage);
    m_pdfView->setZoomMode(QPdfView::ZoomMode::FitInView);
    m_document = std::make_unique<QPdfDocument>();
    m_pdfView->setDocument(m_document.get());

    m_sidebar = new QWidget(m_splitter);
    auto *side = new QVBoxLayout(m_sidebar);
    // A floor under the width its controls need, so that a window's own controls added
    // later widen it too and none is cut.
    side->addSpacerItem(new QSpacerItem(MinimumSidebarWidth, 0, QSizePolicy::Fixed, QSizePolicy::Fixed));

    auto *textBox = new QGroupBox(tr("Text"), m_sidebar);
    auto *textLayout = new QVBoxLayout(textBox);
    m_textField = new QLineEdit(textBox);
    m_textField->setObjectName(u"watermarkText"_s);
    // textEdited comes from the user's typing alone, not from setText, so text set by the program
    // starts no refresh. setWatermarkString only stores the text; the second call asks for the
    // stamping.
    connect(m_textField, &QLineEdit::textEdited, this, [this](const QString &text) {
        setWatermarkString(text);
        watermarkTextDidChange();
    });
    auto *fontButton = new QPushButton(tr("Font..."), textBox);
    auto *colorButton = new QPushButton(tr("Colour..."), textBox);
    connect(fontButton, &QPushButton::clicked, this, &PDFWatermarkController::chooseFont);
    connect(colorButton, &QPushButton::clicked, this, &PDFWatermarkController::chooseColor);
    auto *textButtons = new QHBoxLayout;
    textButtons->addWidget(fontButton);
    textButtons->addWidget(colorButton);
    textLayout->addWidget(m_textField);
    textLayout->addLayout(textButtons);
    side->addWidget(textBox);

    auto *imageBox = new QGroupBox(tr("Image"), m_sidebar);
    auto *imageLayout = new QVBoxLayout(imageBox);
    m_imageWell = new QLabel(imageBox);
    m_imageWell->setObjectName(u"imageWell"_s);
    m_imageWell->setFixedSize(kWellSize);
    m_imageWell->setAlignment(Qt::AlignCenter);
    m_imageWell->setFrameShape(QFrame::StyledPanel);
    m_imageWell->setFrameShadow(QFrame::Sunken);
    m_imageWell->setAcceptDrops(true);
    // A plain QLabel does nothing with drops, so this window handles them for it in eventFilter.
    m_imageWell->installEventFilter(this);
    auto *chooseButton = new QPushButton(tr("Choose..."), imageBox);
    auto *clearButton = new QPushButton(tr("Clear Image"), imageBox);
    connect(chooseButton, &QPushButton::clicked, this, &PDFWatermarkController::chooseImage);
    connect(clearButton, &QPushButton::clicked, this, &PDFWatermarkController::clearImage);
    auto *imageButtons = new QHBoxLayout;
    imageButtons->addWidget(chooseButton);
    imageButtons->addWidget(clearButton);
    imageLayout->addWidget(m_imageWell, 0, Qt::AlignHCenter);
    imageLayout->addLayout(imageButtons);
    side->addWidget(imageBox);

    auto *placeBox = new QGroupBox(tr("Placement"), m_sidebar);
    auto *place = new QFormLayout(placeBox);
    m_alpha = new QSlider(Qt::Horizontal, placeBox);
    m_alpha->setRange(0, 100);
    // The slider counts whole percents and the setting runs from 0 to 1: 35 becomes 0.35.
    // showSettings does the reverse.
    connect(m_alpha, &QSlider::valueChanged, this, [this](int value) { alphaChanged(value / 100.0); });
    const auto spin = [placeBox](double low, double high, const QString &suffix) {
        auto *field = new QDoubleSpinBox(placeBox);
        field->setRange(low, high);
        field->setDecimals(1);
        field->setSuffix(suffix);
        // A typed number is reported once it is complete, on Enter or when the field loses focus.
        // With tracking on, typing 45 would first report 4.
        field->setKeyboardTracking(false);
        return field;
    };
    m_angle = spin(-180, 180, tr("°"));
    m_xOffset = spin(-2000, 2000, tr(" pt"));
    m_yOffset = spin(-2000, 2000, tr(" pt"));
    connect(m_angle, &QDoubleSpinBox::valueChanged, this, &PDFWatermarkController::angleChanged);
    connect(m_xOffset, &QDoubleSpinBox::valueChanged, this, &PDFWatermarkController::xOffsetChanged);
    connect(m_yOffset, &QDoubleSpinBox::valueChanged, this, &PDFWatermarkController::yOffsetChanged);
    auto *centerButton = new QPushButton(tr("Center"), placeBox);
    connect(centerButton, &QPushButton::clicked, this, &PDFWatermarkController::centerWatermark);
    place->addRow(tr("Opacity:"), m_alpha);
    place->addRow(tr("Angle:"), m_angle);
    place->addRow(tr("Horizontal:"), m_xOffset);
    place->addRow(tr("Vertical:"), m_yOffset);
    place->addRow(QString(), centerButton);
    side->addWidget(placeBox);

    // An empty slot ahead of the stretch: what a subclass adds later lands right under the
    // placement group, not at the window's foot.
    m_accessory = new QVBoxLayout;
    side->addLayout(m_accessory);
    side->addStretch(1);
    m_status = new QLabel(m_sidebar);
    m_status->setWordWrap(true);
    m_status->setObjectName(u"watermarkStatus"_s);
    m_status->hide();
    side->addWidget(m_status);

    m_splitter->addWidget(m_pdfView);
    m_splitter->addWidget(m_sidebar);
    m_splitter->setCollapsible(0, false);
    m_splitter->setCollapsible(1, false);
    // The preview takes the extra width when the window grows.
    m_splitter->setStretchFactor(0, 1);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *cancelButton = buttons->addButton(QDialogButtonBox::Cancel);
    m_doneButton = buttons->addButton(tr("Done"), QDialogButtonBox::AcceptRole);
    m_doneButton->setDefault(true);
    connect(cancelButton, &QPushButton::clicked, this, &PDFWatermarkController::cancel);
    connect(m_doneButton, &QPushButton::clicked, this, [this] { done(); });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_splitter, 1);
    layout->addWidget(buttons);
    resize(900, 720);
}

void PDFWatermarkController::setOriginalPDFData(const QByteArray &pdf)
{
    m_original = pdf;
    // Dropped before the stamping, so that if it fails done finds nothing to hand over rather than
    // the previous PDF's result.
    m_final.clear();
    updateWatermark();
}

AttributedText PDFWatermarkController::attributedString() const
{
    return m_text.isEmpty() ? AttributedText() : AttributedText(m_text, m_format);
}

void PDFWatermarkController::setAttributedString(const AttributedText &text)
{
    // One set of attributes, the first character's.
    if (!text.isEmpty())
        m_format = text.runs().first().format;
    // Comes after the format is set, because the field's font is derived from m_format. An empty
    // text carries no format and leaves the current one for whatever is typed next.
    setWatermarkString(text.toPlainText());
}

QString PDFWatermarkController::watermarkString() const
{
    return m_text;
}

// Stores the text and brings the field in line with it, but does not refresh; the caller decides
// whether to stamp at once or after a delay.
void PDFWatermarkController::setWatermarkString(const QString &text)
{
    m_text = text;
    if (m_format.isEmpty())
        m_format = defaultText().runs().first().format;
    // While the user types, the field already holds this text. Setting it again would throw the
    // cursor to the end in the middle of an edit.
    if (m_textField->text() != text) {
        const QSignalBlocker quiet(m_textField);
        m_textField->setText(text);
    }
    QFont shown = m_format.font();
    // The field shows the watermark's typeface at a size that fits the sidebar: 34 points appear
    // as 14, 10 stay 10. The copy is shrunk, m_format is not.
    shown.setPointSizeF(std::min(shown.pointSizeF(), 14.0));
    m_textField->setFont(shown);
}

void PDFWatermarkController::setImage(const QImage &image)
{
    m_image = image;
    // Only the thumbnail is scaled; the stamp uses the full image. The proportions are kept, so a
    // 400 x 400 image shows as 100 x 100 in the 160 x 100 well.
    m_imageWell->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image.scaled(kWellSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    updateWatermark();
}

QVariantMap PDFWatermarkController::settings() const
{
    return {{AngleKey, m_angleValue}, {XOffsetKey, m_xOffsetValue}, {YOffsetKey, m_yOffsetValue}, {AlphaKey, m_alphaValue}};
}

void PDFWatermarkController::scheduleRefresh(int delay)
{
    // Starting a running timer restarts it with the new delay. An angle change at 0 ms and a
    // slider move at 50 ms thus give one stamping at 150 ms, not one at 300.
    m_refresh.start(delay);
}

void PDFWatermarkController::alphaChanged(double alpha)
{
    // The slider stays within 0 to 1 by itself; the clamp is for other callers.
    m_alphaValue = std::clamp(alpha, 0.0, 1.0);
    scheduleRefresh(AlphaRefreshDelay);
}

void PDFWatermarkController::angleChanged(double degrees)
{
    m_angleValue = degrees;
    scheduleRefresh(SettingRefreshDelay);
}

void PDFWatermarkController::xOffsetChanged(double points)
{
    m_xOffsetValue = points;
    scheduleRefresh(SettingRefreshDelay);
}

void PDFWatermarkController::yOffsetChanged(double points)
{
    m_yOffsetValue = points;
    scheduleRefresh(SettingRefreshDelay);
}

void PDFWatermarkController::watermarkTextDidChange()
{
    scheduleRefresh(SettingRefreshDelay);
}

void PDFWatermarkController::clearImage()
{
    setImage(QImage());
}

void PDFWatermarkController::centerWatermark()
{
    if (!m_text.isEmpty()) {
        m_angleValue = 0;
        m_xOffsetValue = 0;
        m_yOffsetValue = 0;
        // The controls are set with their signals blocked, so the three resets start no timer and
        // the call below stamps once.
        showSettings();
    }
    updateWatermark();
}

bool PDFWatermarkController::updateWatermark()
{
    // This run uses the current values, so a pending refresh has nothing left to do. done and
    // closeEvent also read the stopped timer as "no change outstanding".
    m_refresh.stop();
    if (m_original.isEmpty())
        return false;
    const QVariantMap info = settings();
    // Each run starts from the untouched original, not from m_final; otherwise every refresh would
    // lay another watermark over the last.
    QByteArray result = m_original;
    QString error;
    // Reads error by reference, so it reports what the stamper wrote just before. m_final, the
    // preview and the saved settings are left as they were.
    const auto failed = [this, &error] {
        qCWarning(lcDocumentWidgets) << "there was an error watermarking the pdf:" << error;
        say(tr("The watermark could not be laid over the PDF: %1").arg(error));
        Q_EMIT watermarkUpdated(false);
        return false;
    };
    if (!m_text.isEmpty()) {
        result = ZYRPDFWatermark::pdfDataByWatermarkingPDFData(result, attributedString(), info, &error);
        if (result.isEmpty())
            return failed();
    }
    // The image goes over the text, with the same placement.
    if (!m_image.isNull()) {
        result = ZYRPDFWatermark::pdfDataByWatermarkingPDFData(result, m_image, info, &error);
        if (result.isEmpty())
            return failed();
    }
    // Stored before the signal goes out, so that a slot connected to watermarkUpdated already
    // finds the new PDF in finalData().
    m_final = result;
    showPDF(result);
    say({});
    saveCurrentSettings();
    Q_EMIT watermarkUpdated(true);
    return true;
}

void PDFWatermarkController::showPDF(const QByteArray &pdf)
{
    // The view keeps its page and place across a new document.
    const int page = m_pdfView->pageNavigator() ? m_pdfView->pageNavigator()->currentPage() : 0;
    // The view lets go of the old document first, because assigning m_document below destroys it.
    m_pdfView->setDocument(nullptr);
    auto document = std::make_unique<QPdfDocument>();
    // The document reads its pages from the buffer after load returns, so the buffer has to live
    // as long. As the document's child it does, and it is deleted with it.
    auto *buffer = new QBuffer(document.get());
    buffer->setData(pdf);
    buffer->open(QIODevice::ReadOnly);
    document->load(buffer);
    m_document = std::move(document);
    m_pdfView->setDocument(m_document.get());
    // Pages count from 0, so page 0 needs no jump. A page past the end of a shorter document is
    // dropped: with 3 pages, 2 is the last that is restored.
    if (page > 0 && page < m_document->pageCount())
        m_pdfView->pageNavigator()->jump(page, {});
}

void PDFWatermarkController::saveCurrentSettings() const
{
    // An erased text leaves the stored one alone.
    if (!m_text.isEmpty())
        m_defaults.setValue(TextDefaultsKey, rtfOf(attributedString()));
    // Unlike the text, a cleared image is removed from the defaults too, so that the next window
    // opens without one.
    if (!m_image.isNull())
        m_defaults.setValue(ImageDefaultsKey, pngOf(m_image));
    else
        m_defaults.removeObjectForKey(ImageDefaultsKey);
    m_defaults.setValue(AngleKey, m_angleValue);
    m_defaults.setValue(XOffsetKey, m_xOffsetValue);
    m_defaults.setValue(YOffsetKey, m_yOffsetValue);
    m_defaults.setValue(AlphaKey, m_alphaValue);
}

// Replaces the current values and the controls but does not stamp; with a PDF already set,
// updateWatermark has to follow for the preview to show them.
void PDFWatermarkController::loadSavedSettings()
{
    AttributedText text;
    if (const QByteArray stored = m_defaults.dataForKey(TextDefaultsKey); !stored.isEmpty())
        text = textFromRTF(stored);
    // An absent text and one that does not read both arrive here empty and give way to the
    // default.
    setAttributedString(text.isEmpty() ? defaultText() : text);
    // Set directly and not through setImage, whose refresh would, with a PDF present, save the old
    // numbers over the stored ones before they are read below.
    m_image = QImage();
    if (const QByteArray stored = m_defaults.dataForKey(ImageDefaultsKey); !stored.isEmpty()) {
        m_image = QImage::fromData(stored, "PNG");
        if (m_image.isNull())
            qCWarning(lcDocumentWidgets) << "watermark: the stored image does not read as PNG; none serves";
    }
    m_imageWell->setPixmap(m_image.isNull() ? QPixmap() : QPixmap::fromImage(m_image.scaled(kWellSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    m_angleValue = numberOf(m_defaults, AngleKey, 0);
    m_xOffsetValue = numberOf(m_defaults, XOffsetKey, 0);
    m_yOffsetValue = numberOf(m_defaults, YOffsetKey, 0);
    // Without a stored value the watermark is opaque, and a number out of range is pulled in: 1.7
    // becomes 1.
    m_alphaValue = std::clamp(numberOf(m_defaults, AlphaKey, 1), 0.0, 1.0);
    showSettings();
}

void PDFWatermarkController::showSettings()
{
    // Without the blockers each setValue would start a refresh and write the control's rounded
    // value back. An alpha of 0.254 shows as 25 and an angle of 12.34 as 12.3, while the members
    // keep the exact numbers.
    const QSignalBlocker alpha(m_alpha);
    const QSignalBlocker angle(m_angle);
    const QSignalBlocker x(m_xOffset);
    const QSignalBlocker y(m_yOffset);
    m_alpha->setValue(qRound(m_alphaValue * 100));
    m_angle->setValue(m_angleValue);
    m_xOffset->setValue(m_xOffsetValue);
    m_yOffset->setValue(m_yOffsetValue);
}

void PDFWatermarkController::chooseFont()
{
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, m_format.font(), this, tr("Watermark Font"));
    if (!ok)
        return;
    m_format.setFont(font);
    // The text is unchanged; the call is for the field, which takes its font from m_format. The
    // colour is kept, as setFont replaces only the font properties.
    setWatermarkString(m_text);
    updateWatermark();
}

void PDFWatermarkController::chooseColor()
{
    const QColor color = QColorDialog::getColor(m_format.foreground().color(), this, tr("Watermark Colour"));
    if (!color.isValid())
        return;
    m_format.setForeground(color);
    updateWatermark();
}

void PDFWatermarkController::chooseImage()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Choose an Image"), QString(), tr("Images (*.png *.jpg *.jpeg *.gif *.bmp *.tif *.tiff)"));
    if (path.isEmpty())
        return;
    QImageReader reader(path);
    const QImage image = reader.read();
    // A file that does not decode leaves the current image and its stamp in place.
    if (image.isNull()) {
        say(tr("The image could not be read: %1").arg(reader.errorString()));
        return;
    }
    setImage(image);
}

bool PDFWatermarkController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_imageWell && event->type() == QEvent::DragEnter) {
        auto *enter = static_cast<QDragEnterEvent *>(event);
        // Only the kind of data is checked while dragging; whether a URL leads to a readable image
        // is found out at the drop.
        if (enter->mimeData()->hasImage() || enter->mimeData()->hasUrls())
            enter->acceptProposedAction();
        return true;
    }
    if (watched == m_imageWell && event->type() == QEvent::Drop) {
        auto *drop = static_cast<QDropEvent *>(event);
        if (const QImage image = imageOf(*drop->mimeData()); !image.isNull()) {
            drop->acceptProposedAction();
            setImage(image);
        }
        // Consumed even when no image was found; the drop is then left unaccepted and the current
        // image stays.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void PDFWatermarkController::say(const QString &text)
{
    m_status->setText(text);
    // Hidden when empty, so that the label takes no room in the sidebar.
    m_status->setVisible(!text.isEmpty());
}

QString PDFWatermarkController::statusText() const
{
    return m_status->text();
}

bool PDFWatermarkController::done()
{
    if (m_finished)
        return false;
    // What is stored is what the preview shows once the last change is laid.
    if (m_refresh.isActive() && !updateWatermark())
        return false;
    // Reached with no refresh pending; m_final is empty when no PDF was given or when none of its
    // stampings succeeded.
    if (m_final.isEmpty()) {
        say(tr("There is no stamped PDF to keep: nothing was made."));
        return false;
    }
    if (!readyToFinish())
        return false;
    // Without a delegate the PDF counts as taken. A refusal returns before m_finished is set, so
    // the user can try Done again or cancel.
    if (m_delegate && !m_delegate(m_final, m_info)) {
        say(tr("The reminder was not saved; the window stays open so that nothing is lost."));
        return false;
    }
    // Set before didFinish and close, so that a done or cancel called from either does nothing.
    m_finished = true;
    didFinish();
    close();
    return true;
}

void PDFWatermarkController::cancel()
{
    if (m_finished)
        return;
    // Set before the delegate is called, unlike in done: a cancel cannot be refused, and a
    // delegate that calls back into the window finds it finished.
    m_finished = true;
    if (m_delegate)
        m_delegate({}, m_info);
    close();
}

void PDFWatermarkController::closeEvent(QCloseEvent *event)
{
    if (m_refresh.isActive())
        updateWatermark();
    // Needed besides the refresh, which saves only after a successful stamping: settings changed
    // with no PDF, or with one that fails, are kept as well.
    saveCurrentSettings();
    QWidget::closeEvent(event);
}
