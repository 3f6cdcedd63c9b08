#pragma once
// Real engine libraries for story tests: nodes added under parents by id,
// each over a new asset with the given name, level and type (story levels get
// their engine group as object).

#include "library/VQObject.h"
#include "qstring_printing.h"

#include "vqbase/vq_library.h"
#include "vqtimeline/vq_timeline.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <ostream>

class LibraryBuilder {
public:
  // The node's id; the first node added is the root.
  QString add(const QString &parentId, const QString &name, const QString &level, const QString &type = QString(),
              const vq_sptr<zi_instance> &object = {});
  // Replaces a node's list of child ids as it is (for damaged libraries).
  void setChildren(const QString &id, const QStringList &children);
  // The node's asset with one more metadata entry.
  void setMeta(const QString &id, const char *key, const vq_sptr<zi_object> &value);
  void setObject(const QString &id, const vq_sptr<zi_instance> &object);
  // Makes the parent's object a timeline of one track that plays a clip of
  // each child used so far, one after the other, each `seconds` long.
  void use(const QString &parentId, const QString &childId, double seconds = 10);
  // A node whose asset is left out of the library.
  void dropAsset(const QString &id) { dropped_.append(id); }

  vq_sptr<zi_library> build() const;
  vq_sptr<zi_storynode> node(const QString &id) const { return nodes_.value(id); }
  vq_sptr<zi_asset> asset(const QString &id) const { return assets_.value(id); }

private:
  QString root_;
  QStringList order_;
  QStringList dropped_;
  QMap<QString, vq_sptr<zi_storynode>> nodes_;
  QMap<QString, vq_sptr<zi_asset>> assets_;
  QMap<QString, QList<std::pair<vq_sptr<zi_handle>, double>>> used_;
};

// A timeline of one track playing the handles one after the other.
vq_sptr<zi_timeline> timelineOfHandles(const QList<std::pair<vq_sptr<zi_handle>, double>> &handles);
vq_sptr<zi_array> engineArray(const QList<vq_sptr<zi_object>> &objects);

