/*
 * Holds a project tree and converts it to and from UTF-8 JSON. Reading runs from readFromPath
 * through readFromData into updateWithProjectTree, and writing from writeToPath through
 * dataOfType. Unreadable text leaves the document without a tree, and writing then fails before
 * the target file is touched.
 */
#include "browser/ZAProjectDocument.h"

#include "document/VQDocumentController.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QtDebug>

VQDocumentError ZAUnknownTypeError(const QString &typeName) {
  return VQDocumentError{QStringLiteral("NSOSStatusErrorDomain"), -4,
                         QStringLiteral("Documents of the type \"%1\" are not supported here.").arg(typeName)};
}

const QString &ZAProjectDocument::typeName() { return VQDocumentController::CloudProjectType; }

const QString &ZAProjectDocument::extension() {
  static const QString name = QStringLiteral("zacloudproj");
  return name;
}

std::unique_ptr<ZAProjectDocument> ZAProjectDocument::initWithJSONString(const QString &text) {
  return std::make_unique<ZAProjectDocument>(ProjectTree::initWithJSONString(text));
}

void ZAProjectDocument::updateWithProjectTree(std::shared_ptr<ProjectTree> tree) {
  const std::lock_guard<std::mutex> hold(lock_);
  // Callers that already fetched the former tree keep it alive through their own pointer.
  tree_ = std::move(tree);
}

std::shared_ptr<ProjectTree> ZAProjectDocument::getProjectTree() const {
  // The lock covers copying the pointer, not later use of the tree.
  const std::lock_guard<std::mutex> hold(lock_);
  return tree_;
}

std::optional<QByteArray> ZAProjectDocument::dataOfType(const QString &type, VQDocumentError *error) const {
  // An unknown type and a missing tree both end up null here; the error below tells them apart.
  const std::shared_ptr<ProjectTree> tree = type == typeName() ? getProjectTree() : nullptr;
  if (tree) return tree->generateJSONData();
  if (error) {
    *error = ZAUnknownTypeError(type);
    if (type == typeName()) error->message = QStringLiteral("The project file holds no readable tree.");
  }
  return std::nullopt;
}

bool ZAProjectDocument::readFromData(const QByteArray &data, const QString &type, VQDocumentError *error) {
  if (type != typeName()) {
    if (error) *error = ZAUnknownTypeError(type);
    return false;
  }
  // Stateless makes a character cut off at the end of the data an error instead of a remainder
  // awaiting more input.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // The conversion runs when the result is assigned to a QString, so hasError means something only
  // after this line.
  const QString text = utf8.decode(data);
  if (utf8.hasError()) {
    qWarning("Error initializing document from JSON: the text is not UTF-8");
    // Without this the previous tree would remain, and a later write would put it over the
    // unreadable file.
    updateWithProjectTree(nullptr);
    return true;
  }
  updateWithProjectTree(ProjectTree::initWithJSONString(text));
  return true;
}

bool ZAProjectDocument::readFromPath(const QString &path, VQDocumentError *error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = VQDocumentError{QStringLiteral("Velmora"), 2, file.errorString()};
    return false;
  }
  return readFromData(file.readAll(), typeName(), error);
}

bool ZAProjectDocument::writeToPath(const QString &path, VQDocumentError *error) const {
  const std::optional<QByteArray> data = dataOfType(typeName(), error);
  if (!data) return false;
  QSaveFile file(path);
  // QSaveFile replaces the target only on commit, so a short write leaves the old file in place.
  if (file.open(QIODevice::WriteOnly) && file.write(*data) == data->size() && file.commit()) return true;
  if (error) *error = VQDocumentError{QStringLiteral("Velmora"), 3, file.errorString()};
  return false;
}
