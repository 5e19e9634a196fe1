// What the progress sheet of an XML import is told, and how it asks to cancel. The workbench's sheet
// implements it; tests record it. Called on the thread that runs the import.
#pragma once

#include <QString>

class INXMLImportProgress
{
public:
    virtual ~INXMLImportProgress() = default;

    // The import starts: the sheet shows `title` ("Importing XML ...") and a bar up to `maximum`.
    virtual void showProgress(const QString &title, qint64 maximum) = 0;
    // The element being read ("Client - Müller GmbH...") and how far the bar stands.
    virtual void setProgress(const QString &title, qint64 value) = 0;
    // Asked between the elements; true stops the import, which is then rolled back. The import lets
    // only non-input events run, so a sheet that offers a cancel button reads its own input.
    virtual bool isCancelled() const { return false; }
    virtual void closeProgress() = 0;
};
