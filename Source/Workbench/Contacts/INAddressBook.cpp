/*
 * Reads vCard address books and derives the ids and display names that contacts are matched by.
 * The chosen path lives in the user defaults and counts only while it still exists. read gathers
 * the cards of a single file, or of every .vcf file in a folder. Cards without a UID get a derived
 * id. Files with no cards are reported through Error, yet the people found elsewhere are still
 * returned.
 */
#include "Workbench/Contacts/INAddressBook.h"

#include "Platform/Foundation/StringTables.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

const QString INAddressBook::kPathDefaultsKey = QStringLiteral("INAddressBookPath");

QString INAddressBook::chosenPath(const UserDefaults &defaults)
{
    const QString path = defaults.value(kPathDefaultsKey).toString();
    // A stored path that no longer exists reads as no choice at all.
    return !path.isEmpty() && QFileInfo::exists(path) ? path : QString();
}

void INAddressBook::setChosenPath(UserDefaults &defaults, const QString &path)
{
    defaults.setValue(path, kPathDefaultsKey);
}

INAddressBook INAddressBook::read(const QString &path, Error *error,
                                  const std::function<void(qsizetype done, qsizetype total)> &progress)
{
    INAddressBook book;
    QStringList files;
    const QFileInfo info(path);
    // A folder contributes its .vcf and .VCF files, in name order. Any other path is read as one
    // file, so a missing file simply ends up unreadable.
    if (info.isDir()) {
        const QDir folder(path);
        for (const QString &name : folder.entryList({ QStringLiteral("*.vcf"), QStringLiteral("*.VCF") }, QDir::Files, QDir::Name))
            files.append(folder.filePath(name));
    } else {
        files.append(path);
    }
    QStringList unreadable;
    for (qsizetype done = 0; done < files.size(); ++done) {
        const QString &file = files.at(done);
        QFile input(file);
        QList<ABPerson> people;
        if (input.open(QIODevice::ReadOnly))
            people = ABPerson::peopleFromVCardData(input.readAll());
        // Progress is reported after every file, readable or not, so done runs from 1 to total.
        if (progress)
            progress(done + 1, files.size());
        // A file that cannot be opened and a file that parses to no people are treated the same
        // way.
        if (people.isEmpty()) {
            unreadable.append(QFileInfo(file).fileName());
            continue;
        }
        for (qsizetype index = 0; index < people.size(); ++index) {
            ABPerson &person = people[index];
            // A card without UID is known by its file and place in it.
            if (person.valueForProperty(ABPerson::kUIDProperty).toString().isEmpty()) {
                // Only the file's name and the card's index enter the seed, not the folder. For
                // the third card of "home.vcf" the seed is "home.vcf#2", which is SHA-1 hashed,
                // hex-encoded and prefixed with "file:".
                const QByteArray seed = QFileInfo(file).fileName().toUtf8() + '#' + QByteArray::number(index);
                person.setValueForProperty(
                    QStringLiteral("file:") + QString::fromLatin1(QCryptographicHash::hash(seed, QCryptographicHash::Sha1).toHex()),
                    ABPerson::kUIDProperty);
            }
            book.m_people.append(person);
        }
    }
    // An empty book means every file was unreadable. That includes an empty folder, where both
    // counts are 0, so the message names the path itself. Otherwise it lists the unreadable file
    // names, while the people read are still returned.
    if (!unreadable.isEmpty() || book.m_people.isEmpty())
        Error::set(error, Error::kAppDomain, Error::kAppCode,
                   book.m_people.isEmpty() && unreadable.size() == files.size()
                       ? localizedAppString(QStringLiteral("“%1” holds no contact cards.")).arg(QFileInfo(path).fileName())
                       : localizedAppString(QStringLiteral("These files hold no contact cards: %1"))
                             .arg(unreadable.join(QStringLiteral(", "))),
                   { { Error::kFilePathKey, path } });
    return book;
}

QString INAddressBook::identifier(const ABPerson &person)
{
    return person.valueForProperty(ABPerson::kUIDProperty).toString();
}

QString INAddressBook::addressIdentifier(const ABPerson &person, qsizetype position)
{
    // The person's id, ":address:" and the position; for id "p7" and position 0 this gives
    // "p7:address:0".
    return QStringLiteral("%1:address:%2").arg(identifier(person)).arg(position);
}

QString INAddressBook::displayName(const ABPerson &person)
{
    const QString first = person.valueForProperty(ABPerson::kFirstNameProperty).toString();
    const QString last = person.valueForProperty(ABPerson::kLastNameProperty).toString();
    const QString organization = person.valueForProperty(ABPerson::kOrganizationProperty).toString();
    // The joined names are trimmed, so a lone first name "Ann" gives "Ann" with no trailing space.
    const QString name = QStringList { first, last }.join(QLatin1Char(' ')).trimmed();
    // The company flag wins only when an organisation is set; otherwise the organisation is used
    // only when both names are empty. The result may be empty.
    if (person.valueForProperty(ABPerson::kIsCompanyProperty).toBool() && !organization.isEmpty())
        return organization;
    return name.isEmpty() ? organization : name;
}
