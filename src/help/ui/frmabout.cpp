#include "help/ui/frmabout.h"

#include "common/prompter.h"
#include "common/startupvalues.h"
#include "help/sysinfo.h"
#include "ui_frmabout.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSysInfo>

namespace vellora {

namespace {

// The logo: a draft with its amount line and a MICR band, drawn here so no picture file is needed.
QPixmap logo(int size, const QColor& paper, const QColor& ink)
{
    QPixmap pixmap(size, size * 3 / 4);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF sheet(2, 2, pixmap.width() - 4, pixmap.height() - 4);
    p.setPen(QPen(ink, 2));
    p.setBrush(paper);
    p.drawRoundedRect(sheet, 6, 6);
    p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
    const qreal left = sheet.left() + sheet.width() * 0.1;
    const qreal right = sheet.right() - sheet.width() * 0.1;
    p.drawLine(QPointF(left, sheet.top() + sheet.height() * 0.35), QPointF(right, sheet.top() + sheet.height() * 0.35));
    p.drawLine(QPointF(left, sheet.top() + sheet.height() * 0.55),
               QPointF(left + (right - left) * 0.6, sheet.top() + sheet.height() * 0.55));
    // The MICR band: short bars of two heights.
    const qreal base = sheet.bottom() - sheet.height() * 0.12;
    for (int i = 0; i < 14; ++i) {
        const qreal x = left + i * (right - left) / 14;
        const qreal h = (i % 3 == 0) ? sheet.height() * 0.12 : sheet.height() * 0.07;
        p.fillRect(QRectF(x, base - h, (right - left) / 28, h), ink);
    }
    return pixmap;
}

} // namespace

frmAbout::frmAbout(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::frmAbout>())
{
    m_ui->setupUi(this);
    m_ui->lblVersion->setText(QStringLiteral("Version ") + startup().versionText);
    m_ui->lblBuild->setText(QStringLiteral("Build ") + startup().buildText);
    m_ui->lblPlatform->setText(QSysInfo::prettyProductName());
    m_ui->Image2->setPixmap(logo(96, QColor(0xf4, 0xf1, 0xe6), QColor(0x1f, 0x4e, 0x79)));
    m_ui->Image3->setPixmap(logo(64, QColor(0x1f, 0x4e, 0x79), QColor(0xf4, 0xf1, 0xe6)));

    for (QWidget* w : {static_cast<QWidget*>(m_ui->Frame1), static_cast<QWidget*>(m_ui->Image2),
                       static_cast<QWidget*>(m_ui->Image3), static_cast<QWidget*>(m_ui->Picture1)})
        w->installEventFilter(this);
    connect(m_ui->cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->cmdSysInfo, &QPushButton::clicked, this, [] { StartSysInfo(prompter()); });
}

frmAbout::~frmAbout() = default;

bool frmAbout::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        revealPanel();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void frmAbout::revealPanel()
{
    m_ui->Picture1->setVisible(true);
    m_ui->Image3->setVisible(true);
    m_ui->Label1->setVisible(true);
    m_ui->Frame1->setVisible(false);
}

} // namespace vellora
