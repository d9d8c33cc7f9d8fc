// Test helper: a list view's rows as text, "H:<header>" for header rows and
// "I:<item>" for item rows, the current item row's text, and finding rows.
#pragma once

#include <QFont>
#include <QIcon>
#include <QListView>
#include <string>
#include <vector>

#include "app/ListBinding.h"

namespace apptest {

inline int Count(const QListView& list) {
  return list.model() == nullptr ? 0 : list.model()->rowCount();
}

inline QModelIndex Row(const QListView& list, int row) { return list.model()->index(row, 0); }

inline bool IsHeader(const QModelIndex& index) {
  return index.data(app::RowKindRole).toInt() == app::rkHeader;
}

inline std::string TextOf(const QModelIndex& index) {
  return index.data(Qt::DisplayRole).toString().toStdString();
}

inline bool IsBold(const QModelIndex& index) {
  return qvariant_cast<QFont>(index.data(Qt::FontRole)).bold();
}

inline QIcon IconOf(const QModelIndex& index) {
  return qvariant_cast<QIcon>(index.data(Qt::DecorationRole));
}

inline std::vector<std::string> RowsOf(const QListView& list) {
  std::vector<std::string> rows;
  for (int i = 0; i < Count(list); ++i) {
    const QModelIndex index = Row(list, i);
    rows.push_back((IsHeader(index) ? "H:" : "I:") + TextOf(index));
  }
  return rows;
}

// Texts of the item rows only.
inline std::vector<std::string> ItemsOf(const QListView& list) {
  std::vector<std::string> items;
  for (const std::string& row : RowsOf(list))
    if (row.rfind("I:", 0) == 0) items.push_back(row.substr(2));
  return items;
}

inline std::string CurrentItemText(const QListView& list) {
  const QModelIndex index = list.currentIndex();
  return index.isValid() ? TextOf(index) : std::string("<none>");
}

// The item row with that text, or an invalid index.
inline QModelIndex FindItem(const QListView& list, const std::string& text) {
  for (int i = 0; i < Count(list); ++i) {
    const QModelIndex index = Row(list, i);
    if (!IsHeader(index) && TextOf(index) == text) return index;
  }
  return {};
}

}  // namespace apptest
