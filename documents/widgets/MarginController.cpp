/*
 * Edits page margins through one reusable dialog, with m_points as the reference and the text
 * fields as a view of it. pageMargins() builds or moves the dialog, loads the margins from the
 * page set-up and opens it. Typing and the minimum button update m_points and run validate(),
 * which decides whether OK is enabled; accepting writes the points into the page set-up and passes
 * it to the delegate. The unit lives in the defaults and only affects conversion between text and
 * points. doPageLayout() bypasses all this and uses the system's page dialog on the same page
 * set-up.
 */
#include "documents/widgets/MarginController.h"

#include "documents/widgets/DocumentWidgetsLogging.h"
#include "foundation/SharedInstances.h"
#include "foundation/settings/Defaults.h"

#include <QButtonGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

const QString MarginController::kUnitsKey = u"ZYRMarginUnitsKey"_s;

namespace {

SharedInstance<MarginController> &sharedSlot()
{
    static constinit SharedInstance<MarginController> slot(SharedInstances::Stage::Interface);
    return slot;
}

constexpr double kNoNumber = std::numeric_limits<double>::quiet_NaN();

// The minimum margins of the default printer for the paper, in points; none without a
// printer.
std::optional<QMarginsF> printerMinimumMargins(const QPageLayout &paper)
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        return std::nullopt;
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setPageSize(paper.pageSize());
    printer.setPageOrientation(paper.orientation());
    QPageLayout layout = printer.pageLayout();
    layout.setUnits(QPageLayout::Point);
    return layout.minimumMargins();
}

} // namespace

MarginController &MarginController::sharedInstance()
{
    return sharedSlot().ensure();
}

void MarginController::resetSharedInstance()
{
    sharedSlot().reset();
}

// A unit stored earlier is kept. The points start as not-a-number, so margins() reports none for
// each field until the dialog is filled.
MarginController::MarginController()
{
    if (!Defaults::standard().hasStoredValue(kUnitsKey))
        Defaults::standard().setValue(kUnitsKey, int(Inches));
    m_points.fill(kNoNumber);
}

// The dialog is a child of the delegate's window, not of this object, so it has to be deleted
// here. If that window went first, the QPointer is already null and the delete does nothing.
MarginController::~MarginController()
{
    delete m_dialog;
}

double MarginController::pointsPerUnit(int unit)
{
    switch (unit) {
    case Inches:
        return kPointsPerInch;
    case Millimetres:
        return kPointsPerMillimetre;
    default:
        return 1.0;
    }
}

// Returns the code as stored, even an unknown one; pointsPerUnit() then counts it as points.
int MarginController::storedUnit() const
{
    return int(Defaults::standard().integerForKey(kUnitsKey));
}

double MarginController::convertToPoints(double value) const
{
    return value * pointsPerUnit(storedUnit());
}

std::array<std::optional<double>, 4> MarginController::margins() const
{
    std::array<std::optional<double>, 4> margins;
    for (int field = Left; field <= Bottom; ++field) {
        if (std::isfinite(m_points[field]))
            margins[field] = m_points[field];
    }
    return margins;
}

void MarginController::ensureDialog(QWidget *window)
{
    if (m_dialog) {
        // Passing the window flags along keeps the dialog a separate window; setParent() without
        // them would turn it into a plain child widget inside the new parent.
        if (m_dialog->parentWidget() != window)
            m_dialog->setParent(window, m_dialog->windowFlags());
        return;
    }
    auto *dialog = new QDialog(window);
    // When the window that held the dialog is destroyed, the dialog and its widgets go with it and
    // m_dialog becomes null. The next run comes through here and replaces the widget pointers, so
    // they may be used only while m_dialog is set.
    m_dialog = dialog;
    dialog->setWindowTitle(tr("Page Margins"));
    dialog->setWindowModality(Qt::WindowModal);

    auto *form = new QFormLayout;
    const QString labels[] = {tr("Left:"), tr("Right:"), tr("Top:"), tr("Bottom:")};
    for (int field = Left; field <= Bottom; ++field) {
        m_fields[field] = new QLineEdit(dialog);
        m_fields[field]->setObjectName(QStringList{u"left"_s, u"right"_s, u"top"_s, u"bottom"_s}.at(field) + u"Margin"_s);
        // textEdited reports typing but not setText(), so refilling a field with a rounded value
        // never overwrites the exact points.
        connect(m_fields[field], &QLineEdit::textEdited, this, [this, field] { fieldEdited(field); });
        form->addRow(labels[field], m_fields[field]);
    }

    m_units = new QButtonGroup(dialog);
    auto *unitRow = new QHBoxLayout;
    const std::pair<int, QString> units[] = {{Inches, tr("Inches")}, {Millimetres, tr("Millimetres")}, {Points, tr("Points")}};
    for (const auto &[code, title] : units) {
        auto *button = new QRadioButton(title, dialog);
        // The button's id is the unit code, which idClicked hands straight to changeMarginUnits()
        // for storing.
        m_units->addButton(button, code);
        unitRow->addWidget(button);
    }
    connect(m_units, &QButtonGroup::idClicked, this, &MarginController::changeMarginUnits);
    form->addRow(tr("Units:"), unitRow);

    m_minimum = new QPushButton(tr("Use Minimum Margins"), dialog);
    connect(m_minimum, &QPushButton::clicked, this, &MarginController::useMinimumMargins);
    m_reason = new QLabel(dialog);
    m_reason->setObjectName(u"reason"_s);
    m_reason->setWordWrap(true);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(dialog, &QDialog::accepted, this, &MarginController::setPageMargins);

    auto *layout = new QVBoxLayout(dialog);
    layout->addLayout(form);
    layout->addWidget(m_minimum, 0, Qt::AlignLeft);
    layout->addWidget(m_reason);
    layout->addWidget(buttons);
}

// Shows at most three decimals without trailing zeros: 36 points in inches gives "0.500", then
// "0.5", and 72 points gives "1.000", then "1". Group separators are left out, so a long value
// stays plain digits.
QString MarginController::fieldText(double points) const
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = locale.toString(points / pointsPerUnit(storedUnit()), 'f', 3);
    const QString point = locale.decimalPoint();
    if (text.contains(point)) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(point))
            text.chop(point.size());
    }
    return text;
}

// Needs the widgets made by ensureDialog(). Loading from the page set-up drops whatever was typed
// before an earlier Cancel.
void MarginController::prepareMarginView()
{
    const QMarginsF margins = m_pageSetup.pageLayout().margins(QPageLayout::Point);
    m_points = {margins.left(), margins.right(), margins.top(), margins.bottom()};
    const int unit = storedUnit();
    // An unknown stored code selects Points, in line with pointsPerUnit(). Checking a button in
    // code does not emit idClicked, so the stored code stays as it is.
    m_units->button(unit == Inches || unit == Millimetres ? unit : int(Points))->setChecked(true);
    for (int field = Left; field <= Bottom; ++field)
        m_fields[field]->setText(fieldText(m_points[field]));
    const std::optional<QMarginsF> minimum = printerMinimumMargins(m_pageSetup.pageLayout());
    m_minimum->setEnabled(minimum.has_value());
    m_minimum->setToolTip(minimum ? QString() : tr("No printer is set up."));
    // Setting the texts above triggers no check, so the OK button and the reason are brought up to
    // date here.
    validate();
}

void MarginController::fieldEdited(int field)
{
    QLocale locale;
    bool isNumber = false;
    const QString text = m_fields[field]->text().trimmed();
    double value = locale.toDouble(text, &isNumber);
    // Text the user's locale rejects gets a second try in C notation, with a point as the decimal
    // sign.
    if (!isNumber)
        value = QLocale::c().toDouble(text, &isNumber);
    // Empty, unreadable or infinite input becomes not-a-number, which validate() reports. In
    // millimetres, 10 is kept as 28.3464567 points.
    m_points[field] = isNumber && std::isfinite(value) ? convertToPoints(value) : kNoNumber;
    validate();
}

void MarginController::changeMarginUnits(int unit)
{
    Defaults::standard().setValue(kUnitsKey, unit);
    // The margins stay as typed; only what the fields show changes.
    for (int field = Left; field <= Bottom; ++field) {
        // A field without a number keeps its text for the user to correct. A margin of 10 mm shows
        // as 0.394 in inches and as 10 again on switching back, since the text is made from the
        // points each time.
        if (std::isfinite(m_points[field]))
            m_fields[field]->setText(fieldText(m_points[field]));
    }
}

void MarginController::useMinimumMargins()
{
    // The default printer is asked again, as it may have changed since the dialog was filled.
    const std::optional<QMarginsF> minimum = printerMinimumMargins(m_pageSetup.pageLayout());
    if (!minimum)
        return;
    m_points = {minimum->left(), minimum->right(), minimum->top(), minimum->bottom()};
    for (int field = Left; field <= Bottom; ++field)
        m_fields[field]->setText(fieldText(m_points[field]));
    validate();
}

// Stops at the first bad field, so one reason is shown at a time. The sums are checked only once
// all four are valid numbers.
void MarginController::validate()
{
    const QString names[] = {tr("left"), tr("right"), tr("top"), tr("bottom")};
    m_problem.clear();
    for (int field = Left; field <= Bottom && m_problem.isEmpty(); ++field) {
        if (!std::isfinite(m_points[field]))
            m_problem = tr("The %1 margin is not a number.").arg(names[field]);
        else if (m_points[field] < 0)
            m_problem = tr("The %1 margin is negative.").arg(names[field]);
    }
    if (m_problem.isEmpty()) {
        const QSizeF paper = m_pageSetup.pageLayout().fullRectPoints().size();
        // Equality is refused too: on paper 595 points wide, 300 left and 295 right leave a width
        // of zero.
        if (m_points[Left] + m_points[Right] >= paper.width() || m_points[Top] + m_points[Bottom] >= paper.height())
            m_problem = tr("These margins leave no room to print on the page.");
    }
    if (m_dialog) {
        m_ok->setEnabled(m_problem.isEmpty());
        m_reason->setText(m_problem);
    }
}

// QMarginsF takes left, top, right, bottom, while m_points is ordered left, right, top, bottom;
// the indexes below translate between the two.
void MarginController::setPageMargins()
{
    if (!m_problem.isEmpty())
        return;
    const QPageLayout old = m_pageSetup.pageLayout();
    // No printer's minimum applies here: what the user typed is what the document keeps.
    m_pageSetup.setPageLayout(QPageLayout(old.pageSize(), old.orientation(), QMarginsF(m_points[Left], m_points[Top], m_points[Right], m_points[Bottom]),
                                          QPageLayout::Point, QMarginsF()));
    if (m_delegate)
        m_delegate->setPageSetup(m_pageSetup);
}

void MarginController::pageMargins()
{
    QWidget *window = m_delegate ? m_delegate->window() : nullptr;
    if (!window) {
        qCWarning(lcDocumentWidgets, "Couldn't run margin window, delegate does not respond to selector 'window'");
        return;
    }
    ensureDialog(window);
    prepareMarginView();
    // open() returns at once; the result arrives later through the accepted signal, which runs
    // setPageMargins().
    m_dialog->open();
}

void MarginController::doPageLayout()
{
    QWidget *window = m_delegate ? m_delegate->window() : nullptr;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(m_pageSetup.pageLayout());
    QPageSetupDialog dialog(&printer, window);
    if (window) {
        dialog.setWindowModality(Qt::WindowModal);
    } else {
        qCInfo(lcDocumentWidgets, "Running page layout without a sheet");
        dialog.setWindowModality(Qt::ApplicationModal);
    }
    // exec() waits for the answer, so the local printer can carry the layout in and the changed
    // one out. Cancelling leaves the page set-up alone.
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_pageSetup.setPageLayout(printer.pageLayout());
    if (m_delegate)
        m_delegate->setPageSetup(m_pageSetup);
}
