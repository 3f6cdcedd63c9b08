#pragma once
// The player's picture: one rendered sample, or up to four side by side in
// fixed layouts, zoomed or fitted, shifted by a centre offset, with the
// display's colour adaptation, and the active on-screen control over it.
// It draws into a native GL window of its own laid over this widget, so a
// repaint elsewhere in the project window never composes the whole window.
// The playback clock draws and swaps each frame on its own thread; stills,
// exposes and changes of size draw on the GUI thread. The GL lock serialises
// both, and is always taken before the lock on the samples.

#include "viewer/VQViewerPrograms.h"
#include "viewer/zi_vwr_sample.h"

#include "vqbase/vq_array.h"
#include "vqbase/vq_ycbcr_planes.h"

#include <QOpenGLExtraFunctions>
#include <QImage>
#include <QWidget>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class QOffscreenSurface;
class QOpenGLContext;
class VQViewerOnScreenControl;
class VQViewerSurface;

class VQViewerBase : public QWidget, protected QOpenGLExtraFunctions {
  Q_OBJECT
public:
  static constexpr int kLayoutCount = 6;
  explicit VQViewerBase(QWidget *parent = nullptr);
  ~VQViewerBase() override;

  // Samples: the first one (playback), or the whole array (stills).
  vq_sptr<zi_vwr_sample> sample() const;
  void setSample(const vq_sptr<zi_vwr_sample> &sample);
  vq_sptr<zi_array> samples() const;
  void setSamples(const vq_sptr<zi_array> &samples);

  float zoom() const;
  void setZoom(float zoom);
  bool fit() const;
  void setFit(bool fit);
  uint64_t config() const { return config_.load(); }
  // Layouts 0 to 5; refused during playback and above 5.
  void setConfig(uint64_t config);
  int64_t displayMode() const { return displayMode_; }
  void setDisplayMode(int64_t mode);
  QPointF center() const { return center_; }
  void setCenter(const QPointF &center);
  QSizeF format() const;
  void setFormat(const QSizeF &format);
  QRectF selectionRect() const;
  void setSelectionRect(const QRectF &rect);
  double viewerInset() const { return viewerInset_; }
  void setViewerInset(double inset) { viewerInset_ = inset; }
  bool isInPlaybackMode() const { return inPlaybackMode_.load(); }
  void setInPlaybackMode(bool playing) { inPlaybackMode_.store(playing); }
  bool shouldDraw() const { return shouldDraw_.load(); }
  void setShouldDraw(bool draw) { shouldDraw_.store(draw); }
  VQViewerOnScreenControl *activeOSC() const { return activeOSC_; }
  void setActiveOSC(VQViewerOnScreenControl *control);

  // The largest picture of the format's aspect inside the view less the inset.
  QSizeF viewingSize() const;
  // The picture's size on screen in device pixels in the one-picture layout,
  // fitted or zoomed; empty before the view has a size or in other layouts.
  QSizeF shownPictureSize() const;
  // Takes the picture's window off the screen (what lies under it shows) or puts it back.
  void setPictureHidden(bool hidden);
  void hideOSC();
  void unhideOSC();
  bool oscIsHidden() const { return hideOSC_; }
  void updateOSC();
  void updateZoomMatrix();
  // From any thread: draws a new sample now, on the calling thread, when the
  // picture's window is on screen; else at its next expose.
  // True when it drew and swapped.
  bool drawNow();
  // The picture as the last draw showed it, drawn again off screen (GUI thread).
  QImage grabFramebuffer();
  // The viewer's GL context; made current with the GL lock held (makeCurrent
  // takes it, doneCurrent gives it back). isValid: GL is prepared.
  QOpenGLContext *context() const { return context_; }
  bool isValid() const { return glReady_; }
  void makeCurrent();
  void doneCurrent();
  // The display's profile changed: read it again and redraw.
  void colorProfileChanged();

  // What drawing uses, for tests and the on-screen controls.
  std::array<float, 9> zoomMatrix() const;
  std::array<float, 9> adaptationMatrix() const { return adaptImat_; }
  QSizeF viewportSize() const { return viewportSize_; }
  // Samples a layout can show: 1, 2, 2, 4, 1, 1.
  static int layoutCapacity(uint64_t config);
  // Reads the display profile (ICC bytes, empty when none) and sets the
  // adaptation; false when it was unusable and sRGB was assumed.
  bool prepareColorProfile(const QByteArray &iccData);
  // Whether the last profile read was usable (else sRGB stands in).
  bool profileUsable() const { return profileUsable_; }

signals:
  // After each picture drawn and swapped, on the drawing thread.
  void frameSwapped();
  void framePresented();
  // First thing in destruction: a player drawing into this viewer from its
  // clock's thread stops before the viewer is gone.
  void aboutToBeDestroyed();

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;

private:
  // GUI thread, once the picture's window is first on screen.
  bool initializeGL();
  void surfaceExposed(bool exposed);
  // Draws the samples into the window and swaps: false when it is not on screen.
  bool drawToWindow(bool recomputePlacement);
  // The viewport in device pixels.
  QSize viewportPixels() const;
  void drawSamples(const vq_sptr<zi_array> &samples);
  // Converts and scales decoded planes in the quad at offset; false when they have no pixels.
  // But in the window box `hole`, which the caller draws over whole.
  bool drawPlanes(const vq_ycbcr::planes &planes, const std::array<float, 9> &zoom, const void *offset,
                  const std::optional<std::array<GLint, 4>> &hole);
  // The picture's colours (linear sRGB) to the display's, rows.
  std::array<float, 9> displayMatrix() const;
  VQViewerPrograms::Display pictureDisplay() const;
  void buildLayouts();
  void buildPrograms();
  // Makes the program drawing textures current with the view's uniforms.
  void usePictureProgram(GLuint program, const std::array<float, 9> &zoom);
  // The sample's drawn picture (or the black under none) in its quad.
  void drawPicture(zi_vwr_sample &sample, const std::array<float, 9> &zoom, const void *offset);
  void scheduleUpdate();

  mutable std::recursive_mutex samplesLock_;
  vq_sptr<zi_array> samples_;
  QSizeF viewportSize_;
  std::array<GLuint, kLayoutCount> vao_{};
  std::array<GLuint, kLayoutCount> vbo_{};
  GLuint ebo_ = 0;
  GLuint program_ = 0; // draws textures
  std::unique_ptr<VQViewerPrograms> viewerPrograms_;
  GLuint bgtex_ = 0;
  vq_ycbcr::plane_textures planeTextures_;
  mutable std::mutex zoomLock_;
  float zoom_ = 1.0f;
  bool fit_ = false;
  std::array<float, 9> adaptImat_{};
  std::array<float, 2> adaptWhite_{};
  std::array<float, 9> zoomMatrix_{1, 0, 0, 0, 1, 0, 0, 0, 1};
  bool hideOSC_ = false;
  std::atomic<bool> inPlaybackMode_{false};
  std::atomic<bool> shouldDraw_{false};
  std::atomic<uint64_t> config_{0};
  int64_t displayMode_ = 0;
  VQViewerOnScreenControl *activeOSC_ = nullptr;
  double viewerInset_ = 0;
  QPointF center_;
  mutable std::mutex formatLock_;
  QSizeF format_{1920, 1080};
  QRectF selectionRect_;
  std::atomic<bool> updatePending_{false};
  VQViewerSurface *surface_ = nullptr; // owned by its container
  QWidget *container_ = nullptr;
  QOpenGLContext *context_ = nullptr;
  QOffscreenSurface *offscreen_ = nullptr; // grabs while the window is off screen
  std::recursive_mutex glLock_;
  std::atomic<bool> exposed_{false};
  std::atomic<double> pixelRatio_{1.0};
  std::atomic<bool> glReady_{false};
  bool profileUsable_ = false;
  QPointer<QWindow> profileWindow_; // whose screen changes re-read the profile
};
