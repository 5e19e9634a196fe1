// A group of token codes a token can be swapped within (the menu of a token chip), and the process-wide
// registry of groups by name. The registry is filled at start-up on the main thread and read afterwards;
// its functions are safe on any thread.
#pragma once

#include "Platform/Core/Error.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class VQTokenGroup
{
public:
    // The resource the application loads at start-up.
    static const QString kResourcePath; // ":/TokenGroups/TokenGroups.json"

    explicit VQTokenGroup(QStringList tokenCodes);

    const QStringList &tokenCodes() const { return m_tokenCodes; }
    // An index at or past the end is a programming error.
    QString tokenCodeAtIndex(qsizetype index) const;
    QString tokenTitleForCodeAtIndex(qsizetype index) const;
    // A group with fewer than two codes offers nothing to swap to.
    bool hasMenu() const { return m_tokenCodes.size() >= 2; }

    // Registers one group per entry (name → list of codes); entries whose value is not a list are
    // skipped. A later registration of a name replaces the earlier group.
    static void loadTokenGroups(const QVariantMap &groups);
    // Reads a JSON object of name → array of code strings and registers its groups; malformed data
    // registers nothing and fills *error.
    static bool loadTokenGroupsFromJson(const QByteArray &json, Error *error = nullptr);
    static bool loadTokenGroupsFromResource(Error *error = nullptr);

    // A null group or an empty name does nothing.
    static void setTokenGroup(std::shared_ptr<const VQTokenGroup> group, const QString &name);
    static std::shared_ptr<const VQTokenGroup> tokenGroupForName(const QString &name);

private:
    QStringList m_tokenCodes;
};
