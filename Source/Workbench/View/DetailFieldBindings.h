// Binds the named fields of a detail page's form to key paths of the object the page shows, again each
// time the page shows another object; with no object the fields are emptied and disabled. Main thread only.
//
//     DetailFieldBindings::bind(view, item, {{"titleField", "title"}, {"priceField", "price", priceOptions}});
#pragma once

#include "ViewsAndControls/Bindings/Binder.h"

#include <QList>
#include <QString>

class KeyValueCoding;
class QWidget;

namespace DetailFieldBindings {

struct Field
{
    QString widgetName;
    QString keyPath;
    BinderOptions options = {};
};

void bind(QWidget *form, KeyValueCoding *object, const QList<Field> &fields);

} // namespace DetailFieldBindings
