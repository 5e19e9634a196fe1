/*
 * For each field, finds the named widget anywhere under the form and removes the binders attached
 * to it. It then either attaches a fresh binder for the given object or empties and disables the
 * widget. Names with no matching widget are skipped.
 */
#include "Workbench/View/DetailFieldBindings.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>

namespace DetailFieldBindings {

void bind(QWidget *form, KeyValueCoding *object, const QList<Field> &fields)
{
    if (!form)
        return;
    for (const Field &field : fields) {
        auto *widget = form->findChild<QWidget *>(field.widgetName);
        if (!widget)
            continue;
        // Old binders are direct children of the widget; deleting them first stops the field from
        // still following the previous object.
        qDeleteAll(widget->findChildren<Binder *>(Qt::FindDirectChildrenOnly));
        widget->setEnabled(object != nullptr);
        if (object) {
            new Binder(widget, object, field.keyPath, field.options);
        } else if (auto *line = qobject_cast<QLineEdit *>(widget)) {
            line->clear();
        } else if (auto *text = qobject_cast<QPlainTextEdit *>(widget)) {
            text->clear();
        }
    }
}

} // namespace DetailFieldBindings
