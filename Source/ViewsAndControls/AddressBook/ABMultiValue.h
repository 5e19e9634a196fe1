// A labelled list of values of one property of a person: the e-mail addresses, phone numbers, web
// pages or postal addresses, each with a label ("work", "mobile") and a stable identifier; one entry may
// be the primary one. A value type.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class ABMultiValue
{
public:
    struct Entry {
        QString identifier;
        QString label;
        QVariant value;
    };

    const QList<Entry> &entries() const { return m_entries; }
    qsizetype count() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }

    // Appends an entry; its new identifier.
    QString addValue(const QVariant &value, const QString &label);
    void replaceValueAt(qsizetype index, const QVariant &value);

    // The entry marked primary; else the first; -1 when empty.
    qsizetype primaryIndex() const;
    const QString &primaryIdentifier() const { return m_primaryIdentifier; }
    void setPrimaryIdentifier(const QString &identifier) { m_primaryIdentifier = identifier; }

    // The value of the first entry with the label, or null.
    QVariant valueForLabel(const QString &label) const;
    // The first value found for the labels in their order, or null.
    QVariant valueForLabels(const QStringList &labels) const;
    // The index of the first entry with the label, or -1.
    qsizetype indexForLabel(const QString &label) const;

private:
    QList<Entry> m_entries;
    QString m_primaryIdentifier;
    int m_nextIdentifier = 0;
};
