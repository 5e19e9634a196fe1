/*
 * Sets up the script window's dialog from its form. The script text lives only in the edit field.
 * The object names are kept in a list and also shown, joined, in a label.
 */
#include "LayoutDesigner/Designer/ILPlaceholderScriptWindowController.h"

#include "ui_PlaceholderScriptWindow.h"

#include <QFontDatabase>

ILPlaceholderScriptWindowController::ILPlaceholderScriptWindowController(QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::PlaceholderScriptWindow>())
{
    m_ui->setupUi(this);
    // Window-modal blocks input to the parent window only, not to the rest of the application.
    setWindowModality(Qt::WindowModal);
    m_ui->scriptEdit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

ILPlaceholderScriptWindowController::~ILPlaceholderScriptWindowController() = default;

QString ILPlaceholderScriptWindowController::scriptContent() const
{
    return m_ui->scriptEdit->toPlainText();
}

void ILPlaceholderScriptWindowController::setScriptContent(const QString &script)
{
    m_ui->scriptEdit->setPlainText(script);
}

void ILPlaceholderScriptWindowController::setValidScriptObjectNames(const QStringList &names)
{
    m_names = names;
    // An empty list leaves the label with nothing after the colon.
    m_ui->namesLabel->setText(tr("Objects: %1").arg(names.join(QStringLiteral(", "))));
}
