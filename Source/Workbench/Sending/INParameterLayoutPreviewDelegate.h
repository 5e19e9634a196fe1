// A preview delegate for objects shown through one layout scope whose layout the database keeps in a
// parameter (a client's account statement, a report of a kind): the layout is read from that parameter (a
// deleted one reads as none) and set there, and the rows sort by the keys the object is shown with, in
// the order kept under its user-default key. Subclasses say what each object is shown as and give its
// data and file name. Main thread only.
#pragma once

#include "Workbench/Sending/INPreviewDelegate.h"

#include <optional>

class INParameterLayoutPreviewDelegate : public INPreviewDelegate
{
public:
    struct Shown
    {
        QString layoutScope;
        QString layoutParameter;
        QStringList sortKeyPaths;
        QString sortingKey;
    };

    QStringList supportedLayoutTypesForObject(ManagedObject &object) final;
    MOLayout *layoutForObject(ManagedObject &object) final;
    void setLayoutForObject(MOLayout *layout, ManagedObject &object) final;
    QStringList availableSortDescriptorKeyPathsForObject(ManagedObject &object) final;
    QString userDefaultsSortingKeyForObject(ManagedObject &object) final;

protected:
    // What the object is shown as; nothing for an object this delegate does not show (no layouts, no data).
    virtual std::optional<Shown> shownAs(ManagedObject &object) const = 0;
};
