#pragma once

#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPointer>

class QAction;

// A search field drawn as a rounded field from three cap images, with a magnifier area on
// the left that pops up a scope menu, the chosen scope shown in grey while the field is
// empty and unfocused, and a cancel button on the right that its owner shows and a click
// hides. Main thread only.
class WBSearchTextField : public QLineEdit
{
    Q_OBJECT

public:
    // Width of the magnifier area and of the cancel button's area.
    static constexpr int MagnifierWidth = 24;
    static constexpr int CancelWidth = 20;

    explicit WBSearchTextField(QWidget *parent = nullptr);

    // The scope menu; its scope items are the actions marked with markScopeItem().
    void setScopeMenu(QMenu *menu);
    QMenu *scopeMenu() const { return m_menu; }
    static void markScopeItem(QAction *action);
    static bool isScopeItem(const QAction *action);

    // With true: the title of the first enabled, checked scope item, in grey, while the
    // field is empty and unfocused. With false: takes the grey title away.
    void displayGraySearchScopeIfAppropriate(bool display);
    void removeGraySearchScope();
    bool isDisplayingGraySearchScope() const { return m_displayGraySearchScope; }
    // The grey title on show (empty when no scope item qualifies).
    QString graySearchScope() const { return placeholderText(); }

    // Hiding the button (changed or not) emits searchFieldCleared().
    void showCancelButton(bool show);
    bool isShowingCancelButton() const { return m_showCancelButtons; }
    void throbCancelButton(bool throb) { m_throbCancelButton = throb; }

    bool displaysFocus() const { return m_displayFocus; }
    // Where the text is laid out and edited.
    QRect textFrame() const;

    // The field's background for its size: the caps at the ends, the middle between.
    QPixmap backgroundImage() const { return m_completeImage; }

Q_SIGNALS:
    // A click on the cancel button, after the field was emptied.
    void clearSearch(WBSearchTextField *field);
    // The cancel button was hidden.
    void searchFieldCleared(WBSearchTextField *field);

protected:
    bool event(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void composeBackground();
    void updateTextFrame();
    void updateCursor(const QPoint &at);

    QPointer<QMenu> m_menu;
    QPixmap m_completeImage;
    bool m_throbCancelButton = false;
    bool m_displayFocus = false;
    bool m_displayGraySearchScope = false;
    bool m_showCancelButtons = false;
};
