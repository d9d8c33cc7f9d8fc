// Test helper: a list widget's rows as text, "H:<header>" for header rows and
// "I:<item>" for item rows, and the current item row's text.
#pragma once

#include <QListWidget>
#include <string>
#include <vector>

#include "app/ListBinding.h"

namespace apptest {

inline std::vector<std::string> RowsOf(const QListWidget& list) {
  std::vector<std::string> rows;
  for (int i = 0; i < list.count(); ++i) {
    const QListWidgetItem* item = list.item(i);
    bool header = item->data(app::RowKindRole).toInt() == app::rkHeader;
    rows.push_back((header ? "H:" : "I:") + item->text().toStdString());
  }
  return rows;
}

// Texts of the item rows only.
inline std::vector<std::string> ItemsOf(const QListWidget& list) {
  std::vector<std::string> items;
  for (const std::string& row : RowsOf(list))
    if (row.rfind("I:", 0) == 0) items.push_back(row.substr(2));
  return items;
}

inline std::string CurrentItemText(const QListWidget& list) {
  const QListWidgetItem* item = list.currentItem();
  return item == nullptr ? std::string("<none>") : item->text().toStdString();
}

// The item row with that text, or null.
inline QListWidgetItem* FindItem(const QListWidget& list, const std::string& text) {
  for (int i = 0; i < list.count(); ++i) {
    QListWidgetItem* item = list.item(i);
    if (item->data(app::RowKindRole).toInt() == app::rkItem && item->text().toStdString() == text)
      return item;
  }
  return nullptr;
}

}  // namespace apptest
