#pragma once
// The project file shared with the companion application: the story tree as
// UTF-8 JSON in one plain file, replaced atomically when written. The tree is
// swapped whole under a lock, so the exchange's writer thread and the main
// thread can share one document.

#include "browser/ProjectTree.h"
#include "kit/VQPackageDocument.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

// The answer to a document asked for a type it does not know.
VQDocumentError ZAUnknownTypeError(const QString &typeName);

class ZAProjectDocument {
public:
  static const QString &typeName();
  static const QString &extension(); // "zacloudproj"

  ZAProjectDocument() = default;
  explicit ZAProjectDocument(std::shared_ptr<ProjectTree> tree) : tree_(std::move(tree)) {}
  static std::unique_ptr<ZAProjectDocument> initWithJSONString(const QString &text);

  void updateWithProjectTree(std::shared_ptr<ProjectTree> tree);
  // Null while the document holds no tree (its file did not parse).
  std::shared_ptr<ProjectTree> getProjectTree() const;

  // The tree's JSON for the project type; none (and an error) for another
  // type or while there is no tree, so an unparsed file is never replaced by
  // nothing.
  std::optional<QByteArray> dataOfType(const QString &type, VQDocumentError *error = nullptr) const;
  // Text that is not UTF-8 or not JSON still reads (true), leaving no tree.
  bool readFromData(const QByteArray &data, const QString &type, VQDocumentError *error = nullptr);

  bool readFromPath(const QString &path, VQDocumentError *error = nullptr);
  bool writeToPath(const QString &path, VQDocumentError *error = nullptr) const;

private:
  mutable std::mutex lock_;
  std::shared_ptr<ProjectTree> tree_;
};
