#pragma once
// A widget of the start-up references that prints "first-paint" once it has
// painted (after the paint, as velmora's probe does), then runs on until ended.
#include <QPaintEvent>
#include <QTimer>

#include <cstdio>

template <class Base> class FirstPaintReporter : public Base {
public:
  using Base::Base;

protected:
  void paintEvent(QPaintEvent *event) override {
    Base::paintEvent(event);
    if (reported_)
      return;
    reported_ = true;
    QTimer::singleShot(0, [] {
      std::fputs("first-paint\n", stdout);
      std::fflush(stdout);
    });
  }

private:
  bool reported_ = false;
};
