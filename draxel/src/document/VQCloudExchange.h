#pragma once
// The cloud exchange's interfaces between a project and the panes that take
// part in it: the assistant that talks to the cloud container, the import
// window, and what that window asks of the project.
#include <QByteArray>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

// The cloud assistant: what the document asks of the cloud exchange.
class VQCloudAssistant {
public:
  virtual ~VQCloudAssistant() = default;
  virtual void updateProjectFromJSONData(const QByteArray &data) = 0;
  // Brings the assistant's list up to date first.
  virtual QVariantList itemsToImport() = 0;
  // Calls back on the main thread with success and the downloaded items.
  virtual void downloadItems(const QVariantList &items, const QUrl &folder,
                             std::function<void(bool, const QVariantList &)> completion) = 0;
  virtual void removeItemsFromCloud(const QVariantList &items) = 0;
};

// The cloud import window.
class VQCloudImportWindow {
public:
  virtual ~VQCloudImportWindow() = default;
  virtual void setItemsForImport(const QVariantList &items) = 0;
  virtual void showWindow() = 0;
  virtual bool isVisible() const = 0;
  virtual void hideItem(const QVariantMap &item) = 0;
  virtual void hideProgress() = 0;
  virtual void closeWindow() = 0;
};

// What the import window asks of the project: the chosen items downloaded
// into the folder, or dropped from the cloud.
class VQCloudImportDelegate {
public:
  virtual ~VQCloudImportDelegate() = default;
  virtual void downloadItems(const QVariantList &items, const QUrl &folder) = 0;
  virtual void removeSyncItems(const QVariantList &items) = 0;
};
