/*
 * Turns a JSON layout source into an ILLayout and, through writePackage, into a layout package
 * with its Info.plist. The JSON passes through parse, then flatten, which folds in the sources
 * named by "extends" through a caller's loader, then build, where one Builder holds the merged
 * "styles" and turns pages, graphics, rows, texts and placeholders into layout objects. A string
 * value of the form "@name" is looked up in those styles. A failed check throws a SourceError from
 * fail, and only textFromSource and layoutFromSource catch it and turn it into an Error.
 */
#include "Layout/Document/ILLayoutSource.h"

#include "Layout/Graphics/INBezahlCodeGraphic.h"
#include "Layout/Migration/INLayoutMigrationManager.h"

#include "Layout/Placeholders/ILPlaceholder.h"
#include "Layout/Placeholders/PlaceholderAttachments.h"
#include "Platform/Archive/PropertyList.h"
#include "Platform/Undo/UndoManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

// Errors carry code 1 when the source's content is rejected and code 2 when layoutFromFile cannot
// open the top source file.
const QString ILLayoutSource::kErrorDomain = QStringLiteral("ILLayoutSourceErrorDomain");

namespace {

// Sources extending sources that extend sources ... stop here (and a source cannot extend itself).
constexpr int kMaxExtendsDepth = 4;

// Carries a rejection out of parse, flatten, build and the Builder up to the public entry points;
// the description becomes the text of the resulting Error.
struct SourceError
{
    QString description;
};

// Never returns, so a check such as "if (!value.isDouble()) fail(...)" needs no else branch: the
// lines after it only run for accepted values.
[[noreturn]] void fail(const QString &description)
{
    throw SourceError { description };
}

// Scope and Name are always present, even when empty; LocalizableName is added only when it has
// text, so a source without one leaves that key out.
QVariantMap infoDictionaryOf(const ILLayoutSource::Metadata &metadata)
{
    QVariantMap info { { QStringLiteral("Scope"), metadata.scope }, { QStringLiteral("Name"), metadata.name } };
    if (!metadata.localizableName.isEmpty())
        info.insert(QStringLiteral("LocalizableName"), metadata.localizableName);
    return info;
}

// Reads values out of the flattened source with type checks, resolving style references first, and
// builds graphics from them. Its only state is the styles and the scope, so build uses one Builder
// for all pages and rows, and the static text helpers run without one.
class Builder
{
public:
    explicit Builder(QJsonObject styles)
        : m_styles(std::move(styles))
    { }

    // Filled in by build from the source's "scope" before any graphic is made; paymentCode gives
    // it to every payment code it creates.
    QString scope;

    // Resolves one level only: with styles {"accent": "#336699"}, "@accent" yields "#336699",
    // while a style whose value is itself "@other" comes back as that string. Any other value,
    // including strings without a leading "@", passes through unchanged; an undefined style name
    // fails.
    QJsonValue resolve(const QJsonValue &value) const
    {
        if (value.isString() && value.toString().startsWith(QLatin1Char('@'))) {
            const QString name = value.toString().mid(1);
            if (!m_styles.contains(name))
                fail(QStringLiteral("the style “%1” is not defined.").arg(name));
            return m_styles.value(name);
        }
        return value;
    }

    // Only the first unknown key is reported; an object holding only allowed keys, or no keys,
    // passes.
    void checkKeys(const QJsonObject &object, const QSet<QString> &allowed, const QString &what) const
    {
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!allowed.contains(it.key()))
                fail(QStringLiteral("%1 has an unknown key “%2”.").arg(what, it.key()));
        }
    }

    // A missing key gives the fallback, while a key present with null, a string or a bool fails;
    // with {"size": "@big"} and styles {"big": 14} the result is 14.
    double number(const QJsonObject &object, const QString &key, double fallback) const
    {
        const QJsonValue value = resolve(object.value(key));
        if (value.isUndefined())
            return fallback;
        if (!value.isDouble())
            fail(QStringLiteral("“%1” must be a number.").arg(key));
        return value.toDouble();
    }

    // Same rule as number: absent yields the fallback, anything but a string after the style
    // lookup fails.
    QString string(const QJsonObject &object, const QString &key, const QString &fallback = {}) const
    {
        const QJsonValue value = resolve(object.value(key));
        if (value.isUndefined())
            return fallback;
        if (!value.isString())
            fail(QStringLiteral("“%1” must be a string.").arg(key));
        return value.toString();
    }

    // Absent reads as false, so flags such as "flow" or "landscape" stay off unless written as
    // true.
    bool boolean(const QJsonObject &object, const QString &key) const
    {
        const QJsonValue value = resolve(object.value(key));
        if (!value.isUndefined() && !value.isBool())
            fail(QStringLiteral("“%1” must be true or false.").arg(key));
        return value.toBool();
    }

    // An absent or empty name gives an invalid QColor, which the callers treat as "not set"; a
    // name QColor::fromString rejects, such as "blueish", fails.
    QColor color(const QJsonObject &object, const QString &key) const
    {
        const QString name = string(object, key);
        if (name.isEmpty())
            return {};
        const QColor colour = QColor::fromString(name);
        if (!colour.isValid())
            fail(QStringLiteral("“%1” is not a colour.").arg(name));
        return colour;
    }

    // Both the array and each of its four entries may be style references, so ["@left", 20, 100,
    // 14] works when the style left holds a number. A missing key yields an empty array and fails,
    // which makes a frame required wherever this is called.
    QRectF frame(const QJsonObject &object, const QString &key = QStringLiteral("frame")) const
    {
        const QJsonArray values = resolve(object.value(key)).toArray();
        if (values.size() != 4)
            fail(QStringLiteral("“%1” must be four numbers: x, y, width, height.").arg(key));
        double numbers[4];
        for (int i = 0; i < 4; ++i) {
            const QJsonValue value = resolve(values[i]);
            if (!value.isDouble())
                fail(QStringLiteral("“%1” must be four numbers: x, y, width, height.").arg(key));
            numbers[i] = value.toDouble();
        }
        return QRectF(numbers[0], numbers[1], numbers[2], numbers[3]);
    }

    // Starts from the inherited attributes and overrides only what the object gives, so a child
    // with just {"bold": true} keeps its parent's font, size and colour. bold and italic are read
    // only when their keys are present, because boolean turns an absent key into false and would
    // drop an inherited true.
    TextAttributes attributes(const QJsonObject &object, const TextAttributes &base) const
    {
        TextAttributes result = base;
        result.fontFamily = string(object, QStringLiteral("font"), base.fontFamily);
        result.fontSize = number(object, QStringLiteral("size"), base.fontSize);
        if (object.contains(QStringLiteral("bold")))
            result.bold = boolean(object, QStringLiteral("bold"));
        if (object.contains(QStringLiteral("italic")))
            result.italic = boolean(object, QStringLiteral("italic"));
        if (const QColor colour = color(object, QStringLiteral("color")); colour.isValid())
            result.foregroundColor = colour;
        const QString align = string(object, QStringLiteral("align"));
        static const QHash<QString, ParagraphStyle::Alignment> alignments {
            { QStringLiteral("left"), ParagraphStyle::Left },
            { QStringLiteral("right"), ParagraphStyle::Right },
            { QStringLiteral("center"), ParagraphStyle::Center },
            { QStringLiteral("justified"), ParagraphStyle::Justified },
        };
        // An empty or absent "align" keeps the inherited alignment; any other word must be one of
        // the four listed.
        if (!align.isEmpty()) {
            if (!alignments.contains(align))
                fail(QStringLiteral("“%1” is not an alignment.").arg(align));
            result.paragraphStyle.alignment = alignments.value(align);
        }
        // "lineSpacing" is stored as the paragraph spacing, falling back to the inherited value.
        result.paragraphStyle.paragraphSpacing
            = number(object, QStringLiteral("lineSpacing"), base.paragraphStyle.paragraphSpacing);
        return result;
    }

    // A text is either a string or a list whose entries are appended in order: an object is a run
    // with its own attributes derived from the enclosing ones, and any other entry, a string or a
    // nested list, is read recursively with the enclosing attributes. A run without "text" adds
    // nothing.
    AttributedString text(const QJsonValue &value, const TextAttributes &attributes) const
    {
        const QJsonValue resolved = resolve(value);
        if (resolved.isString())
            return textFromString(resolved.toString(), attributes);
        if (!resolved.isArray())
            fail(QStringLiteral("a text must be a string or a list of runs."));
        AttributedString result;
        for (const QJsonValue &run : resolved.toArray()) {
            if (run.isObject()) {
                const QJsonObject object = run.toObject();
                checkKeys(object, { "text", "bold", "italic", "size", "color", "font" }, QStringLiteral("A run"));
                result.append(
                    textFromString(string(object, QStringLiteral("text")), this->attributes(object, attributes)));
            } else {
                result.append(text(run, attributes));
            }
        }
        return result;
    }

    // Doubled braces are literals and a single pair encloses a placeholder: "Due {{now}}:
    // {invoice.total|amount}" gives the literal "Due {now}: " followed by one placeholder for
    // "invoice.total". Static and free of style lookups, so textFromSource can call it without a
    // source.
    static AttributedString textFromString(const QString &source, const TextAttributes &attributes)
    {
        AttributedString result;
        QString literal;
        const auto flush = [&] {
            if (!literal.isEmpty())
                result.append(literal, attributes);
            literal.clear();
        };
        for (qsizetype i = 0; i < source.size(); ++i) {
            const QChar c = source.at(i);
            // The doubled-brace test comes first, so "}}" never reaches the unmatched-"}" failure
            // below.
            if ((c == QLatin1Char('{') || c == QLatin1Char('}')) && i + 1 < source.size() && source.at(i + 1) == c) {
                literal.append(c);
                ++i;
                continue;
            }
            if (c == QLatin1Char('}'))
                fail(QStringLiteral("a “}” without its “{” in “%1”.").arg(source));
            if (c != QLatin1Char('{')) {
                literal.append(c);
                continue;
            }
            const qsizetype end = source.indexOf(QLatin1Char('}'), i + 1);
            if (end < 0)
                fail(QStringLiteral("a “{” without its “}” in “%1”.").arg(source));
            // The literal collected so far is appended before the placeholder so the two keep
            // their order in the result.
            flush();
            result.append(PlaceholderAttachments::attributedStringWithPlaceholder(
                *placeholder(source.mid(i + 1, end - i - 1)), attributes));
            // Jumps to the closing brace; the loop's increment then moves past it.
            i = end;
        }
        flush();
        return result;
    }

    // The part before the first "|" is the trimmed path, split at its first dot: "invoice.total"
    // becomes placeholderWithKeyPath("total", "invoice"), while "total" alone passes an empty
    // second argument. Each further part is an option, "name" or "name=argument", applied left to
    // right, so a later option can override an earlier one: "amount|number" ends with decimal
    // display type 0.
    static std::shared_ptr<ILPlaceholder> placeholder(const QString &source)
    {
        const QStringList parts = source.split(QLatin1Char('|'));
        const QString path = parts.first().trimmed();
        if (path.isEmpty())
            fail(QStringLiteral("an empty placeholder."));
        const qsizetype dot = path.indexOf(QLatin1Char('.'));
        auto result = dot < 0 ? ILPlaceholder::placeholderWithKeyPath(path, QString())
                              : ILPlaceholder::placeholderWithKeyPath(path.mid(dot + 1), path.left(dot));
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const QString option = parts[i];
            const qsizetype equals = option.indexOf(QLatin1Char('='));
            const QString name = equals < 0 ? option : option.left(equals);
            const QString argument = equals < 0 ? QString() : option.mid(equals + 1);
            if (name == QLatin1String("amount")) {
                result->setValueType(ILPlaceholder::DecimalValue);
                result->setDecimalDisplayType(1);
            } else if (name == QLatin1String("number")) {
                result->setValueType(ILPlaceholder::DecimalValue);
                result->setDecimalDisplayType(0);
                if (!argument.isEmpty()) {
                    const QStringList scale = argument.split(QLatin1Char('-'));
                    bool minOk = false;
                    bool maxOk = false;
                    const int minimum = scale.first().toInt(&minOk);
                    const int maximum = scale.last().toInt(&maxOk);
                    // "0-2" gives minimum 0 and maximum 2; "2" gives 2 for both, since first and
                    // last are the same element; "2-0", "a-2" or "0-1-2" fail.
                    if (scale.size() > 2 || !minOk || !maxOk || minimum > maximum)
                        fail(QStringLiteral("“%1” is not a scale (such as 0-2).").arg(argument));
                    result->setDecimalMinScale(minimum);
                    result->setDecimalMaxScale(maximum);
                }
            } else if (name == QLatin1String("integer")) {
                result->setValueType(ILPlaceholder::NumberValue);
            } else if (name == QLatin1String("date")) {
                // A bare "date" has a null argument, which matches the first entry and gives style
                // 1, the same as "short".
                static const QHash<QString, int> styles { { QString(), 1 },
                                                          { QStringLiteral("short"), 1 },
                                                          { QStringLiteral("medium"), 2 },
                                                          { QStringLiteral("long"), 3 },
                                                          { QStringLiteral("full"), 4 } };
                if (!styles.contains(argument))
                    fail(QStringLiteral("“%1” is not a date style.").arg(argument));
                result->setValueType(ILPlaceholder::DateValue);
                result->setDateType(styles.value(argument));
            } else if (name == QLatin1String("hideZero")) {
                result->setHideIfZero(true);
            } else if (name == QLatin1String("hideOne")) {
                result->setHideIfOne(true);
            } else if (name == QLatin1String("negate")) {
                result->setNegateValue(true);
            } else if (name == QLatin1String("dropBefore")) {
                result->setEmptyValueBehavior(ILPlaceholder::VanishWithPrecedingCharacter);
            } else if (name == QLatin1String("else")) {
                result->setEmptyValueBehavior(ILPlaceholder::ShowPlaceholder);
                // The argument becomes the text shown for an empty value; "else" without "=" sets
                // an empty one.
                result->setPlaceholder(argument);
            } else if (name == QLatin1String("format")) {
                result->setDisplayFormat(argument);
            } else {
                fail(QStringLiteral("the placeholder option “%1” is unknown.").arg(name));
            }
        }
        return result;
    }

    // The value may be a style reference to a whole graphic object; a value that is no object
    // reads as an empty one, which then fails on its missing frame. Kind defaults to "text", and
    // "text", "box" and "line" share one path that differs only in the line settings. Children
    // inherit this graphic's resolved attributes, not the page's base.
    ILGraphic::Ptr graphic(const QJsonValue &value, const TextAttributes &inherited) const
    {
        const QJsonObject object = resolve(value).toObject();
        checkKeys(object, { "kind",     "frame", "text",        "font",    "size",     "bold",         "italic",
                            "color",    "align", "lineSpacing", "fill",    "stroke",   "lineWidth",    "sides",
                            "grow",     "flow",  "fit",         "graphics", "comment", "linkType", "accountOwner",
                            "accountNr", "bankCode", "IBAN",    "BIC",      "SEPA",    "purpose1", "purpose2" },
                  QStringLiteral("A graphic"));
        const QString kind = string(object, QStringLiteral("kind"), QStringLiteral("text"));
        // Payment codes return before the settings below, so of the allowed keys they read only
        // their frame and their own fields.
        if (kind == QLatin1String("paymentCode"))
            return paymentCode(object);
        if (kind != QLatin1String("text") && kind != QLatin1String("box") && kind != QLatin1String("line"))
            fail(QStringLiteral("“%1” is not a kind of graphic.").arg(kind));
        auto result = ILGraphic::make();
        const QRectF bounds = frame(object);
        result->setBounds(bounds);
        applyAppearance(*result, object);
        if (kind == QLatin1String("line")) {
            result->setStrokeType(ILGraphic::HorizontalLine);
            result->setLineWidth(number(object, QStringLiteral("lineWidth"), 0.5));
            // A line's colour comes from "stroke" when that key is present, else from "color"; its
            // width defaults to 0.5.
            result->setLineColor(object.contains(QStringLiteral("stroke")) ? color(object, QStringLiteral("stroke"))
                                                                           : color(object, QStringLiteral("color")));
        }
        const TextAttributes attributes = this->attributes(object, inherited);
        if (object.contains(QStringLiteral("text")))
            result->setAttributedText(text(object.value(QStringLiteral("text")), attributes));
        for (const QJsonValue &child : resolve(object.value(QStringLiteral("graphics"))).toArray())
            result->addGraphic(graphic(child, attributes));
        if (boolean(object, QStringLiteral("flow")))
            result->setFlowStyle(1);
        if (boolean(object, QStringLiteral("grow")))
            result->setShouldAdjustSizeToText(true);
        if (boolean(object, QStringLiteral("fit")))
            result->setShrinksTextToFit(true);
        // The bounds are set again after text, children and the flow, grow and fit flags, for
        // every kind but line, so a text or box is left with the frame the source gives.
        if (kind != QLatin1String("line"))
            result->setBounds(bounds);
        return result;
    }

    // A payment code: its frame and its nine fields; the purposes are composed token strings.
    ILGraphic::Ptr paymentCode(const QJsonObject &object) const
    {
        // Missing fields become empty strings and a missing linkType becomes 1; a fractional
        // linkType is truncated by the cast, so 2.7 gives 2.
        auto code = INBezahlCodeGraphic::makeWithScope(scope);
        code->setBounds(frame(object));
        code->setLinkType(qint64(number(object, QStringLiteral("linkType"), 1)));
        code->setAccountOwner(string(object, QStringLiteral("accountOwner")));
        code->setAccountNr(string(object, QStringLiteral("accountNr")));
        code->setBankCode(string(object, QStringLiteral("bankCode")));
        code->setIBAN(string(object, QStringLiteral("IBAN")));
        code->setBIC(string(object, QStringLiteral("BIC")));
        code->setSEPA(string(object, QStringLiteral("SEPA")));
        code->setPurpose1(string(object, QStringLiteral("purpose1")));
        code->setPurpose2(string(object, QStringLiteral("purpose2")));
        return code;
    }

    // Used for graphics and for rows. A valid "fill" switches on a solid fill and a valid "stroke"
    // sets the line colour and a width defaulting to 0.5; absent keys leave the graphic's own
    // values.
    void applyAppearance(ILGraphic &graphic, const QJsonObject &object) const
    {
        if (const QColor fill = color(object, QStringLiteral("fill")); fill.isValid()) {
            graphic.setFillType(ILGraphic::SolidFill);
            graphic.setSolidColor(fill);
        }
        if (const QColor stroke = color(object, QStringLiteral("stroke")); stroke.isValid()) {
            graphic.setLineColor(stroke);
            graphic.setLineWidth(number(object, QStringLiteral("lineWidth"), 0.5));
        }
        if (object.contains(QStringLiteral("sides"))) {
            static const QHash<QString, int> sides { { QStringLiteral("left"), ILGraphic::ExcludeLeft },
                                                     { QStringLiteral("right"), ILGraphic::ExcludeRight },
                                                     { QStringLiteral("top"), ILGraphic::ExcludeTop },
                                                     { QStringLiteral("bottom"), ILGraphic::ExcludeBottom } };
            // All four sides start excluded and each listed side clears its bit: ["top", "bottom"]
            // leaves the mask ExcludeLeft | ExcludeRight, and an empty list keeps all four.
            // Non-string entries read as an empty name and fail.
            int mask
                = ILGraphic::ExcludeLeft | ILGraphic::ExcludeRight | ILGraphic::ExcludeTop | ILGraphic::ExcludeBottom;
            for (const QJsonValue &side : resolve(object.value(QStringLiteral("sides"))).toArray()) {
                if (!sides.contains(side.toString()))
                    fail(QStringLiteral("“%1” is not a side.").arg(side.toString()));
                mask &= ~sides.value(side.toString());
            }
            graphic.setExcludedRectLineMask(mask);
        }
    }

    // The starting attributes for every page graphic and row child: the default family at size 10,
    // overridden by the styles' "font", "size" and "textColor" entries, which are read directly,
    // without "@" lookup.
    TextAttributes baseAttributes() const
    {
        TextAttributes attributes;
        attributes.fontFamily = TextAttributes::kDefaultFontFamily;
        attributes.fontSize = 10;
        if (m_styles.contains(QStringLiteral("font")))
            attributes.fontFamily = m_styles.value(QStringLiteral("font")).toString();
        if (m_styles.contains(QStringLiteral("size")))
            attributes.fontSize = m_styles.value(QStringLiteral("size")).toDouble();
        if (m_styles.contains(QStringLiteral("textColor")))
            attributes.foregroundColor = QColor::fromString(m_styles.value(QStringLiteral("textColor")).toString());
        return attributes;
    }

private:
    // The "styles" object of the flattened source: the base sources' entries with the top source's
    // on top.
    QJsonObject m_styles;
};

// Fails with Qt's message and byte offset for malformed JSON, and for a valid document whose top
// level is not an object, such as an array.
QJsonObject parse(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        fail(QStringLiteral("the source is not JSON: %1 (at byte %2).").arg(error.errorString()).arg(error.offset));
    if (!document.isObject())
        fail(QStringLiteral("the source is not a JSON object."));
    return document.object();
}

// The source with the sources it extends folded in: their styles under ours, their pages and rows
// unless we give our own.
QJsonObject flatten(const QJsonObject &source, const ILLayoutSource::SourceLoader &loader, int depth)
{
    // A missing, empty or non-string "extends" means there is no base, and the source is returned
    // as it stands.
    const QString base = source.value(QStringLiteral("extends")).toString();
    if (base.isEmpty())
        return source;
    // The top source runs at depth 0, so up to four bases can be chained; a base that itself names
    // a fifth stops here.
    if (depth >= kMaxExtendsDepth)
        fail(QStringLiteral("the sources extend each other too deeply."));
    // Without a loader the data is null too, so it fails the same way as a base the loader cannot
    // read.
    const QByteArray baseJson = loader ? loader(base) : QByteArray();
    if (baseJson.isNull())
        fail(QStringLiteral("the source “%1” it extends cannot be read.").arg(base));
    // The base is flattened first, so its own bases are already folded in before this source's
    // values go on top.
    QJsonObject result = flatten(parse(baseJson), loader, depth + 1);
    QJsonObject styles = result.value(QStringLiteral("styles")).toObject();
    const QJsonObject own = source.value(QStringLiteral("styles")).toObject();
    for (auto it = own.begin(); it != own.end(); ++it)
        styles.insert(it.key(), it.value());
    // Every top-level key of this source except "extends" and "rows" replaces the base's, so
    // "pages" and "pageGraphics" are taken whole; this also copies the unmerged "styles", which is
    // why the merged styles are inserted again below.
    for (auto it = source.begin(); it != source.end(); ++it) {
        if (it.key() != QLatin1String("extends") && it.key() != QLatin1String("rows"))
            result.insert(it.key(), it.value());
    }
    // Rows replace the base's rows of the same ID in place; rows of new IDs follow them.
    QJsonArray rows = result.value(QStringLiteral("rows")).toArray();
    // Matched by "id": base rows [a, b, c] and our rows [b2 with id b, d] give [a, b2, c, d].
    for (const QJsonValue &row : source.value(QStringLiteral("rows")).toArray()) {
        const QString rowID = row.toObject().value(QStringLiteral("id")).toString();
        qsizetype index = 0;
        while (index < rows.size() && rows[index].toObject().value(QStringLiteral("id")).toString() != rowID)
            ++index;
        if (index < rows.size())
            rows[index] = row;
        else
            rows.append(row);
    }
    result.insert(QStringLiteral("rows"), rows);
    result.insert(QStringLiteral("styles"), styles);
    // The flattened result must not carry "extends", since build does not allow that key.
    result.remove(QStringLiteral("extends"));
    return result;
}

// Fills metadata from the source, which must give a name and a scope, and assembles the layout
// with undo registration off so none of the construction becomes an edit. Pages are built first
// and record the table width that rows then use: a row's width comes from the last page with a
// table, or 400 when none has one.
std::shared_ptr<ILLayout> build(const QJsonObject &source, ILLayoutSource::Metadata &metadata)
{
    Builder builder(source.value(QStringLiteral("styles")).toObject());
    builder.checkKeys(source,
                      { "name", "localizableName", "scope", "styles", "pages", "rows", "pageGraphics", "comment" },
                      QStringLiteral("The source"));
    metadata.name = builder.string(source, QStringLiteral("name"));
    metadata.localizableName = builder.string(source, QStringLiteral("localizableName"));
    metadata.scope = builder.string(source, QStringLiteral("scope"));
    if (metadata.name.isEmpty() || metadata.scope.isEmpty())
        fail(QStringLiteral("the source needs a “name” and a “scope”."));
    // Set before any page is built, since paymentCode reads it.
    builder.scope = metadata.scope;

    auto layout = ILLayout::make();
    layout->undoManager()->disableUndoRegistration();
    layout->setScope(metadata.scope);
    const TextAttributes base = builder.baseAttributes();
    const QJsonObject extraGraphics = source.value(QStringLiteral("pageGraphics")).toObject();
    double tableWidth = 0;
    const QJsonArray pages = source.value(QStringLiteral("pages")).toArray();
    for (qsizetype index = 0; index < pages.size(); ++index) {
        const QJsonObject pageSource = pages[index].toObject();
        builder.checkKeys(pageSource, { "paper", "landscape", "table", "graphics", "comment" },
                          QStringLiteral("A page"));
        auto page = ILPageGraphic::makeWithScope(metadata.scope);
        layout->addPage(page);
        // Without "paper" a page uses "iso-a4"; a paper ID the page cannot size leaves an empty
        // size and fails below.
        page->setPaperID(builder.string(pageSource, QStringLiteral("paper"), QStringLiteral("iso-a4")));
        if (builder.boolean(pageSource, QStringLiteral("landscape")))
            page->setPaperOrientation(1);
        if (page->size().isEmpty())
            fail(QStringLiteral("the paper “%1” is unknown.").arg(page->paperID()));
        // "pageGraphics" is keyed by page index as a string, "0" for the first page; its graphics
        // come first in the page's list, ahead of the page's own.
        QJsonArray graphics = extraGraphics.value(QString::number(index)).toArray();
        for (const QJsonValue &graphic : pageSource.value(QStringLiteral("graphics")).toArray())
            graphics.append(graphic);
        for (const QJsonValue &graphic : graphics)
            page->addGraphic(builder.graphic(graphic, base));
        if (pageSource.contains(QStringLiteral("table"))) {
            const QRectF table = builder.frame(pageSource, QStringLiteral("table"));
            page->createTableWithBounds(table);
            // Above the page's own graphics: backgrounds stay behind the rows.
            page->setTableIndex(page->graphics().size());
            page->setTableHidden(false);
            // Each page with a table overwrites this, so the last one wins.
            tableWidth = table.width();
        }
    }
    for (const QJsonValue &value : source.value(QStringLiteral("rows")).toArray()) {
        // A row entry may itself be a style reference to a row object.
        const QJsonObject rowSource = builder.resolve(value).toObject();
        builder.checkKeys(
            rowSource, { "id", "height", "bottomInset", "graphics", "fill", "stroke", "lineWidth", "sides", "comment" },
            QStringLiteral("A row"));
        const QString rowID = builder.string(rowSource, QStringLiteral("id"));
        if (rowID.isEmpty())
            fail(QStringLiteral("a row needs an “id”."));
        // Row scopes join the layout scope and the row ID with a dot: scope "invoice" and ID
        // "item" give "invoice.item".
        auto row = ILTableRowGraphic::makeWithScope(metadata.scope + QLatin1Char('.') + rowID);
        row->setBottomInset(-1);
        // The height of 10 is only a start and is replaced below.
        row->setBounds(QRectF(0, 0, tableWidth > 0 ? tableWidth : 400, 10));
        builder.applyAppearance(*row, rowSource);
        double childrenBottom = 0;
        for (const QJsonValue &graphic : rowSource.value(QStringLiteral("graphics")).toArray()) {
            const ILGraphic::Ptr child = builder.graphic(graphic, base);
            row->addGraphic(child);
            childrenBottom = std::max(childrenBottom, child->y() + child->height());
        }
        // A row grows with its children (a text that takes more lines): its height is the bottom of its
        // children plus its inset, at least the height the source gives.
        const double height = builder.number(rowSource, QStringLiteral("height"), childrenBottom);
        const double inset = builder.number(rowSource, QStringLiteral("bottomInset"), 0);
        row->setBottomInset(std::max(inset, height - childrenBottom));
        row->setHeight(std::max(height, childrenBottom + inset));
        layout->addRow(row);
    }
    layout->undoManager()->enableUndoRegistration();
    return layout;
}

} // namespace

// Gives the dictionary writePackage stores as the package's Info.plist.
QVariantMap ILLayoutSource::Metadata::infoDictionary() const
{
    return infoDictionaryOf(*this);
}

// Only placeholder syntax is checked here, with no styles; a rejected text yields an empty
// AttributedString and an Error of code 1 whose description carries no prefix.
AttributedString ILLayoutSource::textFromSource(const QString &text, const TextAttributes &attributes, Error *error)
{
    try {
        return Builder::textFromString(text, attributes);
    } catch (const SourceError &failure) {
        if (error)
            *error = Error(kErrorDomain, 1, failure.description);
        return {};
    }
}

// Metadata is written only on success, so a failed call leaves the caller's value untouched. Only
// SourceError is caught, and the loader is called once for each base in the chain.
std::shared_ptr<ILLayout> ILLayoutSource::layoutFromSource(const QByteArray &json, const SourceLoader &loader,
                                                           Metadata *metadata, Error *error)
{
    try {
        Metadata read;
        auto layout = build(flatten(parse(json), loader, 0), read);
        // A source is written with today's keys: the migrations of older layouts must never rewrite it
        // (they would turn "filteredOpenBalance" into a key a draft cannot print).
        layout->setLayoutVersion(INLayoutMigrationManager::kCurrentLayoutVersion);
        if (metadata)
            *metadata = read;
        return layout;
    } catch (const SourceError &failure) {
        if (error)
            *error = Error(kErrorDomain, 1,
                           QStringLiteral("The layout source cannot be read: %1").arg(failure.description));
        return nullptr;
    }
}

std::shared_ptr<ILLayout> ILLayoutSource::layoutFromFile(const QString &path, Metadata *metadata, Error *error)
{
    // Every "extends" name, including those named by bases, is looked up in the folder of the top
    // source file, not in the folder of the base that names it.
    const QDir folder = QFileInfo(path).dir();
    const auto read = [](const QString &file) {
        QFile source(file);
        // A file that cannot be opened gives a null array, which both the check below and flatten
        // treat as unreadable.
        return source.open(QIODevice::ReadOnly) ? source.readAll() : QByteArray();
    };
    const QByteArray json = read(path);
    if (json.isNull()) {
        if (error)
            *error = Error(kErrorDomain, 2, QStringLiteral("The layout source “%1” cannot be read.").arg(path));
        return nullptr;
    }
    return layoutFromSource(
        json, [&](const QString &name) { return read(folder.filePath(name)); }, metadata, error);
}

// The layout is written first through writeToURL, which carries over any Info.plist of the
// replaced package; this then overwrites it with the source's metadata as an XML property list.
// When only this last step fails, the result is false while the new package already stands at
// packagePath.
bool ILLayoutSource::writePackage(const QString &sourcePath, const QString &packagePath, Error *error)
{
    Metadata metadata;
    const auto layout = layoutFromFile(sourcePath, &metadata, error);
    if (!layout || !layout->writeToURL(packagePath, error))
        return false;
    return PropertyList::writeFile(metadata.infoDictionary(), QDir(packagePath).filePath(ILLayout::kInfoFileName),
                                   PropertyList::Format::Xml, error);
}
