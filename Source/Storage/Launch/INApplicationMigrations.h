// The fixes of settings that earlier versions kept in the user defaults, run once per launch before any
// window or database opens. Each fix may run on every launch: it changes only what it has not fixed yet.
// Main thread only (at start-up).
#pragma once

#include <QString>

class UserDefaults;

class INApplicationMigrations
{
public:
    static const QString kClearRecentDocumentsKey; // "INClearRecentDocuments"

    INApplicationMigrations() = delete;

    // fix_20, then fix_ClearRecentDocuments.
    static void fix(UserDefaults &defaults);
    // The client sort keys of "ClientList" and "PaymentClientList".
    static void fix_20(UserDefaults &defaults);
    // Client sort keys of versions before model 20 named the contact's name fields, which now lie under
    // the client's default contact: "firstName" becomes "defaultContact.firstName", "lastName"
    // "defaultContact.lastName"; any other value stays.
    static void fixClientSortKey_20(const QString &listName, UserDefaults &defaults);
    // Once per user: the recent documents of the platform's Open Recent menu were cleared. This
    // application keeps no such menu, and "RecentDocuments" is the start window's list of databases,
    // which is never cleared: only the flag is set, so that the fix is not run again.
    static void fix_ClearRecentDocuments(UserDefaults &defaults);
};
