// The script window of a graphic: the script its placeholders run before the graphic is filled, with
// the names of the objects a script may use in the graphic's scopes. OK keeps the edit, Cancel drops
// it (the caller writes the script back only on OK). Window-modal over the designer; main thread only.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class PlaceholderScriptWindow;
}

class ILPlaceholderScriptWindowController : public QDialog
{
    Q_OBJECT

public:
    explicit ILPlaceholderScriptWindowController(QWidget *parent = nullptr);
    ~ILPlaceholderScriptWindowController() override;

    QString scriptContent() const;
    void setScriptContent(const QString &script);
    const QStringList &validScriptObjectNames() const { return m_names; }
    void setValidScriptObjectNames(const QStringList &names);

private:
    std::unique_ptr<Ui::PlaceholderScriptWindow> m_ui;
    QStringList m_names;
};
