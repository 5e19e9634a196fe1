// Builds a layout from its readable source: a JSON document of our own in which the layouts a new
// database starts with are written (Resources/Layouts). The build turns each source into a layout
// package (tools/layoutc), at the current layout version, so that no migration of older layouts touches
// it. Stateless; the main thread (text is measured while graphics are sized).
//
// Source:
//   { "name", "localizableName", "scope",                  metadata of the package ("Info.plist")
//     "extends": "<other source file>",                      optional: its styles, pages and rows, then ours
//     "styles": { "<name>": value, ... },                    "@<name>" anywhere below stands for the value
//     "pages": [ { "paper": "iso-a4", "table": [x, y, w, h], "graphics": [ graphic, ... ] } ],
//     "rows": [ { "id": "Item", "height": h, "bottomInset": n, "graphics": [ graphic, ... ],
//                 "fill", "stroke", "lineWidth", "sides" } ] }
//   A source that extends another replaces its "pages" when it gives them, replaces its rows of the
//   same "id" (adding rows of new IDs), and may add "pageGraphics": { "<page index>": [ graphic, ... ] }
//   drawn behind the page's own graphics.
// Graphic:
//   { "kind": "text" | "box" | "line",   text by default; a line is a horizontal rule of lineWidth
//     "frame": [x, y, w, h],
//     "text": "...{entry.nr}..." or [ run, ... ] with run = "..." or { "text", "bold", "italic", "size",
//             "color", "font" },
//     "font", "size", "bold", "italic", "color", "align": "left" | "right" | "center" | "justified",
//     "lineSpacing": points after each paragraph,
//     "fill": colour, "stroke": colour, "lineWidth": points, "sides": [ "top", "bottom", "left", "right" ],
//     "grow": true (height follows the text), "flow": true (growing pushes the graphics below down),
//     "fit": true (a resolved text too wide for the frame is drawn smaller, not wrapped: amounts),
//     "graphics": [ graphic, ... ] }
//   A payment code: { "kind": "paymentCode", "frame", "linkType" (1 by default), "accountOwner",
//     "accountNr", "bankCode", "IBAN", "BIC", "SEPA", "purpose1", "purpose2" }; fields left out are the
//     rendering's bank account ("payee"); the purposes are composed token strings.
// Placeholders inside texts: "{object.key.path|option|...}"; "{{" and "}}" are literal braces. Options:
//   amount               a decimal shown as an amount of the document's currency
//   number / number=0-2  a decimal shown as a number with 0 to 2 fraction digits (2 to 2 by default)
//   integer              a plain number
//   date / date=medium|long|full   a date (short by default)
//   hideZero, hideOne, negate      as the placeholder options of those names
//   dropBefore           an empty value takes the character before it along (a separator)
//   else=<text>          an empty value shows the text
//   format=<token string> the formatted value wrapped by a composed token string ("<t>... <value/></t>")
#pragma once

#include "Layout/Document/ILLayout.h"
#include "Platform/Core/Error.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class ILLayoutSource
{
public:
    static const QString kErrorDomain; // "ILLayoutSourceErrorDomain"

    struct Metadata
    {
        QString name;
        QString localizableName;
        QString scope;
        // The "Info.plist" of the package: Scope, Name and, when given, LocalizableName.
        QVariantMap infoDictionary() const;
    };

    // Reads the source named in "extends" (a file name beside the source); null bytes when missing.
    using SourceLoader = std::function<QByteArray(const QString &name)>;

    // The layout of a source, with its metadata; null and *error for a source that cannot be read (bad
    // JSON, an unknown key or kind, a frame that is not four numbers, an unreadable placeholder).
    static std::shared_ptr<ILLayout> layoutFromSource(const QByteArray &json, const SourceLoader &loader,
                                                      Metadata *metadata, Error *error = nullptr);
    // A source file and the files it extends, read from disk.
    static std::shared_ptr<ILLayout> layoutFromFile(const QString &path, Metadata *metadata, Error *error = nullptr);

    // The rich text of a source text: placeholders as attachments, everything in `attributes`.
    static AttributedString textFromSource(const QString &text, const TextAttributes &attributes,
                                           Error *error = nullptr);

    // Writes the package of a source: the layout package and its "Info.plist".
    [[nodiscard]] static bool writePackage(const QString &sourcePath, const QString &packagePath,
                                           Error *error = nullptr);
};
