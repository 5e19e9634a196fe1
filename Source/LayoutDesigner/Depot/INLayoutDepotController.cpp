/*
 * Loads a depot page of layouts into a text browser, marks the links of layouts the delegate
 * already has, and downloads a followed link into a private temporary folder. The page request
 * ends in pageDidFinish, which rewrites the HTML through markingExistingLayouts. A clicked link
 * goes through followLink, whose reply is aborted early for a content type that is not
 * downloadable or for an oversize body, and then ends in downloadDidFinish. That method writes the
 * body to disk, reads it as a VQPackage, hands the result or an error to the delegate, and reloads
 * the page so newly installed layouts get their mark. m_page and m_download hold the running
 * replies, and only one download runs at a time.
 */
#include "LayoutDesigner/Depot/INLayoutDepotController.h"

#include "ui_LayoutDepot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>

const QUrl INLayoutDepotController::kDepotURL(QStringLiteral("https://www.morvanta.com/dl/ambrel/layouts2/"));
const QString INLayoutDepotController::kLayoutLinkClass = QStringLiteral("layout_link");
const QString INLayoutDepotController::kDownloadFileName = QStringLiteral("Layout.zlayouts");

namespace {

// Wraps a reply's failure as an Error in the "NSURLErrorDomain" domain, keeping the
// QNetworkReply::NetworkError value as the code and Qt's error text as the description.
Error networkError(QNetworkReply &reply)
{
    return Error(QStringLiteral("NSURLErrorDomain"), int(reply.error()), reply.errorString());
}

// Compares only the media type before any ';' parameters, trimmed and lower-cased, so "Text/Plain;
// charset=utf-8" counts as text/plain; a missing header gives an empty type, which is refused.
bool isDownloadableType(const QString &contentType)
{
    const QString type = contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    return type == QLatin1String("text/plain") || type == QLatin1String("application/octet-stream");
}

// Unpacks each download for an installer.
class InstallingDelegate : public INLayoutDepotDownloadDelegate
{
public:
    explicit InstallingDelegate(INLayoutDepotInstaller installer)
        : m_installer(std::move(installer))
    {
    }
    // Each installer function is optional: an unset one yields an empty set here, and unset
    // install or fail functions make the matching events do nothing.
    QSet<QString> existingLayoutSources() override
    {
        return m_installer.existingLayoutSources ? m_installer.existingLayoutSources() : QSet<QString>();
    }
    void layoutDepotDidDownloadPackage(const std::optional<VQPackage> &package, const QUrl &url) override
    {
        // A null package only says the download could not be read as a package; the installer gets
        // a NotAPackage error naming the URL's file name, not the reading error itself.
        if (!package) {
            fail(Error(VQPackage::kErrorDomain, VQPackage::NotAPackage,
                       QObject::tr("The download “%1” is no layout package.").arg(url.fileName())));
            return;
        }
        // The temporary folder and everything unpacked into it are removed when this method
        // returns, so install must copy whatever it keeps before it returns.
        const QTemporaryDir folder;
        // The folder is named after the URL's last path part without its final suffix, so
        // ".../Invoice.v2.zlayouts" gives "Invoice.v2"; a name isAcceptableFileName refuses, such
        // as the empty one from a path ending in '/', becomes "Layout".
        QString name = QFileInfo(url.path()).completeBaseName();
        if (!VQPackage::isAcceptableFileName(name))
            name = QStringLiteral("Layout");
        const QString unpacked = folder.filePath(name + QStringLiteral(".alayout"));
        Error error;
        // The steps stop at the first failure. An invalid folder or a failed mkdir leaves error
        // null, so the folder's errorString is reported under Unreadable instead; unpackInto fills
        // error itself.
        if (!folder.isValid() || !QDir().mkdir(unpacked) || !package->unpackInto(unpacked, &error)) {
            fail(error.isNull() ? Error(VQPackage::kErrorDomain, VQPackage::Unreadable, folder.errorString()) : error);
            return;
        }
        if (m_installer.install)
            m_installer.install(unpacked, url);
    }
    void layoutDepotDidFail(const Error &error) override { fail(error); }

private:
    void fail(const Error &error)
    {
        if (m_installer.fail)
            m_installer.fail(error);
    }

    INLayoutDepotInstaller m_installer;
};

} // namespace

// The sheet is heap-allocated and deletes itself on close. It owns the InstallingDelegate in
// m_ownedDelegate and also registers it as its delegate, so the delegate lives exactly as long as
// the sheet. The returned pointer is valid only until the sheet closes.
INLayoutDepotController *INLayoutDepotController::runInstallingSheet(QWidget *parent, INLayoutDepotInstaller installer,
                                                                    const QUrl &depotURL)
{
    auto *sheet = new INLayoutDepotController(parent);
    sheet->setDepotURL(depotURL);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->m_ownedDelegate = std::make_unique<InstallingDelegate>(std::move(installer));
    sheet->setDownloadDelegate(sheet->m_ownedDelegate.get());
    sheet->runDepotSheet();
    return sheet;
}

// Progress indicators start hidden, and the browser does not follow links itself: every click goes
// to followLink, which decides whether to download.
INLayoutDepotController::INLayoutDepotController(QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::LayoutDepot>())
    , m_network(new QNetworkAccessManager(this))
    , m_depotURL(kDepotURL)
{
    m_ui->setupUi(this);
    m_ui->pageProgress->hide();
    m_ui->downloadProgress->hide();
    m_ui->browser->setOpenLinks(false);
    connect(m_ui->browser, &QTextBrowser::anchorClicked, this, &INLayoutDepotController::followLink);
}

// Aborting stops any transfer still running when the sheet is destroyed; the QPointer members read
// null once their reply has been deleted.
INLayoutDepotController::~INLayoutDepotController()
{
    if (m_page)
        m_page->abort();
    if (m_download)
        m_download->abort();
}

void INLayoutDepotController::runDepotSheet()
{
    setWindowModality(Qt::WindowModal);
    show();
    loadPage();
}

// A reload aborts the previous page request, whose finished handler then sees
// OperationCanceledError and shows no alert. The browser stays disabled until the new reply
// finishes.
void INLayoutDepotController::loadPage()
{
    if (m_page)
        m_page->abort();
    m_ui->browser->setEnabled(false);
    m_ui->pageProgress->show();
    QNetworkRequest request(m_depotURL);
    request.setTransferTimeout(kTimeoutMilliseconds);
    QNetworkReply *reply = m_network->get(request);
    m_page = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { pageDidFinish(reply); });
}

// deleteLater defers deletion to the event loop, so the reply can still be read below. A canceled
// reply is ignored silently and any other error is presented. Owned sources are fetched again on
// each load, so the marks follow what the delegate has now.
void INLayoutDepotController::pageDidFinish(QNetworkReply *reply)
{
    reply->deleteLater();
    m_ui->pageProgress->hide();
    m_ui->browser->setEnabled(true);
    if (reply->error() != QNetworkReply::NoError) {
        if (reply->error() != QNetworkReply::OperationCanceledError)
            presentError(networkError(*reply));
        return;
    }
    const QString html = QString::fromUtf8(reply->readAll());
    const QSet<QString> owned = m_delegate ? m_delegate->existingLayoutSources() : QSet<QString>();
    // Setting the base URL before the HTML lets relative links and images resolve against the
    // depot address.
    m_ui->browser->document()->setBaseUrl(m_depotURL);
    m_ui->browser->setHtml(markingExistingLayouts(html, owned, m_depotURL));
    emit pageLoaded();
}

QString INLayoutDepotController::shownHtml() const
{
    return m_ui->browser->toHtml();
}

// Copies the HTML from the end of the previous insertion up to each qualifying link's closing tag,
// adds the mark, and continues from there; links failing either test are copied unchanged by the
// final tail append. Only double-quoted href and class attributes are seen, and the non-greedy
// body stops at the first closing "</a>".
QString INLayoutDepotController::markingExistingLayouts(const QString &html, const QSet<QString> &sources, const QUrl &base)
{
    static const QRegularExpression link(QStringLiteral("<a\\b([^>]*)>(.*?)</a>"),
                                         QRegularExpression::CaseInsensitiveOption
                                             | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression href(QStringLiteral("\\bhref\\s*=\\s*\"([^\"]*)\""),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression linkClass(QStringLiteral("\\bclass\\s*=\\s*\"([^\"]*)\""),
                                              QRegularExpression::CaseInsensitiveOption);
    QString marked;
    qsizetype last = 0;
    for (QRegularExpressionMatchIterator it = link.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString attributes = match.captured(1);
        const QStringList classes = linkClass.match(attributes).captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString target = href.match(attributes).captured(1);
        const bool owned = sources.contains(target)
            || (base.isValid() && !target.isEmpty() && sources.contains(base.resolved(QUrl(target)).toString()));
        if (!classes.contains(kLayoutLinkClass) || !owned)
            continue;
        // The mark goes in as the link's last child, as the page's style expects it.
        const qsizetype close = match.capturedEnd(0) - 4;
        marked += html.mid(last, close - last);
        marked += QStringLiteral("<span class=\"owned\"> \u2713</span>");
        last = close;
    }
    marked += html.mid(last);
    return marked;
}

// A click while a download runs is ignored, not queued.
void INLayoutDepotController::followLink(const QUrl &url)
{
    if (m_download)
        return;
    const QUrl resolved = m_depotURL.resolved(url);
    // Only the web: a page cannot make us read a local file or another scheme.
    if (resolved.scheme() != QLatin1String("https") && resolved.scheme() != QLatin1String("http"))
        return;
    QNetworkRequest request(resolved);
    request.setTransferTimeout(kTimeoutMilliseconds);
    QNetworkReply *reply = m_network->get(request);
    m_download = reply;
    m_ui->downloadProgress->show();
    // Checked as soon as the headers arrive, so a link to an HTML page is aborted before its body
    // is fetched; downloadDidFinish then sees a canceled reply that is not downloadable and stays
    // quiet.
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply] {
        // A web page is looked at, not downloaded.
        if (!isDownloadableType(reply->header(QNetworkRequest::ContentTypeHeader).toString()))
            reply->abort();
    });
    // The total is ignored: the cap applies to bytes actually received, so a body without a
    // Content-Length is still stopped once it passes VQPackage::kMaxFileSize (64 MiB).
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64) {
        if (received > VQPackage::kMaxFileSize)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { downloadDidFinish(reply); });
}

// m_download is cleared first, so isDownloading is already false when the delegate and the
// downloadFinished signal run.
void INLayoutDepotController::downloadDidFinish(QNetworkReply *reply)
{
    reply->deleteLater();
    m_download = nullptr;
    m_ui->downloadProgress->hide();
    const QUrl url = reply->request().url();
    const bool downloadable = isDownloadableType(reply->header(QNetworkRequest::ContentTypeHeader).toString());
    if (reply->error() != QNetworkReply::NoError || !downloadable) {
        // A cancel of a downloadable reply can only come from the size cap and is reported as
        // TooLarge. A cancel of a reply that is not downloadable is the page-link abort and
        // reports nothing. Any other error is passed on as a network error, and downloadFinished
        // is emitted in each case.
        if (downloadable || reply->error() != QNetworkReply::OperationCanceledError) {
            const Error error = reply->error() == QNetworkReply::OperationCanceledError
                ? Error(VQPackage::kErrorDomain, VQPackage::TooLarge, tr("The layout package is too large."))
                : networkError(*reply);
            if (m_delegate)
                m_delegate->layoutDepotDidFail(error);
        }
        emit downloadFinished();
        return;
    }
    // A folder of our own (mode 0700), not a name every user of the machine can guess and replace.
    m_downloadFolder = std::make_unique<QTemporaryDir>();
    // Each download replaces the previous folder, deleting it with its file, so the last package
    // file stays until the next download or until the sheet is destroyed.
    const QString path = m_downloadFolder->filePath(kDownloadFileName);
    QFile file(path);
    std::optional<VQPackage> package;
    Error error;
    // If the folder, the open or the write fails, package stays empty and the delegate is still
    // called with nothing, exactly as for an unreadable package.
    if (m_downloadFolder->isValid() && file.open(QIODevice::WriteOnly) && file.write(reply->readAll()) >= 0) {
        file.close();
        package = VQPackage::readFromFile(path, &error);
    }
    if (m_delegate)
        m_delegate->layoutDepotDidDownloadPackage(package, url);
    emit downloadFinished();
    // Reloaded after each completed download so the marks show a layout the delegate has just
    // installed.
    loadPage();
}

// An injected presenter replaces the modal warning box entirely.
void INLayoutDepotController::presentError(const Error &error)
{
    if (m_presentError)
        m_presentError(error);
    else
        QMessageBox::warning(this, tr("Connection Error"), error.localizedDescription());
}
