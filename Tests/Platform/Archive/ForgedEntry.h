// An archive entry under any class name with only the keys a test writes, to forge archives that the
// classes themselves would never write: missing keys, old class names, damaged values.
#pragma once

#include "Platform/Archive/KeyedArchiver.h"

#include <QString>

#include <functional>
#include <utility>

class ForgedEntry : public Archivable
{
public:
    ForgedEntry(QString className, std::function<void(KeyedArchiver &)> encode)
        : m_className(std::move(className))
        , m_encode(std::move(encode))
    { }
    QString archiveClassName() const override { return m_className; }
    void encodeWithCoder(KeyedArchiver &archiver) const override { m_encode(archiver); }

private:
    QString m_className;
    std::function<void(KeyedArchiver &)> m_encode;
};
