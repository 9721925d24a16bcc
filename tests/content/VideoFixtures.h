/*
 * Makes short clips with known content and recovers the frame number from a decoded picture.
 * WriteTestVideo encodes and muxes the clip a TTestVideo describes, calling PaintTestFrame before
 * each frame goes to the encoder. ReadTestIndex undoes that painting on a bitmap, so block
 * positions and brightness levels must stay in step between the two.
 */
#pragma once
// Small test videos made on the spot with FFmpeg's encoders. Every frame carries its index in its
// pixels: eight 16x16 blocks along the top edge are the bits of the index (white 1, black 0), and
// a bar that moves with the index gives the encoder real motion to code.
#include "Bitmap32.h"

#include <QString>
#include <cstdint>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
}

struct TTestVideo {
    QString Path;                   // the container follows the extension (.mkv, .mp4, .avi)
    const char* Codec = "mpeg4";
    // Eight blocks of 16 pixels need 128 columns; in a narrower clip the high bits of the index
    // are not painted.
    int Width = 128;
    int Height = 64;
    int Frames = 30;
    int Fps = 25;
    int MaxBFrames = 2;
    int GopSize = 10;
    int64_t FirstPts = 0;  // in frames: a non-zero start time
};

inline void PaintTestFrame(AVFrame* frame, int index)
{
    const int w = frame->width, h = frame->height;
    const int bar = (index * 5) % w;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = frame->data[0] + y * frame->linesize[0];
        for (int x = 0; x < w; ++x) {
            uint8_t v = uint8_t(60 + (x + y) % 40);
            // Index 5 is binary 101, so columns 0-15 and 32-47 turn white. Only eight bits are
            // kept: 256 paints the same blocks as 0.
            if (y < 16 && x < 128)
                v = ((index >> (x / 16)) & 1) ? 235 : 16;
            else if (x >= bar && x < bar + 8)
                v = 200;
            row[x] = v;
        }
    }
    // Chroma of 128 is neutral grey, so the picture carries its information in luma alone. The
    // planes are half size, hence even widths and heights.
    for (int p = 1; p <= 2; ++p)
        for (int y = 0; y < h / 2; ++y)
            std::fill_n(frame->data[p] + y * frame->linesize[p], w / 2, uint8_t(128));
}

// The index painted into a decoded frame (top-left corner at 0, 0 of the bitmap).
inline int ReadTestIndex(const TBitmap32& bitmap, int scaleX = 1, int scaleY = 1)
{
    int index = 0;
    for (int bit = 0; bit < 8; ++bit) {
        // Samples the middle of a block, away from edges that lossy coding blurs: bit 3 is read at
        // x = 56, y = 8, or at 112, 16 with both scales 2.
        const TColor32 c = bitmap.Pixel((bit * 16 + 8) * scaleX, 8 * scaleY);
        const int luma = (RedComponent(c) + 2 * GreenComponent(c) + BlueComponent(c)) / 4;
        if (luma > 128)
            index |= 1 << bit;
    }
    return index;
}

// Empty on success, else what failed.
inline std::string WriteTestVideo(const TTestVideo& clip)
{
    const QByteArray path = clip.Path.toUtf8();
    AVFormatContext* oc = nullptr;
    if (avformat_alloc_output_context2(&oc, nullptr, nullptr, path.constData()) < 0 || !oc)
        return "no container for " + path.toStdString();
    std::string error;
    const AVCodec* codec = avcodec_find_encoder_by_name(clip.Codec);
    AVCodecContext* c = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVStream* st = avformat_new_stream(oc, nullptr);
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    // One frame may yield no packet or several, since B-frames make the encoder hold frames back.
    // A null frame flushes what it still holds.
    auto drain = [&](AVFrame* f) {
        if (avcodec_send_frame(c, f) < 0)
            return false;
        while (avcodec_receive_packet(c, pkt) == 0) {
            // Writing the header may change the stream's time base: pts 3 in 1/25 s becomes 120 in
            // 1/1000 s.
            av_packet_rescale_ts(pkt, c->time_base, st->time_base);
            pkt->stream_index = st->index;
            if (av_interleaved_write_frame(oc, pkt) < 0)
                return false;
        }
        return true;
    };
    do {
        if (!c || !st || !frame || !pkt) {
            error = std::string("no encoder ") + clip.Codec;
            break;
        }
        c->width = clip.Width;
        c->height = clip.Height;
        c->time_base = AVRational{1, clip.Fps};
        c->framerate = AVRational{clip.Fps, 1};
        c->gop_size = clip.GopSize;
        c->max_b_frames = clip.MaxBFrames;
        c->pix_fmt = std::string(clip.Codec) == "mjpeg" ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = FF_QP2LAMBDA * 3;
        c->thread_count = 1;
        // Such containers keep the codec headers in the stream parameters; the flag must be set
        // before the encoder opens.
        if (oc->oformat->flags & AVFMT_GLOBALHEADER)
            c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(c, codec, nullptr) < 0) {
            error = "encoder does not open";
            break;
        }
        avcodec_parameters_from_context(st->codecpar, c);
        st->time_base = c->time_base;
        st->avg_frame_rate = c->framerate;
        if (!(oc->oformat->flags & AVFMT_NOFILE) && avio_open(&oc->pb, path.constData(), AVIO_FLAG_WRITE) < 0) {
            error = "cannot write " + path.toStdString();
            break;
        }
        if (avformat_write_header(oc, nullptr) < 0) {
            error = "header";
            break;
        }
        frame->format = c->pix_fmt;
        frame->width = c->width;
        frame->height = c->height;
        if (av_frame_get_buffer(frame, 0) < 0) {
            error = "frame";
            break;
        }
        for (int i = 0; i < clip.Frames && error.empty(); ++i) {
            // The encoder may still reference the previous picture's buffer, so painting needs a
            // private one.
            av_frame_make_writable(frame);
            PaintTestFrame(frame, i);
            // Counts in units of 1/Fps: FirstPts 50 at 25 fps starts the clip at 2 s.
            frame->pts = clip.FirstPts + i;
            if (!drain(frame))
                error = "encode";
        }
        if (error.empty() && !drain(nullptr))
            error = "flush";
        if (error.empty() && av_write_trailer(oc) < 0)
            error = "trailer";
    } while (false);
    // Freeing the format context does not close its file, so this comes first.
    if (oc && oc->pb && !(oc->oformat->flags & AVFMT_NOFILE))
        avio_closep(&oc->pb);
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&c);
    avformat_free_context(oc);
    return error;
}
