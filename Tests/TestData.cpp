#include "TestData.h"

// The folder is named here alone, not in the flags of every test file: the path differs between
// checkouts, and a define in every file's flags would keep ccache from sharing their objects.
QString testDataPath(const QString &relativePath)
{
    return QStringLiteral(AMBREL_TEST_DATA_DIR "/") + relativePath;
}
