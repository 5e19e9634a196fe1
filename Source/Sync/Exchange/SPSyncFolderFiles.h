// The two file formats of the sync folders, read with everything checked (they come from other machines
// through file-synchronising services: partial, foreign or hostile files give an error, never a crash)
// and written atomically. Paths are relative to the database package. Stateless; safe on any thread.
//
// Device file: Devices/<device unique id>.device, a keyed archive of a dictionary
//   "ShortID"        string   the device's short id
//   "UniqueID"       string   the device's unique id; must equal the file's name
//   "version"        number   the database version the device registered with (absent: none)
//   "IterationInfo"  string   the string form of the device's current iteration info (absent: no key)
//   "Folder"         string   the unique id again: the name of the device's change folder
//   "KnownKeys"      string   the info's known keys, joined by ","; empty when none
//   "Clock"          number   the highest change-stamp counter the device has seen or made (absent: 0)
//   "AdoptedSaves"   string   "<device unique id> <save record id>": this device started from a copy of
//                             that device's store and pushes the saves it had not pushed, through that
//                             record; that device never pushes them (absent: none)
//   "AdoptedIn"      string   the key of this device's iteration that pushed the last of those saves
//                             (absent: not pushed yet, or unknown)
//
// Change file: Changes/<device unique id>/<iteration / 100>/<iteration info string>.change, a keyed
// archive of a dictionary
//   "i"  dictionary  unique id → values of the inserted objects
//   "u"  dictionary  unique id → values of the updated objects
//   "d"  set         unique ids of the deleted objects
//   "c"  number      the counter of the iteration's change stamp (absent: the iteration number)
// A collection the change set does not have is left out.
#pragma once

#include "Platform/Core/Error.h"
#include "Sync/Exchange/SPSyncAdapter.h"
#include "Sync/History/SPDevice.h"
#include "Sync/History/SPIterationInfo.h"

#include <QString>

#include <optional>

namespace SPSyncFolderFiles {

inline constexpr const char *kDevicesFolder = "Devices";
inline constexpr const char *kChangesFolder = "Changes";
inline constexpr const char *kDeviceExtension = "device";
inline constexpr const char *kChangeExtension = "change";
inline constexpr qint64 kIterationsPerBucket = 100;

// Saves of another device a device took over with a copy of that device's store: that device's save
// records through `throughRecordID`.
struct AdoptedSaves
{
    QString fromDevice;
    qint64 throughRecordID = 0;
    // The iteration of the device that took them over that pushed the last of them (null: none yet).
    SPIterationKey pushedIn;
    bool isNull() const { return fromDevice.isEmpty(); }
    bool operator==(const AdoptedSaves &other) const = default;
    // "<device id> <record id>" (without the iteration, which has a key of its own).
    QString stringRepresentation() const;
    // Nullopt for a text that is no device id and record id.
    static std::optional<AdoptedSaves> parse(const QString &text);
};

// A device file read back.
struct DeviceRecord
{
    SPDevice device;
    SPIterationInfo info; // null when the file names no iteration
    qint64 clock = 0;
    AdoptedSaves adopted;
};

QString deviceFilePath(const QString &packagePath, const QString &deviceUniqueID);
QString changeFolderPath(const QString &packagePath, const QString &deviceUniqueID);
QString changeFilePath(const QString &packagePath, const QString &deviceUniqueID, const SPIterationInfo &info);

// The device file's dictionary; fails when the archive cannot be made.
QByteArray deviceFileData(const SPDevice &device, const SPIterationInfo &info, qint64 clock,
                          const AdoptedSaves &adopted, Error *error);
// The device of a device file named "<expectedUniqueID>.device": nullopt and *error when the file is
// damaged, its values have the wrong kinds, its ids are not plain names or the id differs from the name.
std::optional<DeviceRecord> readDeviceFile(const QByteArray &data, const QString &expectedUniqueID, Error *error);

QByteArray changeFileData(const SPChangeSet &changeSet, qint64 counter, Error *error);
// `iteration` stands in for a missing counter.
std::optional<SPStoredChangeSet> readChangeFile(const QByteArray &data, qint64 iteration, Error *error);

// Writes the file atomically (a temporary file renamed into place), creating its folders. What was
// written is made durable and read back before it takes the file's place: a short or failed write
// (a full disk) gives an error and leaves any earlier file as it was.
[[nodiscard]] bool writeFile(const QString &path, const QByteArray &data, Error *error);

// Which folder a path names (its device and inode): a share unmounted and its bare mount point, or a
// folder put back in its place, are told apart from the folder a package was opened in.
struct FolderIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const FolderIdentity &other) const = default;
};
// Null when the path is no folder.
std::optional<FolderIdentity> folderIdentity(const QString &path);

} // namespace SPSyncFolderFiles
