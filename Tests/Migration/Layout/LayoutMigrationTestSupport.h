// Layouts of old layout versions built in code: graphics holding placeholders, rows by row ID, and what a
// layout's placeholders say after a migration.
#pragma once

#include "Layout/Document/ILLayout.h"
#include "Layout/Placeholders/ILPlaceholder.h"
#include "Layout/Placeholders/PlaceholderAttachments.h"
#include "Migration/Layout/ILLayoutMigrationEditing.h"

#include <QStringList>

namespace LayoutMigrationTest {

// A key-path placeholder for "object.key.path" (the first component is the object key path).
inline std::shared_ptr<ILPlaceholder> placeholder(const QString &path)
{
    const qsizetype dot = path.indexOf(QLatin1Char('.'));
    return dot < 0 ? ILPlaceholder::placeholderWithKeyPath(path, QString())
                   : ILPlaceholder::placeholderWithKeyPath(path.mid(dot + 1), path.left(dot));
}

// A graphic at `y` whose text holds the placeholders.
inline ILGraphic::Ptr graphicWith(const QList<std::shared_ptr<ILPlaceholder>> &placeholders, double y = 0)
{
    auto graphic = ILResolvableGraphic::make();
    graphic->setBounds(QRectF(10, y, 200, 12));
    AttributedString text;
    for (const auto &each : placeholders)
        text.append(PlaceholderAttachments::attributedStringWithPlaceholder(*each));
    graphic->setAttributedText(text);
    return graphic;
}

inline ILLayout::RowPtr addRow(ILLayout &layout, const QString &rowID, const QStringList &paths = {}, double height = 20)
{
    auto row = ILTableRowGraphic::makeWithScope(layout.scope() + QLatin1Char('.') + rowID);
    row->setBounds(QRectF(0, 0, 400, height));
    QList<std::shared_ptr<ILPlaceholder>> placeholders;
    for (const QString &path : paths)
        placeholders.append(placeholder(path));
    if (!placeholders.isEmpty())
        row->addGraphic(graphicWith(placeholders, 2));
    layout.addRow(row);
    return row;
}

inline std::shared_ptr<ILLayout> layoutWithScope(const QString &scope, qint64 version = 0)
{
    auto layout = ILLayout::make();
    layout->setScope(scope);
    layout->setLayoutVersion(version);
    return layout;
}

// "objectKeyPath|keyPath" of every placeholder of the graphic, "!" before a negated one, "@name" for a
// custom field.
inline QStringList paths(ILGraphic &graphic)
{
    QStringList result;
    ILLayoutMigrationEditing::editPlaceholders(graphic, [&](std::shared_ptr<ILPlaceholder> &placeholder) {
        if (placeholder->type() == ILPlaceholder::AttributeType)
            result << QLatin1Char('@') + placeholder->attributeName() + QLatin1Char('|') + placeholder->objectKeyPath();
        else
            result << QString(placeholder->negateValue() ? QStringLiteral("!") : QString()) + placeholder->objectKeyPath()
                    + QLatin1Char('|') + placeholder->keyPath();
        return false;
    });
    return result;
}

inline QStringList rowIDs(const ILLayout &layout)
{
    QStringList result;
    for (const ILLayout::RowPtr &row : layout.rows())
        result << row->rowID();
    return result;
}

} // namespace LayoutMigrationTest
