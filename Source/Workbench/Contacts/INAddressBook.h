// The address book on Linux: a vCard file, or a folder of vCard files (".vcf", versions 3 and 4), that
// the user chose; its people read through ABPerson. A person's id is its card's UID (a card without one
// gets an id made from its file and position, stable while the file is); an address's id is made from
// the person's id and the address's position in the card. The chosen place is kept in the user
// defaults under "INAddressBookPath". A value type; reading runs on any thread, the rest on the main one.
#pragma once

#include "Platform/Core/Error.h"
#include "ViewsAndControls/AddressBook/ABPerson.h"

#include <QList>
#include <QString>

#include <functional>

class UserDefaults;

class INAddressBook
{
public:
    static const QString kPathDefaultsKey; // "INAddressBookPath"

    // The book the user chose (empty when none, or it is gone).
    static QString chosenPath(const UserDefaults &defaults);
    static void setChosenPath(UserDefaults &defaults, const QString &path);
    static bool hasChosenBook(const UserDefaults &defaults) { return !chosenPath(defaults).isEmpty(); }

    // Reads every card of the file or of the folder's ".vcf" files (in name order). Files that hold no
    // card are skipped and named in *error; nothing readable at all is an error. `progress` hears, on the
    // reading thread, of each file read (done, total). Touches nothing but the files.
    static INAddressBook read(const QString &path, Error *error = nullptr,
                              const std::function<void(qsizetype done, qsizetype total)> &progress = {});

    const QList<ABPerson> &people() const { return m_people; }

    // The person's id: its UID.
    static QString identifier(const ABPerson &person);
    // The id of the person's address at `position`.
    static QString addressIdentifier(const ABPerson &person, qsizetype position);
    // "First Last", or the organisation for a company or when there is no name.
    static QString displayName(const ABPerson &person);

private:
    QList<ABPerson> m_people;
};
