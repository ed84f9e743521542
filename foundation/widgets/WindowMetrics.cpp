#include "foundation/widgets/WindowMetrics.h"

#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QToolBar>

#include <cmath>

namespace WindowMetrics {

namespace {
    // Keeps the label at the top-right corner of its window.
    class CornerKeeper : public QObject
    {
    public:
        CornerKeeper(QLabel *label, int titleBar)
            : QObject(label)
            , m_label(label)
            , m_titleBar(titleBar)
        {
            place();
        }

        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (watched == m_label->parentWidget() && event->type() == QEvent::Resize)
                place();
            return false;
        }

    private:
        void place()
        {
            const QWidget *window = m_label->parentWidget();
            const QSize size = m_label->sizeHint();
            const int y = int(std::ceil((m_titleBar - size.height()) * 0.5));
            m_label->setGeometry(window->width() - size.width() - 8, std::max(0, y), size.width(), size.height());
        }

        QLabel *m_label;
        int m_titleBar;
    };
} // namespace

int toolbarHeight(const QWidget &window)
{
    const auto *main = qobject_cast<const QMainWindow *>(&window);
    if (!main)
        return 0;
    int top = -1;
    int bottom = -1;
    const auto toolBars = main->findChildren<QToolBar *>(Qt::FindDirectChildrenOnly);
    for (const QToolBar *toolBar : toolBars) {
        if (toolBar->isHidden() || main->toolBarArea(const_cast<QToolBar *>(toolBar)) != Qt::TopToolBarArea)
            continue;
        const QRect r = toolBar->geometry();
        top = top < 0 ? r.top() : std::min(top, r.top());
        bottom = std::max(bottom, r.bottom());
    }
    return top < 0 ? 0 : bottom - top + 1;
}

int titleBarHeight(const QWidget &window)
{
    return std::max(0, window.geometry().y() - window.frameGeometry().y());
}

QLabel *addIconToTitleBar(QWidget &window, const QPixmap &image)
{
    window.setWindowIcon(QIcon(image));
    auto *label = new QLabel;
    label->setPixmap(image);
    label->setAlignment(Qt::AlignCenter);
    label->setFixedSize(image.deviceIndependentSize().toSize());
    if (auto *main = qobject_cast<QMainWindow *>(&window); main && main->menuWidget()) {
        if (auto *menuBar = qobject_cast<QMenuBar *>(main->menuWidget())) {
            menuBar->setCornerWidget(label, Qt::TopRightCorner);
            return label;
        }
    }
    label->setParent(&window);
    auto *keeper = new CornerKeeper(label, titleBarHeight(window));
    window.installEventFilter(keeper);
    label->show();
    return label;
}

} // namespace WindowMetrics
