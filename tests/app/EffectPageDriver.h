#pragma once

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QString>
#include <QTabWidget>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

// Works the "Effects" page of the window's property pages as a user does:
// clicks on list items and buttons, keys on drop-downs and sliders.
class TEffectPageDriver {
public:
  explicit TEffectPageDriver(QWidget &window) : FWindow(window) {}

  // Brings the page to the front.
  void Show() {
    auto *pages = FWindow.findChild<QTabWidget *>("PageControl3");
    ASSERT_NE(pages, nullptr);
    pages->setCurrentIndex(1);
    QTest::qWait(10);
  }
  // The widget of that name on the page.
  template <class T> T *Find(const char *name) const {
    auto *page = FWindow.findChild<QScrollArea *>("tsEffects");
    T *w = page && page->widget() ? page->widget()->findChild<T *>(name) : nullptr;
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // A click on the list's item with that text.
  void ClickItem(const char *list, const QString &text) {
    auto *l = Find<QListWidget>(list);
    ASSERT_NE(l, nullptr);
    const auto found = l->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    l->scrollToItem(found[0]);
    QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualItemRect(found[0]).center());
    QTest::qWait(5);
  }
  void Press(const char *button) {
    auto *b = Find<QPushButton>(button);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isVisible()) << button;
    QTest::mouseClick(b, Qt::LeftButton);
    QTest::qWait(5);
  }
  void Choose(const char *combo, const QString &item) {
    auto *c = Find<QComboBox>(combo);
    ASSERT_NE(c, nullptr);
    const int i = c->findText(item);
    ASSERT_GE(i, 0) << item.toStdString();
    c->setFocus();
    while (c->currentIndex() != i)
      QTest::keyClick(c, c->currentIndex() < i ? Qt::Key_Down : Qt::Key_Up);
    QTest::qWait(5);
  }
  // A slider dragged with the keyboard, step by step, to the position.
  void Slide(const char *slider, int to) {
    auto *s = Find<QSlider>(slider);
    ASSERT_NE(s, nullptr);
    s->setFocus();
    for (int guard = 0; s->value() != to && guard < 2000; ++guard)
      QTest::keyClick(s, s->value() < to ? Qt::Key_Right : Qt::Key_Left);
    QTest::qWait(5);
  }
  // An edit's text replaced as typed, then Enter.
  void Type(const char *edit, const QString &text) {
    auto *e = Find<QWidget>(edit);
    ASSERT_NE(e, nullptr);
    e->setFocus();
    QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(e, text);
    QTest::keyClick(e, Qt::Key_Return);
    QTest::qWait(5);
  }

private:
  QWidget &FWindow;
};
