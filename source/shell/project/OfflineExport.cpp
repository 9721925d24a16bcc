/*
 * Exports a video to a frames file and puts a parameter file and a configuration file beside it.
 * The menu handler checks the selection and asks for a file name, then ExportOffline starts a run
 * that moves decoding to a worker thread while the calling thread keeps handling events. The two
 * threads share one job object: the worker raises its counters, the caller polls them and may set
 * Cancel, and the end results are read only after Finished and the join. The two side files are
 * written only once the frames file has succeeded.
 */
#include "OfflineExport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <thread>

#include "BufferedStream.h"
#include "Convert.h"
#include "Exceptions.h"
#include "FFDecImport.h"
#include "Line.h"
#include "MainFrm.h"
#include "MainFrmShell.h"
#include "MessageBoxes.h"
#include "OutputPipeline.h"
#include "ParamBlocks.h"
#include "PartFile.h"
#include "ResourceStrings.h"
#include "Resamplers.h"
#include "SetupToolServices.h"
#include "Streams.h"

namespace glimora {

std::vector<uint8_t> OfflineConfigHead(int32_t blockCount)
{
    // A count above 255 would lose its high bits in the single byte; N21Click lets through only
    // counts below 128.
    std::vector<uint8_t> head(8000, 0);
    head[0] = 1;
    head[1] = static_cast<uint8_t>(blockCount);
    head[2] = 0;
    head[3] = 2;
    return head;
}

void RunOfflineExport(TOfflineExportJob& job)
{
    const TPartFileResult result = WriteThroughPartFile(
        job.FileName,
        [&job](TStream& file) {
            if (job.Width <= 0 || job.Height <= 0)
                throw Exception(QStringLiteral("Empty canvas"));
            TFFDecode decoder(job.Library);
            decoder.CacheFrames = false;
            decoder.Open(job.VideoFile);
            if (!decoder.Opened() || decoder.FrameCount() <= 0)
                throw EFOpenError(QStringLiteral("Cannot open \"%1\"").arg(job.VideoFile));
            // Published before the first frame, so the polling thread has a total to show progress
            // against.
            job.FrameCount = decoder.FrameCount();
            TBufferedWriter writer(file, 8192);
            TBitmap32 canvas(job.Width, job.Height);
            // Whole blocks of 2048 pixels, 3 bytes each.
            const int64_t frameBytes = (static_cast<int64_t>(job.Width) * job.Height + 2047) / 2048 * 6144;
            for (int32_t i = 0; i < decoder.FrameCount(); ++i) {
                if (job.Cancel)
                    break;
                decoder.DecodeFrame(i);
                const TBitmap32& frame = decoder.Bitmap();
                if (frame.Width() == canvas.Width() && frame.Height() == canvas.Height())
                    canvas.Assign(frame);
                else
                    StretchTransfer(canvas, frame);
                BitmapToRGBStream(&canvas, &writer);
                // A started block counts in full: 100 x 50 is 5000 pixels, (5000 + 2047) / 2048
                // gives 3 blocks, so 18432 bytes per frame.
                job.BytesWritten += frameBytes;
                job.FramesDone = i + 1;
                if (job.OnFrameWritten)
                    job.OnFrameWritten(job);
            }
            // A cancelled loop comes through here too and leaves the callback normally; the
            // cancellation is reported through result.Cancelled.
            writer.Finish();
        },
        job.Cancel);
    job.Ok = result.Ok;
    job.Cancelled = result.Cancelled;
    job.Error = result.Error;
    // Must stay last: the fields above are not atomic, and this store is what makes them visible
    // to a thread that sees Finished as true.
    job.Finished = true;
}

}  // namespace glimora

bool TOfflineExport::Run(const QString& videoFile, const QString& fileName)
{
    TLineFrame* frame = glimora::LineFrame();
    if (!frame || !frame->FDocument)
        return false;
    auto job = std::make_shared<glimora::TOfflineExportJob>();
    job->VideoFile = videoFile;
    job->FileName = fileName;
    // The size is copied before the thread starts, so the worker never touches the document.
    job->Width = frame->FDocument->GridWidth;
    job->Height = frame->FDocument->GridHeight;
    job->Library = Library;
    job->OnFrameWritten = OnFrameWritten;
    // Every path from here must reach the join below, because destroying a thread that is still
    // joinable terminates the program.
    std::thread worker([job] { glimora::RunOfflineExport(*job); });

    std::unique_ptr<QProgressDialog> progress;
    if (ShowProgress) {
        // A range of 0 to 0 shows a busy bar until the worker has published the frame count.
        progress = std::make_unique<QProgressDialog>(QFileInfo(fileName).fileName(), QString(), 0, 0, &m_main);
        progress->setCancelButtonText(QProgressDialog::tr("Cancel"));
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(300);
        QObject::connect(progress.get(), &QProgressDialog::canceled, [job] { job->Cancel = true; });
    }
    auto report = [&](int32_t done) {
        if (progress) {
            progress->setMaximum(job->FrameCount);
            progress->setValue(done);
        }
        if (OnProgress)
            OnProgress(*job);
    };
    QElapsedTimer sinceFrame;
    sinceFrame.start();
    // Differs from any real count, so the first look restarts the clock even with 0 frames done;
    // opening the video then falls under the stall limit too.
    int32_t lastDone = -1;
    bool stalled = false;
    while (!job->Finished) {
        // A short nested event loop keeps the window painting and the cancel button working
        // between looks at the job.
        QEventLoop loop;
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
        const int32_t done = job->FramesDone;
        if (done != lastDone) {
            lastDone = done;
            sinceFrame.restart();
        } else if (!stalled && sinceFrame.elapsed() > StallTimeoutMs) {
            // With the default of 30000 ms, a last frame seen at 12 s leads to a cancel at the
            // first look after 42 s. The loop goes on until Finished, since the worker notices
            // Cancel only between frames.
            stalled = true;
            job->Cancel = true;
        }
        report(done);
    }
    worker.join();
    // Where the job ended is shown too: a short job can end before the first look at it.
    report(job->FramesDone);
    progress.reset();

    // A stall ends through the same flag as the user's cancel, so it gets its own text here. An
    // export that completed after all stays a success.
    if (stalled && !job->Ok)
        job->Error = QStringLiteral("No frame decoded for %1 s: \"%2\"").arg(StallTimeoutMs / 1000).arg(videoFile);
    // An empty error means a plain cancel, which ends without a message.
    if (!job->Ok) {
        if (!job->Error.isEmpty())
            glimora::ShowMessageBox(&m_main, job->Error, glimora::ResString(rs::SError), QMessageBox::Ok,
                                    QMessageBox::Critical);
        return false;
    }

    const QString folder = QFileInfo(fileName).absolutePath();
    const QString paramError = SaveParamFile(*frame->FDocument,
                                             ParamSettingsOf(glimora::ParamForm(), m_main.Settings()),
                                             folder + QStringLiteral("/para.par"));
    QString configError;
    // One side file reports failure by a returned text, the other by an exception; both are
    // gathered so that one failing does not stop the other, and neither changes the result.
    try {
        m_main.SaveOfflineConfig(folder + QStringLiteral("/QXJ.cfg"));
    } catch (const Exception& e) {
        configError = e.Message();
    }
    for (const QString& error : {paramError, configError})
        if (!error.isEmpty())
            glimora::ShowMessageBox(&m_main, error, glimora::ResString(rs::SError), QMessageBox::Ok,
                                    QMessageBox::Critical);
    return true;
}

// --- the main form ---------------------------------------------------------------------------------

int64_t TMainFrm::OfflineBlockCount()
{
    glimora::CreateLineFrameOnce();
    return Shell() ? Shell()->Output().GetBlockCount() : 0;
}

void TMainFrm::WriteOfflineConfig(TStream& stream)
{
    TLineFrame& frame = glimora::CreateLineFrameOnce();
    const std::vector<uint8_t> head = glimora::OfflineConfigHead(static_cast<int32_t>(OfflineBlockCount()));
    stream.WriteBuffer(head.data(), static_cast<int64_t>(head.size()));
    frame.WriteLayout(stream, *frame.FDocument);
}

void TMainFrm::SaveOfflineConfig(const QString& fileName)
{
    // Built in memory first, so an exception while composing it leaves an existing file untouched.
    TMemoryStream stream;
    WriteOfflineConfig(stream);
    stream.SaveToFile(fileName);
}

bool TMainFrm::ExportOffline(const QStringList& files, const QString& fileName)
{
    if (files.isEmpty())
        return false;
    TOfflineExport exporter(*this);
    // Only the first file is exported; further ones are ignored.
    return exporter.Run(files.first(), fileName);
}

void TMainFrm::N21Click()
{
    if (!SelectedNode)
        return;
    // Checked before the file dialog: 127 blocks pass, 128 bring the warning.
    if (OfflineBlockCount() >= glimora::kOfflineMaxBlocks) {
        glimora::ShowMessageBox(this, glimora::ResString(rs::SSculptSize), glimora::ResString(rs::SWarning));
        return;
    }
    auto* movie = NodeObject<TLEDVLCDisplayMovie>(SelectedNode);
    if (!movie)
        return;
    const QString video = movie->GetDisplayRec().FileName;
    if (video.isEmpty() || !QFileInfo(video).isFile())
        return;
    QString fileName;
    if (!Shell() || !Shell()->ChooseSaveFile(QStringLiteral("脱机文件(*.dat)|*.dat"), QStringLiteral("dat"), fileName))
        return;
    ExportOffline({video}, fileName);
}
