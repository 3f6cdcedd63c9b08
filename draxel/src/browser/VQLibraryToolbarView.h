#pragma once
// The strip of controls above the library pane: command (gear) menu, import,
// export, cloud sync, grid or list, tree view, thumbnail size, story path,
// selection info, search, media-type filter, and the progress of imports and
// pictures. It hides what does not fit; the pane sets contents and states.

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSlider>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

class QFrame;
class QMenu;
class QVBoxLayout;

class VQLibraryToolbarView : public QWidget {
  Q_OBJECT
public:
  explicit VQLibraryToolbarView(QWidget *parent = nullptr);

  bool iconMode() const { return iconMode_; }
  void setIconMode(bool iconMode) { iconMode_ = iconMode; }
  // Shows what fits, most wanted first; the slider only with the grid.
  void updateButtonVisibility();

  // The thumbnail size slider, in a small window beside the control.
  void showThumbnailPopover(QWidget *control);

  // The search field collapses to a narrow box while empty and unfocused.
  bool searchExpanded() const { return searchExpanded_; }
  void setSearchExpanded(bool expanded);

  // The media-type menu: ["all"] or any of "video", "audio", "image", "story group".
  void setTypeState(const QStringList &types);
  QStringList typeState() const;

  QToolButton *gearPopupButton, *importButton, *exportButton, *cloudSyncButton, *iconOrListButton,
      *treeOrLeafButton, *thumbnailSizeButton, *listsButton, *storyPathPopupButton, *filterButton;
  QLabel *infoLabel;
  QLineEdit *assetSearch;
  QFrame *thumbnailSizePopover;
  QSlider *thumbnailSlider;
  QProgressBar *progress;
  QMenu *typeMenu;

signals:
  // The user changed the media-type menu.
  void typeFilterChanged(const QStringList &types);

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void typeBoxToggled(QAction *box);
  void buildThumbnailPopover();

  bool iconMode_ = true;
  bool searchExpanded_ = false;
};

// Dismissible lines naming the files an import could not read.
class VQImportFailureList : public QWidget {
  Q_OBJECT
public:
  explicit VQImportFailureList(QWidget *parent = nullptr);
  // "Could not import %1: %2" with the file name and the reason.
  void addFailure(const QString &fileName, const QString &reason);
  QStringList messages() const;
  void dismissAll();
  // The rows of a file that has been imported since.
  void dismissFile(const QString &fileName);

private:
  QVBoxLayout *rows_;
};
