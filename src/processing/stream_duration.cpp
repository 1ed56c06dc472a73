#include "stream_duration.h"

#include <cmath>
#include <limits>
#include <memory>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/error.h>
}

namespace ov {
namespace {

struct InputCloser {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;

struct PacketFreer {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

std::string av_error_text(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

double seconds(std::int64_t ticks, AVRational time_base) { return static_cast<double>(ticks) * av_q2d(time_base); }

bool positive_finite(double value) { return std::isfinite(value) && value > 0; }

// The packets' own time line: from the earliest start to the latest end of the stream's packets, or
// the packet count over the frame rate when they carry no time stamps (raw H.264).
std::optional<double> scanned_seconds(AVFormatContext* input, const AVStream* stream, double fallback_fps,
                                      double enough) {
  std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
  if (!packet) return std::nullopt;
  const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
  const double fps = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : fallback_fps;
  std::int64_t first = std::numeric_limits<std::int64_t>::max();
  std::int64_t last = std::numeric_limits<std::int64_t>::min();
  std::int64_t count = 0;
  auto stamped = [&] { return last > first; };
  auto counted = [&] { return positive_finite(fps) ? static_cast<double>(count) / fps : 0.0; };
  while (av_read_frame(input, packet.get()) >= 0) {
    if (packet->stream_index == stream->index) {
      ++count;
      const std::int64_t at = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
      if (at != AV_NOPTS_VALUE) {
        first = std::min(first, at);
        last = std::max(last, at + std::max<std::int64_t>(packet->duration, 0));
      }
      const double so_far = stamped() ? seconds(last - first, stream->time_base) : counted();
      if (so_far > enough) break;
    }
    av_packet_unref(packet.get());
  }
  if (stamped()) return seconds(last - first, stream->time_base);
  if (count > 0 && positive_finite(fps)) return counted();
  return std::nullopt;
}

}  // namespace

Result<std::optional<double>> video_stream_seconds(const std::string& path, double fallback_fps, double enough) {
  AVFormatContext* raw = nullptr;
  // "file:" keeps a name that looks like a protocol ("pipe:", "http://...") a local file name.
  const std::string url = "file:" + path;
  if (const int code = avformat_open_input(&raw, url.c_str(), nullptr, nullptr); code < 0) {
    return make_error("FFmpeg cannot open the file: " + av_error_text(code));
  }
  Input input(raw);
  const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index < 0) return std::optional<double>();
  const AVStream* stream = input->streams[index];

  // The header's own length of this stream (MP4, AVI and others state one per stream).
  if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
    const double stated = seconds(stream->duration, stream->time_base);
    if (positive_finite(stated)) return std::optional<double>(stated);
  }
  // A file whose only stream is the video: the header's length of the whole file is the stream's.
  if (input->nb_streams == 1 && input->duration != AV_NOPTS_VALUE && input->duration > 0) {
    return std::optional<double>(static_cast<double>(input->duration) / AV_TIME_BASE);
  }
  return scanned_seconds(input.get(), stream, fallback_fps, enough);
}

}  // namespace ov
