#include "help/ui/frmbrowser.h"

#include "help/helpguide.h"
#include "help/launcher.h"
#include "help/ui/helpview.h"
#include "ui_frmbrowser.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>

namespace vellora {

frmBrowser::frmBrowser(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::frmBrowser>())
{
    m_ui->setupUi(this);
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("timTimer"));
    m_timer->setInterval(100);
    const struct {
        QAction* action;
        QStyle::StandardPixmap icon;
    } buttons[] = {
        {m_ui->Back, QStyle::SP_ArrowBack},   {m_ui->Forward, QStyle::SP_ArrowForward},
        {m_ui->Stop, QStyle::SP_BrowserStop}, {m_ui->Refresh, QStyle::SP_BrowserReload},
        {m_ui->Home, QStyle::SP_DirHomeIcon}, {m_ui->Search, QStyle::SP_FileDialogContentsView},
    };
    for (const auto& b : buttons) {
        b.action->setIcon(style()->standardIcon(b.icon));
        const QString key = b.action->objectName();
        connect(b.action, &QAction::triggered, this, [this, key] { runToolButton(key); });
    }
    connect(m_ui->brwWebBrowser, &QTextBrowser::backwardAvailable, m_ui->Back, &QAction::setEnabled);
    connect(m_ui->brwWebBrowser, &QTextBrowser::forwardAvailable, m_ui->Forward, &QAction::setEnabled);
    m_ui->Back->setEnabled(false);
    m_ui->Forward->setEnabled(false);

    connect(m_ui->brwWebBrowser, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& link) { navigateTo(m_location.resolved(link)); });
    connect(m_ui->brwWebBrowser, &QTextBrowser::sourceChanged, this, &frmBrowser::pageLoaded);
    connect(m_timer, &QTimer::timeout, this, &frmBrowser::tick);

    // A choice from the list goes there; Enter in the box goes to the box's text (handled in eventFilter,
    // as the box would otherwise report one Enter more than once).
    connect(m_ui->cboAddress, &QComboBox::activated, this,
            [this](int index) { navigate(m_ui->cboAddress->itemText(index)); });
    // The box has the focus while its text is typed: a keyboard's Enter comes to it, not to its line.
    m_ui->cboAddress->installEventFilter(this);
    m_ui->cboAddress->lineEdit()->installEventFilter(this);

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
}

frmBrowser::~frmBrowser() = default;

bool frmBrowser::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_ui->cboAddress || watched == m_ui->cboAddress->lineEdit()) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            navigate(m_ui->cboAddress->currentText());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

frmBrowser* frmBrowser::showShared()
{
    static QPointer<frmBrowser> shared;
    if (shared == nullptr) {
        shared = new frmBrowser();
        shared->setAttribute(Qt::WA_DeleteOnClose);
        shared->show();
        shared->start();
    } else {
        shared->show();
    }
    shared->raise();
    shared->activateWindow();
    return shared;
}

HelpView* frmBrowser::view() const
{
    return m_ui->brwWebBrowser;
}

void frmBrowser::start()
{
    const QString address = view()->guide().startAddress();
    if (address.isEmpty())
        return;
    const QUrl url = view()->guide().resolve(address);
    m_ui->cboAddress->setEditText(url.toString());
    m_ui->cboAddress->addItem(url.toString());
    m_timer->start();
    navigateTo(url);
}

void frmBrowser::navigate(const QString& address)
{
    const QUrl url = view()->guide().resolve(address);
    if (url.isEmpty())
        return;
    m_timer->start();
    navigateTo(url);
}

void frmBrowser::navigateTo(const QUrl& url)
{
    if (HelpGuide::opensOutside(url)) {
        launcher().openExternal(url);
        return;
    }
    m_busy = true;
    setWindowTitle(QStringLiteral("Working..."));
    if (url == m_location)
        view()->reload(); // the same page again (a search typed twice) is read afresh
    else
        view()->setSource(url);
    m_busy = false;
}

QString frmBrowser::locationName() const
{
    const QString title = view()->documentTitle();
    if (!title.isEmpty())
        return title;
    return m_location.isLocalFile() ? m_location.fileName() : m_location.toString();
}

QString frmBrowser::locationAddress() const
{
    return m_location.toString();
}

void frmBrowser::pageLoaded(const QUrl& url)
{
    // The view names the new page in this signal but reports it as its source only afterwards.
    m_location = url;
    setWindowTitle(locationName());
    const QString address = locationAddress();
    if (address.isEmpty())
        return;
    QComboBox* box = m_ui->cboAddress;
    const QSignalBlocker quiet(box);
    for (int i = box->count() - 1; i >= 0; --i)
        if (box->itemText(i) == address)
            box->removeItem(i);
    box->insertItem(0, address);
    box->setCurrentIndex(0);
}

void frmBrowser::tick()
{
    if (m_busy) {
        setWindowTitle(QStringLiteral("Working..."));
        return;
    }
    setWindowTitle(locationName());
    m_timer->stop();
}

void frmBrowser::runToolButton(const QString& key)
{
    m_timer->start();
    HelpView* page = view();
    if (key == QLatin1String("Back")) {
        page->backward();
    } else if (key == QLatin1String("Forward")) {
        page->forward();
    } else if (key == QLatin1String("Stop")) {
        // Pages load at once, so there is never a load to stop; the caption is brought up to date.
        m_timer->stop();
        setWindowTitle(locationName());
    } else if (key == QLatin1String("Refresh")) {
        page->reload();
    } else if (key == QLatin1String("Home")) {
        navigateTo(page->guide().indexUrl());
    } else if (key == QLatin1String("Search")) {
        navigateTo(HelpGuide::searchUrl());
        m_ui->cboAddress->lineEdit()->clear();
        m_ui->cboAddress->lineEdit()->setFocus();
    }
}

} // namespace vellora
