#pragma once

#include "foundation/richtext/AttributedText.h"

#include <QByteArray>
#include <QImage>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>

class Defaults;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPdfDocument;
class QPdfView;
class QPushButton;
class QSlider;
class QSplitter;
class QVBoxLayout;

// The window that lays a watermark (a text, an image or both, with one opacity, angle and
// pair of offsets) over a finished PDF and shows the result at once. The settings last from
// one use to the next in the user defaults, saved on every refresh and at close. Done hands
// the stamped PDF and the caller's information to the delegate, Cancel hands an empty PDF;
// closing the window in any other way tells the delegate nothing. It deletes itself once
// closed. Main thread only.
class PDFWatermarkController : public QWidget
{
    Q_OBJECT

public:
    // The user defaults: the text as RTF, the image as PNG and the four numbers.
    static const QString TextDefaultsKey; // "watermarkAttributedStringData"
    static const QString ImageDefaultsKey; // "watermarkImageData"
    static const QString AngleKey; // "angle"
    static const QString XOffsetKey; // "xOffset"
    static const QString YOffsetKey; // "yOffset"
    static const QString AlphaKey; // "alpha"
    static constexpr int MinimumSidebarWidth = 248;
    // A burst of changes makes one stamping, this long after its last change.
    static constexpr int AlphaRefreshDelay = 100;
    static constexpr int SettingRefreshDelay = 300;

    // Answers whether it took the stamped PDF; an empty PDF is a cancel, whose answer counts
    // for nothing.
    using Delegate = std::function<bool(const QByteArray &stamped, const QVariantMap &info)>;

    // The defaults are the caller's and outlive the window.
    explicit PDFWatermarkController(Defaults &defaults, QWidget *parent = nullptr);
    ~PDFWatermarkController() override;

    // The red words "INVOICE OVERDUE" in the system font of 34 points.
    static AttributedText defaultText();

    void setDelegate(Delegate delegate) { m_delegate = std::move(delegate); }
    QVariantMap associatedInfo() const { return m_info; }
    virtual void setAssociatedInfo(const QVariantMap &info) { m_info = info; }
    QByteArray originalPDFData() const { return m_original; }
    // Stores the PDF and stamps it with the current settings.
    void setOriginalPDFData(const QByteArray &pdf);
    // The last stamped PDF, as the preview shows it; empty until a stamping succeeded.
    QByteArray finalData() const { return m_final; }

    // The text in the attributes of its first character throughout; empty for no text stamp.
    AttributedText attributedString() const;
    void setAttributedString(const AttributedText &text);
    QString watermarkString() const;
    // The new text in the current text's attributes (the default text's when it has none).
    void setWatermarkString(const QString &text);
    QImage image() const { return m_image; }
    // Refreshes at once; a null image removes the image stamp.
    void setImage(const QImage &image);
    // The settings the stamper reads: "angle", "xOffset", "yOffset" and "alpha".
    QVariantMap settings() const;

    // The controls' changes: each asks for a refresh after its delay, dropping the pending one.
    void alphaChanged(double alpha);
    void angleChanged(double degrees);
    void xOffsetChanged(double points);
    void yOffsetChanged(double points);
    void watermarkTextDidChange();
    void clearImage();
    // Offsets and angle back to 0 (when there is a text stamp), then refreshes.
    void centerWatermark();
    // Stamps the PDF with the current settings, shows and keeps the result and saves the
    // settings; false, said in the window, when the stamping failed. With neither text nor
    // image the unstamped PDF is shown and kept.
    bool updateWatermark();
    bool refreshPending() const { return m_refresh.isActive(); }

    void saveCurrentSettings() const;
    void loadSavedSettings();

    // Runs a pending refresh, then hands the shown PDF over; true once the delegate took it
    // and the window closes. What stopped it is said in the window.
    virtual bool done();
    void cancel();
    // What the window says of its last failure; empty when none.
    QString statusText() const;

    QPdfView *pdfView() const { return m_pdfView; }
    QPdfDocument *pdfDocument() const { return m_document.get(); }
    QSplitter *splitter() const { return m_splitter; }
    QWidget *sidebar() const { return m_sidebar; }
    QSlider *alphaSlider() const { return m_alpha; }
    QDoubleSpinBox *angleField() const { return m_angle; }
    QLineEdit *textField() const { return m_textField; }
    QPushButton *doneButton() const { return m_doneButton; }

Q_SIGNALS:
    // After each stamping, with whether it succeeded.
    void watermarkUpdated(bool succeeded);

protected:
    // A subclass's controls, under the watermark's.
    QVBoxLayout *accessoryBox() const { return m_accessory; }
    // Said in the window; empty clears it.
    void say(const QString &text);
    // Before the delegate: false keeps the window open (the subclass said why).
    virtual bool readyToFinish() { return true; }
    // After the delegate took the PDF, before the window closes.
    virtual void didFinish() { }
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWindow();
    void scheduleRefresh(int delay);
    void showPDF(const QByteArray &pdf);
    // Puts the settings into the controls without sending their changes.
    void showSettings();
    void chooseFont();
    void chooseColor();
    void chooseImage();

    Defaults &m_defaults;
    Delegate m_delegate;
    QVariantMap m_info;
    QByteArray m_original;
    QByteArray m_final;
    QString m_text;
    QTextCharFormat m_format;
    QImage m_image;
    double m_angleValue = 0;
    double m_xOffsetValue = 0;
    double m_yOffsetValue = 0;
    double m_alphaValue = 1;
    QTimer m_refresh;
    bool m_finished = false;

    QSplitter *m_splitter = nullptr;
    QPdfView *m_pdfView = nullptr;
    std::unique_ptr<QPdfDocument> m_document;
    QWidget *m_sidebar = nullptr;
    QLineEdit *m_textField = nullptr;
    QLabel *m_imageWell = nullptr;
    QSlider *m_alpha = nullptr;
    QDoubleSpinBox *m_angle = nullptr;
    QDoubleSpinBox *m_xOffset = nullptr;
    QDoubleSpinBox *m_yOffset = nullptr;
    QVBoxLayout *m_accessory = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_doneButton = nullptr;
};
