// The placeholder inspector: one placeholder's options in sections stacked as viewlets (value type,
// number, currency and date formats, yes/no texts, what an empty value does, the display format), each
// section shown only while the placeholder's matching inspector predicate holds. It edits a copy of
// the placeholder; the text gets it back once, when the inspector's popover closes. The form is
// "Placeholder.ui": each control names the placeholder key it edits ("bindingKeyPath"; pop-ups list
// their values in "bindingValues" when these are not their item indexes), each section the predicate
// that shows it ("visibilityKeyPath"). Main thread only.
#pragma once

#include "Layout/Placeholders/ILPlaceholder.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class ILPlaceholderTextView;
class VQPopover;
class VQViewletContainer;

namespace Ui {
class Placeholder;
}

class ILPlaceholderViewController : public QWidget
{
    Q_OBJECT

public:
    explicit ILPlaceholderViewController(QWidget *parent = nullptr);
    ~ILPlaceholderViewController() override;

    const std::shared_ptr<ILPlaceholder> &placeholder() const { return m_placeholder; }
    void setPlaceholder(std::shared_ptr<ILPlaceholder> placeholder);

    // Opens the inspector of the placeholder at `position` of the text in a popover next to `bounds`
    // (in the view); closing it writes the placeholder back there. Null when no placeholder is there.
    static VQPopover *showPopoverForAttachment(ILPlaceholderTextView *view, int position, const QRect &bounds);

    // Writes what the fields hold but have not written yet.
    void commitEditing();

    // The section widgets in stacking order (for tests and the viewlets).
    QList<QWidget *> sections() const;

private:
    void showValue(QWidget *control);
    void writeValue(QWidget *control);
    void showSections();
    void placeholderDidChange(const QString &key);

    std::unique_ptr<Ui::Placeholder> m_ui;
    VQViewletContainer *m_container;
    QList<QWidget *> m_sections;
    QList<QWidget *> m_controls;
    std::shared_ptr<ILPlaceholder> m_placeholder;
    int m_observerToken = -1;
    bool m_showing = false;
};
