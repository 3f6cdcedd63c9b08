#include "export/VQMovieWriter.h"

#include "kit/VQPartialFiles.h"
#include "vqbase/vq_module.h"

#include <QFile>

#include <string>

namespace {
constexpr const char *kModuleFile = "libvqmoviecodecs.so";

struct LoadedCodecs {
  const VQMovieCodecs *codecs = nullptr;
  QString error;
};

// Loaded once, on the first movie, and kept: encoders live anywhere.
const LoadedCodecs &loadedCodecs() {
  static const LoadedCodecs loaded = [] {
    LoadedCodecs result;
    std::string why;
    auto entry = reinterpret_cast<const VQMovieCodecs *(*)()>(vq_module_symbol(kModuleFile, VQ_MOVIE_CODECS_SYMBOL, &why));
    if (entry)
      result.codecs = entry();
    else
      result.error = QStringLiteral("The movie encoders cannot be loaded: %1").arg(QString::fromStdString(why));
    return result;
  }();
  return loaded;
}
} // namespace

VQMovieWriter::VQMovieWriter(const QString &path) : path_(path) {
  // Until it is finished and moved into place, the movie is a partial file:
  // removed if the program ends first, or at the next start if it is killed.
  VQPartialFiles::track(path_);
  const LoadedCodecs &loaded = loadedCodecs();
  if (loaded.codecs)
    encoder_.reset(loaded.codecs->create(path));
  else
    loadError_ = loaded.error;
}

VQMovieWriter::~VQMovieWriter() {
  // A movie never finished is only a partial file.
  encoder_.reset();
  if (!finished_) QFile::remove(path_);
  VQPartialFiles::untrack(path_);
}

bool VQMovieWriter::canApplyVideo(const VQMovieVideoFormat &format, QString *error) {
  const LoadedCodecs &loaded = loadedCodecs();
  if (!loaded.codecs && error) *error = loaded.error;
  return loaded.codecs && loaded.codecs->canApplyVideo(format, error);
}

bool VQMovieWriter::canApplyAudio(const VQMovieAudioFormat &format, QString *error) {
  const LoadedCodecs &loaded = loadedCodecs();
  if (!loaded.codecs && error) *error = loaded.error;
  return loaded.codecs && loaded.codecs->canApplyAudio(format, error);
}

bool VQMovieWriter::addVideo(const VQMovieVideoFormat &format) { return encoder_ && encoder_->addVideo(format); }
bool VQMovieWriter::addAudio(const VQMovieAudioFormat &format) { return encoder_ && encoder_->addAudio(format); }
bool VQMovieWriter::hasVideo() const { return encoder_ && encoder_->hasVideo(); }
bool VQMovieWriter::hasAudio() const { return encoder_ && encoder_->hasAudio(); }
bool VQMovieWriter::start() { return encoder_ && encoder_->start(); }

bool VQMovieWriter::appendVideo(const VQMovieFrame &frame, int64_t index) {
  return encoder_ && encoder_->appendVideo(frame, index);
}

bool VQMovieWriter::appendAudio(const float *samples, int64_t frames, int inputChannels, int64_t index) {
  return encoder_ && encoder_->appendAudio(samples, frames, inputChannels, index);
}

bool VQMovieWriter::finish() {
  finished_ = encoder_ && encoder_->finish();
  if (finished_) VQPartialFiles::untrack(path_); // whole now, wherever it goes next
  return finished_;
}

void VQMovieWriter::cancel() {
  if (encoder_) encoder_->cancel();
}

QString VQMovieWriter::errorText() const { return encoder_ ? encoder_->errorText() : loadError_; }
QString VQMovieWriter::path() const { return path_; }
