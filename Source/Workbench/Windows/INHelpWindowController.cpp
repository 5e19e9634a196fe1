/*
 * Shows one shipped help page in a window built from the HelpWindow form, around a QTextBrowser
 * that never follows links by itself. Clicks go to linkActivated, which keeps help links in the
 * browser (reloading only for another page, then scrolling to the fragment) and hands any other
 * link to the desktop services. The last anchor asked for is applied again after each load, and
 * the window's geometry is stored on close or hide under a key made from the title.
 */
#include "Workbench/Windows/INHelpWindowController.h"

#include "Platform/Foundation/StringTables.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Workbench/Support/INDesktopServices.h"

#include "ui_HelpWindow.h"

#include <QEvent>
#include <QTextBrowser>
#include <QWidget>

const QString INHelpWindowController::kJavaScriptReferencePage
    = QStringLiteral("qrc:/Help/ambrel_javascript_reference.html");
const QString INHelpWindowController::kUserGuidePage = QStringLiteral("qrc:/Help/ambrel_documentation.html");

namespace {

// Prefix of the user-defaults key; the window title follows it, so windows with different titles
// keep separate frames.
const QString kFrameKeyPrefix = QStringLiteral("INHelpWindowFrame ");

// Saves the window's frame when it closes.
class FrameKeeper : public QObject
{
public:
    FrameKeeper(QWidget *window, std::function<void()> save)
        : QObject(window)
        , m_save(std::move(save))
    {
        window->installEventFilter(this);
    }

protected:
    // Saves on hiding as well as on closing; returning false lets the window still handle the
    // event itself.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Close || event->type() == QEvent::Hide)
            m_save();
        return false;
    }

private:
    std::function<void()> m_save;
};

// A relative link, or one with the page's own scheme, stays in the help; a mailto or https link on
// a qrc page goes to the desktop.
bool isHelpLink(const QUrl &link, const QUrl &page)
{
    return link.isRelative() || link.scheme() == page.scheme();
}

} // namespace

INHelpWindowController::INHelpWindowController(const QUrl &url, const QString &title, INDesktopServices &desktop,
                                               QObject *parent)
    : QObject(parent)
    , m_ui(std::make_unique<Ui::HelpWindow>())
    , m_window(std::make_unique<QWidget>())
    , m_desktop(desktop)
    , m_url(url)
    , m_title(title)
{
    m_ui->setupUi(m_window.get());
    m_window->setWindowTitle(title);
    m_window->restoreGeometry(UserDefaults::standard().value(kFrameKeyPrefix + title).toByteArray());
    new FrameKeeper(m_window.get(), [this] { saveFrame(); });
    // With both off, every click reaches linkActivated and the browser never navigates on its own.
    m_ui->webView->setOpenLinks(false);
    m_ui->webView->setOpenExternalLinks(false);
    connect(m_ui->webView, &QTextBrowser::anchorClicked, this, &INHelpWindowController::linkActivated);
    connect(m_ui->webView, &QTextBrowser::sourceChanged, this, [this] { pageDidLoad(); });
    m_ui->webView->setSource(url);
}

INHelpWindowController::~INHelpWindowController() = default;

INHelpWindowController &INHelpWindowController::sharedJavaScriptHelpWindow()
{
    static INHelpWindowController *window = new INHelpWindowController(
        QUrl(kJavaScriptReferencePage), QStringLiteral("JavaScript"), INDesktopServices::standard());
    return *window;
}

INHelpWindowController &INHelpWindowController::sharedUIHelpWindow()
{
    static INHelpWindowController *window = new INHelpWindowController(
        QUrl(kUserGuidePage), localizedAppString(QStringLiteral("Ambrel Help")), INDesktopServices::standard());
    return *window;
}

QWidget *INHelpWindowController::window() const
{
    return m_window.get();
}

QTextBrowser *INHelpWindowController::webView() const
{
    return m_ui->webView;
}

void INHelpWindowController::showWindow()
{
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void INHelpWindowController::jumpToAnchor(const QString &anchor)
{
    // Stored even when empty, which clears the anchor so that a later load does not scroll.
    m_anchor = anchor;
    if (!anchor.isEmpty())
        m_ui->webView->scrollToAnchor(anchor);
}

void INHelpWindowController::pageDidLoad()
{
    if (!m_anchor.isEmpty())
        m_ui->webView->scrollToAnchor(m_anchor);
}

void INHelpWindowController::linkActivated(const QUrl &link)
{
    if (!isHelpLink(link, m_url)) {
        m_desktop.openUrl(link);
        return;
    }
    // Resolved against the page shown, not the first one: on a.html the link "#intro" gives
    // a.html#intro, whose page without the fragment matches, so nothing reloads and only the
    // scroll follows.
    const QUrl target = m_ui->webView->source().resolved(link);
    if (target.adjusted(QUrl::RemoveFragment) != m_ui->webView->source().adjusted(QUrl::RemoveFragment))
        m_ui->webView->setSource(target.adjusted(QUrl::RemoveFragment));
    jumpToAnchor(target.fragment());
}

void INHelpWindowController::saveFrame() const
{
    UserDefaults::standard().setValue(m_window->saveGeometry(), kFrameKeyPrefix + m_title);
}
