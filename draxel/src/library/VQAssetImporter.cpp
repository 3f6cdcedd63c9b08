#include "library/VQAssetImporter.h"

#include "library/VQImportNotifications.h"
#include "kit/VQNotificationCenter.h"
#include "library/VQMediaAssets.h"
#include "library/VQImportFailure.h"

#include <QtDebug>

VQAssetImporter::VQAssetImporter() : queue_(QStringLiteral("Asset Importer"), MaxConcurrentJobs) {}

// The queue's own destructor waits for what runs; jobs reach this object, so
// it must outlive them.
VQAssetImporter::~VQAssetImporter() { queue_.waitUntilAllOperationsAreFinished(); }

QList<std::shared_ptr<VQAsset>> VQAssetImporter::assets() const {
  std::lock_guard guard(lock_);
  return assets_;
}

QList<VQAssetImporter::Failure> VQAssetImporter::failures() const {
  std::lock_guard guard(lock_);
  return failures_;
}

void VQAssetImporter::importAssets(const QList<std::shared_ptr<VQAsset>> &stubs) {
  total_ = int(stubs.size());
  report(nullptr);
  auto finish = VQOperation::create([] {}, QStringLiteral("import finished"));
  std::vector<std::shared_ptr<VQOperation>> jobs;
  for (const auto &stub : stubs) {
    auto job = VQOperation::create([this, stub] { runJob(stub); }, QStringLiteral("import job"));
    finish->addDependency(job);
    jobs.push_back(job);
  }
  isFinished_ = finish;
  for (const auto &job : jobs) queue_.addOperation(job);
  queue_.addOperation(finish);
}

std::shared_ptr<VQAsset> VQAssetImporter::fullAsset(const std::shared_ptr<VQAsset> &stub,
                                                   const std::optional<QVariantMap> &metadata, QString *reason) {
  if (!stub || !stub->asset()) return nullptr;
  vq_sptr<zi_asset> built = VQAssetFromURL(stub->url, reason);
  if (!built || !built->_object()) return nullptr;
  if (metadata) {
    QVariantMap strings;
    for (auto it = metadata->constBegin(); it != metadata->constEnd(); ++it)
      if (it.value().typeId() == QMetaType::QString) strings.insert(it.key(), it.value());
    built = VQAssetWithStringMeta(built, &strings);
  }
  const vq_sptr<zi_asset> result = zi_asset::create(stub->asset()->_handle(), built->_meta(), built->_object());
  return result ? VQAsset::assetWithAsset(result) : nullptr;
}

void VQAssetImporter::runJob(const std::shared_ptr<VQAsset> &stub) {
  QString reason;
  const auto asset = fullAsset(stub, context_ ? context_->metadata() : std::nullopt, &reason);
  if (!asset) {
    qWarning("error: asset creation failed");
    Failure failure{stub ? stub->url : QUrl(), reason.isEmpty() ? QStringLiteral("not a media file") : reason};
    {
      std::lock_guard guard(lock_);
      failures_.append(failure);
      ++done_;
    }
    // Kept in the library as failed, with why, so the project remembers it
    // and does not read it again at the next open.
    if (stub && stub->asset()) postAsset(VQAsset::assetWithAsset(
                  VQStubAssetWithImportState(stub->asset(), VQImportFailedStatus, failure.reason)));
    report(&failure);
    return;
  }
  {
    std::lock_guard guard(lock_);
    assets_.append(asset);
    ++done_;
  }
  // Handed over straight from the job: queued behind the jobs still waiting,
  // the first files would complete only when the last ones do. The main
  // queue keeps the order, so the document gets the asset before the
  // progress that counts it, and both before the import's completion.
  postAsset(asset);
  report(nullptr);
}

void VQAssetImporter::postAsset(const std::shared_ptr<VQAsset> &asset) {
  const std::shared_ptr<HandOver> handOver = handOver_;
  {
    std::lock_guard guard(handOver->lock);
    handOver->assets.append(asset);
    // One hand-over already queued takes this asset too.
    if (handOver->assets.size() > 1) return;
  }
  const auto context = context_;
  VQOperationQueue::mainQueue().addOperation([handOver, context] {
    QList<std::shared_ptr<VQAsset>> assets;
    {
      std::lock_guard guard(handOver->lock);
      assets.swap(handOver->assets);
    }
    VQDocumentProtocol *doc = context ? context->doc() : nullptr;
    if (!doc || assets.isEmpty()) return;
    QVariantList list;
    for (const std::shared_ptr<VQAsset> &done : std::as_const(assets)) list.append(QVariant::fromValue(done));
    doc->updateAssets({
        {QStringLiteral("AssetList"), list},
        {QStringLiteral("title"), QStringLiteral("Import Assets")},
        {QStringLiteral("redraw"), true},
        {QStringLiteral("undo"), false},
    });
  });
}

void VQAssetImporter::report(const Failure *failure) {
  QVariantMap progress;
  {
    std::lock_guard guard(lock_);
    progress = {{QStringLiteral("importer"), quintptr(this)},
                {QStringLiteral("done"), done_},
                {QStringLiteral("total"), total_}};
  }
  const std::optional<Failure> failed = failure ? std::optional<Failure>(*failure) : std::nullopt;
  const auto context = context_;
  VQOperationQueue::mainQueue().addOperation([context, progress, failed] {
    VQDocumentProtocol *doc = context ? context->doc() : nullptr;
    if (!doc) return;
    auto &center = VQNotificationCenter::defaultCenter();
    if (failed)
      center.post(VQImportDidFailNotification, doc,
                  {{QStringLiteral("url"), failed->url}, {QStringLiteral("reason"), failed->reason}});
    center.post(VQImportDidProgressNotification, doc, progress);
  });
}
