/*
 * Builds a modal dialog with a radio button for each option, and a description and a drawn picture
 * that follow the choice. A click and a call from outside meet in setSyncOption(), which stores
 * the number in m_option, checks the button and calls showOption(). The texts and pictures come
 * from static functions that need only the option, and for the picture a palette, so they can be
 * had without a dialog. The caller runs exec() and then reads syncOption().
 */
#include "calendar/widgets/InitialSyncOptionsController.h"

#include "calendar/sync/FirstSyncChoice.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Only the width feeds into the positions in syncDirectionImage(); the vertical ones there are
// fixed numbers that suit a height of 72: 16 above, a box of 40, 16 below.
constexpr QSize PictureSize(176, 72);

// A box standing for one side, with its name under it.
void drawSide(QPainter &painter, const QRectF &box, const QString &name, const QPalette &palette)
{
    painter.setPen(QPen(palette.color(QPalette::WindowText), 1.5));
    painter.setBrush(palette.color(QPalette::Base));
    painter.drawRoundedRect(box, 6, 6);
    painter.setPen(palette.color(QPalette::Text));
    QFont font = painter.font();
    font.setPixelSize(11);
    painter.setFont(font);
    painter.drawText(box, Qt::AlignCenter, name);
}

// Fills a triangle 8 long and 10 high with its point at the tip; direction 1 points right, -1
// left. For a tip at (106, 36) and direction 1 the other corners are (98, 31) and (98, 41).
void drawArrowHead(QPainter &painter, QPointF tip, qreal direction)
{
    QPainterPath head;
    head.moveTo(tip);
    head.lineTo(tip + QPointF(-8 * direction, -5));
    head.lineTo(tip + QPointF(-8 * direction, 5));
    head.closeSubpath();
    // Takes the pen's colour, so the head matches a shaft drawn with the same pen.
    painter.fillPath(head, painter.pen().color());
}

} // namespace

InitialSyncOptionsController::InitialSyncOptionsController(const QString &projectName, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"initialSyncOptions"_s);
    setWindowTitle(tr("Sync with Calendar"));
    setModal(true);
    auto *heading = new QLabel(tr("Calendar sync is now on for \"%1\". What should happen to the events already there?").arg(projectName), this);
    heading->setObjectName(u"initialSyncHeading"_s);
    heading->setWordWrap(true);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);

    m_buttons = new QButtonGroup(this);
    auto *choices = new QVBoxLayout;
    const QList<std::pair<int, QString>> titles = {{FirstSyncChoice::BothWays, tr("Sync both ways")},
                                                   {FirstSyncChoice::ToCalendar, tr("Send events to the calendar")},
                                                   {FirstSyncChoice::FromCalendar, tr("Take events from the calendar")},
                                                   {FirstSyncChoice::NoEvents, tr("Sync nothing now")}};
    for (const auto &[option, title] : titles) {
        auto *button = new QRadioButton(title, this);
        button->setObjectName(u"syncOption%1"_s.arg(option));
        // The option number is the button's id in the group, which is how idToggled and button()
        // lead back to it.
        m_buttons->addButton(button, option);
        choices->addWidget(button);
    }
    // A change of choice reports two buttons, the one switched off and the one switched on; only
    // the latter counts.
    connect(m_buttons, &QButtonGroup::idToggled, this, [this](int option, bool checked) {
        if (checked)
            setSyncOption(option);
    });
    m_picture = new QLabel(this);
    m_picture->setObjectName(u"syncDirectionImage"_s);
    m_picture->setFixedSize(PictureSize);
    m_description = new QLabel(this);
    m_description->setObjectName(u"syncDirectionDescription"_s);
    m_description->setWordWrap(true);
    m_description->setMinimumWidth(PictureSize.width() * 2);
    // Room for the longest text, so that the window keeps its size as the option changes.
    m_description->setMinimumHeight(m_description->fontMetrics().lineSpacing() * 3);
    m_description->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *shown = new QHBoxLayout;
    shown->addWidget(m_picture, 0, Qt::AlignTop);
    shown->addWidget(m_description, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addLayout(choices);
    layout->addLayout(shown);
    layout->addWidget(buttons);
    // Comes last, since showOption() writes to the picture and description labels made above.
    // Pressing OK without touching the buttons therefore answers NoEvents.
    setSyncOption(FirstSyncChoice::NoEvents);
}

const QList<int> &InitialSyncOptionsController::options()
{
    // Kept in the order of the constructor's radio buttons; built once, so the returned reference
    // stays good.
    static const QList<int> offered = {FirstSyncChoice::BothWays, FirstSyncChoice::ToCalendar, FirstSyncChoice::FromCalendar, FirstSyncChoice::NoEvents};
    return offered;
}

QString InitialSyncOptionsController::syncDirectionDescription(int option)
{
    switch (option) {
    case FirstSyncChoice::ToCalendar:
        return tr("Events in Juvo will be added to Calendar and existing Calendar events will be left unchanged.");
    case FirstSyncChoice::FromCalendar:
        return tr("Events in Calendar will be imported into Juvo and existing Juvo events will be left unchanged.");
    case FirstSyncChoice::NoEvents:
        return tr("No events will be sent or retrieved from Calendar, although syncing will be enabled.");
    default:
        return tr("Any existing events in Juvo will be added to Calendar and any existing events in Calendar will be imported.");
    }
}

QPixmap InitialSyncOptionsController::syncDirectionImage(int option, const QPalette &palette)
{
    QPixmap picture(PictureSize);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF left(4, 16, 60, 40);
    const QRectF right(PictureSize.width() - 64, 16, 60, 40);
    drawSide(painter, left, u"Juvo"_s, palette);
    drawSide(painter, right, tr("Calendar"), palette);
    // With a width of 176 the left box ends at x 64 and the right one starts at 112, so the arrows
    // run from 70 to 106 at height 36.
    const qreal from = left.right() + 6;
    const qreal to = right.left() - 6;
    const qreal middle = left.center().y();
    painter.setPen(QPen(palette.color(QPalette::Highlight), 3, Qt::SolidLine, Qt::RoundCap));
    switch (option) {
    case FirstSyncChoice::ToCalendar:
        // The shaft stops 6 short of the tip and so ends inside the head, which is 8 long; drawn
        // to the tip, its round end would blunt the point.
        painter.drawLine(QPointF(from, middle), QPointF(to - 6, middle));
        drawArrowHead(painter, QPointF(to, middle), 1);
        break;
    case FirstSyncChoice::FromCalendar:
        painter.drawLine(QPointF(from + 6, middle), QPointF(to, middle));
        drawArrowHead(painter, QPointF(from, middle), -1);
        break;
    case FirstSyncChoice::NoEvents: {
        // A dashed line in the muted colour, crossed out at its centre, (88, 36).
        painter.setPen(QPen(palette.color(QPalette::PlaceholderText), 3, Qt::DashLine, Qt::RoundCap));
        painter.drawLine(QPointF(from, middle), QPointF(to, middle));
        const QPointF centre((from + to) / 2, middle);
        painter.setPen(QPen(palette.color(QPalette::WindowText), 3, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(centre + QPointF(-7, -7), centre + QPointF(7, 7));
        painter.drawLine(centre + QPointF(-7, 7), centre + QPointF(7, -7));
        break;
    }
    default:
        // Two lanes, 6 above and 6 below the middle: to the right at y 30, to the left at y 42.
        painter.drawLine(QPointF(from + 6, middle - 6), QPointF(to - 6, middle - 6));
        drawArrowHead(painter, QPointF(to, middle - 6), 1);
        painter.drawLine(QPointF(from + 6, middle + 6), QPointF(to - 6, middle + 6));
        drawArrowHead(painter, QPointF(from, middle + 6), -1);
        break;
    }
    return picture;
}

void InitialSyncOptionsController::setSyncOption(int option)
{
    m_option = option;
    // Checking the button sends idToggled, which calls back here with the same option; the button
    // is checked by then, so the second call sends nothing more. A number without a button gives
    // null and leaves the buttons alone.
    if (QAbstractButton *button = m_buttons->button(option))
        button->setChecked(true);
    showOption();
}

// Null for a number that has no button.
QAbstractButton *InitialSyncOptionsController::optionButton(int option) const
{
    return m_buttons->button(option);
}

QString InitialSyncOptionsController::shownDescription() const
{
    return m_description->text();
}

void InitialSyncOptionsController::showOption()
{
    m_description->setText(syncDirectionDescription(m_option));
    m_picture->setPixmap(syncDirectionImage(m_option, palette()));
}

void InitialSyncOptionsController::changeEvent(QEvent *event)
{
    // The picture is drawn in the window's colours.
    if (event->type() == QEvent::PaletteChange)
        showOption();
    QDialog::changeEvent(event);
}
