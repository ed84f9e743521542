#include "foundation/widgets/MenuItemState.h"

#include <QAction>
#include <QPointer>

namespace MenuItemState {

int oppositeState(int state)
{
    switch (state) {
    case Off:
        return On;
    case On:
    case Mixed:
        return Off;
    default:
        return Mixed;
    }
}

int nextState(int state)
{
    switch (state) {
    case Off:
        return Mixed;
    case Mixed:
        return On;
    case On:
        return Off;
    default:
        return Mixed;
    }
}

QAction *copyMenuItem(const QAction &original, QObject *parent)
{
    auto *copy = new QAction(original.icon(), original.text(), parent);
    copy->setShortcut(original.shortcut());
    // The original's target and action stay with the original: the copy triggers it.
    QPointer<QAction> source = const_cast<QAction *>(&original);
    QObject::connect(copy, &QAction::triggered, copy, [source] {
        if (source)
            source->trigger();
    });
    return copy;
}

} // namespace MenuItemState
