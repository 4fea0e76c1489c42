#pragma once

// Stops animation time for a test: while one of these lives, Qt's animations advance only when
// the test sets their time (QAbstractAnimation::setCurrentTime), never with the wall clock.

#include <QAnimationDriver>

class AnimationClock : public QAnimationDriver {
public:
  AnimationClock() { install(); }
  ~AnimationClock() override { uninstall(); }
  AnimationClock(const AnimationClock&) = delete;
  AnimationClock& operator=(const AnimationClock&) = delete;

  qint64 elapsed() const override { return 0; }
  void advance() override {}
};
