#pragma once
// The least of a view controller: a title with a change signal, a view it
// owns once given, and a represented object.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

class VQViewController : public QObject {
  Q_OBJECT
public:
  explicit VQViewController(QObject *parent = nullptr) : QObject(parent) {}
  ~VQViewController() override;

  const QString &title() const { return title_; }
  void setTitle(const QString &title) {
    if (title == title_)
      return;
    title_ = title;
    emit titleChanged(title_);
  }
  QWidget *view() const { return view_; }
  void setView(QWidget *view) { view_ = view; }
  const QVariant &representedObject() const { return representedObject_; }
  void setRepresentedObject(const QVariant &object) { representedObject_ = object; }

signals:
  void titleChanged(const QString &title);

private:
  QString title_;
  QPointer<QWidget> view_;
  QVariant representedObject_;
};
