// Writes an XML document element by element through libxml2's text writer, pretty printed, UTF-8, to a
// device, without building a tree. Every byte written is also fed to a parser, so that what reached the
// device is known to be well-formed when `finish` answers true. The calls (XMLFragment's, made on the
// writer itself or recorded in fragments made elsewhere and written in their place) are carried out in
// order on two threads of the writer's own (libxml2's writer, then the device and the parser), so
// writing a large file costs its caller little more than making the values. One writer per document,
// called from one thread; the device is used by the writer's threads until `finish` returns or the
// writer is destroyed.
#pragma once

#include "Interchange/XML/XMLFragment.h"
#include "Platform/Core/Error.h"

#include <memory>

class QIODevice;

class XMLStreamWriter : public XMLFragment
{
public:
    explicit XMLStreamWriter(QIODevice &device);
    ~XMLStreamWriter() override;

    // Writes the calls recorded in the fragment here, after the calls made so far; the fragment is left
    // empty.
    void write(XMLFragment &fragment);

    // Ends the document, waits until every byte is on the device and checks it; false and *error when
    // any write failed or the bytes written do not parse.
    bool finish(Error *error);

protected:
    void batchFilled(BatchPointer batch) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
