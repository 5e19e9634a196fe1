// One sort key of a fetch or a list: a key path, a direction and a way of comparing. A plain value.
#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

class SortDescriptor
{
public:
    enum class Comparison {
        Compare, // numbers numerically, strings by code point, dates by time; null first
        CaseInsensitive, // strings without regard to case
        Natural, // "localized standard": case-insensitive with digit runs as numbers ("2" < "10")
    };

    SortDescriptor() = default;
    explicit SortDescriptor(QString keyPath, bool ascending = true, Comparison comparison = Comparison::Compare);

    const QString &keyPath() const { return m_keyPath; }
    bool ascending() const { return m_ascending; }
    Comparison comparison() const { return m_comparison; }

    // <0, 0, >0 comparing the two objects' values at keyPath, direction applied.
    int compareObjects(const QVariant &a, const QVariant &b) const;
    // <0, 0, >0 comparing two values already read at keyPath, direction applied.
    int compareValues(const QVariant &a, const QVariant &b) const;
    // The first descriptor that tells the two apart decides.
    static int compareObjects(const QList<SortDescriptor> &descriptors, const QVariant &a, const QVariant &b);
    // Stable sort of `objects` by `descriptors`.
    static void sort(QVariantList &objects, const QList<SortDescriptor> &descriptors);
    // <0, 0, >0 ordering two strings ascending as `comparison` orders them (also what the store's
    // collations answer, so that a sort in SQL gives the same order).
    static int compareStrings(const QString &a, const QString &b, Comparison comparison);

    bool operator==(const SortDescriptor &other) const = default;

private:
    // The value as this descriptor compares it: strings case-folded for the case-insensitive and natural
    // orders, anything else as it is; and the comparison of two such keys, direction applied.
    QVariant sortKey(const QVariant &value) const;
    int compareSortKeys(const QVariant &x, const QVariant &y) const;

    QString m_keyPath;
    bool m_ascending = true;
    Comparison m_comparison = Comparison::Compare;
};

Q_DECLARE_METATYPE(SortDescriptor)
