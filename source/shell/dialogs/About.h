#pragma once
// The About box: the program's icon, its name with a version taken from the build date, the
// build date, and the supplier's owner, web and e-mail lines. A reseller's own "QX.ico" beside the
// program replaces the picture and hides the supplier's lines.
#include <QDialog>
#include <QLabel>
#include <QString>
#include <cstdint>
#include <memory>

class QPushButton;
class SystemActions;

// A label that shows a link and opens it when clicked; blue-green under the mouse.
class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    TLinkLabel(const QString& text, const QString& url, QWidget* parent = nullptr);
    const QString& Url() const { return m_url; }
    void Open();
    // Where the link is opened (null: the installed actions).
    std::shared_ptr<SystemActions> Actions;

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void SetColor(const QColor& color);
    QString m_url;
};

namespace glimora {
// The build's date and time ("2018/06/08 12:00:00"), from the build configuration.
QString LastCompiledTime();
// The version text of a build time: "4.6.8 " for 2018/06/08 (years counted from 2014); empty when
// the date does not split into three parts. datePart receives the time's text up to and including
// its first blank (empty without a blank).
QString VersionFromCompiledTime(const QString& lastCompiledTime, QString& datePart);
}  // namespace glimora

class TAboutFrm : public QDialog {
    Q_OBJECT
public:
    // CRC-32 (register 0, result inverted) of the supplier's own QX.ico.
    static constexpr uint32_t kSupplierIconCrc = 0xA111F49Du;

    explicit TAboutFrm(QWidget* parent = nullptr);

    void ShowVersion(const QString& lastCompiledTime);
    // Only when fileName exists: draws it into the image, and hides the supplier's lines unless it
    // is the supplier's own icon.
    void LoadBrandIcon(const QString& fileName);
    // The links open through these (null: the installed actions).
    void SetActions(const std::shared_ptr<SystemActions>& actions);

    QLabel* img1 = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblDate = nullptr;
    QLabel* lblOwner = nullptr;
    QLabel* lblWeb = nullptr;
    QLabel* lblEmail = nullptr;
    TLinkLabel* lnkWeb = nullptr;
    TLinkLabel* lnkEmail = nullptr;
    QPushButton* btnOK = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void ShowSupplierLines(bool visible);
};

class TMainFrm;
// Made once per run; show false only prepares it (tests).
TAboutFrm* OpenAbout(TMainFrm& main, bool show);
