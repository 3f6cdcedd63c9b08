#pragma once
// A QuickTime movie: one video and one sound track, encoded as they are
// appended, so the two streams may be fed from two threads. The first failure
// is kept as errorText and every later call answers false. The encoders come
// from their module, loaded with the first movie.

#include "export/VQMovieEncoder.h"

#include <QString>

#include <memory>

class VQMovieWriter {
public:
  explicit VQMovieWriter(const QString &path);
  ~VQMovieWriter(); // an unfinished movie is cancelled
  VQMovieWriter(const VQMovieWriter &) = delete;
  VQMovieWriter &operator=(const VQMovieWriter &) = delete;

  // Whether the encoder opens with these settings (a trial, nothing kept).
  static bool canApplyVideo(const VQMovieVideoFormat &format, QString *error = nullptr);
  static bool canApplyAudio(const VQMovieAudioFormat &format, QString *error = nullptr);

  bool addVideo(const VQMovieVideoFormat &format);
  bool addAudio(const VQMovieAudioFormat &format);
  // Whether a track was added; false again once the writer is finished or
  // cancelled, when its encoders are freed.
  bool hasVideo() const;
  bool hasAudio() const;

  // Opens the file and writes the header.
  bool start();
  // Frame `index` (0, 1, ...) of the movie.
  bool appendVideo(const VQMovieFrame &frame, int64_t index);
  // Sound chunk `index`: interleaved 32-bit floats of inputChannels channels
  // at the sample rate. It is padded with silence or trimmed so that the
  // sound after it lasts exactly as long as index + 1 frames, to the sample.
  bool appendAudio(const float *samples, int64_t frames, int inputChannels, int64_t index);
  // Drains the encoders and writes the index; false when anything failed.
  // Either way the encoders are freed.
  bool finish();
  // Closes and deletes the file, and frees the encoders.
  void cancel();

  QString errorText() const;
  QString path() const;

private:
  QString path_;
  bool finished_ = false;
  std::unique_ptr<VQMovieEncoder> encoder_;
  QString loadError_; // why there is no encoder
};
