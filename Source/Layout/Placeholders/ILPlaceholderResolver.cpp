/*
 * Turns the placeholder attachments in graphics' text into text. Values come from a key-value map
 * given through addValues, from the custom fields of objects found in that map, or from scripts
 * run in a JavaScript engine made on first need. Values reach the engine lazily, just before a
 * script or a caller needs them. Each value is formatted by a formatter chosen for the
 * placeholder's value type, and decimal formatters share one cache. Failures are not thrown but
 * collected in m_errors while resolving goes on, and the placeholder read from each attachment
 * wrapper is cached for the resolver's life.
 */
#include "Layout/Placeholders/ILPlaceholderResolver.h"

#include "Layout/Graphics/ILGraphic.h"
#include "Layout/Graphics/ILResolvableGraphic.h"
#include "Layout/Pages/ILTableGraphic.h"
#include "Layout/Placeholders/ILGraphicScriptObject.h"
#include "Layout/Placeholders/ILPlaceholderBooleanFormatter.h"
#include "Layout/Placeholders/ILPlaceholderDateFormatter.h"
#include "Layout/Placeholders/ILPlaceholderDecimalFormatter.h"
#include "Layout/Placeholders/PlaceholderAttachments.h"
#include "Logging/LGLog.h"
#include "Logging/LGLogMessage.h"
#include "Model/Scripting/AttributeValueCoding.h"
#include "Model/Scripting/ScriptFunctionObject.h"
#include "Model/Scripting/ValueDescription.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/KeyValue/ValueComparison.h"
#include "Tokens/VQTokenResolver.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTextBoundaryFinder>

const QString ILPlaceholderResolver::kErrorDomain = QStringLiteral("ILPlaceholderResolverErrorDomain");
// Names under which scripts see the resolver's own functions and the graphic being resolved.
const QString ILPlaceholderResolver::kResolverName = QStringLiteral("_resolver");
const QString ILPlaceholderResolver::kGraphicName = QStringLiteral("graphic");

namespace {

void logLine(quint64 flag, const QString &text)
{
    // The text is passed as the argument of a "%s" format, so percent signs in it are not read as
    // format directives.
    LGLog::log(true, LGLog::kAllLevels, flag, 0, __FILE__, __func__, __LINE__, {}, "%s", text.toUtf8().constData());
}

QString tr(const char *text)
{
    return QCoreApplication::translate("ILPlaceholderResolver", text);
}

// The start of the last user-perceived character of the text (a letter with its accents, an emoji
// with its modifiers), or -1 for an empty text.
int lastGraphemeStart(const QString &text)
{
    if (text.isEmpty())
        return -1;
    // Moving back one boundary from the end gives the start of the last grapheme: for "Smith, " (7
    // characters) it is 6.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    return int(finder.toPreviousBoundary());
}

} // namespace

// The script functions capture this and live in an object the resolver owns, and the destructor
// drops the engine first. A call without arguments describes an empty QVariant, because
// QList::value gives one when out of range.
ILPlaceholderResolver::ILPlaceholderResolver()
    : m_resolverObject(std::make_unique<ScriptFunctionObject>(QStringLiteral("ILPlaceholderResolver")))
{
    m_resolverObject->addFunction(QStringLiteral("addError_"), [this](const QVariantList &arguments) {
        addError(ScriptErrorCode, ValueDescription::describe(arguments.value(0)));
        return QVariant();
    });
    m_resolverObject->addFunction(QStringLiteral("log"), [this](const QVariantList &arguments) {
        logJSMessage(arguments.value(0));
        return QVariant();
    });
}

ILPlaceholderResolver::~ILPlaceholderResolver()
{
    // The engine refers to the resolver's own script object; it goes first.
    m_engine.reset();
}

void ILPlaceholderResolver::addValues(const QVariantMap &values)
{
    // A key given again replaces the earlier value, both for key paths and in the copy waiting to
    // reach the engine.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        m_values.insert(it.key(), it.value());
        m_valuesForScripts.insert(it.key(), it.value());
    }
}

INJavaScriptEngine &ILPlaceholderResolver::engine()
{
    // Made when the first script needs it: most layouts run none, and making and tearing down an engine
    // costs a rendering more than resolving a page.
    if (!m_engine) {
        m_engine = std::make_unique<INJavaScriptEngine>();
        // As delegate, the resolver receives the engine's log and error messages through
        // javaScriptEngineLog and javaScriptEngineError.
        m_engine->setDelegate(this);
        m_engine->setScriptObject(*m_resolverObject, kResolverName);
    }
    return *m_engine;
}

void ILPlaceholderResolver::updateScriptValues()
{
    // Only values added since the last call are pushed, read-only, so scripts cannot change them;
    // clearing the copy keeps a value from being set again before every script.
    for (auto it = m_valuesForScripts.cbegin(); it != m_valuesForScripts.cend(); ++it)
        engine().setScriptObject(it.value(), it.key(), ScriptAccess::ReadOnly);
    m_valuesForScripts.clear();
}

void ILPlaceholderResolver::exposeGraphic(ILGraphicScriptObject &scriptObject)
{
    // The values go in first, so that the graphic, not a value of the same name, is "graphic".
    updateScriptValues();
    engine().setScriptObject(scriptObject, ILGraphicScriptObject::scriptClass(), kGraphicName, ScriptAccess::ReadWrite);
}

INJavaScriptEngine &ILPlaceholderResolver::scriptEngine()
{
    // Callers outside the resolver get an engine that already holds every value added so far.
    updateScriptValues();
    return engine();
}

void ILPlaceholderResolver::addError(const Error &error)
{
    m_errors.append(error);
}

void ILPlaceholderResolver::addError(ErrorCode code, const QString &description)
{
    addError(Error(kErrorDomain, code, description));
}

QVariant ILPlaceholderResolver::resolveKeyPath(const QString &keyPath)
{
    // The recorder notes a key on the path that does not exist; that counts as a failure, just as
    // an exception thrown by the lookup does.
    KeyValue::UndefinedKeyRecorder recorder;
    QVariant value;
    QString failure;
    try {
        value = KeyValue::valueForKeyPath(QVariant(m_values), keyPath);
        if (recorder.hasUndefinedKey())
            failure = tr("The value '%1' is unknown.").arg(recorder.undefinedKey());
    } catch (const std::exception &exception) {
        failure = QString::fromUtf8(exception.what());
    }
    // Any failure is logged, recorded as a KeyPathErrorCode error, and gives no value, so
    // rendering goes on with an empty placeholder.
    if (!failure.isNull()) {
        logLine(LGLogFlag::Error, QStringLiteral("Invalid keyPath '%1'").arg(keyPath));
        addError(KeyPathErrorCode, tr("The placeholder '%1' cannot be resolved: %2").arg(keyPath, failure));
        return {};
    }
    // Nil-like values become an empty QVariant, so callers test only one form of nothing.
    return ValueComparison::isNil(value) ? QVariant() : value;
}

QVariant ILPlaceholderResolver::resolveScriptContent(const QString &script)
{
    // Once a script has timed out, every later script of this resolver is skipped and gives no
    // value, so a rendering does not wait on each looping script in turn.
    if (m_scriptTimedOut)
        return {};
    updateScriptValues();
    INJavaScriptEngine::Outcome outcome = INJavaScriptEngine::Outcome::Completed;
    const QVariant value = engine().evaluateScript(script, &outcome);
    if (outcome == INJavaScriptEngine::Outcome::TimedOut)
        m_scriptTimedOut = true;
    return ValueComparison::isNil(value) ? QVariant() : value;
}

QVariant ILPlaceholderResolver::resolvePlaceholder(const ILPlaceholder &placeholder)
{
    switch (placeholder.type()) {
    case ILPlaceholder::ScriptType:
        return resolveScriptContent(placeholder.scriptContent());
    case ILPlaceholder::AttributeType:
        return resolveCustomField(placeholder);
    // Every other type is resolved as a key path; an empty full path gives no value and no error.
    default: {
        const QString path = placeholder.fullPath();
        return path.isEmpty() ? QVariant() : resolveKeyPath(path);
    }
    }
}

QVariant ILPlaceholderResolver::resolveCustomField(const ILPlaceholder &placeholder)
{
    // A key-path failure has already been reported there, and a nil object gives no value without
    // a second error.
    const QVariant object = resolveKeyPath(placeholder.objectKeyPath());
    if (ValueComparison::isNil(object))
        return {};
    QString failure;
    try {
        // Only objects implementing AttributeValueCoding have custom fields; any other object, or
        // an exception, is logged and reported as a CustomFieldErrorCode error.
        if (auto *fields = dynamic_cast<AttributeValueCoding *>(KeyValue::object(object))) {
            const QVariant value = fields->valueForAttributeName(placeholder.attributeName());
            return ValueComparison::isNil(value) ? QVariant() : value;
        }
        failure = tr("the object has no custom fields");
    } catch (const std::exception &exception) {
        failure = QString::fromUtf8(exception.what());
    }
    logLine(LGLogFlag::Error, QStringLiteral("DYNAMIC FIELD ERROR '%1' : %2").arg(placeholder.keyPath(), failure));
    addError(CustomFieldErrorCode,
             tr("The custom field '%1' of '%2' cannot be resolved: %3")
                 .arg(placeholder.attributeName(), placeholder.objectKeyPath(), failure));
    return {};
}

std::unique_ptr<ILPlaceholderFormatter> ILPlaceholderResolver::formatterForValueType(int valueType) const
{
    switch (valueType) {
    case ILPlaceholder::DecimalValue:
        // A new formatter is made per call, but decimal formatters share m_decimalFormatters, so
        // each recipe's number formatter is built once per resolver. m_numberFormatter may be
        // null.
        return std::make_unique<ILPlaceholderDecimalFormatter>(m_numberFormatter.get(), &m_decimalFormatters);
    case ILPlaceholder::BooleanValue:
        return std::make_unique<ILPlaceholderBooleanFormatter>();
    case ILPlaceholder::DateValue:
        // Dates read as the figures beside them: a document in euros of a German business prints German
        // dates, whatever the language of the desktop that prints it.
        if (m_numberFormatter)
            return std::make_unique<ILPlaceholderDateFormatter>(QLocale(m_numberFormatter->localeIdentifier()),
                                                                QTimeZone::systemTimeZone());
        // Without a number formatter, dates use the user's locale and time zone.
        return std::make_unique<ILPlaceholderDateFormatter>();
    default:
        return std::make_unique<ILPlaceholderFormatter>();
    }
}

std::shared_ptr<const ILPlaceholder>
ILPlaceholderResolver::placeholderForWrapper(const std::shared_ptr<const FileWrapper> &wrapper)
{
    // Keyed by the wrapper's address, so each wrapper is read into a placeholder only once per
    // resolver; a null placeholder is cached as well.
    const auto found = m_placeholders.constFind(wrapper.get());
    if (found != m_placeholders.cend())
        return found->second;
    std::shared_ptr<const ILPlaceholder> placeholder = PlaceholderAttachments::sharedPlaceholderForWrapper(*wrapper);
    // The wrapper is kept with its placeholder, so that its address cannot be taken by another one.
    m_placeholders.insert(wrapper.get(), { wrapper, placeholder });
    return placeholder;
}

// output holds the text resolved so far; it is passed in so that an empty value can remove the
// character written just before the placeholder.
QString ILPlaceholderResolver::textForPlaceholder(const ILPlaceholder &placeholder, AttributedString &output)
{
    QVariant value = resolvePlaceholder(placeholder);
    // A text field the user emptied holds an empty string rather than nothing; it is just as empty (a
    // separator before it must go as well).
    const bool isEmptyText = value.typeId() == QMetaType::QString && value.toString().isEmpty();
    if (ValueComparison::isNil(value) || isEmptyText) {
        switch (placeholder.emptyValueBehavior()) {
        // For example, "Smith," followed by an empty value of this kind becomes "Smith".
        case ILPlaceholder::VanishWithPrecedingCharacter:
            // Takes the separator before the value with it: a whole character, never half of one.
            if (const int start = lastGraphemeStart(output.string()); start >= 0)
                output = output.mid(0, start);
            return {};
        case ILPlaceholder::ShowPlaceholder:
            return placeholder.placeholder();
        default:
            return {};
        }
    }

    if (KeyValue::isNumber(value)) {
        const Decimal number = ValueComparison::toDecimal(value);
        // Hiding is tested on the value before negation, so with hideIfOne and negateValue both
        // set, a 1 is hidden rather than shown as -1.
        if ((number.isZero() && placeholder.hideIfZero()) || (number == Decimal(1) && placeholder.hideIfOne()))
            return {};
        if (placeholder.negateValue())
            value = QVariant::fromValue(-number);
    }

    Error error;
    QString text = formatterForValueType(placeholder.valueType())->stringFromValue(value, placeholder, &error);
    // A formatter failure becomes a FormatErrorCode error, and the placeholder gives no text.
    if (!error.isNull()) {
        addError(FormatErrorCode, error.localizedDescription());
        return {};
    }
    // A null text skips the display format; otherwise the format's value token is replaced by the
    // text.
    if (!text.isNull() && !placeholder.hasPlainDisplayFormat()) {
        VQTokenResolver resolver;
        resolver.addValue(text, QStringLiteral("value"));
        text = resolver.resolveComposedString(placeholder.displayFormat(), &error);
        if (!error.isNull()) {
            addError(FormatErrorCode,
                     tr("The display format of a placeholder cannot be read: %1").arg(error.localizedDescription()));
            return {};
        }
    }
    return text;
}

AttributedString ILPlaceholderResolver::resolveAttributedString(const AttributedString &text)
{
    AttributedString output;
    const QString &characters = text.string();
    // Plain runs are copied whole, while attachment runs are walked one character at a time.
    for (const AttributedString::Run &run : text.runs()) {
        if (!run.attributes.attachment) {
            output.append(characters.mid(run.start, run.length), run.attributes);
            continue;
        }
        // A run may hold several equal attachments side by side: each character is one placeholder.
        for (int index = run.start; index < run.start + run.length; ++index) {
            const QChar character = characters.at(index);
            std::shared_ptr<const ILPlaceholder> placeholder;
            // Only the attachment character maps to a placeholder; any other character, or a
            // wrapper that yields no placeholder, is copied unchanged with its attributes.
            if (character == QChar(AttributedString::kAttachmentCharacter))
                placeholder = placeholderForWrapper(run.attributes.attachment);
            if (!placeholder) {
                output.append(QString(character), run.attributes);
                continue;
            }
            // This call may shorten output before the value is appended, and an empty value
            // appends nothing.
            const QString value = textForPlaceholder(*placeholder, output);
            if (value.isEmpty())
                continue;
            // The value takes the run's attributes without the attachment, so it becomes plain
            // text in the run's style.
            TextAttributes attributes = run.attributes;
            attributes.attachment.reset();
            output.append(value, attributes);
        }
    }
    return output;
}

void ILPlaceholderResolver::resolveGraphic(ILGraphic &graphic)
{
    // Table graphics are skipped together with their children.
    if (dynamic_cast<ILTableGraphic *>(&graphic))
        return;
    ILGraphicScriptObject scriptObject(graphic);
    // Only scripts see "graphic": exposing it costs the engine an object per graphic, so a text without
    // script placeholders resolves without it.
    const bool textHasScripts
        = hasScriptPlaceholder(graphic.attributedText()) || hasScriptPlaceholder(graphic.attributedHyperlink());
    if (textHasScripts)
        exposeGraphic(scriptObject);
    AttributedString text = resolveAttributedString(graphic.attributedText());
    // Fitted before it is set, so the graphic never grows for the wrapped text.
    if (graphic.shrinksTextToFit())
        text = graphic.textFittedToWidth(text);
    if (text != graphic.attributedText())
        graphic.setAttributedText(text);
    const AttributedString hyperlink = resolveAttributedString(graphic.attributedHyperlink());
    if (hyperlink != graphic.attributedHyperlink())
        graphic.setAttributedHyperlink(hyperlink);
    // The engine exists here because exposeGraphic made it. "graphic" is removed before the
    // children are resolved, and each child exposes its own.
    if (textHasScripts)
        m_engine->removeScriptObjectForName(kGraphicName);

    // A copy: a script may take children away.
    const std::vector<ILGraphic::Ptr> children = graphic.graphics();
    for (const ILGraphic::Ptr &child : children)
        resolveGraphic(*child);

    auto *resolvable = dynamic_cast<ILResolvableGraphic *>(&graphic);
    const bool hasScript = resolvable && !resolvable->scriptContent().isEmpty();
    // The graphic's own script runs after its text and its children are resolved, so it sees their
    // resolved text.
    if (hasScript) {
        exposeGraphic(scriptObject);
        resolveScriptContent(resolvable->scriptContent());
        m_engine->removeScriptObjectForName(kGraphicName);
    }
    // Scripts that kept the graphic in a variable get an error from now on, not a dangling object.
    if (textHasScripts || hasScript)
        m_engine->forgetObject(scriptObject);
}

bool ILPlaceholderResolver::hasScriptPlaceholder(const AttributedString &text)
{
    for (const auto &[index, wrapper] : text.attachments()) {
        // Null wrappers are skipped; looking up a wrapper also fills the placeholder cache that
        // the text pass then uses.
        const std::shared_ptr<const ILPlaceholder> placeholder = wrapper ? placeholderForWrapper(wrapper) : nullptr;
        if (placeholder && placeholder->type() == ILPlaceholder::ScriptType)
            return true;
    }
    return false;
}

void ILPlaceholderResolver::logJSMessage(const QVariant &message)
{
    // Script messages are logged at Info level with a prefix, and described the same way as
    // values.
    logLine(LGLogFlag::Info, QStringLiteral("**Script: %1").arg(ValueDescription::describe(message)));
}

void ILPlaceholderResolver::javaScriptEngineLog(INJavaScriptEngine &, const QString &message)
{
    logJSMessage(message);
}

void ILPlaceholderResolver::javaScriptEngineError(INJavaScriptEngine &, const QString &message)
{
    // Engine errors are recorded like addError_ calls, so they join the collected errors instead
    // of only being logged.
    addError(ScriptErrorCode, message);
}
