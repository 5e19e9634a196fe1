#include "Workbench/Sending/INFinalizeSoundPlayer.h"

#include <QApplication>

INFinalizeSoundPlayer &INFinalizeSoundPlayer::sharedPlayer()
{
    static INFinalizeSoundPlayer player;
    return player;
}

void INFinalizeSoundPlayer::playUnlock()
{
    ++m_playCount;
    QApplication::beep();
}
