// The check every page test makes of its dialog: each control there, of its widget class,
// showing its first text.
#pragma once

#include <gtest/gtest.h>

#include <QWidget>
#include <string>
#include <vector>

#include "ui/dialog.h"

struct SControlCase {
  int id;
  const char* kind;  // the widget's class name
  std::string text;
};

inline void ExpectControls(const ui::CDialog& page, const std::vector<SControlCase>& cases) {
  for (const SControlCase& c : cases) {
    SCOPED_TRACE(c.id);
    QWidget* w = page.GetDlgItem(c.id);
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->metaObject()->className(), c.kind);
    EXPECT_EQ(page.GetItemText(c.id), c.text);
  }
}
