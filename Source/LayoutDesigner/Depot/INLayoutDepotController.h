// The sheet of downloadable layouts: the maker's page of layouts in a text browser, the layouts the user
// already has marked, and a followed layout link downloaded into a private temporary folder, opened as
// a package (checked: VQPackage) and handed to the download delegate. One download at a time; a link
// whose answer is a web page is not followed. Owned by whoever shows it; main thread only.
#pragma once

#include "LayoutDesigner/Depot/VQPackage.h"

#include <QDialog>
#include <QNetworkReply>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace Ui {
class LayoutDepot;
}

class INLayoutDepotDownloadDelegate
{
public:
    virtual ~INLayoutDepotDownloadDelegate() = default;
    // The link targets of layouts the user already has.
    virtual QSet<QString> existingLayoutSources() { return {}; }
    // A finished download: the package, or nothing when the file is no acceptable package.
    virtual void layoutDepotDidDownloadPackage(const std::optional<VQPackage> &, const QUrl &) { }
    virtual void layoutDepotDidFail(const Error &) { }
};

// What a window that installs downloaded layouts gives the sheet (plain functions, so that it need not
// know the sheet's library).
struct INLayoutDepotInstaller
{
    std::function<QSet<QString>()> existingLayoutSources;
    // A downloaded package unpacked into `folder` (named after the download, ".alayout"), which is
    // removed once this returns.
    std::function<void(const QString &folder, const QUrl &source)> install;
    std::function<void(const Error &)> fail;
};

class INLayoutDepotController : public QDialog
{
    Q_OBJECT

public:
    // The page of layouts on the maker's site.
    static const QUrl kDepotURL;
    static constexpr int kTimeoutMilliseconds = 60000;
    static const QString kLayoutLinkClass; // "layout_link"
    static const QString kDownloadFileName; // "Layout.zlayouts"

    explicit INLayoutDepotController(QWidget *parent = nullptr);
    ~INLayoutDepotController() override;

    // Shows a sheet on `parent` whose downloads go to `installer`; the sheet deletes itself when closed.
    static INLayoutDepotController *runInstallingSheet(QWidget *parent, INLayoutDepotInstaller installer,
                                                       const QUrl &depotURL = kDepotURL);

    void setDepotURL(const QUrl &url) { m_depotURL = url; }
    const QUrl &depotURL() const { return m_depotURL; }
    INLayoutDepotDownloadDelegate *downloadDelegate() const { return m_delegate; }
    void setDownloadDelegate(INLayoutDepotDownloadDelegate *delegate) { m_delegate = delegate; }
    // How a failure is shown; by default an alert on the sheet.
    void setErrorPresenter(std::function<void(const Error &)> presenter) { m_presentError = std::move(presenter); }

    // Shows the sheet on `parent` and loads the page.
    void runDepotSheet();
    void loadPage();
    // Follows a link of the page: downloads it unless a download runs.
    void followLink(const QUrl &url);
    bool isDownloading() const { return m_download != nullptr; }
    // The page as shown, with the owned layouts marked.
    QString shownHtml() const;

    // Marks every link of class "layout_link" whose target, as written or resolved against `base`, is
    // among `sources` (a delegate knows a layout by the address it was downloaded from).
    static QString markingExistingLayouts(const QString &html, const QSet<QString> &sources, const QUrl &base = QUrl());

signals:
    void pageLoaded();
    void downloadFinished();

private:
    void pageDidFinish(QNetworkReply *reply);
    void downloadDidFinish(QNetworkReply *reply);
    void presentError(const Error &error);

    std::unique_ptr<Ui::LayoutDepot> m_ui;
    QNetworkAccessManager *m_network;
    QUrl m_depotURL;
    INLayoutDepotDownloadDelegate *m_delegate = nullptr;
    std::unique_ptr<INLayoutDepotDownloadDelegate> m_ownedDelegate;
    std::function<void(const Error &)> m_presentError;
    QPointer<QNetworkReply> m_page;
    QPointer<QNetworkReply> m_download;
    std::unique_ptr<QTemporaryDir> m_downloadFolder;
};
