// One column of a list or outline model: the key path its cells show, its title, how values are shown
// and read back, and whether cells can be edited. A plain value.
#pragma once

#include "Platform/Foundation/Formatter.h"
#include "Platform/Predicates/SortDescriptor.h"

#include <QString>
#include <QVariant>

#include <functional>

#include <memory>

struct ArrangedColumn
{
    ArrangedColumn() = default;
    ArrangedColumn(QString identifier, QString keyPath, QString title, std::shared_ptr<const Formatter> formatter = {},
                   bool editable = false)
        : identifier(std::move(identifier))
        , keyPath(std::move(keyPath))
        , title(std::move(title))
        , formatter(std::move(formatter))
        , editable(editable)
    { }

    QString identifier; // how code names the column; the key path when empty
    QString keyPath; // empty: the object itself
    QString title; // English; localised when shown
    std::shared_ptr<const Formatter> formatter;
    bool editable = false;
    // Computes the cell from the object in place of the key path (a custom field's value); such a column
    // has no key path and so no header sorting.
    std::function<QVariant(const QVariant &object)> value;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;

    const QString &name() const { return identifier.isEmpty() ? keyPath : identifier; }
    // The value of the column's cell for an object.
    QVariant valueOf(const QVariant &object) const;
    // The text shown for a value: through the formatter, or the value's plain text.
    QString displayText(const QVariant &value) const;
    // The order a click on the column's header asks for: document numbers ("nr") read naturally.
    SortDescriptor sortDescriptor(bool ascending) const;
};
