/*
 * Copies a clip's video packets into a new container without decoding. All video packets are first
 * read into memory. They are then written how.repeats times, shifted by one period per repeat,
 * with those after how.pause_after delayed by the pause. Optional silent PCM audio is interleaved
 * by time before each video packet. Output goes through a custom AVIOContext on a stdio file,
 * seekable unless how.streamed, and the returned text is empty or names the first failure.
 */
#include "remux.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

namespace ov::testing {
namespace {

// Deleters so every FFmpeg object and the file are released on each early return.
struct InputCloser {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct OutputFreer {
  void operator()(AVFormatContext* c) const { avformat_free_context(c); }
};
struct PacketFreer {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Write callback of the AVIOContext: reports the whole size written, or an I/O error on a short
// fwrite.
int write_to_file(void* file, std::uint8_t* data, int size) {
  return std::fwrite(data, 1, static_cast<std::size_t>(size), static_cast<std::FILE*>(file)) ==
                 static_cast<std::size_t>(size)
             ? size
             : AVERROR(EIO);
}

}  // namespace

std::string remux_video(const std::filesystem::path& clip, const std::filesystem::path& out, const Remux& how) {
  AVFormatContext* raw_in = nullptr;
  if (avformat_open_input(&raw_in, clip.c_str(), nullptr, nullptr) < 0) return "cannot open " + clip.string();
  std::unique_ptr<AVFormatContext, InputCloser> in(raw_in);
  if (avformat_find_stream_info(in.get(), nullptr) < 0) return "no stream info in " + clip.string();
  const int video = av_find_best_stream(in.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (video < 0) return "no video stream in " + clip.string();
  const AVStream* source = in->streams[video];

  // The clip's packets, kept to be written `repeats` times.
  std::vector<std::unique_ptr<AVPacket, PacketFreer>> packets;
  // Packets of other streams are dropped; the packet whose read fails is freed by its unique_ptr
  // when the loop breaks.
  for (;;) {
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    if (av_read_frame(in.get(), packet.get()) < 0) break;
    if (packet->stream_index == video) packets.push_back(std::move(packet));
  }
  if (packets.empty()) return "no packets in " + clip.string();
  // Length in stream ticks from the first dts to the end of the last packet, a last packet without
  // duration counting as one tick.
  const std::int64_t clip_ticks =
      packets.back()->dts - packets.front()->dts + (packets.back()->duration > 0 ? packets.back()->duration : 1) +
      0;
  const AVRational rate = source->avg_frame_rate.num > 0 ? source->avg_frame_rate : source->r_frame_rate;
  const std::int64_t frame_ticks = av_rescale_q(1, av_inv_q(rate), source->time_base);
  const std::int64_t pause_ticks =
      how.pause_after >= 0 ? static_cast<std::int64_t>(std::llround(how.pause_seconds / av_q2d(source->time_base))) : 0;
  // The larger of the measured length and packet count times one frame, plus the pause, so repeats
  // never overlap. With a 1/90000 time base at 30 fps, 30 packets with dts 0 to 87000 and duration
  // 3000 give 90000. A 0.5 s pause adds 45000, so each repeat starts 135000 after the one before.
  const std::int64_t period =
      std::max(clip_ticks, static_cast<std::int64_t>(packets.size()) * frame_ticks) + pause_ticks;

  AVFormatContext* raw_out = nullptr;
  if (avformat_alloc_output_context2(&raw_out, nullptr, how.format.c_str(), out.c_str()) < 0) {
    return "no muxer " + how.format;
  }
  std::unique_ptr<AVFormatContext, OutputFreer> output(raw_out);
  AVStream* target = avformat_new_stream(output.get(), nullptr);
  if (target == nullptr || avcodec_parameters_copy(target->codecpar, source->codecpar) < 0) return "no video stream";
  // A zero tag lets the target muxer choose its own codec tag instead of the source container's.
  target->codecpar->codec_tag = 0;
  target->time_base = source->time_base;
  target->avg_frame_rate = rate;
  AVStream* audio = nullptr;
  const int kAudioRate = how.audio_rate;
  if (how.audio_seconds > 0) {
    audio = avformat_new_stream(output.get(), nullptr);
    if (audio == nullptr) return "no audio stream";
    audio->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    audio->codecpar->codec_id = AV_CODEC_ID_PCM_U8;
    audio->codecpar->sample_rate = kAudioRate;
    av_channel_layout_default(&audio->codecpar->ch_layout, 1);
    audio->codecpar->bits_per_coded_sample = 8;
    audio->time_base = AVRational{1, kAudioRate};
  }

  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(out.c_str(), "wb"));
  if (!file) return "cannot create " + out.string();
  constexpr int kBufferSize = 1 << 16;
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(kBufferSize));
  // No seek function: the muxer sees an output it cannot go back in, as a pipe or a live upload.
  AVIOContext* io = avio_alloc_context(buffer, kBufferSize, 1, file.get(), nullptr, write_to_file,
                                       how.streamed ? nullptr : +[](void* f, std::int64_t offset, int whence) -> std::int64_t {
                                         // Used only when how.streamed is false: the size query is
                                         // answered as unknown, AVSEEK_FORCE is masked off for
                                         // fseek, and the new position is returned.
                                         auto* stream = static_cast<std::FILE*>(f);
                                         if (whence == AVSEEK_SIZE) return -1;
                                         if (std::fseek(stream, static_cast<long>(offset), whence & ~AVSEEK_FORCE) != 0) return -1;
                                         return std::ftell(stream);
                                       });
  if (io == nullptr) return "no output context";
  output->pb = io;
  std::string failure;
  if (avformat_write_header(output.get(), nullptr) < 0) failure = "cannot write the header";

  // Audio packets of a tenth of a second, interleaved by time with the video.
  const std::int64_t audio_packet = how.audio_packet > 0 ? how.audio_packet : kAudioRate / 10;
  const std::int64_t audio_total = static_cast<std::int64_t>(how.audio_seconds * kAudioRate);
  std::int64_t audio_at = 0;
  std::vector<std::uint8_t> silence(static_cast<std::size_t>(audio_packet), 0x80);
  // Writes audio while the next packet starts no later than `seconds`, so audio leads video by at
  // most one packet. At 8000 Hz with 800-sample packets, a video dts of 0.25 s lets out the
  // packets at 0, 0.1 and 0.2 s.
  auto write_audio_until = [&](double seconds) {
    while (failure.empty() && audio != nullptr && audio_at < audio_total &&
           static_cast<double>(audio_at) / kAudioRate <= seconds) {
      std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
      const std::int64_t n = std::min(audio_packet, audio_total - audio_at);
      if (av_new_packet(packet.get(), static_cast<int>(n)) < 0) {
        failure = "no memory";
        break;
      }
      std::copy_n(silence.begin(), n, packet->data);
      packet->stream_index = audio->index;
      packet->pts = packet->dts = audio_at;
      packet->duration = n;
      av_packet_rescale_ts(packet.get(), AVRational{1, kAudioRate}, audio->time_base);
      if (av_interleaved_write_frame(output.get(), packet.get()) < 0) failure = "cannot write audio";
      audio_at += n;
    }
  };

  for (int r = 0; r < how.repeats && failure.empty(); ++r) {
    for (std::size_t k = 0; k < packets.size(); ++k) {
      std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_clone(packets[k].get()));
      // Applied in every repeat to packets after index pause_after, so each repeat shows the same
      // gap.
      const std::int64_t paused = how.pause_after >= 0 && k > static_cast<std::size_t>(how.pause_after) ? pause_ticks : 0;
      // Moves the clip's first dts to r * period, whatever dts the source began at.
      const std::int64_t shift = r * period - packets.front()->dts + paused;
      if (packet->pts != AV_NOPTS_VALUE) packet->pts += shift;
      if (packet->dts != AV_NOPTS_VALUE) packet->dts += shift;
      packet->stream_index = target->index;
      packet->pos = -1;
      av_packet_rescale_ts(packet.get(), source->time_base, target->time_base);
      write_audio_until(static_cast<double>(packet->dts) * av_q2d(target->time_base));
      if (av_interleaved_write_frame(output.get(), packet.get()) < 0) {
        failure = "cannot write video";
        break;
      }
    }
  }
  // The limit lies past audio_seconds, so all remaining audio is written after the video.
  write_audio_until(how.audio_seconds + 1);
  if (failure.empty() && av_write_trailer(output.get()) < 0) failure = "cannot write the trailer";
  // The buffer is freed apart from the context, and pb is cleared so the output context keeps no
  // pointer to the freed AVIOContext.
  avio_flush(io);
  av_freep(&io->buffer);
  avio_context_free(&io);
  output->pb = nullptr;
  return failure;
}

}  // namespace ov::testing
