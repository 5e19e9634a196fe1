// Draws a placeholder inside text as a rounded token: a pill in the colours of its kind (red when it is
// not valid where it stands) with its title in the font of the surrounding text, or a script symbol for a
// script of the user's own. Measures the token for text layout. The text views own one cell per token
// (created as they show a placeholder attachment). Main thread only (fonts).
#pragma once

#include "Layout/Placeholders/ILPlaceholder.h"
#include "Platform/Text/AttributedString.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <memory>

class QPainter;

class ILPlaceholderCell
{
public:
    // Colours by kind: key paths and built-in scripts, custom fields, scripts of the user's own.
    enum ColourKind { KeyPathColours = 0, AttributeColours = 1, ScriptColours = 2 };

    explicit ILPlaceholderCell(std::shared_ptr<ILPlaceholder> placeholder);

    const std::shared_ptr<ILPlaceholder> &placeholder() const { return m_placeholder; }
    // Keeps the title the cell was made with.
    void setPlaceholder(std::shared_ptr<ILPlaceholder> placeholder) { m_placeholder = std::move(placeholder); }
    // The placeholder's localised title when the cell was made.
    const QString &stringValue() const { return m_stringValue; }

    // Disabled: the placeholder is not valid where it stands.
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    // Highlighted while the mouse is pressed on it; either makes the token "selected".
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted) { m_highlighted = highlighted; }
    bool state() const { return m_state; }
    void setState(bool on) { m_state = on; }

    static ColourKind colourKind(const ILPlaceholder &placeholder);
    QColor fillColor() const;
    QColor strokeColor() const;

    // The title with the attributes of the text at the token's place (font, size, colour).
    void setTextAttributes(const TextAttributes &attributes);
    const AttributedString &attributedStringValue() const { return m_attributedStringValue; }
    // Exactly as large as the title.
    QSizeF cellSize() const;
    // (0, the descender of the title's font, negative below the baseline); (0, 0) for an empty title.
    QPointF cellBaselineOffset() const;

    // Draws the token in `frame`; `inSelection` when its character lies in the selected range of the text.
    void draw(QPainter &painter, const QRectF &frame, bool inSelection = false);
    void drawBackground(QPainter &painter, const QRectF &frame) const;
    // The title centred in `frame` widened by 4 points on the right, elided where it is wider than that.
    void drawInterior(QPainter &painter, const QRectF &frame) const;

    // The symbol drawn in place of the title of a script of the user's own.
    static const QImage &scriptImage();

private:
    bool isSelected() const { return m_highlighted || m_state; }

    std::shared_ptr<ILPlaceholder> m_placeholder;
    QString m_stringValue;
    AttributedString m_attributedStringValue;
    bool m_enabled = true;
    bool m_highlighted = false;
    bool m_state = false;
};
