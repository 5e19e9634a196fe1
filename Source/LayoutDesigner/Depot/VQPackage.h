// A single-file container of named files, as the layout downloads come: the whole file one zlib
// stream, inflated a binary property list whose root is a dictionary of file names to their contents.
// There is no header, magic or version of its own.
//
//   file      = zlib( plist )          (RFC 1950 around deflate, default level)
//   plist     = binary property list 1.0
//   root      = dictionary  name (string) → contents (data)
//
// Reading checks what a download from the network may hold: the compressed file and the inflated bytes
// are capped, the root must be a dictionary of names to data, and a name must be a plain file name (no
// "/", no "..", not empty), so that no package can write outside the folder it is unpacked into.
// A value type; safe on any thread.
#pragma once

#include "Platform/Core/Error.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

class VQPackage
{
public:
    static const QString kErrorDomain; // "VQPackageErrorDomain"
    enum ErrorCode { Unreadable = 1, NotAPackage = 2, RefusedName = 3, TooLarge = 4 };
    // The largest package file read, and the most its contents may inflate to.
    static constexpr qsizetype kMaxFileSize = qsizetype(64) * 1024 * 1024;
    static constexpr qsizetype kMaxInflatedSize = qsizetype(256) * 1024 * 1024;

    // Whether a name may stand in a package: a plain file name.
    static bool isAcceptableFileName(const QString &name);

    // The package of the file; nothing, with *error, when it cannot be read or checked.
    static std::optional<VQPackage> readFromFile(const QString &path, Error *error = nullptr);
    static std::optional<VQPackage> fromData(const QByteArray &data, Error *error = nullptr);

    const QMap<QString, QByteArray> &files() const { return m_files; }
    const QString &path() const { return m_path; }
    // Stores the data under the name (null data removes it); false for a name no package may hold.
    bool addFileWithContents(const QByteArray &data, const QString &name);
    // Reads the file and stores it under its own name.
    bool addFile(const QString &path, Error *error = nullptr);
    QByteArray data(Error *error = nullptr) const;
    // Written atomically.
    [[nodiscard]] bool writeToFile(const QString &path, Error *error = nullptr) const;
    // Writes every file into `folder` (which must exist); false at the first that fails.
    [[nodiscard]] bool unpackInto(const QString &folder, Error *error = nullptr) const;

private:
    QMap<QString, QByteArray> m_files;
    QString m_path;
};
