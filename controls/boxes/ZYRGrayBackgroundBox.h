#pragma once

#include <QColor>
#include <QFrame>
#include <QPointer>

class Defaults;
#include <QAction>
#include <QMenu>

// The grey gradient strip under a list that carries the list's buttons. Its context
// menu switches it between a larger and a smaller size, moving the list's bottom edge
// with it and scaling the strip's image buttons; the choice is kept per list.
class ZYRGrayBackgroundBox : public QFrame
{
    Q_OBJECT

public:
    explicit ZYRGrayBackgroundBox(QWidget *parent = nullptr);
    ~ZYRGrayBackgroundBox() override;

    static constexpr int SizeStep = 16;
    static constexpr int LargestHeight = 60;
    static constexpr int SmallestHeight = 30;

    QColor gradientStartColor() const { return m_gradientStartColor; }
    // The setters keep the colour in RGB and do not redraw.
    void setGradientStartColor(const QColor &color);
    QColor gradientEndColor() const { return m_gradientEndColor; }
    void setGradientEndColor(const QColor &color);

    // The list the strip belongs to; it sits right above the strip.
    QWidget *upperView() const { return m_upperView; }
    void setUpperView(QWidget *view) { m_upperView = view; }
    // Where the size choice is kept; the standard defaults unless set.
    void setDefaults(Defaults *defaults) { m_defaults = defaults; }

    virtual bool createToolbarMenu() const { return true; }
    // The list's column autosave name, else its autosave name, as the key
    // "ToolbarBox State Autosave <name>"; empty when the list has neither.
    QString autosaveName() const;

    // Once the interface has placed the box and its list: the grey gradient, the size
    // menu, and the small size when that was the last choice.
    virtual void awakeFromInterface();

    QMenu *contextMenu() const { return m_menu; }
    // A menu of the interface file, which the size items are appended to; the box
    // takes it.
    void setContextMenu(QMenu *menu);
    QAction *smallerSizeItem() const { return m_smaller; }
    QAction *largerSizeItem() const { return m_larger; }
    bool validateMenuItem(const QAction *item) const;
    static bool canGrow(int height) { return height + SizeStep <= LargestHeight; }
    static bool canShrink(int height) { return height - SizeStep >= SmallestHeight; }

public Q_SLOTS:
    void showLargeSize();
    void showSmallSize();

protected:
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void switchSize(int step);
    Defaults &defaults() const;

    QColor m_gradientStartColor;
    QColor m_gradientEndColor;
    QPointer<QWidget> m_upperView;
    Defaults *m_defaults = nullptr;
    QPointer<QMenu> m_menu;
    QPointer<QAction> m_smaller;
    QPointer<QAction> m_larger;
};
