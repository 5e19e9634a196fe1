// Writes layout files the way the previous major version archived them: objects of the old classes
// ("INLayout", "INDocument", "INTableItem", "INTextGraphic", ...) with the old keys, through our own keyed
// archiver. Test fixtures only.
#pragma once

#include "Layout/Document/ILLayout.h"
#include "Layout/Placeholders/ILPlaceholder.h"
#include "Layout/Placeholders/PlaceholderAttachments.h"
#include "Platform/Archive/ForgedEntry.h"
#include "Platform/Archive/KeyedArchiver.h"
#include "Platform/Text/RtfCodec.h"

#include <QColor>
#include <gtest/gtest.h>
#include <QSizeF>

#include <functional>
#include <memory>

namespace OldLayoutArchive {

// One archived object of an old class: its class name and what it writes.
using OldObject = ForgedEntry;
using OldPtr = std::shared_ptr<OldObject>;

// Wraps each old object as an ArchivablePtr in a QVariantList. This is the value passed to
// encodeObject for the to-many keys graphics, documents and tableItems. An empty input gives an
// empty list.
inline QVariant list(const QList<OldPtr> &objects)
{
    QVariantList result;
    for (const OldPtr &object : objects)
        result.append(QVariant::fromValue(ArchivablePtr(object)));
    return result;
}

// Rich text holding the placeholders "object.key.path" (current placeholder attachments) after `prefix`.
inline QByteArray textWith(const QStringList &paths, const QString &prefix = {})
{
    AttributedString text(prefix);
    for (const QString &path : paths) {
        // Splits each path at its first dot. "object.nr" passes key path "nr" and object "object".
        // A path without a dot passes the whole text as key path with an empty object. Each
        // placeholder is followed by one space, so the text always ends with a blank when paths
        // are given.
        const qsizetype dot = path.indexOf(QLatin1Char('.'));
        const auto placeholder = dot < 0 ? ILPlaceholder::placeholderWithKeyPath(path, QString())
                                         : ILPlaceholder::placeholderWithKeyPath(path.mid(dot + 1), path.left(dot));
        text.append(PlaceholderAttachments::attributedStringWithPlaceholder(*placeholder));
        text.append(AttributedString(QStringLiteral(" ")));
    }
    // Serialises the assembled attributed text as RTF. These are the bytes stored under the old
    // attributedText key.
    return RtfCodec::write(text);
}

// Describes one old graphic. The defaults give a 100 by 20 "INGraphic" at the origin with neither
// stroke nor fill.
struct GraphicSpec
{
    QString className = QStringLiteral("INGraphic");
    QRectF bounds { 0, 0, 100, 20 };
    bool shouldStroke = false;
    // An invalid (default) colour is left out of the archive entirely rather than written as a
    // value.
    QColor strokeColor;
    bool shouldFill = false;
    QColor fillColor;
    QByteArray text;
    // Called after all common keys are written, so it can add class-specific keys such as the
    // payment code's accountInfo.
    std::function<void(KeyedArchiver &)> extra;
};

// The encoder captures spec by value, so the returned object can be archived after the caller's
// spec is gone. Both bools are always written. strokeColor, fillColor and attributedText are
// written only when set.
inline OldPtr graphic(const GraphicSpec &spec)
{
    return std::make_shared<OldObject>(spec.className, [spec](KeyedArchiver &archiver) {
        archiver.encodeRect(spec.bounds, QStringLiteral("bounds"));
        archiver.encodeBool(spec.shouldStroke, QStringLiteral("shouldStroke"));
        if (spec.strokeColor.isValid())
            archiver.encodeObject(QVariant::fromValue(spec.strokeColor), QStringLiteral("strokeColor"));
        archiver.encodeBool(spec.shouldFill, QStringLiteral("shouldFill"));
        if (spec.fillColor.isValid())
            archiver.encodeObject(QVariant::fromValue(spec.fillColor), QStringLiteral("fillColor"));
        if (!spec.text.isEmpty())
            archiver.encodeData(spec.text, QStringLiteral("attributedText"));
        if (spec.extra)
            spec.extra(archiver);
    });
}

// Encodes an old page under the given class name, with a fixed white solidColor and a
// gradientAngle of 45. The caller chooses backgroundType, which lets tests pick the background
// case.
inline OldPtr page(const QString &className, const QSizeF &size, const QList<OldPtr> &graphics, int backgroundType = 0)
{
    return std::make_shared<OldObject>(className, [=](KeyedArchiver &archiver) {
        archiver.encodeObject(list(graphics), QStringLiteral("graphics"));
        archiver.encodeSize(size, QStringLiteral("documentSize"));
        archiver.encodeInt32(backgroundType, QStringLiteral("backgroundType"));
        archiver.encodeObject(QVariant::fromValue(QColor(Qt::white)), QStringLiteral("solidColor"));
        archiver.encodeFloat(45, QStringLiteral("gradientAngle"));
    });
}

// Builds an old row whose content is a nested "INDocument" page 400 points wide and `height`
// points tall, so the row's height is that page's height. hidden defaults to false.
inline OldPtr tableItem(const QString &identifier, double height, const QList<OldPtr> &graphics, bool hidden = false)
{
    const OldPtr document = page(QStringLiteral("INDocument"), QSizeF(400, height), graphics);
    return std::make_shared<OldObject>(QStringLiteral("INTableItem"), [=](KeyedArchiver &archiver) {
        archiver.encodeString(identifier, QStringLiteral("identifier"));
        archiver.encodeObject(QVariant::fromValue(ArchivablePtr(document)), QStringLiteral("document"));
        archiver.encodeBool(hidden, QStringLiteral("hidden"));
    });
}

// Builds the root "INLayout". type is the old layout identifier, documents holds the pages and
// tableItems holds the rows.
inline OldPtr layout(const QString &type, const QList<OldPtr> &pages, const QList<OldPtr> &rows)
{
    return std::make_shared<OldObject>(QStringLiteral("INLayout"), [=](KeyedArchiver &archiver) {
        archiver.encodeString(type, QStringLiteral("type"));
        archiver.encodeObject(list(pages), QStringLiteral("documents"));
        archiver.encodeObject(list(rows), QStringLiteral("tableItems"));
    });
}

// Registers the archive classes before encoding root. An encoding failure becomes a non-fatal test
// failure with the error text, and the result is empty.
inline QByteArray archived(const OldPtr &root)
{
    ILLayout::ensureArchiveClassesRegistered();
    Error error;
    const QByteArray data = KeyedArchiver::archivedData(*root, &error);
    EXPECT_FALSE(data.isEmpty()) << error.toString().toStdString();
    return data;
}

// An old document layout with one page (a table, texts, an image graphic and a payment code) and the rows
// Lead, Item and EndNote, every old class among them.
inline QByteArray documentLayout()
{
    GraphicSpec number;
    number.className = QStringLiteral("INTextGraphic");
    number.bounds = QRectF(40, 40, 300, 20);
    number.text = textWith({ QStringLiteral("object.nr"), QStringLiteral("object.totalPriceIncludingTax"),
                             QStringLiteral("object.discount") },
                           QStringLiteral("Invoice "));
    GraphicSpec client;
    client.className = QStringLiteral("INTextGraphic");
    client.bounds = QRectF(40, 70, 300, 20);
    client.text = textWith({ QStringLiteral("object.resolvedFormattedAddress") });
    GraphicSpec table;
    table.className = QStringLiteral("INTableGraphic");
    table.bounds = QRectF(40, 120, 500, 400);
    table.shouldFill = true;
    table.fillColor = Qt::yellow;
    GraphicSpec frame;
    frame.bounds = QRectF(20, 20, 550, 800);
    frame.shouldStroke = true;
    frame.strokeColor = Qt::blue;
    GraphicSpec image;
    image.className = QStringLiteral("ILImageGraphic");
    image.bounds = QRectF(450, 20, 60, 30);
    GraphicSpec code;
    code.className = QStringLiteral("INBezahlCodeGraphic");
    code.bounds = QRectF(450, 700, 80, 80);
    // Stores accountNr as an integer and linkType as 0, so the reader's conversion of both is
    // exercised.
    code.extra = [](KeyedArchiver &archiver) {
        archiver.encodeObject(QVariantMap { { QStringLiteral("linkType"), 0 },
                                            { QStringLiteral("accountOwner"), QStringLiteral("Shop") },
                                            { QStringLiteral("accountNr"), qint64(1234567890) },
                                            { QStringLiteral("bankCode"), QStringLiteral("10020030") } },
                              QStringLiteral("accountInfo"));
    };
    // The row texts start 2 points below their row's top and are 14 high, so they end at 16.
    GraphicSpec itemText;
    itemText.className = QStringLiteral("INTextGraphic");
    itemText.bounds = QRectF(0, 2, 300, 14);
    itemText.text = textWith({ QStringLiteral("item.title"), QStringLiteral("item.totalPrice") });
    GraphicSpec leadText;
    leadText.className = QStringLiteral("INTextGraphic");
    leadText.bounds = QRectF(0, 2, 300, 14);
    leadText.text = textWith({ QStringLiteral("item.lead") });
    // Copies leadText's class and bounds and replaces only the text.
    GraphicSpec endText = leadText;
    endText.text = textWith({ QStringLiteral("item.endNote") });

    // The first page uses the class "INTableDocument". Its graphics stay in the order frame,
    // number, client, table, image, code, so the table lands at index 3 and the code at index 5.
    const OldPtr first = page(QStringLiteral("INTableDocument"), QSizeF(595, 842),
                              { graphic(frame), graphic(number), graphic(client), graphic(table), graphic(image),
                                graphic(code) });
    // Writes four rows. "_$(EntryBogus)" names no Entry row and has no graphics. Lead and EndNote
    // are 20 points high, while Item and Bogus are 18.
    return archived(layout(QStringLiteral("_$(EntryLayout)"), { first },
                           { tableItem(QStringLiteral("_$(EntryLead)"), 20, { graphic(leadText) }),
                             tableItem(QStringLiteral("_$(EntryItem)"), 18, { graphic(itemText) }),
                             tableItem(QStringLiteral("_$(EntryBogus)"), 18, {}),
                             tableItem(QStringLiteral("_$(EntryEndNote)"), 20, { graphic(endText) }) }));
}

} // namespace OldLayoutArchive
