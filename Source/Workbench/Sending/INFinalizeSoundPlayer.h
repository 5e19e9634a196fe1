// The sound that tells a document was unlocked: the desktop's alert sound (QApplication::beep), the
// one sound every Linux desktop offers. One per process; main thread only.
#pragma once

class INFinalizeSoundPlayer
{
public:
    static INFinalizeSoundPlayer &sharedPlayer();

    void playUnlock();
    // How often it played, for tests.
    int playCount() const { return m_playCount; }

private:
    INFinalizeSoundPlayer() = default;

    int m_playCount = 0;
};
