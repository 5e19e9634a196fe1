/*
 * Converts between QVariant trees and XML or binary property-list bytes through libplist. Writing
 * always builds binary bytes with BinaryPropertyListWriter; the XML form is made by letting
 * libplist parse those bytes back and print them as XML. Reading rejects empty or oversized input,
 * recognises the format, runs a structural check before libplist parses, and then TreeReader turns
 * the libplist tree into QVariants within depth and node limits. The file functions wrap this with
 * QFile or QSaveFile and add the path to errors, and two helpers convert dates against the
 * reference date.
 */
#include "Platform/Archive/PropertyList.h"

#include "Platform/Archive/BinaryPropertyListCheck.h"
#include "Platform/Archive/BinaryPropertyListWriter.h"
#include "Platform/Archive/XmlPropertyListCheck.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <QTimeZone>

#include <plist/plist.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace {

// Lets a unique_ptr release a libplist tree with plist_free on every return path.
struct PlistDeleter
{
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// Adds the path to userInfo only when one is given, and returns Error::set's result, which
// writeFile's failure paths pass back as their own.
bool failPropertyList(Error *error, const QString &description, const QString &path = {})
{
    QVariantMap userInfo;
    if (!path.isEmpty())
        userInfo.insert(Error::kFilePathKey, path);
    return Error::set(error, Error::kAppDomain, Error::kAppCode, description, userInfo);
}

// libplist node → QVariant, bounded in depth and in the number of nodes visited.
class TreeReader
{
public:
    // An invalid QVariant means failure and `message` holds the reason. m_nodes counts every node
    // visited by this reader, containers included, across the whole tree. The root is passed depth
    // 0, so depth kMaxDepth is still read and kMaxDepth + 1 is refused.
    QVariant convert(plist_t node, int depth)
    {
        if (depth > PropertyList::kMaxDepth) {
            message = QStringLiteral("The property list is nested too deeply.");
            return {};
        }
        if (++m_nodes > PropertyList::kMaxNodes) {
            message = QStringLiteral("The property list holds too many values.");
            return {};
        }
        switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t flag = 0;
            plist_get_bool_val(node, &flag);
            return bool(flag);
        }
        case PLIST_UINT: {
            uint64_t number = 0;
            plist_get_uint_val(node, &number);
            return qint64(number);
        }
        case PLIST_REAL: {
            double number = 0;
            plist_get_real_val(node, &number);
            return number;
        }
        // A missing text pointer reads as an empty but non-null string rather than a null one.
        case PLIST_STRING:
        case PLIST_KEY: {
            uint64_t length = 0;
            const char *text = plist_get_string_ptr(node, &length);
            return text ? QString::fromUtf8(text, qsizetype(length)) : QString(QLatin1String(""));
        }
        case PLIST_DATA: {
            uint64_t length = 0;
            const char *bytes = plist_get_data_ptr(node, &length);
            return bytes ? QByteArray(bytes, qsizetype(length)) : QByteArray("");
        }
        // Seconds and microseconds count from the reference date, and microseconds are cut down to
        // whole milliseconds: seconds 1 and usecs 500999 give the reference date plus 1000 + 500
        // ms.
        case PLIST_DATE: {
            int32_t seconds = 0;
            int32_t usecs = 0;
            plist_get_date_val(node, &seconds, &usecs);
            return QDateTime::fromMSecsSinceEpoch(
                PropertyList::kReferenceDateMSecs + qint64(seconds) * 1000 + usecs / 1000, Qt::UTC);
        }
        case PLIST_UID: {
            uint64_t uid = 0;
            plist_get_uid_val(node, &uid);
            return QVariant::fromValue(PropertyList::Uid { uid });
        }
        case PLIST_ARRAY: {
            QVariantList list;
            const uint32_t count = plist_array_get_size(node);
            // The reservation is capped so that a large declared count alone cannot allocate a
            // huge list before any element has been read.
            list.reserve(qsizetype(std::min<uint32_t>(count, 4096)));
            // Walked with an iterator: libplist finds an element of a parsed array by counting from the
            // first, which made reading a large keyed archive quadratic.
            plist_array_iter it = nullptr;
            plist_array_new_iter(node, &it);
            // The iterator is released with free on every return, including the failure returns
            // inside the loop.
            std::unique_ptr<void, decltype(&free)> iterGuard(it, &free);
            for (uint32_t i = 0; i < count; ++i) {
                plist_t item = nullptr;
                plist_array_next_item(node, it, &item);
                // A missing item or an element that fails to convert makes the whole array fail,
                // so a returned list never holds an invalid element.
                QVariant value = item ? convert(item, depth + 1) : QVariant();
                if (!value.isValid())
                    return failed(QStringLiteral("The property list holds an array element that cannot be read."));
                list.append(std::move(value));
            }
            return list;
        }
        case PLIST_DICT: {
            QVariantMap map;
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            std::unique_ptr<void, decltype(&free)> iterGuard(it, &free);
            // The loop ends when the iterator gives no item, and the key is freed on that path
            // too. A repeated key keeps the value read last, because insert replaces the earlier
            // one.
            for (;;) {
                char *key = nullptr;
                plist_t item = nullptr;
                plist_dict_next_item(node, it, &key, &item);
                if (!item) {
                    free(key);
                    break;
                }
                const QString keyString = key ? QString::fromUtf8(key) : QString();
                free(key);
                QVariant value = convert(item, depth + 1);
                if (!value.isValid())
                    return failed(QStringLiteral("The property list holds a dictionary value that cannot be read."));
                map.insert(keyString, std::move(value));
            }
            return map;
        }
        default:
            return failed(QStringLiteral("The property list holds a value of an unknown kind."));
        }
    }

    QString message;

private:
    // Keeps the first reason only, so that each enclosing container's generic message does not
    // replace the specific cause found deeper down.
    QVariant failed(const QString &text)
    {
        if (message.isEmpty())
            message = text;
        return {};
    }

    qint64 m_nodes = 0;
};

} // namespace

// An empty result from the writer means failure and comes with its message, so the writer alone
// decides which values can be stored in either format.
QByteArray PropertyList::toData(const QVariant &value, Format format, Error *error)
{
    QString message;
    QByteArray binary = BinaryPropertyListWriter::write(value, kMaxDepth, &message);
    if (binary.isEmpty()) {
        failPropertyList(error, message);
        return {};
    }
    if (format == Format::Binary)
        return binary;
    // The XML form is libplist's, of the tree the binary bytes hold: one place decides what can be stored.
    plist_t parsed = nullptr;
    // If libplist cannot parse the bytes, root stays null, no XML is produced, and the
    // serialisation error below is reported.
    plist_from_bin(binary.constData(), uint32_t(binary.size()), &parsed);
    PlistPtr root(parsed);
    char *bytes = nullptr;
    uint32_t length = 0;
    if (root)
        plist_to_xml(root.get(), &bytes, &length);
    if (!bytes || length == 0) {
        free(bytes);
        failPropertyList(error, QStringLiteral("The property list could not be serialised."));
        return {};
    }
    QByteArray result(bytes, qsizetype(length));
    free(bytes);
    return result;
}

// Checks run in this order: empty, size, format, structural check, parse, conversion. *format is
// set before the checks, so a caller learns the recognised format even when reading then fails.
QVariant PropertyList::fromData(const QByteArray &data, Error *error, Format *format)
{
    if (data.isEmpty()) {
        failPropertyList(error, QStringLiteral("The property list is empty."));
        return {};
    }
    if (data.size() > kMaxBytes) {
        failPropertyList(error, QStringLiteral("The property list is too large to be read."));
        return {};
    }
    // The cast to uint32_t keeps the size intact because size was just bounded by kMaxBytes, which
    // is 256 MiB.
    const bool binary = plist_is_binary(data.constData(), uint32_t(data.size())) != 0;
    if (format)
        *format = binary ? Format::Binary : Format::Xml;

    plist_t parsed = nullptr;
    if (binary) {
        // libplist expands shared objects into copies; check the structure first so that a small file
        // cannot expand into billions of nodes or point outside itself.
        QString problem;
        if (!BinaryPropertyListCheck::check(data, kMaxNodes, kMaxDepth, &problem)) {
            failPropertyList(error, QStringLiteral("The property list is damaged: %1").arg(problem));
            return {};
        }
        plist_from_bin(data.constData(), uint32_t(data.size()), &parsed);
    } else {
        QString problem;
        // The XML check bounds depth only; the node limit for XML is enforced afterwards by
        // TreeReader's count.
        if (!XmlPropertyListCheck::check(data, kMaxDepth, &problem)) {
            failPropertyList(error, QStringLiteral("The property list is damaged: %1").arg(problem));
            return {};
        }
        plist_from_xml(data.constData(), uint32_t(data.size()), &parsed);
    }
    PlistPtr root(parsed);
    if (!root) {
        failPropertyList(error, QStringLiteral("The data is not a readable property list."));
        return {};
    }
    TreeReader reader;
    QVariant value = reader.convert(root.get(), 0);
    if (!value.isValid()) {
        // The generic text covers an invalid result that arrives without a reason.
        failPropertyList(
            error, reader.message.isEmpty() ? QStringLiteral("The property list cannot be read.") : reader.message);
        return {};
    }
    return value;
}

// Serialises first, so a value that cannot be stored never opens or touches the file. The
// serialisation error is copied with its domain and code and with the path added to its userInfo.
bool PropertyList::writeFile(const QVariant &value, const QString &path, Format format, Error *error)
{
    Error serialiseError;
    const QByteArray data = toData(value, format, &serialiseError);
    if (data.isEmpty()) {
        QVariantMap userInfo = serialiseError.userInfo();
        userInfo.insert(Error::kFilePathKey, path);
        return Error::set(
            error,
            Error(serialiseError.domain(), serialiseError.code(), serialiseError.localizedDescription(), userInfo));
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failPropertyList(
            error, QStringLiteral("The file “%1” could not be written: %2").arg(path, file.errorString()), path);
    if (file.write(data) != data.size()) {
        const QString reason = file.errorString();
        // A short write cancels the save, so the existing file is left as it was.
        file.cancelWriting();
        return failPropertyList(error, QStringLiteral("The file “%1” could not be written: %2").arg(path, reason),
                                path);
    }
    if (!file.commit())
        return failPropertyList(
            error, QStringLiteral("The file “%1” could not be written: %2").arg(path, file.errorString()), path);
    return true;
}

QVariant PropertyList::readFile(const QString &path, Error *error, Format *format)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        failPropertyList(error, QStringLiteral("The file “%1” could not be read: %2").arg(path, file.errorString()),
                         path);
        return {};
    }
    // Checking the size before readAll avoids loading an oversized file into memory; fromData
    // applies the same limit again to the bytes.
    if (file.size() > kMaxBytes) {
        failPropertyList(error, QStringLiteral("The file “%1” is too large to be a property list.").arg(path), path);
        return {};
    }
    Error readError;
    QVariant value = fromData(file.readAll(), &readError, format);
    if (!value.isValid()) {
        // The inner reason from fromData is appended after the path, so the caller sees both the
        // file and the cause.
        failPropertyList(
            error, QStringLiteral("The file “%1” could not be read. %2").arg(path, readError.localizedDescription()),
            path);
        return {};
    }
    return value;
}

double PropertyList::secondsSinceReferenceDate(const QDateTime &date)
{
    // Example: 2001-01-01 00:00:01.500 UTC gives 1500 ms after the reference date, which is 1.5
    // seconds.
    return double(date.toMSecsSinceEpoch() - PropertyList::kReferenceDateMSecs) / 1000.0;
}

QDateTime PropertyList::dateFromSecondsSinceReferenceDate(double seconds)
{
    // QDateTime spans far more than this; the bound keeps the conversion to milliseconds exact and defined.
    constexpr double kMaxSeconds = 1e14;
    // 1e14 seconds is 1e17 ms, well below the qint64 maximum of about 9.2e18, so llround and the
    // addition cannot overflow.
    if (!std::isfinite(seconds) || std::fabs(seconds) > kMaxSeconds)
        return {};
    // Rounds to the nearest millisecond: 0.0015 seconds gives llround(1.5) = 2 ms.
    const qint64 msecs = qint64(std::llround(seconds * 1000.0));
    return QDateTime::fromMSecsSinceEpoch(PropertyList::kReferenceDateMSecs + msecs, Qt::UTC);
}
