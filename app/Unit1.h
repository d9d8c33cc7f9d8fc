// TForm1: the application's only window.
//
// The form is a component that owns every data component of the window (the
// connections, the table and query objects with their persistent fields, the
// wait cursor, the binding sources and the list bindings) and a Qt widget tree
// (Window()) whose widgets carry the component names as objectName: Button1,
// CheckBox1, ListView1, Label1 ... CornerButton1. The controls have fixed
// positions and sizes (no layouts) in a client area of 807 x 480.
//
// Its stored description is code: the constructor creates every component in
// the declared order with its stored settings while each is loading
// (csLoading), then calls Loaded() on each in the same order (the connections,
// stored as connected, connect then to private in-memory databases), then runs
// FormCreate. Closing (destroying) the form frees every component it owns,
// then the widgets.
//
// Under each list a status line (StatusLabel1..3) shows how many records the
// list shows. The handlers of the three routes show the data-access layer's wait
// cursor for their whole run, list filling included.
// They hold back the lists' rebuilds (TListUpdateScope) until their steps are
// done, so that each list is filled once per click.
//
// Handlers: FormCreate, Button1Click, Button2Click, Button3Click,
// CheckBox1Change, CheckBox2Change, CheckBox3Change and CornerButton1Click run from the widgets' signals through
// CallHandler (Handlers.h), so an exception they let out reaches the error box.
// A check box's change handler runs on QCheckBox::toggled, which Qt emits
// synchronously inside setChecked when the value changes, whoever writes it;
// writing the same value fires nothing. Handlers write a box through
// SetIsChecked, which lets an exception of the nested change handler end the
// writing handler, as in the platform.
//
// Route 3 (Button3Click, CheckBox3Change) loads the memory table vynMemTable1
// from FDTable1, writes it to "\test\phrase.bin" through
// vynBinaryStreamFormat1 and filters it in memory; the stored settings of both
// components are in MemTableRoute.h. ListView3 follows vynMemTable1 through
// BindSourceDB3 like ListView1 follows FDTable1.
//
// While the form exists it is the application's exception handler
// (rtl::SetApplicationExceptionHandler): exceptions that lower layers cannot
// let out reach its error box.
//
// Not thread-safe: the window lives on the user-interface thread.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "rtl/ApplicationException.h"
#include "rtl/Component.h"
#include "rtl/StringTypes.h"

class QCheckBox;
class QLabel;
class QListView;
class QObject;
class QPushButton;
class QWidget;

namespace db {
class TWideMemoField;
class TBlobField;
class TStringField;
class TGraphicField;
}  // namespace db

namespace vyn {
class TvynMemTable;
class TvynBinaryStreamFormat;
}  // namespace vyn

namespace phrasedb {
class TFDConnection;
class TFDGUIxWaitCursor;
class TFDQuery;
class TFDTable;
}  // namespace phrasedb

namespace app {

class TBindSourceDB;
class TBindingsList;
class TListBinding;

// Paths (rooted at the current drive) and texts the handlers use.
inline constexpr std::u16string_view SPhraseDatabase = u"\\test\\PHRASE.SDB";
inline constexpr std::u16string_view SNewPhraseDatabase = u"\\test\\newPhrase.sdb";
inline constexpr std::u16string_view SFilterJ = u"DTYPE= 'J' ";
inline constexpr std::u16string_view SSelectAll = u"select * from PHRASE ";
// J is a text literal in single quotes: in double quotes SQLite would read it
// as the name of a column J whenever the table has one.
inline constexpr std::u16string_view SSelectJ = u"select * from PHRASE where DTYPE='J' ";
inline constexpr std::u16string_view SCreatePhraseTable =
    u"CREATE TABLE IF NOT EXISTS [PHRASE] ([DTYPE]        TEXT, [DNO]          TEXT, "
    u"[PHRASE]       TEXT, [NUM]          FLOAT,[PICT1]        BLOB)";
inline constexpr std::u16string_view SFileExists = u"檔案已存在";
inline constexpr std::u16string_view SCreated = u"建立成功";

// Shows the wait cursor (QApplication's override cursor) for its lifetime.
class TWaitCursorGuard {
 public:
  TWaitCursorGuard();
  ~TWaitCursorGuard();
  TWaitCursorGuard(const TWaitCursorGuard&) = delete;
  TWaitCursorGuard& operator=(const TWaitCursorGuard&) = delete;
};

class TForm1 : public rtl::TComponent {
 public:
  // REQUIRES: a QApplication exists.
  TForm1();
  ~TForm1() override;

  rtl::String ClassName() const override { return u"TForm1"; }

  // The top-level widget (objectName "Form1", title "Form1"); owned by the form.
  QWidget* Window() const { return FWindow.get(); }
  void Show();

  // Writes a check box's state; a different value runs its change handler
  // inside the write, and an exception of that handler leaves this call.
  void SetIsChecked(QCheckBox* box, bool value);
  static bool IsChecked(const QCheckBox* box);

  // --- handlers ----------------------------------------------------------------
  void FormCreate(QObject* Sender);
  void Button1Click(QObject* Sender);
  void CheckBox1Change(QObject* Sender);
  void Button2Click(QObject* Sender);
  void CheckBox2Change(QObject* Sender);
  void CornerButton1Click(QObject* Sender);
  void Button3Click(QObject* Sender);
  void CheckBox3Change(QObject* Sender);

  // --- components, in the declared order (owned by the form or its window) -----
  phrasedb::TFDConnection* FDConnection1 = nullptr;
  phrasedb::TFDTable* FDTable1 = nullptr;
  phrasedb::TFDGUIxWaitCursor* FDGUIxWaitCursor1 = nullptr;
  QPushButton* Button1 = nullptr;
  QCheckBox* CheckBox1 = nullptr;
  QListView* ListView1 = nullptr;
  db::TWideMemoField* FDTable1DTYPE = nullptr;
  db::TWideMemoField* FDTable1DNO = nullptr;
  db::TWideMemoField* FDTable1PHRASE = nullptr;
  db::TBlobField* FDTable1PICT1 = nullptr;
  TBindSourceDB* BindSourceDB1 = nullptr;
  TBindingsList* BindingsList1 = nullptr;
  QPushButton* Button2 = nullptr;
  QCheckBox* CheckBox2 = nullptr;
  QListView* ListView2 = nullptr;
  phrasedb::TFDQuery* FDQuery1 = nullptr;
  db::TWideMemoField* FDQuery1DTYPE = nullptr;
  db::TWideMemoField* FDQuery1DNO = nullptr;
  db::TWideMemoField* FDQuery1PHRASE = nullptr;
  db::TBlobField* FDQuery1PICT1 = nullptr;
  TBindSourceDB* BindSourceDB2 = nullptr;
  TListBinding* LinkFillControlToField2 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  vyn::TvynMemTable* vynMemTable1 = nullptr;
  QPushButton* Button3 = nullptr;
  QCheckBox* CheckBox3 = nullptr;
  QLabel* Label3 = nullptr;
  db::TStringField* vynMemTable1DTYPE = nullptr;
  db::TStringField* vynMemTable1DNO = nullptr;
  db::TStringField* vynMemTable1PHRASE = nullptr;
  db::TGraphicField* vynMemTable1PICT1 = nullptr;
  TBindSourceDB* BindSourceDB3 = nullptr;
  QListView* ListView3 = nullptr;
  vyn::TvynBinaryStreamFormat* vynBinaryStreamFormat1 = nullptr;
  TListBinding* LinkListControlToField1 = nullptr;
  QPushButton* CornerButton1 = nullptr;
  // The status lines under the lists (number of records shown).
  QLabel* StatusLabel1 = nullptr;
  QLabel* StatusLabel2 = nullptr;
  QLabel* StatusLabel3 = nullptr;
  phrasedb::TFDConnection* FDConnection2 = nullptr;
  TListBinding* LinkListControlToField2 = nullptr;

 private:
  void CreateComponents();
  void ConnectHandlers();
  // Named loading component: owned by the form, csLoading until Loaded().
  template <class T>
  T* Make(const char16_t* name);

  std::unique_ptr<QWidget> FWindow;
  std::optional<TWaitCursorGuard> FWaitCursor;  // while data access is busy
  rtl::TApplicationExceptionHandler FPreviousExceptionHandler;
};

}  // namespace app
