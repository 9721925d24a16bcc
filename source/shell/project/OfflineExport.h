#pragma once
// SD-card offline export: the video of a video item, decoded frame by frame at the LED canvas
// size, into a frames file ("*.dat"), with the controller parameter file "para.par" and the
// offline configuration "QXJ.cfg" beside it. Frames are decoded on a worker thread with the
// frame-accurate decoder, so every frame is written exactly once and faster than real time; the
// frames file is written under a temporary name and renamed in only when complete, so a failed or
// cancelled export leaves the files of an earlier one as they were.
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class TFrameDecoderLibrary;
class TMainFrm;
class TStream;

namespace glimora {

// The first 8000 bytes of "QXJ.cfg": 1, the block count, 0, 2, then zeros.
std::vector<uint8_t> OfflineConfigHead(int32_t blockCount);
// Controllers that play from a card hold fewer blocks than this.
inline constexpr int64_t kOfflineMaxBlocks = 128;

// One export of the frames file, run by RunOfflineExport on any thread; the other thread reads
// the counters and may set Cancel.
struct TOfflineExportJob {
    QString VideoFile;
    QString FileName;
    int32_t Width = 0;
    int32_t Height = 0;
    // nullptr: the in-process FFmpeg library.
    TFrameDecoderLibrary* Library = nullptr;
    // Called on the exporting thread after every frame written.
    std::function<void(TOfflineExportJob& job)> OnFrameWritten;

    std::atomic<bool> Cancel{false};
    std::atomic<int32_t> FrameCount{0};
    std::atomic<int32_t> FramesDone{0};
    std::atomic<bool> Finished{false};
    // Set before Finished.
    bool Ok = false;
    bool Cancelled = false;
    QString Error;
    int64_t BytesWritten = 0;
};

// Decodes every frame of VideoFile, stretches it to Width x Height and appends it as RGB blocks to
// "<FileName>.part", which replaces FileName once all frames are written.
void RunOfflineExport(TOfflineExportJob& job);

}  // namespace glimora

// The main form's side: the worker, the progress box with its cancel button and the stall guard.
class TOfflineExport {
public:
    explicit TOfflineExport(TMainFrm& main) : m_main(main) {}

    // Exports videoFile into fileName, then writes "para.par" and "QXJ.cfg" into its folder. False
    // when the frames file was not written (cancelled or failed; the failure is reported).
    bool Run(const QString& videoFile, const QString& fileName);

    // No frame for this long ends the export as failed.
    int32_t StallTimeoutMs = 30000;
    bool ShowProgress = true;
    // Called on the main thread about every 100 ms with the frames written; tests cancel from it.
    std::function<void(glimora::TOfflineExportJob& job)> OnProgress;
    // Called on the exporting thread after every frame written.
    std::function<void(glimora::TOfflineExportJob& job)> OnFrameWritten;
    TFrameDecoderLibrary* Library = nullptr;

private:
    TMainFrm& m_main;
};
