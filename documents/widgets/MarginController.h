#pragma once

#include "foundation/richtext/PageSetup.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The page margins dialog: the four margins of a page set-up typed in inches, millimetres
// or points, shown window-modal on the delegate's window and handed back to the delegate
// on OK. One dialog serves every window. Margins are kept in points as typed, so that
// switching units shows rounded values without changing them. Main thread only.
class MarginController : public QObject
{
    Q_OBJECT

public:
    // The unit codes stored under "ZYRMarginUnitsKey"; any other code means points.
    enum Unit { Inches = 0, Millimetres = 1, Points = 2 };
    static const QString kUnitsKey; // "ZYRMarginUnitsKey"
    static constexpr double kPointsPerInch = 72.0;
    static constexpr double kPointsPerMillimetre = 2.83464567;

    // Who the margins are for; the controller does not own it.
    class Delegate
    {
    public:
        virtual ~Delegate() = default;
        // The window the dialog runs on; none keeps it from running.
        virtual QWidget *window() const = 0;
        virtual void setPageSetup(const PageSetup &pageSetup) = 0;
    };

    // The one instance, made on first use; making it stores inches when no unit is stored.
    static MarginController &sharedInstance();
    static void resetSharedInstance();

    MarginController();
    ~MarginController() override;

    PageSetup pageSetup() const { return m_pageSetup; }
    void setPageSetup(const PageSetup &pageSetup) { m_pageSetup = pageSetup; }
    Delegate *delegate() const { return m_delegate; }
    void setDelegate(Delegate *delegate) { m_delegate = delegate; }

    // The dialog; null until it first runs, and after its window closed for good.
    QDialog *window() const { return m_dialog; }

    // Fills the fields from the page set-up and opens the dialog on the delegate's window;
    // without a window only a log line.
    void pageMargins();
    // The desktop's page set-up dialog on the page set-up's layout (paper, orientation and
    // margins), sheet-like on the delegate's window, else modal; on OK the delegate gets
    // the changed page set-up.
    void doPageLayout();

    // Points per unit of the code.
    static double pointsPerUnit(int unit);
    // The value of the stored unit in points.
    double convertToPoints(double value) const;
    int storedUnit() const;

    // What keeps OK disabled: empty when the margins can be applied.
    QString problem() const { return m_problem; }
    // The margins in points as the fields hold them; none for a field that holds no number.
    std::array<std::optional<double>, 4> margins() const;

private:
    enum Field { Left, Right, Top, Bottom };

    void ensureDialog(QWidget *window);
    // Fills the fields from the page set-up in the stored unit.
    void prepareMarginView();
    void showMargins();
    void fieldEdited(int field);
    void changeMarginUnits(int unit);
    void useMinimumMargins();
    void validate();
    // Writes the margins into the page set-up and hands it to the delegate.
    void setPageMargins();
    QString fieldText(double points) const;

    PageSetup m_pageSetup;
    Delegate *m_delegate = nullptr;
    QPointer<QDialog> m_dialog;
    std::array<QLineEdit *, 4> m_fields{};
    QButtonGroup *m_units = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_minimum = nullptr;
    QLabel *m_reason = nullptr;
    // Points, as typed; not a number for a field that holds none.
    std::array<double, 4> m_points{};
    QString m_problem;
};
