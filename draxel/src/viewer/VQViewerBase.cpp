/*
 * Shows samples as textured quads in a native window embedded in a widget, using its own OpenGL
 * context. Changes of zoom, fit, centre or layout are turned into zoomMatrix_, while new samples
 * set shouldDraw_; drawing then runs from scheduleUpdate on the widget's thread or from drawNow on
 * the caller's, and both go through drawToWindow to drawSamples. There a sample's planes are drawn
 * by drawPlanes and its texture by drawPicture. GL objects are made by initializeGL on the first
 * expose or grab. glLock_ covers use of the context, and samples, zoom and format have locks of
 * their own.
 */
#include "viewer/VQViewerBase.h"

#include "viewer/VQDisplayProfile.h"
#include "viewer/VQGLSharing.h"
#include "viewer/VQViewerPrograms.h"
#include "viewer/VQViewerEncoding.h"
#include "viewer/VQViewerOnScreenControl.h"
#include "viewer/VQViewerSurface.h"

#include "vqbase/vq_data.h"
#include "vqbase/vq_gl.h"
#include "vqbase/vq_icc.h"

#include <QApplication>
#include <QFile>
#include <QMetaObject>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace {
// Sampler and texture sides beyond this make no texture.
constexpr double kMaxSide = 16384;

// CIE XYZ relative to the D50 white to linear sRGB.
constexpr double kXyzD50ToSrgb[9] = {3.134112,   -1.617392, -0.4906334, -0.9787873, 1.91628,
                                     0.03345471, 0.07198305, -0.2289858, 1.405385};
// The x and y chromaticity of the D50 white, handed to the picture program as wtpt_x and wtpt_y.
constexpr float kD50White[2] = {0.34570292f, 0.35853753f};
// Linear sRGB (D65) to CIE XYZ relative to D50 (Bradford-adapted).
constexpr double kSrgbToXyzD50[9] = {0.4360747, 0.3850649, 0.1430804, 0.2225045, 0.7168786,
                                     0.0606169, 0.0139322, 0.0971045, 0.7141733};
// Rec. 709 luminance of display colours, as the picture program's grey mode.
constexpr float kLumaWeights[3] = {0.2126f, 0.7152f, 0.0722f};

// Quads of a layout as (x0, x1, y0, y1); layouts 4 and 5 sample in pixels.
struct Quad {
  float x0, x1, y0, y1;
};
// One entry of quads per picture that the layout can show, in clip coordinates from -1 to 1 before
// the zoom matrix is applied.
struct Layout {
  std::vector<Quad> quads;
  float s, t; // texture coordinate extents
};
// The index is not checked here: callers compare it with kLayoutCount or pass config_, which
// setConfig keeps in range. The table is built once, so the references returned stay valid.
const Layout &layoutAt(int index) {
  static const Layout layouts[VQViewerBase::kLayoutCount] = {
      {{{-1, 1, -1, 1}}, 1, 1},
      {{{-1, 0, -0.5f, 0.5f}, {0, 1, -0.5f, 0.5f}}, 1, 1},
      {{{-0.5f, 0.5f, 0, 1}, {-0.5f, 0.5f, -1, 0}}, 1, 1},
      {{{-1, -0.4f, 0.21f, 0.81f}, {-1, -0.01f, -0.799f, 0.2f}, {0.01f, 1, -0.799f, 0.2f}, {0.4f, 1, 0.21f, 0.81f}},
       1,
       1},
      {{{-1, 1, -1, 1}}, 1280, 720},
      {{{-1, 1, -1, 1}}, 1920, 1080},
  };
  return layouts[index];
}

// The window pixels (x, y, width, height) whose centres fall in the box of
// the sample's picture drawn over its planes, as a quad over the box would
// cover them: their filtered reads stay inside what was drawn round it.
std::optional<std::array<GLint, 4>> windowBoxOver(const zi_vwr_sample &sample, const Quad &quad,
                                                  const std::array<float, 9> &zoom, QSize pixels) {
  // Gives nothing when the box or the sampler's picture is empty; the caller then draws the planes
  // over the whole quad.
  const vq_recti box = sample.over, drawn = sample.sampler ? sample.sampler->_rect() : vq_recti{};
  if (box.width <= 0 || box.height <= 0 || drawn.width <= 0 || drawn.height <= 0) return {};
  // Applies one axis of the zoom matrix and maps clip space to pixels: with scale 1, shift 0 and a
  // side of 1920, -1 becomes 0 and 1 becomes 1920.
  const auto window = [](float ndc, float scale, float shift, int side) { return (scale * ndc + shift + 1) * 0.5 * side; };
  const double left = window(quad.x0, zoom[0], zoom[2], pixels.width());
  const double right = window(quad.x1, zoom[0], zoom[2], pixels.width());
  const double bottom = window(quad.y0, zoom[4], zoom[5], pixels.height());
  const double top = window(quad.y1, zoom[4], zoom[5], pixels.height());
  const auto at = [](double from, double to, double part) { return from + (to - from) * part; };
  const double x0 = at(left, right, double(box.x) / drawn.width);
  const double x1 = at(left, right, double(box.x + box.width) / drawn.width);
  const double y0 = at(bottom, top, double(box.y) / drawn.height);
  const double y1 = at(bottom, top, double(box.y + box.height) / drawn.height);
  // Pixel n has its centre at n + 0.5. For edges 10.25 and 20.75, first gives ceil(9.75) = 10 and
  // end gives floor(20.25) + 1 = 21, so pixels 10 to 20 are taken. Taking the minimum and maximum
  // copes with edges in either order.
  const auto first = [](double a, double b) { return std::ceil(std::min(a, b) - 0.5); };
  const auto end = [](double a, double b) { return std::floor(std::max(a, b) - 0.5) + 1; };
  const double sx = first(x0, x1), ex = end(x0, x1), sy = first(y0, y1), ey = end(y0, y1);
  // Written as a negated test so that NaN fails it too; the sum is finite only if none of its four
  // terms is infinite or NaN.
  if (!(ex > sx && ey > sy) || !std::isfinite(sx + ex + sy + ey)) return {};
  // Clamped while still a double, since converting a value outside the range of GLint is
  // undefined.
  const auto clamped = [](double v) { return GLint(std::clamp(v, -16384.0, 16384.0)); };
  return std::array<GLint, 4>{clamped(sx), clamped(sy), clamped(ex - sx), clamped(ey - sy)};
}

// The window pixels round a box, as up to four scissor boxes.
struct Bands {
  std::array<std::array<GLint, 4>, 4> boxes{};
  int count = 0;
};
// For a window of 100 by 50 and a box at (20, 10) of 30 by 20, the bands are 100 by 10 below, 100
// by 20 above, 20 by 20 to the left and 50 by 20 to the right. They don't overlap, and together
// with the box they fill the window.
Bands bandsAround(const std::array<GLint, 4> &box, QSize pixels) {
  const GLint w = pixels.width(), h = pixels.height();
  // The far edge is clamped to no less than the near one, so sizes don't go negative. A box wholly
  // outside the window shrinks to nothing and the bands cover the whole window.
  const GLint x0 = std::clamp(box[0], 0, w), x1 = std::clamp(box[0] + box[2], x0, w);
  const GLint y0 = std::clamp(box[1], 0, h), y1 = std::clamp(box[1] + box[3], y0, h);
  Bands bands;
  for (const std::array<GLint, 4> &band : {std::array<GLint, 4>{0, 0, w, y0}, std::array<GLint, 4>{0, y1, w, h - y1},
                                           std::array<GLint, 4>{0, y0, x0, y1 - y0},
                                           std::array<GLint, 4>{x1, y0, w - x1, y1 - y0}})
    if (band[2] > 0 && band[3] > 0) bands.boxes[size_t(bands.count++)] = band;
  return bands;
}

// A resource that cannot be opened gives empty text, the same as an empty one.
QByteArray resourceText(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

VQViewerBase::VQViewerBase(QWidget *parent) : QWidget(parent) {
  // Before the first GL context, which shares the global one.
  VQGLSharing::shareWithEngine();
  // The playback clock's thread draws with the context made here.
  QCoreApplication::setAttribute(Qt::AA_DontCheckOpenGLContextThreadAffinity);
  setMinimumSize(64, 36);
  // The picture's window covers the widget: nothing of its own to paint.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  // Without a GL-capable platform (offscreen) there is no window to draw in.
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
    // Where no surface is made, initializeGL and drawToWindow return false, and paintEvent fills
    // the widget itself.
    surface_ = new VQViewerSurface;
    surface_->onExpose = [this](bool exposed) { surfaceExposed(exposed); };
    surface_->onResize = [this] { scheduleUpdate(); };
    // The container takes ownership of the surface, which is why the destructor deletes the
    // context and the offscreen surface but not surface_.
    container_ = QWidget::createWindowContainer(surface_, this);
    container_->setAttribute(Qt::WA_TransparentForMouseEvents);
    container_->setFocusPolicy(Qt::NoFocus);
    auto *fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(container_);
  }
  updateZoomMatrix();
}

// The signal goes out first, while the viewer and its context can still be used. GL names can be
// deleted only with their context current, so that comes before the context is deleted.
VQViewerBase::~VQViewerBase() {
  emit aboutToBeDestroyed();
  if (glReady_) {
    makeCurrent();
    glDeleteVertexArrays(kLayoutCount, vao_.data());
    glDeleteBuffers(kLayoutCount, vbo_.data());
    glDeleteBuffers(1, &ebo_);
    glDeleteProgram(program_);
    viewerPrograms_->release(*this);
    glDeleteTextures(1, &bgtex_);
    planeTextures_.release();
    doneCurrent();
  }
  glReady_ = false;
  delete context_;
  delete offscreen_;
}

// Takes glLock_ and returns with it held, even when there is no context, so each call needs a
// matching doneCurrent. The window is the target while it is exposed and has a platform handle;
// otherwise the offscreen surface stands in.
void VQViewerBase::makeCurrent() {
  glLock_.lock();
  if (!context_) return;
  QSurface *target = exposed_ && surface_ && surface_->handle() ? static_cast<QSurface *>(surface_) : offscreen_;
  if (target) context_->makeCurrent(target);
}

void VQViewerBase::doneCurrent() {
  // Another context may have been made current in the meantime; that one is left alone.
  if (context_ && QOpenGLContext::currentContext() == context_) context_->doneCurrent();
  glLock_.unlock();
}

// Can be called repeatedly: once glReady_ is set it returns at once, and after a failed attempt it
// starts afresh. It returns with no context current, so callers make it current themselves.
bool VQViewerBase::initializeGL() {
  if (glReady_) return true;
  if (!surface_) return false;
  std::lock_guard lock(glLock_);
  // Tested again under the lock, because another thread may have finished the work while this one
  // waited.
  if (glReady_) return true;
  // Left over from an earlier attempt that failed.
  delete context_;
  delete offscreen_;
  context_ = new QOpenGLContext;
  context_->setFormat(surface_->format());
  context_->setShareContext(QOpenGLContext::globalShareContext());
  // Prepared off screen: a grab or a control may need GL before the window is up.
  offscreen_ = new QOffscreenSurface(surface_->screen());
  offscreen_->setFormat(surface_->format());
  offscreen_->create();
  if (!context_->create() || !context_->makeCurrent(offscreen_)) {
    std::fputs("viewer: no GL context; nothing will be shown\n", stderr);
    delete context_;
    context_ = nullptr;
    return false;
  }
  // Resolves the GL functions for the current context, so no GL call may come before it.
  initializeOpenGLFunctions();
  prepareColorProfile(VQDisplayProfile::rootWindowProfile());
  // Read again when the display's profile is set, replaced or removed.
  if (VQDisplayProfileWatcher *watcher = VQDisplayProfileWatcher::shared())
    connect(watcher, &VQDisplayProfileWatcher::profileChanged, this, &VQViewerBase::colorProfileChanged,
            Qt::UniqueConnection);
  QWindow *handle = window()->windowHandle();
  // Remembering the window keeps a second attempt from connecting to it twice;
  // Qt::UniqueConnection does not work with lambdas.
  if (handle && handle != profileWindow_) {
    profileWindow_ = handle;
    connect(handle, &QWindow::screenChanged, this, [this] { colorProfileChanged(); });
  }
  buildPrograms();
  glActiveTexture(GL_TEXTURE0);
  // A single black texel, which drawPicture stretches over the quad of a sample that has no
  // texture.
  glGenTextures(1, &bgtex_);
  glBindTexture(GL_TEXTURE_2D, bgtex_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  const float black[4] = {0, 0, 0, 1};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 1, 1, 0, GL_RGBA, GL_FLOAT, black);
  glBindTexture(GL_TEXTURE_2D, 0);
  buildLayouts();
  if (activeOSC_) activeOSC_->prepareOpenGL();
  context_->doneCurrent();
  // Set only after everything above exists, since drawToWindow and the destructor rely on it.
  glReady_ = true;
  return true;
}

// The flag is stored before drawing, because drawToWindow refuses to draw while exposed_ is false.
// The lock is released first, as initializeGL and drawToWindow take it themselves.
void VQViewerBase::surfaceExposed(bool exposed) {
  {
    std::lock_guard lock(glLock_);
    exposed_ = exposed;
  }
  if (exposed && initializeGL()) drawToWindow(true);
}

// How many samples a layout can show: 4 for layout 3, and 0 for a number out of range.
int VQViewerBase::layoutCapacity(uint64_t config) {
  return config < kLayoutCount ? int(layoutAt(int(config)).quads.size()) : 0;
}

vq_sptr<zi_vwr_sample> VQViewerBase::sample() const {
  std::lock_guard lock(samplesLock_);
  return vq_query<zi_vwr_sample>(samples_ && samples_->_count() ? samples_->_items()[0] : nullptr);
}

// Replaces the whole array by one holding just this sample, or by an empty one for null. It marks
// the view for drawNow but schedules no redraw itself.
void VQViewerBase::setSample(const vq_sptr<zi_vwr_sample> &sample) {
  std::lock_guard lock(samplesLock_);
  // sample() locks samplesLock_ again on this thread, so that mutex has to be recursive.
  if (this->sample() == sample) return;
  zi_object *item = sample.get();
  samples_ = zi_array::create(&item, item ? 1 : 0);
  shouldDraw_ = true;
}

vq_sptr<zi_array> VQViewerBase::samples() const {
  std::lock_guard lock(samplesLock_);
  return samples_;
}

void VQViewerBase::setSamples(const vq_sptr<zi_array> &samples) {
  std::lock_guard lock(samplesLock_);
  // Arrays are compared by identity: one changed in place and set again is not noticed here.
  if (samples_ == samples) return;
  samples_ = samples;
  shouldDraw_ = true;
}

float VQViewerBase::zoom() const {
  std::lock_guard lock(zoomLock_);
  return zoom_;
}

// While fit is on, updateZoomMatrix writes the fitted scale over the value set here. The lock is
// released before that call, which takes it itself.
void VQViewerBase::setZoom(float zoom) {
  {
    std::lock_guard lock(zoomLock_);
    if (zoom_ == zoom) return;
    zoom_ = zoom;
  }
  updateZoomMatrix();
  updateOSC();
}

bool VQViewerBase::fit() const {
  std::lock_guard lock(zoomLock_);
  return fit_;
}

// Because zoom_ follows the fitted scale, turning fit off in layout 0 leaves the picture at the
// size it had.
void VQViewerBase::setFit(bool fit) {
  {
    std::lock_guard lock(zoomLock_);
    if (fit_ == fit) return;
    fit_ = fit;
  }
  updateZoomMatrix();
  updateOSC();
}

// The range test protects the later uses of config_ as an index into the layouts and vertex
// arrays. During playback the layout stays as it is.
void VQViewerBase::setConfig(uint64_t config) {
  if (isInPlaybackMode() || config >= kLayoutCount || config_.load() == config) return;
  config_.store(config);
  updateZoomMatrix();
}

void VQViewerBase::setDisplayMode(int64_t mode) {
  if (displayMode_ == mode) return;
  displayMode_ = mode;
  scheduleUpdate();
}

void VQViewerBase::setCenter(const QPointF &center) {
  if (center_ == center) return;
  center_ = center;
  updateZoomMatrix();
  updateOSC();
}

QSizeF VQViewerBase::format() const {
  std::lock_guard lock(formatLock_);
  return format_;
}

// Stores the size alone; the placement follows at the next updateZoomMatrix, for instance in a
// scheduled redraw.
void VQViewerBase::setFormat(const QSizeF &format) {
  std::lock_guard lock(formatLock_);
  format_ = format;
}

QRectF VQViewerBase::selectionRect() const {
  std::lock_guard lock(formatLock_);
  return selectionRect_;
}

void VQViewerBase::setSelectionRect(const QRectF &rect) {
  std::lock_guard lock(formatLock_);
  selectionRect_ = rect;
}

// Layout 0 is asked for because centre and manual zoom apply only there; setConfig refuses during
// playback. The previous control is not deleted.
void VQViewerBase::setActiveOSC(VQViewerOnScreenControl *control) {
  if (activeOSC_ == control) return;
  activeOSC_ = control;
  updateOSC();
  setConfig(0);
}

// The largest size of the format's shape that fits the viewport, in points. The inset comes off
// both ends of the tighter side: 1920 by 1080 in a viewport of 1000 by 500 with an inset of 10
// gives a height of 480 and a width of 853.3. An empty format or viewport gives 0 by 0.
QSizeF VQViewerBase::viewingSize() const {
  const QSizeF f = format();
  const double vw = viewportSize_.width(), vh = viewportSize_.height();
  if (f.width() <= 0 || f.height() <= 0 || vw <= 0 || vh <= 0) return {0, 0};
  const double aspect = f.width() / f.height();
  const double inset = viewerInset_;
  if (vw / vh > aspect) {
    const double h = vh - 2 * inset;
    return {h * aspect, h};
  }
  const double w = vw - 2 * inset;
  return {w, w / aspect};
}

// In device pixels: 1920 by 1080 at zoom 0.5 is 960 by 540 points, and at a pixel ratio of 2 that
// is 1920 by 1080 again. Other layouts than 0 give an empty size.
QSizeF VQViewerBase::shownPictureSize() const {
  if (config_.load() != 0 || viewportSize_.isEmpty()) return {};
  const QSizeF points = fit() ? viewingSize() : format() * double(zoom());
  return points * pixelRatio_.load();
}

// With an empty viewport the previous matrix is kept, which avoids dividing by zero.
void VQViewerBase::updateZoomMatrix() {
  const double vw = viewportSize_.width(), vh = viewportSize_.height();
  if (vw <= 0 || vh <= 0) return;
  const QSizeF f = format();
  const uint64_t config = config_.load();
  float tx = 0, ty = 0;
  if (config == 0 && !center_.isNull()) {
    // Clip space is 2 wide across the viewport, so a centre 100 points to the right in a viewport
    // 800 wide becomes 0.25.
    tx = float(2 * center_.x() / vw);
    ty = float(2 * center_.y() / vh);
  }
  float sx, sy;
  std::lock_guard lock(zoomLock_);
  if (!fit_ && config == 0) {
    // At zoom 1 one unit of the format is one point. A format 1920 wide at zoom 0.5 in a viewport
    // 960 wide gives 0.5 * 2 = 1, the full width.
    sx = zoom_ * float(f.width() / vw);
    sy = zoom_ * float(f.height() / vh);
  } else {
    const QSizeF w = viewingSize();
    sx = float(w.width() / vw);
    sy = float(w.height() / vh);
    // While fitting the zoom reports the scale shown.
    if (fit_ && f.height() > 0) zoom_ = float(w.height() / f.height());
  }
  // Stored row by row, which is why the uploads to the programs ask for a transpose.
  zoomMatrix_ = {sx, 0, tx, 0, sy, ty, 0, 0, 1};
}

std::array<float, 9> VQViewerBase::zoomMatrix() const {
  std::lock_guard lock(zoomLock_);
  return zoomMatrix_;
}

// Gives the control the picture's placement in points. In its space the picture runs from -1 to 1
// vertically and from -a to a horizontally, and k is half the picture's height. For 1920 by 1080
// at zoom 0.5, centred in a viewport of 1200 by 800, s is 0.675 and k is 270, so the rectangle
// starts at (120, 130) and measures 960 by 540.
void VQViewerBase::updateOSC() {
  if (!activeOSC_) return;
  const double vw = viewportSize_.width(), vh = viewportSize_.height();
  const QSizeF f = format();
  if (vh <= 0 || f.height() <= 0) return;
  const double s = (!fit() && config_.load() == 0) ? (f.height() / vh) * zoom() : viewingSize().height() / vh;
  const double k = s * vh / 2;
  const double tx = center_.x() + vw / 2, ty = center_.y() + vh / 2;
  const double a = f.width() / f.height();
  activeOSC_->setViewerROI(QRectF(tx - a * k, ty - k, 2 * a * k, 2 * k));
  activeOSC_->setViewport(viewportSize_);
  activeOSC_->setViewTransform(QTransform(k, 0, 0, k, tx, ty));
}

void VQViewerBase::setPictureHidden(bool hidden) {
  if (container_) container_->setHidden(hidden);
}

void VQViewerBase::hideOSC() {
  if (!hideOSC_) {
    hideOSC_ = true;
    scheduleUpdate();
  }
  if (activeOSC_) activeOSC_->hide();
}

void VQViewerBase::unhideOSC() {
  if (hideOSC_) {
    hideOSC_ = false;
    scheduleUpdate();
  }
  if (activeOSC_) activeOSC_->show();
}

void VQViewerBase::scheduleUpdate() {
  // Any number of requests before the redraw give one redraw.
  if (updatePending_.exchange(true)) return;
  QMetaObject::invokeMethod(this, [this] {
    // Cleared before drawing, so a request that arrives during the draw queues another one.
    updatePending_ = false;
    drawToWindow(true);
  }, Qt::QueuedConnection);
}

// Draws on the calling thread with the placement last computed. If drawing fails, shouldDraw_
// stays set, since drawSamples is what clears it, and the next call tries again.
bool VQViewerBase::drawNow() { return shouldDraw_ && drawToWindow(false); }

// Fractions are cut off: 801 points at a ratio of 1.5 make 1201 pixels.
QSize VQViewerBase::viewportPixels() const {
  const double ratio = pixelRatio_.load();
  return {int(viewportSize_.width() * ratio), int(viewportSize_.height() * ratio)};
}

bool VQViewerBase::drawToWindow(bool recomputePlacement) {
  {
    std::lock_guard lock(glLock_);
    if (!glReady_ || !exposed_ || !surface_ || !surface_->handle()) return false;
    if (!context_->makeCurrent(surface_)) return false;
    if (recomputePlacement) updateZoomMatrix();
    // On some platforms the window's framebuffer is not number 0, so the context is asked for it.
    glBindFramebuffer(GL_FRAMEBUFFER, context_->defaultFramebufferObject());
    drawSamples(samples());
    context_->swapBuffers(surface_);
    context_->doneCurrent();
  }
  // Sent after the lock is released and on the thread that drew, so a slot may draw or take the
  // lock from another thread without blocking on this frame. A failed draw sends neither signal.
  emit framePresented();
  emit frameSwapped();
  return true;
}

// Works before the window is exposed, as makeCurrent falls back to the offscreen surface. Returns
// a null image when GL cannot be set up or the viewport is empty.
QImage VQViewerBase::grabFramebuffer() {
  const QSize size = viewportPixels();
  if (!initializeGL() || size.isEmpty()) return {};
  makeCurrent();
  QImage image;
  {
    // The inner block ends the framebuffer object's life while the context is still current.
    QOpenGLFramebufferObject target(size);
    if (target.bind()) {
      updateZoomMatrix();
      drawSamples(samples());
      // The image is flipped because GL keeps its rows bottom up, and RGB32 drops the alpha, which
      // the clear sets to 0.
      image = target.toImage(true).convertToFormat(QImage::Format_RGB32);
      target.release();
    }
  }
  doneCurrent();
  return image;
}

void VQViewerBase::paintEvent(QPaintEvent *event) {
  // Without its window on screen the view shows the colour the picture is cleared to.
  if (!container_ || container_->isHidden()) {
    // The same grey as the glClearColor in drawSamples; the two have to change together.
    QPainter(this).fillRect(event->rect(), QColor::fromRgbF(0.15f, 0.15f, 0.15f));
    return;
  }
  // A repaint asked of the widget is a redraw of the picture's window.
  scheduleUpdate();
}

void VQViewerBase::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  {
    // Geometry is in points; only the viewport is in device pixels.
    std::lock_guard lock(glLock_);
    // drawToWindow holds the same lock, so a frame is not drawn with the new size and the old
    // pixel ratio.
    viewportSize_ = QSizeF(size());
    pixelRatio_ = devicePixelRatioF();
    updateZoomMatrix();
  }
  updateOSC();
  scheduleUpdate();
}

void VQViewerBase::colorProfileChanged() {
  prepareColorProfile(VQDisplayProfile::rootWindowProfile());
  // drawNow does nothing unless this is set, and the samples themselves have not changed.
  shouldDraw_ = true;
  drawNow();
}

bool VQViewerBase::prepareColorProfile(const QByteArray &iccData) {
  bool usable = false;
  if (!iccData.isEmpty()) {
    const vq_sptr<zi_data> data = vq_data_create(reinterpret_cast<const uint8_t *>(iccData.constData()),
                                                 uint64_t(iccData.size()), nullptr);
    const vq_sptr<zi_icc_profile> profile = vq_icc_profile_from_data(data);
    if (profile)
      for (const char *tag : {"aarg", "rTRC", "kTRC"})
        if (profile->_tag(uint32_t(tag[0]) << 24 | uint32_t(tag[1]) << 16 | uint32_t(tag[2]) << 8 | uint32_t(tag[3]))) {
          // One matching tag is enough. The four letters are packed with the first in the highest
          // byte, so rTRC is looked up as 0x72545243.
          usable = true;
          break;
        }
  }
  // A display without a profile is the usual case and counts as sRGB; only a
  // profile that is there but cannot be used is worth saying.
  if (!usable && !iccData.isEmpty()) std::fputs("Viewer: Unsupported color profile\n", stderr);
  profileUsable_ = usable;
  // Without a usable profile the display counts as sRGB: the same matrix, so
  // the picture is never multiplied by zeros.
  for (int i = 0; i < 9; ++i) adaptImat_[size_t(i)] = float(kXyzD50ToSrgb[i]);
  adaptWhite_ = {kD50White[0], kD50White[1]};
  return usable;
}

// The same vertex text goes to program_ and to viewerPrograms_, so a change to its inputs has to
// suit both.
void VQViewerBase::buildPrograms() {
  const QByteArray vertex = resourceText(QStringLiteral(":/viewer/vq_viewer.pvs"));
  const QByteArray fragment = resourceText(QStringLiteral(":/viewer/vq_viewer.pss"));
  program_ = VQLinkViewerProgram(*this, vertex, fragment);
  viewerPrograms_ = std::make_unique<VQViewerPrograms>(vertex);
}

// Makes one vertex array per layout, with one index buffer shared by them. Needs a current
// context.
void VQViewerBase::buildLayouts() {
  GLuint indices[24];
  for (GLuint k = 0; k < 4; ++k) {
    // Two triangles per quad over its four corners: for k = 1 the indices are 4, 5, 6 and 6, 7, 4.
    const GLuint quad[6] = {4 * k, 4 * k + 1, 4 * k + 2, 4 * k + 2, 4 * k + 3, 4 * k};
    std::copy(quad, quad + 6, indices + 6 * k);
  }
  glGenVertexArrays(kLayoutCount, vao_.data());
  glGenBuffers(kLayoutCount, vbo_.data());
  glGenBuffers(1, &ebo_);
  for (int i = 0; i < kLayoutCount; ++i) {
    const Layout &l = layoutAt(i);
    std::vector<float> vertices;
    for (const Quad &q : l.quads) {
      // Corners run top left, bottom left, bottom right, top right, each as x, y, s, t. That makes
      // 16 bytes per corner, with the texture coordinate at byte 8, as the attribute pointers
      // below say. Texture row 0 lies at the bottom.
      const float v[16] = {q.x0, q.y1, 0, l.t, q.x0, q.y0, 0, 0, q.x1, q.y0, l.s, 0, q.x1, q.y1, l.s, l.t};
      vertices.insert(vertices.end(), v, v + 16);
    }
    glBindVertexArray(vao_[size_t(i)]);
    // The index buffer binding belongs to the vertex array, so it is made again for each one.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_[size_t(i)]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<void *>(8));
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
  }
  glBindVertexArray(0);
  zgl_print_error("vao");
}

// Expects the context to be current and the target framebuffer bound; drawToWindow and
// grabFramebuffer see to both.
void VQViewerBase::drawSamples(const vq_sptr<zi_array> &samples) {
  const QSize pixels = viewportPixels();
  glViewport(0, 0, pixels.width(), pixels.height());
  glClearColor(0.15f, 0.15f, 0.15f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  const uint64_t config = config_.load();
  if (samples) {
    // Samples beyond the layout's capacity are left out: of five samples in layout 3, four are
    // drawn.
    const uint64_t n = std::min<uint64_t>(samples->_count(), uint64_t(layoutCapacity(config)));
    glBindVertexArray(vao_[size_t(config)]);
    const std::array<float, 9> zoom = zoomMatrix();
    glEnable(GL_BLEND);
    glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    // Colours are taken as already multiplied by alpha, so the source is added at full weight.
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    zgl_print_error("pre-draw");
    glActiveTexture(GL_TEXTURE0);
    for (uint64_t i = 0; i < n; ++i) {
      const vq_sptr<zi_vwr_sample> sample = vq_query<zi_vwr_sample>(samples->_items()[i]);
      if (!sample) continue;
      // A byte offset into the index buffer: six indices of 4 bytes make 24 per quad, so the third
      // quad starts at 48.
      const auto offset = reinterpret_cast<const void *>(uintptr_t(24 * i));
      // Planes are opaque: they cover their quad without a background. What
      // was drawn over them is laid on in its box alone.
      if (sample->planesBuffer) {
        const auto box =
            sample->glName() ? windowBoxOver(*sample, layoutAt(int(config)).quads[i], zoom, pixels) : std::nullopt;
        // When the planes cannot be drawn, control falls through to drawPicture for the whole
        // quad.
        if (drawPlanes(sample->planes, zoom, offset, box)) {
          if (box) {
            glEnable(GL_SCISSOR_TEST);
            // The same box that drawPlanes left open, so picture and planes meet without drawing a
            // pixel twice.
            glScissor((*box)[0], (*box)[1], (*box)[2], (*box)[3]);
            drawPicture(*sample, zoom, offset);
            glDisable(GL_SCISSOR_TEST);
          }
          continue;
        }
      }
      drawPicture(*sample, zoom, offset);
    }
    // Drawn last, with blending on, so that the control lies over the pictures.
    if (activeOSC_ && !hideOSC_) activeOSC_->draw();
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindVertexArray(0);
    glDisable(GL_BLEND);
  }
  zgl_print_error("draw");
  shouldDraw_ = false;
}

void VQViewerBase::drawPicture(zi_vwr_sample &sample, const std::array<float, 9> &zoom, const void *offset) {
  const GLuint name = sample.glName();
  const VQViewerEncoding *encoding = name && sample.encodeInViewer ? VQVideoEncodingInViewer() : nullptr;
  const GLuint encodingProgram = encoding ? viewerPrograms_->encodingProgramFor(*this, *encoding, pictureDisplay()) : 0;
  // The general program also serves when there is no encoding to apply or its program could not be
  // had.
  const GLuint program = encodingProgram ? encodingProgram : program_;
  usePictureProgram(program, zoom);
  const GLint doAdapt = glGetUniformLocation(program, "do_adapt");
  if (!name) {
    // Nothing to show: the black a picture would lie over.
    glUniform1i(doAdapt, 0);
    glBindTexture(GL_TEXTURE_2D, bgtex_);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, offset);
    zgl_print_error("1-draw");
    return;
  }
  // The picture was drawn in the engine's context: wait on its fence before sampling.
  zgl_fence_wait(sample.fence());
  // Its blend over black is worked out in the shader: one pass, no blending.
  glUniform1i(doAdapt, 1);
  glBindTexture(GL_TEXTURE_2D, name);
  glDisable(GL_BLEND);
  glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, offset);
  // Blending goes back on for the samples and the control that follow.
  glEnable(GL_BLEND);
  zgl_print_error("2-draw");
  // Its name is drawn into again only once this draw has run.
  vq_scene_texture_sampled(&sample.drawn);
}

// Serves program_ and the encoding programs alike: a uniform that a program lacks has location -1,
// and GL ignores values set there.
void VQViewerBase::usePictureProgram(GLuint program, const std::array<float, 9> &zoom) {
  glUseProgram(program);
  glUniformMatrix3fv(glGetUniformLocation(program, "zoom_mat"), 1, GL_TRUE, zoom.data());
  glUniformMatrix3fv(glGetUniformLocation(program, "display_mat"), 1, GL_TRUE, displayMatrix().data());
  glUniform1i(glGetUniformLocation(program, "nparams"), 0);
  // The picture is read from texture unit 0, the unit drawSamples makes active.
  glUniform1i(glGetUniformLocation(program, "picture"), 0);
  glUniform1i(glGetUniformLocation(program, "display_mode"), GLint(displayMode_));
  glUniform1f(glGetUniformLocation(program, "wtpt_x"), adaptWhite_[0]);
  glUniform1f(glGetUniformLocation(program, "wtpt_y"), adaptWhite_[1]);
}

// Linear sRGB to XYZ, then XYZ to the display: the product of adaptImat_ and kSrgbToXyzD50. With
// the sRGB values in adaptImat_ it is nearly the identity; the first entry is 1.3667 - 0.3599 -
// 0.0068 = 1.0000.
std::array<float, 9> VQViewerBase::displayMatrix() const {
  std::array<float, 9> m{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k)
        m[size_t(3 * r + c)] += adaptImat_[size_t(3 * r + k)] * float(kSrgbToXyzD50[3 * k + c]);
  return m;
}

VQViewerPrograms::Display VQViewerBase::pictureDisplay() const {
  // Alpha shows as white where opaque, luminance as grey.
  if (displayMode_ == 1) return {{}, {1, 1, 1}};
  const std::array<float, 9> m = displayMatrix();
  if (displayMode_ != 2) return {m, {}};
  VQViewerPrograms::Display grey{};
  // Each row of the grey matrix is the same, so red, green and blue come out equal. With a display
  // matrix near the identity, pure linear green gives about 0.7152 in all three.
  for (int c = 0; c < 3; ++c) {
    float weight = 0;
    for (int k = 0; k < 3; ++k) weight += kLumaWeights[k] * m[size_t(3 * k + c)];
    for (int r = 0; r < 3; ++r) grey.matrix[size_t(3 * r + c)] = weight;
  }
  return grey;
}

// Returns false before anything is drawn, so the caller can still draw the sample another way.
// With a hole, the same quad is drawn once per band under a scissor, leaving the hole's pixels
// untouched.
bool VQViewerBase::drawPlanes(const vq_ycbcr::planes &planes, const std::array<float, 9> &zoom, const void *offset,
                              const std::optional<std::array<GLint, 4>> &hole) {
  // Layouts that sample in pixels address the planes' texels as they are.
  const Layout &layout = layoutAt(int(config_.load()));
  // Coordinates that run from 0 to 1 are scaled to texels by the planes' size; in layouts 4 and 5
  // they already count pixels, so the scale is 1.
  const std::array<float, 2> texelScale{layout.s == 1 ? float(planes.width) : 1.f,
                                        layout.t == 1 ? float(planes.height) : 1.f};
  const GLuint program = viewerPrograms_->programFor(*this, planes, pictureDisplay(), texelScale);
  if (!program) return false;
  glUseProgram(program);
  constexpr int kFirstUnit = 0;
  if (!planeTextures_.bind(planes, program, kFirstUnit)) return false;
  glUniformMatrix3fv(glGetUniformLocation(program, "zoom_mat"), 1, GL_TRUE, zoom.data());
  // Opaque, they need no blending.
  glDisable(GL_BLEND);
  if (!hole) {
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, offset);
  } else {
    const Bands bands = bandsAround(*hole, viewportPixels());
    glEnable(GL_SCISSOR_TEST);
    for (int b = 0; b < bands.count; ++b) {
      const std::array<GLint, 4> &band = bands.boxes[size_t(b)];
      glScissor(band[0], band[1], band[2], band[3]);
      glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, offset);
    }
    glDisable(GL_SCISSOR_TEST);
  }
  glEnable(GL_BLEND);
  zgl_print_error("planes-draw");
  planeTextures_.unbind(kFirstUnit);
  // drawPicture binds its texture to whichever unit is active, so unit 0 is chosen again here.
  glActiveTexture(GL_TEXTURE0);
  return true;
}

// Ignored so that the event goes on to the parent widget.
void VQViewerBase::wheelEvent(QWheelEvent *event) { event->ignore(); }
