// What the progress sheet of an XML import or export is told, and how it asks to cancel. The workbench's
// sheet implements it; tests record it. Called on the main thread only, also when the work runs on
// another thread (the background import hops there, and reads isCancelled's last answer).
#pragma once

#include <QString>

class INXMLImportProgress
{
public:
    virtual ~INXMLImportProgress() = default;

    // The work starts: the sheet shows `title` ("Importing XML ...") and a bar up to `maximum` (0: not
    // known yet, a busy bar; told again once it is known). Told again when the work enters a step of
    // another measure: an import's last step, making the database's indexes ("Finishing the import ...",
    // up to its number of steps), whose setProgress values count from 0 again.
    virtual void showProgress(const QString &title, qint64 maximum) = 0;
    // The element being read ("Client - Müller GmbH...") and how far the bar stands.
    virtual void setProgress(const QString &title, qint64 value) = 0;
    // Asked between the elements (documents); true stops the work: an import is then rolled back, an
    // export leaves the file as it was. The work lets only non-input events run, so a sheet that offers
    // a cancel button reads its own input.
    virtual bool isCancelled() const { return false; }
    virtual void closeProgress() = 0;
};
