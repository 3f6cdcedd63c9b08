#pragma once
// A QuickTime movie written with FFmpeg: one video and one sound track,
// encoded as they are appended and muxed under one lock, so the two streams
// may be fed from two threads. Every FFmpeg call is checked; the first
// failure is kept as errorText and every later call answers false.

#include "export/VQMovieEncoder.h"

#include <memory>

class VQFFmpegMovieEncoder final : public VQMovieEncoder {
public:
  explicit VQFFmpegMovieEncoder(const QString &path);
  ~VQFFmpegMovieEncoder() override; // an unfinished movie is cancelled
  VQFFmpegMovieEncoder(const VQFFmpegMovieEncoder &) = delete;
  VQFFmpegMovieEncoder &operator=(const VQFFmpegMovieEncoder &) = delete;

  static bool canApplyVideo(const VQMovieVideoFormat &format, QString *error);
  static bool canApplyAudio(const VQMovieAudioFormat &format, QString *error);

  bool addVideo(const VQMovieVideoFormat &format) override;
  bool addAudio(const VQMovieAudioFormat &format) override;
  bool hasVideo() const override;
  bool hasAudio() const override;
  bool start() override;
  bool appendVideo(const VQMovieFrame &frame, int64_t index) override;
  bool appendAudio(const float *samples, int64_t frames, int inputChannels, int64_t index) override;
  bool finish() override;
  void cancel() override;
  QString errorText() const override;
  QString path() const;

private:
  struct Impl;
  std::unique_ptr<Impl> d;
};
