/*
 * Drives an upload as a chain of network replies: start() opens the movie and insert() asks for a
 * session, then onReply() picks each next step from the HTTP status. A 308 goes through
 * afterRange() to the next sendChunk(), a lost connection or server error waits on the back-off
 * timer before insert() or askOffset(), and a 200 or 201 to a PUT goes to succeed(). reply_ marks
 * the request that counts, so an answer from a replaced one is dropped. Once started, offset_
 * moves only to what the service reports. Success, failure and stop all pass through finish().
 */
#include "export/VQYouTubeUploader.h"

#include "export/VQServiceUrl.h"
#include "export/VQUploaderRequests.h"
#include "export/VQUploaderSupport.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeDatabase>
#include <QNetworkReply>
#include <QUrlQuery>
#include <QWidget>
#include <QtDebug>

#include <utility>

namespace {
const QString kYouTubeService = QStringLiteral("YouTube");

// An unlisted name gives an empty string, and videoResource() then leaves categoryId out; "Music"
// gives "10".
QString categoryId(const QString &name) {
  static const QHash<QString, QString> ids = {
      {"Film & Animation", "1"}, {"Autos & Vehicles", "2"}, {"Music", "10"}, {"Pets & Animals", "15"},
      {"Sports", "17"}, {"Travel & Events", "19"}, {"Gaming", "20"}, {"People & Blogs", "22"},
      {"Comedy", "23"}, {"Entertainment", "24"}, {"News & Politics", "25"}, {"Howto & Style", "26"},
      {"Education", "27"}, {"Science & Technology", "28"}, {"Nonprofits & Activism", "29"}};
  return ids.value(name);
}

// Gives 0 when no HTTP answer arrived, because the missing attribute converts to 0; onReply()
// relies on that to recognise a failed connection.
int youTubeStatusOf(QNetworkReply *reply) { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }
} // namespace

VQYouTubeUploader::VQYouTubeUploader(const QUrl &file, std::shared_ptr<VQServiceAuthorization> auth, QWidget *window)
    : file_(file), auth_(std::move(auth)), window_(window) {
  // The upload protocol uses 308 to say "send more", while Qt counts 308 among the redirects. With
  // the manual policy the status reaches onReply() instead of being followed.
  network_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  backOff_.setSingleShot(true);
  connect(&backOff_, &QTimer::timeout, this, [this] {
    const VQUploaderHold hold(this);
    // The exchange empties retry_ before the call and keeps the function alive while it runs. The
    // retried step may itself end in fail() or set a new retry, and both overwrite retry_.
    if (uploading_ && !paused_ && retry_) std::exchange(retry_, nullptr)();
  });
}

VQYouTubeUploader::~VQYouTubeUploader() {
  // Aborting reports the reply finished: not to an uploader that is going.
  if (reply_) {
    reply_->disconnect(this);
    reply_->abort();
  }
}

QByteArray VQYouTubeUploader::videoResource() const {
  const QVariantMap m = metadata();
  QJsonObject snippet{{"title", prefixFromString(m.value("title").toString(), 100)},
                      {"description", prefixFromString(QStringLiteral("Made in Velmora"), 5000)}};
  const QString category = categoryId(m.value("category").toString());
  if (!category.isEmpty()) snippet.insert("categoryId", category);
  // Metadata such as "Unlisted" becomes "unlisted"; with no choice made the video goes up as
  // private.
  const QString privacy = m.value("privacy").toString().toLower();
  const QJsonObject status{{"privacyStatus", privacy.isEmpty() ? QStringLiteral("private") : privacy}};
  return QJsonDocument(QJsonObject{{"snippet", snippet}, {"status", status}}).toJson(QJsonDocument::Compact);
}

// Judged by the file name alone. A name without a suffix, or one the MIME database knows only as
// its default type, counts as video/mp4. The insert and the chunks both call this, so they
// announce the same type.
QString VQYouTubeUploader::mimeType() const {
  const QString path = file_.toLocalFile();
  if (QFileInfo(path).suffix().isEmpty()) return QStringLiteral("video/mp4");
  const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
  return type.isDefault() ? QStringLiteral("video/mp4") : type.name();
}

// Built afresh for each request, so a token stored by refreshToken() is used from the next request
// on.
QNetworkRequest VQYouTubeUploader::request(const QUrl &url) const {
  QNetworkRequest r(url);
  r.setRawHeader("Authorization", "Bearer " + (auth_ ? auth_->accessToken.toUtf8() : QByteArray()));
  applyTransferTimeout(r, *this);
  return r;
}

void VQYouTubeUploader::start() {
  if (uploading_) return;
  const VQUploaderHold hold(this);
  movie_.setFileName(file_.toLocalFile());
  if (!movie_.open(QIODevice::ReadOnly)) {
    fail(QStringLiteral("File can't be opened: %1").arg(file_.toLocalFile()), movie_.errorString());
    return;
  }
  // The size is read once here; the insert announces it and each Content-Range repeats it as the
  // total.
  size_ = movie_.size();
  offset_ = bytesSent_ = 0;
  retries_ = stalls_ = 0;
  uploading_ = true;
  paused_ = false;
  insert();
  if (delegate()) delegate()->updateUI();
}

void VQYouTubeUploader::insert() {
  QUrl url(serviceSetting(kYouTubeService, QStringLiteral("api.url"), QStringLiteral("https://www.googleapis.com/upload/youtube/v3/videos")));
  if (!isSecureServiceUrl(url)) {
    fail(QStringLiteral("YouTube upload failed"), QStringLiteral("The upload address is not secure."));
    return;
  }
  // The parts named here must match the top-level objects videoResource() writes, snippet and
  // status.
  url.setQuery(QStringLiteral("uploadType=resumable&part=snippet,status"));
  QNetworkRequest r = request(url);
  r.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json; charset=UTF-8"));
  // The body of this request is only the JSON resource; these two headers announce the movie that
  // follows in PUTs.
  r.setRawHeader("X-Upload-Content-Length", QByteArray::number(size_));
  r.setRawHeader("X-Upload-Content-Type", mimeType().toUtf8());
  reply_ = network_.post(r, videoResource());
  connect(reply_, &QNetworkReply::finished, this, [this, reply = reply_.data()] {
    const VQUploaderHold hold(this);
    onReply(reply, true);
  });
}

void VQYouTubeUploader::sendChunk() {
  // With the default chunk and a 20971520-byte movie at offset 8388608, length is 8388608 and the
  // header reads "bytes 8388608-16777215/20971520". The last chunk is the 4194304 bytes left.
  // Length is 0 for an empty movie or when the service already holds everything, and the PUT then
  // only asks for the state.
  const qint64 length = qMin(chunkSize_, size_ - offset_);
  if (!resendBudgetAllows(bytesSent_, length, size_)) {
    fail(QStringLiteral("YouTube upload failed"), resendBudgetText(offset_, size_, bytesSent_));
    return;
  }
  QByteArray chunk;
  // A short read counts as failure too: the header promises exactly length bytes, which a file cut
  // short meanwhile can't supply.
  if (length > 0 && (!movie_.seek(offset_) || (chunk = movie_.read(length)).size() != length)) {
    fail(QStringLiteral("YouTube upload failed"), movie_.errorString());
    return;
  }
  QNetworkRequest r = request(session_);
  r.setHeader(QNetworkRequest::ContentTypeHeader, mimeType());
  r.setRawHeader("Content-Range", length > 0 ? QStringLiteral("bytes %1-%2/%3").arg(offset_).arg(offset_ + length - 1).arg(size_).toLatin1()
                                              : QStringLiteral("bytes */%1").arg(size_).toLatin1());
  reply_ = network_.put(r, chunk);
  // Counts what is offered, not what is kept, so bytes sent again use up the budget checked above.
  bytesSent_ += length;
  carriedBytes_ = length > 0;
  // The reply counts only its own body. With base 8388608 and 1048576 bytes sent, the progress
  // shown is 9437184 of the whole movie.
  const qint64 base = offset_;
  connect(reply_, &QNetworkReply::uploadProgress, this, [this, base](qint64 sent, qint64 total) {
    // Replies also report (0, 0) when they end; that is no progress.
    if (total > 0 && delegate()) delegate()->updateProgress(double(base + sent), double(size_), kYouTubeService);
  });
  connect(reply_, &QNetworkReply::finished, this, [this, reply = reply_.data()] {
    const VQUploaderHold hold(this);
    onReply(reply, false);
  });
}

// Asks the session how much it holds: an empty PUT with "bytes */size".
void VQYouTubeUploader::askOffset() {
  QNetworkRequest r = request(session_);
  r.setRawHeader("Content-Range", QStringLiteral("bytes */%1").arg(size_).toLatin1());
  reply_ = network_.put(r, QByteArray());
  // An answer to this question that shows no progress must not count as a stall, since no bytes
  // were offered.
  carriedBytes_ = false;
  connect(reply_, &QNetworkReply::finished, this, [this, reply = reply_.data()] {
    const VQUploaderHold hold(this);
    onReply(reply, false);
  });
}

// Waits before the next try, longer with every try in a row (1, 2, 4 … times
// the delay), so a struggling service is not hammered.
void VQYouTubeUploader::retryLater(int tries, std::function<void()> retry) {
  retry_ = std::move(retry);
  // With the default delay, tries 1, 2 and 3 wait 1000, 2000 and 4000 ms. The bound keeps the
  // shift between 0 and 16.
  backOff_.start(retryDelayMs_ << qBound(0, tries - 1, 16));
}

void VQYouTubeUploader::onReply(QNetworkReply *reply, bool insertReply) {
  reply->deleteLater();
  if (reply != reply_ || !uploading_ || paused_) return; // stopped, paused or replaced
  // Cleared before the answer is handled, so the next step can put its own request here and
  // finish() has nothing left to abort. The reply itself stays usable below, because deleteLater()
  // waits for the event loop.
  reply_ = nullptr;
  const int status = youTubeStatusOf(reply);
  const QByteArray body = reply->readAll();
  if (status == 401 && !refreshed_) {
    // Set before the refresh, so another 401 falls through to the failure branch instead of asking
    // for tokens in a loop.
    refreshed_ = true;
    // After a refused or broken PUT it is unknown how much arrived, so the session is asked for
    // its offset rather than sent the same chunk again.
    refreshToken([this, insertReply] { insertReply ? insert() : askOffset(); });
    return;
  }
  // No status: the connection failed, or no byte moved for the transfer
  // timeout (the reply is still ours, so nothing here aborted it).
  const bool timedOut = status == 0 && endedByTransferTimeout(reply);
  if (status >= 500 || status == 0) {
    // Three failures in a row are retried; the fourth finds retries_ at 3 and falls through to the
    // error text below.
    if (retries_++ < kMaxRetries) {
      retryLater(retries_, [this, insertReply] { insertReply ? insert() : askOffset(); });
      return;
    }
  }
  if (insertReply && status == 200) {
    // Later PUTs carry the access token to this address, so it has to pass the same check as the
    // API address.
    session_ = QUrl::fromEncoded(reply->rawHeader("Location"));
    if (!isSecureServiceUrl(session_)) {
      fail(QStringLiteral("YouTube upload failed"), QStringLiteral("The service gave no secure upload address."));
      return;
    }
    retries_ = 0;
    sendChunk();
  } else if (!insertReply && status == 308) {
    afterRange(reply->rawHeader("Range"), carriedBytes_);
  } else if (!insertReply && (status == 200 || status == 201)) {
    succeed(status, body);
  } else {
    // The service's own message is preferred, then the timeout text, then the bare status, then
    // Qt's error. A body that isn't JSON simply yields an empty message.
    const QJsonObject error = QJsonDocument::fromJson(body).object().value("error").toObject();
    const QString message = error.value("message").toString();
    fail(QStringLiteral("YouTube upload failed"), !message.isEmpty() ? message
                                                  : timedOut      ? transferTimeoutText(*this)
                                                  : status        ? QStringLiteral("The service answered %1.").arg(status)
                                                                  : reply->errorString());
  }
}

// "bytes=0-N" means N + 1 bytes arrived; no Range means none did. Bytes sent
// that the service did not keep are sent again, a few times in a row at most.
void VQYouTubeUploader::afterRange(const QByteArray &range, bool carriedBytes) {
  const int dash = range.lastIndexOf('-');
  bool ok = false;
  // "bytes=0-8388607" gives last 8388607 and next 8388608. Without a readable number next is 0, so
  // sending starts again from the beginning.
  const qint64 last = dash >= 0 ? range.mid(dash + 1).toLongLong(&ok) : -1;
  const qint64 next = ok ? last + 1 : 0;
  if (next < 0 || next > size_) {
    fail(QStringLiteral("YouTube upload failed"), QStringLiteral("The service reported an impossible range."));
    return;
  }
  if (next > offset_) retries_ = stalls_ = 0; // progress made: the budgets start again
  else if (carriedBytes && ++stalls_ >= kMaxRetries) {
    const QString answer = range.isEmpty() ? QStringLiteral("308 without a Range")
                                           : QStringLiteral("308 with Range \"%1\"").arg(QString::fromLatin1(range));
    fail(QStringLiteral("YouTube upload failed"),
         QStringLiteral("The service kept no more of the movie after %1 tries; it answered %2.").arg(kMaxRetries).arg(answer));
    return;
  }
  offset_ = next;
  if (delegate()) delegate()->updateProgress(double(offset_), double(size_), kYouTubeService);
  if (stalls_ > 0) retryLater(stalls_, [this] { sendChunk(); });
  else sendChunk();
}

void VQYouTubeUploader::refreshToken(std::function<void()> then) {
  const VQServiceConfig config = VQServiceConfig::load(kYouTubeService);
  const QUrl url(config.tokenUrl);
  // Also guards the uses of auth_ below, including the one in the reply handler.
  if (!auth_ || auth_->refreshToken.isEmpty() || !isSecureServiceUrl(url)) {
    fail(QStringLiteral("YouTube upload failed"), QStringLiteral("The sign-in has expired. Please sign in again."));
    return;
  }
  QUrlQuery form;
  form.addQueryItem("grant_type", "refresh_token");
  // Encoded by hand because QUrlQuery leaves a plus sign as it is, and form decoding reads that as
  // a space: "a+b" has to travel as "a%2Bb".
  form.addQueryItem("refresh_token", QString::fromUtf8(QUrl::toPercentEncoding(auth_->refreshToken)));
  form.addQueryItem("client_id", QString::fromUtf8(QUrl::toPercentEncoding(config.clientId)));
  form.addQueryItem("client_secret", QString::fromUtf8(QUrl::toPercentEncoding(config.clientSecret)));
  QNetworkRequest r(url);
  r.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
  applyTransferTimeout(r, *this);
  reply_ = network_.post(r, form.toString(QUrl::FullyEncoded).toUtf8());
  connect(reply_, &QNetworkReply::finished, this, [this, reply = reply_.data(), then = std::move(then)] {
    const VQUploaderHold hold(this);
    reply->deleteLater();
    if (reply != reply_ || !uploading_) return;
    reply_ = nullptr;
    const QString token = QJsonDocument::fromJson(reply->readAll()).object().value("access_token").toString();
    if (youTubeStatusOf(reply) != 200 || token.isEmpty()) {
      fail(QStringLiteral("YouTube upload failed"), QStringLiteral("The sign-in has expired. Please sign in again."));
      return;
    }
    // The authorization is shared, so its other holders see the new token too. It must be stored
    // before then() builds the next request.
    auth_->accessToken = token;
    then();
  });
}

void VQYouTubeUploader::pause() {
  if (!uploading_) return;
  if (!paused_) {
    // Must come before the abort, which reports finished at once: onReply() would otherwise take
    // the missing status for a lost connection and schedule a retry.
    paused_ = true;
    backOff_.stop();
    retry_ = nullptr;
    if (reply_) reply_->abort();
    reply_ = nullptr;
  } else {
    paused_ = false;
    // The budgets for tries in a row start again, but bytesSent_ stays, so pausing does not renew
    // the limit on bytes sent.
    retries_ = stalls_ = 0;
    session_.isValid() ? askOffset() : insert();
  }
  if (delegate()) delegate()->updateUI();
}

// Stopping is silent: the delegate is not told.
void VQYouTubeUploader::stop() { finish(); }

// Only the new video's id is success: anything else is named in the alert.
void VQYouTubeUploader::succeed(int status, const QByteArray &body) {
  const QString id = QJsonDocument::fromJson(body).object().value("id").toString();
  if (id.isEmpty()) {
    fail(QStringLiteral("YouTube upload failed"), describeAnswer(status, body) + QStringLiteral(" No video id came back."));
    return;
  }
  // Runs before the delegate is called, so isUploading() is already false then. size_ survives it
  // for the final progress report.
  finish();
  if (delegate()) delegate()->updateProgress(double(size_), double(size_), kYouTubeService);
  const QString link = serviceSetting(kYouTubeService, QStringLiteral("watch.url"), QStringLiteral("https://www.youtube.com")) +
                       QStringLiteral("/watch?v=") + QString::fromUtf8(QUrl::toPercentEncoding(id));
  displayUploadLink(link, QStringLiteral("Video uploaded to YouTube"), kYouTubeService, file_,
                    metadata().value("save").toInt() != 0, window_);
  if (delegate()) delegate()->uploadComplete(this);
}

void VQYouTubeUploader::fail(const QString &title, const QString &text) {
  finish();
  handleUploadError(this, title, text, window_);
  if (delegate()) delegate()->uploadComplete(this);
}

void VQYouTubeUploader::finish() {
  // Cleared before the abort below, so the finished signal it raises is ignored by the reply
  // handlers. Running this again, or before anything was opened, does no harm.
  uploading_ = false;
  paused_ = false;
  backOff_.stop();
  retry_ = nullptr;
  if (reply_) reply_->abort();
  reply_ = nullptr;
  movie_.close();
}
