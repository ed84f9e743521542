#pragma once

#include <QDialog>
#include <QPixmap>

class QAbstractButton;
class QButtonGroup;
class QLabel;

// The question asked when a project's calendar sync is switched on: what happens to the
// events on both sides. It names the project, since questions of two projects may come one
// after the other. The picture and the description follow the chosen option at once; OK
// answers 1, Cancel and any other way out 0.
class InitialSyncOptionsController : public QDialog
{
    Q_OBJECT

public:
    explicit InitialSyncOptionsController(const QString &projectName, QWidget *parent = nullptr);

    // The options offered, by their stored number: both ways, to the calendar, from the
    // calendar, none.
    static const QList<int> &options();
    // Of an option; any other shows both ways.
    static QString syncDirectionDescription(int option);
    static QPixmap syncDirectionImage(int option, const QPalette &palette);

    int syncOption() const { return m_option; }
    void setSyncOption(int option);

    QAbstractButton *optionButton(int option) const;
    QString shownDescription() const;
    QLabel *pictureLabel() const { return m_picture; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void showOption();

    int m_option = 0;
    QButtonGroup *m_buttons = nullptr;
    QLabel *m_picture = nullptr;
    QLabel *m_description = nullptr;
};
