#pragma once
// A project's settings: seven string values under fixed keys, the tables the
// format choices come from, and the engine dictionary stored in the project
// file. An instance is never edited: each change installs a new one.

#include "kit/VQVideoFormats.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class VQObject;

class VQProjectSettings {
public:
  VQProjectSettings() = default;
  explicit VQProjectSettings(QVariantMap settings) : dict_(std::move(settings)) {}
  // Every string entry of an engine dictionary; anything else gives no entries.
  explicit VQProjectSettings(const std::shared_ptr<VQObject> &object);

  static std::shared_ptr<VQProjectSettings> initWithSettings(QVariantMap settings);
  static std::shared_ptr<VQProjectSettings> initWithVQObject(const std::shared_ptr<VQObject> &object);
  static std::shared_ptr<VQProjectSettings> defaultSettings();
  // The default settings as a plain map (what defaultSettings() holds).
  static QVariantMap defaultDict();
  // Settings read from a package laid over the defaults: only non-empty
  // texts replace a default, so a damaged or older file still gives seven.
  static std::shared_ptr<VQProjectSettings> overDefaults(const std::shared_ptr<VQObject> &stored);
  // A structure in either form ("Show • Scene • Shot" or "Show/Scene/Shot")
  // as the story reads it: "/"-separated, beginning with "Project/".
  static QString normalizedStructure(const QString &text);

  // The seven keys in their fixed order.
  static const QStringList &keys();
  static bool containsKey(const QString &key);

  static const QVariantMap &videoFrameRateTable() { return VQVideoFrameRateTable(); }
  static QStringList videoFrameRateStrings() { return VQVideoFrameRateStrings(); }
  static const QVariantMap &videoResolutionTable() { return VQVideoResolutionTable(); }
  static QStringList audioFormatStrings();
  static QStringList storyStructureStrings();

  const QVariantMap &dict() const { return dict_; }
  // A new engine dictionary of exactly the seven settings, all strings.
  std::shared_ptr<VQObject> vqdict() const;

private:
  QVariantMap dict_;
};

inline const QString kVQProjectTitle = QStringLiteral("project.title");
inline const QString kVQProjectVideoFormat = QStringLiteral("project.video.format");
inline const QString kVQProjectVideoFrameRate = QStringLiteral("project.video.frameRate");
inline const QString kVQProjectAudioFormat = QStringLiteral("project.audio.format");
inline const QString kVQProjectStructure = QStringLiteral("project.structure");
inline const QString kVQProjectScreenplayPath = QStringLiteral("project.screenplay.path");
inline const QString kVQProjectFormatNextClip = QStringLiteral("project.format.next.clip");
