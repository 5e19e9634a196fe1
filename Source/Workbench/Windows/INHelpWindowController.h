// A help page that ships with the application (the user guide, the JavaScript reference), shown as local
// HTML in a window of its own that can scroll to a named anchor. Links within the help stay in the
// window; links to anything else (web pages, mail) open with the desktop's handler, and the window keeps
// its page. The application keeps one shared window per page for the rest of the process; each window's
// frame is kept in the user defaults under its title. Main thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

class INDesktopServices;
class QTextBrowser;
class QWidget;
namespace Ui {
class HelpWindow;
}

class INHelpWindowController : public QObject
{
    Q_OBJECT

public:
    static const QString kJavaScriptReferencePage; // "qrc:/Help/ambrel_javascript_reference.html"
    static const QString kUserGuidePage; // "qrc:/Help/ambrel_documentation.html"

    // Loads "HelpWindow" and the page.
    INHelpWindowController(const QUrl &url, const QString &title, INDesktopServices &desktop, QObject *parent = nullptr);
    ~INHelpWindowController() override;

    // The JavaScript reference, titled "JavaScript"; the user guide, titled "Ambrel Help".
    static INHelpWindowController &sharedJavaScriptHelpWindow();
    static INHelpWindowController &sharedUIHelpWindow();

    QWidget *window() const;
    QTextBrowser *webView() const;
    const QUrl &url() const { return m_url; }
    const QString &title() const { return m_title; }
    // The last anchor asked for; it is applied again whenever the page (re)loads.
    const QString &anchor() const { return m_anchor; }

    void showWindow();
    // Scrolls to the anchor of that name; an anchor the page lacks leaves the page where it is.
    void jumpToAnchor(const QString &anchor);

private:
    void linkActivated(const QUrl &link);
    void pageDidLoad();
    void saveFrame() const;

    std::unique_ptr<Ui::HelpWindow> m_ui;
    std::unique_ptr<QWidget> m_window;
    INDesktopServices &m_desktop;
    QUrl m_url;
    QString m_title;
    QString m_anchor;
};
