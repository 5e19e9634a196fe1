// Command-line PDF tools (qpdf, pdftotext and the like) run as real peers on bytes a test made; shared by
// every test binary that checks PDF output.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace PdfToolSupport {

struct ToolResult
{
    int exitCode = -1;
    QString output;
};

// Runs a command-line tool on the bytes written to a file ("IN" in the arguments stands for its path).
inline ToolResult runTool(const QString &program, QStringList arguments, const QByteArray &input,
                          const QString &suffix = QStringLiteral("in.pdf"))
{
    QTemporaryDir dir;
    const QString path = dir.filePath(suffix);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(input);
    file.close();
    for (QString &argument : arguments)
        argument.replace(QStringLiteral("IN"), path);
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
             QString::fromUtf8(process.readAllStandardOutput()) };
}

inline bool qpdfCheckPasses(const QByteArray &pdf)
{
    return runTool(QStringLiteral("qpdf"), { QStringLiteral("--check"), QStringLiteral("IN") }, pdf).exitCode == 0;
}

} // namespace PdfToolSupport
