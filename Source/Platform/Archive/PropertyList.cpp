#include "Platform/Archive/PropertyList.h"

#include "Platform/Archive/BinaryPropertyListCheck.h"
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

// 2001-01-01 00:00:00 UTC in milliseconds since 1970.
constexpr qint64 kReferenceDateMSecs = 978307200000LL;

struct PlistDeleter
{
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

bool fail(Error *error, const QString &description, const QString &path = {})
{
    QVariantMap userInfo;
    if (!path.isEmpty())
        userInfo.insert(Error::kFilePathKey, path);
    return Error::set(error, Error::kAppDomain, Error::kAppCode, description, userInfo);
}

// QVariant → libplist node. Fills `message` and answers null for a value no property list can hold.
class Writer
{
public:
    plist_t convert(const QVariant &value, int depth)
    {
        if (depth > PropertyList::kMaxDepth) {
            message = QStringLiteral("The value is nested too deeply to be stored.");
            return nullptr;
        }
        const int type = value.metaType().id();
        switch (type) {
        case QMetaType::QString:
            return fromString(value.toString());
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            return plist_new_data(bytes.constData(), quint64(bytes.size()));
        }
        case QMetaType::Bool:
            return plist_new_bool(value.toBool() ? 1 : 0);
        case QMetaType::Int:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::Char:
        case QMetaType::SChar:
            return plist_new_uint(quint64(value.toLongLong()));
        case QMetaType::UInt:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
        case QMetaType::UShort:
        case QMetaType::UChar: {
            const quint64 unsignedValue = value.toULongLong();
            if (unsignedValue > quint64(std::numeric_limits<qint64>::max())) {
                message = QStringLiteral("The number %1 is too large to be stored.").arg(unsignedValue);
                return nullptr;
            }
            return plist_new_uint(unsignedValue);
        }
        case QMetaType::Double:
        case QMetaType::Float:
            return plist_new_real(value.toDouble());
        case QMetaType::QDateTime:
            return fromDate(value.toDateTime());
        case QMetaType::QVariantList:
            return fromList(value.toList(), depth);
        case QMetaType::QStringList: {
            QVariantList list;
            for (const QString &string : value.toStringList())
                list.append(string);
            return fromList(list, depth);
        }
        case QMetaType::QVariantMap:
            return fromMap(value.toMap(), depth);
        case QMetaType::QVariantHash: {
            const QVariantHash hash = value.toHash();
            QVariantMap map;
            for (auto it = hash.cbegin(); it != hash.cend(); ++it)
                map.insert(it.key(), it.value());
            return fromMap(map, depth);
        }
        default:
            break;
        }
        if (value.metaType() == QMetaType::fromType<PropertyList::Uid>())
            return plist_new_uid(value.value<PropertyList::Uid>().value);
        message = value.isValid() ? QStringLiteral("A value of type %1 cannot be stored in a property list.")
                                        .arg(QString::fromLatin1(value.metaType().name()))
                                  : QStringLiteral("An empty value cannot be stored in a property list.");
        return nullptr;
    }

    QString message;

private:
    plist_t fromString(const QString &string)
    {
        // libplist keeps strings NUL-terminated: one with an embedded NUL would come back cut short.
        if (string.contains(QChar(0))) {
            message = QStringLiteral("A text holding a NUL character cannot be stored in a property list.");
            return nullptr;
        }
        return plist_new_string(string.toUtf8().constData());
    }

    plist_t fromDate(const QDateTime &date)
    {
        if (!date.isValid()) {
            message = QStringLiteral("An invalid date cannot be stored in a property list.");
            return nullptr;
        }
        const qint64 msecs = date.toMSecsSinceEpoch() - kReferenceDateMSecs;
        const qint64 seconds = msecs >= 0 ? msecs / 1000 : -((-msecs + 999) / 1000);
        const qint64 usecs = (msecs - seconds * 1000) * 1000;
        // libplist holds dates as 32-bit seconds: about 1933 to 2069.
        if (seconds < std::numeric_limits<qint32>::min() || seconds > std::numeric_limits<qint32>::max()) {
            message = QStringLiteral("The date %1 is outside the range a property list can store.")
                          .arg(date.toString(Qt::ISODate));
            return nullptr;
        }
        return plist_new_date(qint32(seconds), qint32(usecs));
    }

    plist_t fromList(const QVariantList &list, int depth)
    {
        PlistPtr array(plist_new_array());
        for (const QVariant &element : list) {
            plist_t node = convert(element, depth + 1);
            if (!node)
                return nullptr;
            plist_array_append_item(array.get(), node);
        }
        return array.release();
    }

    plist_t fromMap(const QVariantMap &map, int depth)
    {
        PlistPtr dict(plist_new_dict());
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            plist_t node = convert(it.value(), depth + 1);
            if (!node)
                return nullptr;
            plist_dict_set_item(dict.get(), it.key().toUtf8().constData(), node);
        }
        return dict.release();
    }
};

// libplist node → QVariant, bounded in depth and in the number of nodes visited.
class Reader
{
public:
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
        case PLIST_DATE: {
            int32_t seconds = 0;
            int32_t usecs = 0;
            plist_get_date_val(node, &seconds, &usecs);
            return QDateTime::fromMSecsSinceEpoch(kReferenceDateMSecs + qint64(seconds) * 1000 + usecs / 1000, Qt::UTC);
        }
        case PLIST_UID: {
            uint64_t uid = 0;
            plist_get_uid_val(node, &uid);
            return QVariant::fromValue(PropertyList::Uid { uid });
        }
        case PLIST_ARRAY: {
            QVariantList list;
            const uint32_t count = plist_array_get_size(node);
            list.reserve(qsizetype(std::min<uint32_t>(count, 4096)));
            for (uint32_t i = 0; i < count; ++i) {
                plist_t item = plist_array_get_item(node, i);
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
    QVariant failed(const QString &text)
    {
        if (message.isEmpty())
            message = text;
        return {};
    }

    qint64 m_nodes = 0;
};

} // namespace

QByteArray PropertyList::toData(const QVariant &value, Format format, Error *error)
{
    Writer writer;
    PlistPtr root(writer.convert(value, 0));
    if (!root) {
        fail(error, writer.message);
        return {};
    }
    char *bytes = nullptr;
    uint32_t length = 0;
    if (format == Format::Binary) {
        plist_to_bin(root.get(), &bytes, &length);
    } else {
        plist_to_xml(root.get(), &bytes, &length);
    }
    if (!bytes || length == 0) {
        free(bytes);
        fail(error, QStringLiteral("The property list could not be serialised."));
        return {};
    }
    QByteArray result(bytes, qsizetype(length));
    free(bytes);
    return result;
}

QVariant PropertyList::fromData(const QByteArray &data, Error *error, Format *format)
{
    if (data.isEmpty()) {
        fail(error, QStringLiteral("The property list is empty."));
        return {};
    }
    if (data.size() > kMaxBytes) {
        fail(error, QStringLiteral("The property list is too large to be read."));
        return {};
    }
    const bool binary = plist_is_binary(data.constData(), uint32_t(data.size())) != 0;
    if (format)
        *format = binary ? Format::Binary : Format::Xml;

    plist_t parsed = nullptr;
    if (binary) {
        // libplist expands shared objects into copies; check the structure first so that a small file
        // cannot expand into billions of nodes or point outside itself.
        QString problem;
        if (!BinaryPropertyListCheck::check(data, kMaxNodes, kMaxDepth, &problem)) {
            fail(error, QStringLiteral("The property list is damaged: %1").arg(problem));
            return {};
        }
        plist_from_bin(data.constData(), uint32_t(data.size()), &parsed);
    } else {
        QString problem;
        if (!XmlPropertyListCheck::check(data, kMaxDepth, &problem)) {
            fail(error, QStringLiteral("The property list is damaged: %1").arg(problem));
            return {};
        }
        plist_from_xml(data.constData(), uint32_t(data.size()), &parsed);
    }
    PlistPtr root(parsed);
    if (!root) {
        fail(error, QStringLiteral("The data is not a readable property list."));
        return {};
    }
    Reader reader;
    QVariant value = reader.convert(root.get(), 0);
    if (!value.isValid()) {
        fail(error, reader.message.isEmpty() ? QStringLiteral("The property list cannot be read.") : reader.message);
        return {};
    }
    return value;
}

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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(error, QStringLiteral("The file “%1” could not be written: %2").arg(path, file.errorString()),
                    path);
    if (file.write(data) != data.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return fail(error, QStringLiteral("The file “%1” could not be written: %2").arg(path, reason), path);
    }
    if (!file.commit())
        return fail(error, QStringLiteral("The file “%1” could not be written: %2").arg(path, file.errorString()),
                    path);
    return true;
}

QVariant PropertyList::readFile(const QString &path, Error *error, Format *format)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(error, QStringLiteral("The file “%1” could not be read: %2").arg(path, file.errorString()), path);
        return {};
    }
    if (file.size() > kMaxBytes) {
        fail(error, QStringLiteral("The file “%1” is too large to be a property list.").arg(path), path);
        return {};
    }
    Error readError;
    QVariant value = fromData(file.readAll(), &readError, format);
    if (!value.isValid()) {
        fail(error, QStringLiteral("The file “%1” could not be read. %2").arg(path, readError.localizedDescription()),
             path);
        return {};
    }
    return value;
}

double PropertyList::secondsSinceReferenceDate(const QDateTime &date)
{
    return double(date.toMSecsSinceEpoch() - kReferenceDateMSecs) / 1000.0;
}

QDateTime PropertyList::dateFromSecondsSinceReferenceDate(double seconds)
{
    // QDateTime spans far more than this; the bound keeps the conversion to milliseconds exact and defined.
    constexpr double kMaxSeconds = 1e14;
    if (!std::isfinite(seconds) || std::fabs(seconds) > kMaxSeconds)
        return {};
    const qint64 msecs = qint64(std::llround(seconds * 1000.0));
    return QDateTime::fromMSecsSinceEpoch(kReferenceDateMSecs + msecs, Qt::UTC);
}
