// Turns placeholders into text for one rendering: it holds the rendering's values (data-source values,
// the objects of rows resolved so far, "page") and a script engine whose global scope sees the same
// values, read-only. Resolves key paths, custom fields and scripts, formats the results, resolves rich
// text and whole graphic trees, and collects every error on the way: any error makes the rendering
// show the error page instead. One resolver per rendering; the rendering thread only.
#pragma once

#include "Layout/Placeholders/ILPlaceholder.h"
#include "Layout/Placeholders/ILPlaceholderDecimalFormatter.h"
#include "Layout/Placeholders/ILPlaceholderFormatter.h"
#include "Model/Scripting/INJavaScriptEngine.h"
#include "Model/Scripting/INJavaScriptEngineDelegate.h"
#include "Platform/Core/Error.h"
#include "Platform/Foundation/DecimalFormatter.h"
#include "Platform/Text/AttributedString.h"

#include <QHash>
#include <QList>
#include <QVariantMap>

#include <memory>

class ILGraphic;
class ILGraphicScriptObject;
class ScriptFunctionObject;

class ILPlaceholderResolver : private INJavaScriptEngineDelegate
{
public:
    static const QString kErrorDomain; // "ILPlaceholderResolverErrorDomain"
    enum ErrorCode { KeyPathErrorCode = 1, CustomFieldErrorCode = 2, ScriptErrorCode = 3, FormatErrorCode = 4 };
    // The script-context names of the resolver itself and of the graphic being resolved.
    static const QString kResolverName; // "_resolver"
    static const QString kGraphicName; // "graphic"

    ILPlaceholderResolver();
    ~ILPlaceholderResolver() override;
    ILPlaceholderResolver(const ILPlaceholderResolver &) = delete;
    ILPlaceholderResolver &operator=(const ILPlaceholderResolver &) = delete;

    // The values placeholders read; callers may change them directly (the layout resolver sets "page").
    QVariantMap &values() { return m_values; }
    // Merges values into the placeholder values and into the script context (read-only to scripts). The
    // script context takes them when a script next runs: most renderings run none, and handing every
    // row's objects to the engine would cost more than resolving the row.
    void addValues(const QVariantMap &values);
    // The script engine whose global object is the script context.
    INJavaScriptEngine &scriptEngine();

    const QList<Error> &errors() const { return m_errors; }
    void setErrors(const QList<Error> &errors) { m_errors = errors; }
    void addError(const Error &error);

    // The formatter of amounts of the row or data source being rendered; may be null.
    const std::shared_ptr<const DecimalFormatter> &numberFormatter() const { return m_numberFormatter; }
    void setNumberFormatter(std::shared_ptr<const DecimalFormatter> formatter)
    {
        m_numberFormatter = std::move(formatter);
    }

    // The value at a key path of the values, or null. A first key that no value has is simply nothing;
    // a key that an object along the path does not know is an error.
    QVariant resolveKeyPath(const QString &keyPath);
    // The script's completion value, or null; a failing script leaves its error text and an error.
    QVariant resolveScriptContent(const QString &script);
    // The placeholder's raw value, or null.
    QVariant resolvePlaceholder(const ILPlaceholder &placeholder);
    // The text with every placeholder replaced by its formatted value, as the placeholder's options say.
    AttributedString resolveAttributedString(const AttributedString &text);
    std::unique_ptr<ILPlaceholderFormatter> formatterForValueType(int valueType) const;

    // Resolves the text and hyperlink of the graphic and of every graphic below it (a text that shrinks to
    // fit fitted to its graphic's width), then runs the script of each resolvable graphic (children
    // first), with "graphic" in the script context while it resolves. A table graphic is left alone: its
    // rows are resolved by the layout resolver.
    void resolveGraphic(ILGraphic &graphic);

    // The script-side "_resolver.log": logs "**Script: <text>".
    void logJSMessage(const QVariant &message);

private:
    void javaScriptEngineLog(INJavaScriptEngine &engine, const QString &message) override;
    void javaScriptEngineError(INJavaScriptEngine &engine, const QString &message) override;

    // The custom field of the object at the placeholder's object key path.
    QVariant resolveCustomField(const ILPlaceholder &placeholder);
    // The placeholder an attachment carries, looked up once per wrapper for the whole rendering (row
    // templates are copied per row, their wrappers shared), decoded once per process.
    std::shared_ptr<const ILPlaceholder> placeholderForWrapper(const std::shared_ptr<const FileWrapper> &wrapper);
    bool hasScriptPlaceholder(const AttributedString &text);
    // The text one placeholder becomes; null for nothing. `output` is the text built so far, from which
    // the empty-value behaviour may take the last character.
    QString textForPlaceholder(const ILPlaceholder &placeholder, AttributedString &output);
    void addError(ErrorCode code, const QString &description);

    // The script engine, made with the first script.
    INJavaScriptEngine &engine();
    // Hands the values added since the last script to the script context.
    void updateScriptValues();
    // Makes the graphic being resolved the script context's "graphic".
    void exposeGraphic(ILGraphicScriptObject &scriptObject);

    QVariantMap m_values;
    QVariantMap m_valuesForScripts; // added, not yet in the script context
    QList<Error> m_errors;
    std::shared_ptr<const DecimalFormatter> m_numberFormatter;
    // The number formatters behind the decimal formatters, set up once per kind for the rendering.
    mutable ILPlaceholderDecimalFormatter::Formatters m_decimalFormatters;
    std::unique_ptr<INJavaScriptEngine> m_engine;
    std::unique_ptr<ScriptFunctionObject> m_resolverObject;
    QHash<const FileWrapper *, std::pair<std::shared_ptr<const FileWrapper>, std::shared_ptr<const ILPlaceholder>>>
        m_placeholders;
    // Once a script ran out of time the rendering fails anyway; further scripts are not run, so that a
    // runaway script in a repeated row cannot hang the application once per row.
    bool m_scriptTimedOut = false;
};
