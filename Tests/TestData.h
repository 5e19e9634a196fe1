// Where the test binaries find the files they read: the source tree's Tests folder (each suite's data/
// fixtures, and a few shipped sources the tests compare against). Safe to use from any thread.
#pragma once

#include <QString>

// `relativePath` below the source tree's Tests folder, as an absolute path.
QString testDataPath(const QString &relativePath);
