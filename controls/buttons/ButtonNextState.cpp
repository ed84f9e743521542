/*
 * Works out the state from isChecked() alone and leaves the button unchanged.
 */
#include "controls/buttons/ButtonNextState.h"

#include <QAbstractButton>

int nextState(const QAbstractButton &button)
{
    return button.isChecked() ? 0 : 1;
}
