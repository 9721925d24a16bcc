/*
 * Shows the about dialog with a version, a build date, links and an icon. OpenAbout gets the
 * dialog from the main form, hands it the form's system actions and, if asked, runs it modally.
 * Each time it is shown, showEvent works out the version from the compile time, loads the icon and
 * centres the window. An icon file beside the program can replace the built-in picture, and its
 * checksum decides whether the supplier lines stay visible.
 */
#include "About.h"

#include <QEnterEvent>
#include <QFile>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QVBoxLayout>

#include "AppPaths.h"
#include "BuildInfo.h"
#include "MainFrm.h"
#include "RemotePackets.h"
#include "sysTool.h"

namespace {
const QString kWebUrl = QStringLiteral("https://www.glimora.example");
const QString kEmail = QStringLiteral("support@glimora.example");
const QColor kLinkColor(Qt::blue);
// 0xB9DB15 as the desktop's BGR colour value.
const QColor kLinkHoverColor(0x15, 0xDB, 0xB9);
// Seen only until ShowVersion replaces it when the dialog is shown.
const QString kInitialTitle = QStringLiteral("Glimora   1.27");

// Stretches the icon to 48 by 48 over white, so transparent parts turn white and the proportions
// are not kept. A null image gives a plain white square.
QPixmap IconPicture(const QImage& icon)
{
    QImage picture(48, 48, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    if (!icon.isNull()) {
        // The painter lives in this block so that it has finished with the picture before the
        // conversion below reads it.
        QPainter p(&picture);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(0, 0, 48, 48), icon);
    }
    return QPixmap::fromImage(picture);
}
}  // namespace

namespace glimora {

QString LastCompiledTime() { return QStringLiteral(GLIMORA_LAST_COMPILED_TIME); }

// Turns the date before the first blank into a version of years since 2014, month and day. The
// parts 2020, 03 and 07 give "6.3.7 ", with a blank at the end.
QString VersionFromCompiledTime(const QString& lastCompiledTime, QString& datePart)
{
    const qsizetype blank = lastCompiledTime.indexOf(u' ');
    // datePart keeps its trailing blank. Without a blank in the input it is empty, no parts are
    // found and the version is empty too.
    datePart = blank < 0 ? QString() : lastCompiledTime.left(blank + 1);
    QStringList parts;
    for (const QString& part : datePart.split(QRegularExpression(QStringLiteral("[-/]")))) {
        const QString t = part.trimmed();
        if (!t.isEmpty())
            parts << t;
    }
    if (parts.size() != 3)
        return QString();
    bool ok = false;
    int32_t year = parts[0].toInt(&ok);
    // An unreadable year counts as 1, which makes the first number 1 - 2014 = -2013.
    if (!ok)
        year = 1;
    // Drops one leading zero, so "07" gives 7. A lone "0" becomes empty, fails to parse and gives
    // 0, as does text that is not a number.
    auto monthOrDay = [](QString text) {
        if (text.startsWith(u'0'))
            text.remove(0, 1);
        bool ok = false;
        const int32_t v = text.toInt(&ok);
        return ok ? v : 0;
    };
    return QString::asprintf("%d.%d.%d ", year - 2014, monthOrDay(parts[1]), monthOrDay(parts[2]));
}

}  // namespace glimora

TLinkLabel::TLinkLabel(const QString& text, const QString& url, QWidget* parent) : QLabel(text, parent), m_url(url)
{
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    SetColor(kLinkColor);
}

void TLinkLabel::SetColor(const QColor& color)
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
}

// The address is passed as an argument of its own, and xdg-open picks the program, so web and
// mailto links share this path.
void TLinkLabel::Open() { glimora::HostActionsOr(Actions).Start(QStringLiteral("xdg-open"), {m_url}); }

void TLinkLabel::enterEvent(QEnterEvent* e)
{
    SetColor(kLinkHoverColor);
    setCursor(Qt::PointingHandCursor);
    QLabel::enterEvent(e);
}

void TLinkLabel::leaveEvent(QEvent* e)
{
    SetColor(kLinkColor);
    unsetCursor();
    QLabel::leaveEvent(e);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* e)
{
    // The label keeps receiving the mouse while the button is held, so a release can arrive from
    // outside it. The rect test lets the user cancel by dragging away.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        Open();
    QLabel::mouseReleaseEvent(e);
}

TAboutFrm::TAboutFrm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("关于"));
    auto* column = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    img1 = new QLabel(this);
    img1->setFixedSize(48, 48);
    // FormCreate: the application's icon.
    img1->setPixmap(IconPicture(QImage(QStringLiteral(":/icons/QX.ico"))));
    top->addWidget(img1, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    lblTitle = new QLabel(kInitialTitle, this);
    QFont big = lblTitle->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    lblTitle->setFont(big);
    lblDate = new QLabel(this);
    titles->addWidget(lblTitle);
    titles->addWidget(lblDate);
    top->addLayout(titles, 1);
    column->addLayout(top);

    auto* lines = new QGridLayout;
    lblOwner = new QLabel(QStringLiteral("Glimora Lighting Studio"), this);
    lblWeb = new QLabel(QStringLiteral("网址:"), this);
    lblEmail = new QLabel(QStringLiteral("Email:"), this);
    lnkWeb = new TLinkLabel(QStringLiteral("www.glimora.example"), kWebUrl, this);
    lnkEmail = new TLinkLabel(kEmail, QStringLiteral("mailto:") + kEmail, this);
    lines->addWidget(lblOwner, 0, 0, 1, 2);
    lines->addWidget(lblWeb, 1, 0);
    lines->addWidget(lnkWeb, 1, 1);
    lines->addWidget(lblEmail, 2, 0);
    lines->addWidget(lnkEmail, 2, 1);
    lines->setColumnStretch(1, 1);
    column->addLayout(lines);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    buttons->addWidget(btnOK);
    column->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    resize(340, 200);
}

void TAboutFrm::showEvent(QShowEvent* e)
{
    ShowVersion(glimora::LastCompiledTime());
    LoadBrandIcon(glimora::BesideProgram(QStringLiteral("QX.ico")));
    // Centres within the area left free by desktop panels: a 340 by 200 window is moved 170 left
    // and 100 up from the centre. With no screen the position is left alone.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    QDialog::showEvent(e);
}

void TAboutFrm::ShowVersion(const QString& lastCompiledTime)
{
    QString datePart;
    const QString version = glimora::VersionFromCompiledTime(lastCompiledTime, datePart);
    lblTitle->setText(QStringLiteral("Glimora   %1 ").arg(version));
    lblDate->setText(QStringLiteral("(%1)").arg(datePart));
}

void TAboutFrm::ShowSupplierLines(bool visible)
{
    for (QWidget* w : std::initializer_list<QWidget*>{lblOwner, lblWeb, lblEmail, lnkWeb, lnkEmail})
        w->setVisible(visible);
}

void TAboutFrm::LoadBrandIcon(const QString& fileName)
{
    QFile file(fileName);
    // A missing or unreadable file falls back to the built-in icon with the supplier lines shown.
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
        img1->setPixmap(IconPicture(QImage(QStringLiteral(":/icons/QX.ico"))));
        ShowSupplierLines(true);
        return;
    }
    const QByteArray bytes = file.readAll();
    // The checksum covers the raw file bytes, so the same picture saved again with different bytes
    // counts as another icon and hides the supplier lines.
    const uint32_t crc =
        glimora::remote::CommandCrc32(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
    ShowSupplierLines(crc == kSupplierIconCrc);
    // Bytes that do not decode as an image give a null image and so a white square.
    img1->setPixmap(IconPicture(QImage::fromData(bytes)));
}

void TAboutFrm::SetActions(const std::shared_ptr<SystemActions>& actions)
{
    lnkWeb->Actions = actions;
    lnkEmail->Actions = actions;
}

TAboutFrm* OpenAbout(TMainFrm& main, bool show)
{
    // QPointer turns null when the dialog is destroyed, so the static slot never holds a dangling
    // pointer between calls.
    static QPointer<TAboutFrm> slot;
    TAboutFrm* dialog = main.CreateFormOnce(slot);
    dialog->SetActions(main.Actions());
    // exec blocks until the dialog closes. With show false the caller gets the dialog unshown, its
    // links already set up.
    if (show)
        dialog->exec();
    return dialog;
}
