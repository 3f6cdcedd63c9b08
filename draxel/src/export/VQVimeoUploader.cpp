/*
 * Carries one movie to Vimeo as a chain of HTTP requests in which the callback of each finished
 * reply starts the next. start leads through uploadData to sendFile, verifyUpload and askHeld;
 * resumeUpload then either returns to sendFile with a new offset or moves on through
 * finishVimeoUpload, finalizeUpload and the metadata request to metadataUpdated. One request is in
 * flight at a time, held in fetcher_, and body_ keeps the file open while a PUT reads it.
 * uploading_ spans the whole chain; failures end it through handleError, which reports them, and
 * stop ends it silently.
 */
#include "export/VQVimeoUploader.h"

#include "export/VQServiceUrl.h"
#include "export/VQUploaderRequests.h"
#include "export/VQUploaderSupport.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QNetworkReply>
#include <QWidget>
#include <QtDebug>

namespace {
const QString kVimeoService = QStringLiteral("Vimeo");
const QString kUploadError = QStringLiteral("vimeo upload error");
const QString kSomethingWrong = QStringLiteral("something went wrong here");

// Yields 0 when no HTTP answer arrived, which timedOut relies on.
int statusOf(QNetworkReply *reply) { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }

// As the service's client sees it: a transport error or any status from 300 up.
bool failed(QNetworkReply *reply) { return reply->error() != QNetworkReply::NoError || statusOf(reply) >= 300; }

// A reply still awaited that was aborted ended by the transfer timeout.
bool timedOut(QNetworkReply *reply) { return statusOf(reply) == 0 && endedByTransferTimeout(reply); }

QString trimmedOrigin(const QString &origin) {
  QString o = origin;
  while (o.endsWith(QLatin1Char('/'))) o.chop(1);
  return o;
}
} // namespace

VQVimeoUploader::VQVimeoUploader(const QUrl &file, std::shared_ptr<VQServiceAuthorization> auth, QWidget *window)
    : file_(file), authorizer_(std::move(auth)), window_(window),
      apiOrigin_(trimmedOrigin(serviceSetting(kVimeoService, QStringLiteral("api.url"), QStringLiteral("https://api.vimeo.com")))),
      videoOrigin_(trimmedOrigin(serviceSetting(kVimeoService, QStringLiteral("video.url"), QStringLiteral("https://vimeo.com")))) {
  // Qt follows 308 on its own and would lose the Range the check answers with.
  network_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

// body_ is declared after network_ and would be destroyed first, while a reply could still read
// from it; dropReply ends the reply and leaves the file to the event loop.
VQVimeoUploader::~VQVimeoUploader() { dropReply(); }

QString VQVimeoUploader::signedInUserName() const {
  return authorizer_ && authorizer_->canAuthorize() ? authorizer_->userName : QString();
}

QNetworkRequest VQVimeoUploader::request(const QUrl &url) const {
  QNetworkRequest r(url);
  // The token is read afresh for each request, so a changed accessToken takes effect from the next
  // one on.
  r.setRawHeader("Authorization", "Bearer " + (authorizer_ ? authorizer_->accessToken.toUtf8() : QByteArray()));
  applyTransferTimeout(r, *this);
  return r;
}

QString VQVimeoUploader::errorText(QNetworkReply *reply) const {
  // The timeout is tested first because it shows up as an aborted reply, whose own error string
  // would not tell the user that the service fell silent.
  if (timedOut(reply)) return transferTimeoutText(*this);
  if (reply->error() != QNetworkReply::NoError) return reply->errorString();
  // Reached for statuses that Qt does not count as errors, such as a 302 that is not followed.
  return QStringLiteral("The service answered %1.").arg(statusOf(reply));
}

// The service hands back paths (completion, new video) that are joined to
// the API origin; one that would reach another host with our token is refused.
QUrl VQVimeoUploader::apiUrl(const QString &path) const {
  const QUrl origin(apiOrigin_);
  // The slash ends the host name in the joined text; without it ".example.com/x" would turn the
  // host into api.vimeo.com.example.com. A full address is refused as well, even one on this
  // origin.
  if (!path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1String("//"))) return {};
  const QUrl url(apiOrigin_ + path);
  if (!url.isValid() || url.scheme() != origin.scheme() || url.host() != origin.host() || url.port() != origin.port())
    return {};
  return url;
}

void VQVimeoUploader::send(QNetworkReply *reply, Callback callback) {
  fetcher_ = reply;
  connect(reply, &QNetworkReply::finished, this, [this, reply, callback] {
    // The callback may tell the delegate, and the delegate may let go of the uploader; the hold
    // keeps this object alive until the callback has returned.
    const VQUploaderHold hold(this);
    reply->deleteLater();
    // A reply that is no longer the current one must not move the chain on.
    if (reply != fetcher_) return;
    // Cleared before the callback runs, because the callback may send the next request and store
    // it here. The finished reply stays readable meanwhile, since deleteLater waits for the event
    // loop.
    fetcher_ = nullptr;
    (this->*callback)(reply);
  });
}

void VQVimeoUploader::dropReply() {
  if (fetcher_) {
    // abort() emits finished at once, so the connections are cut first; otherwise the callback
    // would treat the abort as the request's outcome.
    fetcher_->disconnect(this);
    fetcher_->abort();
    fetcher_->deleteLater();
  }
  fetcher_ = nullptr;
  releaseBody();
}

// The reply may still read from the file until it is gone itself.
void VQVimeoUploader::releaseBody() {
  if (body_) body_.release()->deleteLater();
}

void VQVimeoUploader::start() {
  if (uploading_) return;
  // handleError below tells the delegate, which may drop the uploader before this method returns.
  const VQUploaderHold hold(this);
  uploading_ = true;
  // Both limits start afresh, so an upload started again after a stop or a failure gets its full
  // number of tries.
  resumes_ = 0;
  bytesSent_ = 0;
  const QUrl url = apiUrl(QStringLiteral("/me/videos?type=streaming"));
  if (!isSecureServiceUrl(url)) {
    handleError(kUploadError, QStringLiteral("The Vimeo address is not secure."));
    return;
  }
  QNetworkRequest r = request(url);
  // What Qt sends for an empty POST anyway; said here so it need not warn.
  r.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
  send(network_.post(r, QByteArray()), &VQVimeoUploader::uploadData);
}

void VQVimeoUploader::uploadData(QNetworkReply *reply) {
  if (failed(reply)) {
    qWarning().noquote() << "vimeo uploadData error" << errorText(reply);
    handleError(kUploadError, errorText(reply));
    return;
  }
  const QByteArray answer = reply->readAll();
  const std::optional<QJsonObject> ticket = parseJSONData(answer);
  if (!ticket) {
    qWarning().noquote() << "vimeo uploadData can't parse JSON data from vimeo server";
    handleError(kUploadError, QStringLiteral("Couldn't parse JSON data from vimeo server. ") + describeAnswer(statusOf(reply), answer));
    return;
  }
  uploadLink_ = ticket->value("upload_link_secure").toString();
  ticketID_ = ticket->value("ticket_id").toString();
  completeURI_ = ticket->value("complete_uri").toString();
  // Any missing level of the quota object reads as 0, which leaves no room for a file that is not
  // empty.
  const qint64 freeSpace = ticket->value("user")["upload_quota"]["space"]["free"].toInteger(0);
  if (ticketID_.isEmpty() || uploadLink_.isEmpty()) {
    handleError(kUploadError, QStringLiteral("no ticket"));
    return;
  }
  // Measured once; the offsets, the resend budget and the test for completeness all refer to this
  // size.
  uploadFileSize_ = quint64(QFileInfo(file_.toLocalFile()).size());
  // Compared unsigned, so a negative free space never refuses.
  if (uploadFileSize_ > quint64(freeSpace)) {
    handleError(QStringLiteral("Not enough space"),
                QStringLiteral("Your Vimeo account quota would be exceeded by uploading this file"));
    return;
  }
  if (!isSecureServiceUrl(QUrl(uploadLink_))) {
    handleError(kUploadError, QStringLiteral("The service gave no secure upload address."));
    return;
  }
  sendFile(0);
}

// The file from offset on, streamed from disk rather than read whole.
void VQVimeoUploader::sendFile(quint64 offset) {
  // offset must not exceed uploadFileSize_, or the unsigned subtraction wraps; resumeUpload checks
  // this before it calls. With a file of 100 bytes, a first PUT of 100 and a resend of 40 make 140
  // of the 200 allowed; a further 70 would be refused.
  if (!resendBudgetAllows(qint64(bytesSent_), qint64(uploadFileSize_ - offset), qint64(uploadFileSize_))) {
    handleError(kUploadError, resendBudgetText(qint64(offset), qint64(uploadFileSize_), qint64(bytesSent_)));
    return;
  }
  auto file = std::make_unique<QFile>(file_.toLocalFile());
  if (!file->open(QIODevice::ReadOnly) || !file->seek(qint64(offset))) {
    handleError(kUploadError, file->errorString());
    return;
  }
  QNetworkRequest r = request(QUrl(uploadLink_));
  r.setHeader(QNetworkRequest::ContentLengthHeader, qint64(uploadFileSize_ - offset));
  r.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("video/mp4"));
  // The last position is inclusive: for 1000 bytes resumed at 600 the header reads "bytes
  // 600-999/1000" and the length is 400.
  if (offset > 0)
    r.setRawHeader("Content-Range", QStringLiteral("bytes %1-%2/%3")
                                        .arg(offset).arg(uploadFileSize_ - 1).arg(uploadFileSize_).toLatin1());
  QNetworkReply *reply = network_.put(r, file.get());
  // The whole request counts from the moment it is sent, even if it stalls halfway.
  bytesSent_ += uploadFileSize_ - offset;
  // put() reads the file only as the transfer goes on, so it has to outlive this method; moving
  // the pointer leaves the QFile where the reply expects it.
  body_ = std::move(file);
  // The offset is added so that progress of a resumed upload continues from the bytes already held
  // instead of starting at zero.
  connect(reply, &QNetworkReply::uploadProgress, this, [this, offset](qint64 sent, qint64 total) {
    // Replies also report (0, 0) when they end; that is no progress.
    if (total > 0 && delegate())
      delegate()->updateProgress(double(offset + quint64(sent)), double(uploadFileSize_), kVimeoService);
  });
  send(reply, &VQVimeoUploader::verifyUpload);
  if (delegate()) delegate()->updateUI();
}

void VQVimeoUploader::verifyUpload(QNetworkReply *reply) {
  releaseBody();
  const int status = statusOf(reply);
  // Tested before failed(), which would also catch 501 but report it with the general text.
  if (status == 501) {
    qWarning().noquote() << "vimeo verifyUpload error = 501: malformed request. fix code";
    handleError(kUploadError, QStringLiteral("501: malformed request"));
    return;
  }
  // A file PUT that stalled may still have delivered part of the file: ask.
  if (timedOut(reply)) {
    qWarning().noquote() << "vimeo verifyUpload" << errorText(reply);
    askHeld();
    return;
  }
  if (failed(reply)) {
    qWarning().noquote() << "vimeo verifyUpload error" << errorText(reply);
    handleError(kUploadError, errorText(reply));
    return;
  }
  // failed() lets every status below 300 pass, but only 200 leads on to the check.
  if (status != 200) {
    qWarning().noquote() << QStringLiteral("vimeo verifyUpload error = %1: something went wrong here").arg(status);
    handleError(kUploadError, kSomethingWrong);
    return;
  }
  askHeld();
}

// No file bytes travel here, so bytesSent_ stays as it is. A timeout of this request is not asked
// about again; resumeUpload reports it as an error.
void VQVimeoUploader::askHeld() {
  QNetworkRequest r = request(QUrl(uploadLink_));
  r.setHeader(QNetworkRequest::ContentLengthHeader, qint64(0));
  r.setRawHeader("Content-Range", "bytes */*");
  send(network_.put(r, QByteArray()), &VQVimeoUploader::resumeUpload);
  if (delegate()) delegate()->updateUI();
}

// The check answers 308 with "Range: bytes=0-<bytes held>". Only a Range
// that covers the whole file is success; without one the service holds
// nothing, so the file is sent again from its start.
void VQVimeoUploader::resumeUpload(QNetworkReply *reply) {
  const int status = statusOf(reply);
  // 308 is the wanted answer, yet failed() counts everything from 300 up as a failure, so it has
  // to be singled out first.
  if (status != 308) {
    if (failed(reply)) {
      qWarning().noquote() << "vimeo resumeUpload error" << errorText(reply);
      handleError(kUploadError, errorText(reply));
    } else {
      // The check never succeeds outright; ending here beats waiting forever.
      qWarning().noquote() << "ERROR: not sure how we got here (vimeo resumeUpload)";
      handleError(kUploadError, kSomethingWrong);
    }
    return;
  }
  // What is held counts only from the file's first byte: "bytes=0-<count>".
  const QByteArray range = reply->rawHeader("Range").trimmed();
  // For a file of 1000 bytes "bytes=0-600" gives held = 600, and sendFile sends the remaining 400.
  // "bytes=200-600" does not begin at 0 and counts as nothing held.
  const qsizetype dash = range.lastIndexOf('-');
  bool counted = range.startsWith("bytes=") && dash > 0 && range.mid(6, dash - 6).trimmed() == "0";
  quint64 held = counted ? range.mid(dash + 1).trimmed().toULongLong(&counted) : 0;
  if (!counted) held = 0;
  // Without counted, an empty file would pass as complete although the service named no range.
  if (counted && held == uploadFileSize_) {
    finishVimeoUpload();
    return;
  }
  qWarning().noquote() << "vimeo resumeUpload resume";
  // resumes_ is compared before it is raised, so with kMaxResumes at 3 the file is sent at most
  // four times: once at first and three times more.
  if (held > uploadFileSize_ || resumes_++ >= kMaxResumes) {
    handleError(kUploadError, QStringLiteral("upload incomplete"));
    return;
  }
  sendFile(held);
}

void VQVimeoUploader::finishVimeoUpload() {
  // A ticket without a completion path is noticed only here, since apiUrl gives an empty address
  // for an empty path.
  const QUrl url = apiUrl(completeURI_);
  if (!url.isValid()) {
    handleError(kUploadError, QStringLiteral("The service gave no usable completion address."));
    return;
  }
  send(network_.deleteResource(request(url)), &VQVimeoUploader::finalizeUpload);
  if (delegate()) delegate()->updateUI();
}

void VQVimeoUploader::finalizeUpload(QNetworkReply *reply) {
  if (failed(reply)) {
    qWarning().noquote() << "vimeo finalizeUpload error" << errorText(reply);
    handleError(kUploadError, errorText(reply));
    return;
  }
  const QString location = QString::fromUtf8(reply->rawHeader("Location"));
  if (location.isEmpty()) {
    // Without the new video's address nothing can follow; say so.
    handleError(kUploadError, kSomethingWrong);
    return;
  }
  // "/videos/12345" gives "12345". A location ending in a slash gives an empty id; then no link is
  // shown, but the metadata is still sent.
  const QString videoId = location.split(QLatin1Char('/')).last();
  if (!videoId.isEmpty())
    displayUploadLink(videoOrigin_ + QLatin1Char('/') + videoId, QStringLiteral("Video uploaded to Vimeo"), kVimeoService,
                      file_, metadata().value(QStringLiteral("save")).toInt() != 0, window_);
  // stop() clears uploading_, so a stop while the link was being shown keeps the metadata request
  // from going out.
  if (uploading_) updateVimeoMetadataAtLocation(location);
}

void VQVimeoUploader::updateVimeoMetadataAtLocation(const QString &location) {
  const QUrl url = apiUrl(location);
  if (!url.isValid()) {
    handleError(QStringLiteral("vimeo: error updating metadata"), QStringLiteral("The service gave no usable video address."));
    return;
  }
  // Encoding keeps "&" and "=" inside a value from splitting the form: "Cats & Dogs" becomes
  // "Cats%20%26%20Dogs".
  const auto encoded = [](const QString &value) { return QUrl::toPercentEncoding(value); };
  const QString privacy = metadata().value(QStringLiteral("privacy")).toString();
  const QByteArray body = "name=" + encoded(metadata().value(QStringLiteral("title")).toString()) +
                          "&description=" + encoded(QStringLiteral("Made in Velmora")) +
                          "&privacy.view=" + encoded(privacy.isEmpty() ? QStringLiteral("nobody") : privacy);
  QNetworkRequest r = request(url);
  r.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
  send(network_.sendCustomRequest(r, "PATCH", body), &VQVimeoUploader::metadataUpdated);
  if (delegate()) delegate()->updateUI();
}

void VQVimeoUploader::metadataUpdated(QNetworkReply *reply) {
  // The video itself has been uploaded by now, so this failure concerns only its name, description
  // and privacy. It is still reported as an error, and uploadComplete is not called.
  if (failed(reply)) {
    qWarning().noquote() << "vimeo metadataUpdated error" << errorText(reply);
    qWarning().noquote() << "fetcher.status" << statusOf(reply);
    qWarning().noquote() << "fetcher.log" << reply->request().url().toDisplayString() << QString::fromUtf8(reply->readAll());
    handleError(QStringLiteral("vimeo: error updating metadata"), errorText(reply));
    return;
  }
  // Cleared first, so that the delegate finds the uploader idle and start() would not be ignored.
  uploading_ = false;
  if (delegate()) delegate()->uploadComplete(this);
}

void VQVimeoUploader::stop() {
  dropReply();
  // Inside a callback fetcher_ is already null, so this flag is the only sign of the stop that the
  // rest of the callback can see.
  uploading_ = false;
}

void VQVimeoUploader::handleError(const QString &title, const QString &text) {
  // The state is settled before the delegate hears of the failure, so it sees no upload running
  // and a start() from there is accepted.
  uploading_ = false;
  dropReply();
  handleUploadError(this, title, text, window_);
}
