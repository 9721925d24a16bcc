#include "MainFormServices.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>

#include "AppPaths.h"
#include "ConvertSerial.h"
#include "PictureLimits.h"
#include "SafeFiles.h"

namespace {

// Empty when the file is missing; false when it exists but is no picture.
bool LoadBitmapFile(TBitmap32& bitmap, const QString& fileName)
{
    if (fileName.isEmpty() || !QFileInfo::exists(fileName))
        return true;
    // A white balance or mask is the canvas's size: a file claiming more than a screen is damage.
    const QImage image = glimora::ReadBoundedPictureFile(fileName);
    if (image.isNull()) {
        bitmap.SetSize(0, 0);
        return false;
    }
    bitmap.AssignImage(image);
    return true;
}

}  // namespace

TMainFrmServices::TMainFrmServices()
    : m_ownCommSender(std::make_unique<TCommSendData>()),
      m_commSender(m_ownCommSender.get())
{
}

TMainFrmServices::~TMainFrmServices() = default;

void TMainFrmServices::SaveWhiteBalanceFile()
{
    if (m_settings.WhiteBalanceFile.isEmpty() && m_settings.WhiteBalanced)
        m_settings.WhiteBalanceFile = glimora::BesideProgram(QStringLiteral("White.bmp"));
    if (m_settings.WhiteBalanceFile.isEmpty() || m_whiteBalance.Empty())
        return;
    // Written whole and renamed over the old file, so a crash never leaves half a picture.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (m_whiteBalance.ToImage().save(&buffer, "BMP"))
        glimora::WriteFileAtomic(m_settings.WhiteBalanceFile, bytes);
}

bool TMainFrmServices::LoadWhiteBalanceBitmap()
{
    return LoadBitmapFile(m_whiteBalance, m_settings.WhiteBalanceFile);
}

bool TMainFrmServices::LoadMaskBitmap()
{
    return LoadBitmapFile(m_mask, m_settings.MaskFile);
}
