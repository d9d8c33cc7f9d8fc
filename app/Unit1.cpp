// TForm1: the window's stored description (as code) and its handlers.
#include "app/Unit1.h"

#include <iterator>

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QFont>
#include <QFontDatabase>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include "app/CreatedFilesGuard.h"
#include "app/Handlers.h"
#include "app/ListBinding.h"
#include "app/MemTableRoute.h"
#include "app/MessageBox.h"
#include "dataset/FieldClasses.h"
#include "memtable/vynMemTable.h"
#include "phrasedb/FDConnection.h"
#include "phrasedb/FDQuery.h"
#include "phrasedb/FDTable.h"
#include "phrasedb/FDWaitCursor.h"
#include "rtl/Exception.h"
#include "rtl/Files.h"
#include "rtl/Paths.h"
#include "streamformats/vynMemBinaryStreamFormat.h"

namespace app {
namespace {

// The font family that renders the window's Chinese texts, when installed.
constexpr const char* CjkFontFamily = "WenQuanYi Micro Hei";

// The check box's height and width when the stored description gives none.
constexpr int CheckBoxWidth = 120;
constexpr int CheckBoxHeight = 19;

QString ToQString(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Names the widget after its component and places it in the client area.
template <class W>
W* Place(W* widget, const char* name, int left, int top, int width, int height) {
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(left, top, width, height);
  return widget;
}

QListView* MakeList(QWidget* parent, const char* name, int left) {
  auto* list = Place(new QListView(parent), name, left, 112, 177, 321);
  // An image and a text per item row; header rows are text only.
  list->setIconSize(QSize(32, 32));
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  // Every row is as high as the first: the view lays out a hundred thousand
  // rows without asking each one its size.
  list->setUniformItemSizes(true);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Long phrases are cut with an ellipsis rather than scrolled sideways.
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setTextElideMode(Qt::ElideRight);
  list->setWordWrap(false);
  return list;
}

// The status line under a list: how many records it shows.
QLabel* MakeStatus(QWidget* parent, const char* name, int left) {
  auto* label = Place(new QLabel(parent), name, left, 437, 177, 17);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return label;
}

void SetPersistentField(db::TField* field, const char16_t* column, db::TDataSet* dataSet) {
  field->SetFieldName(column);
  field->SetOrigin(column);
  field->SetDataSet(dataSet);
}

}  // namespace

TWaitCursorGuard::TWaitCursorGuard() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }

TWaitCursorGuard::~TWaitCursorGuard() { QApplication::restoreOverrideCursor(); }

template <class T>
T* TForm1::Make(const char16_t* name) {
  T* component = new T(this);
  component->SetLoading(true);
  component->SetName(name);
  return component;
}

TForm1::TForm1()
    : rtl::TComponent(nullptr),
      FWindow(std::make_unique<QWidget>()),
      FPreviousExceptionHandler(rtl::SetApplicationExceptionHandler(HandleException)) {
  SetName(u"Form1");
  SetLoading(true);
  CreateComponents();
  // Every component has its stored settings: let each finish loading, in the
  // declared order (the connections connect here).
  for (int i = 0; i < ComponentCount(); ++i) Components(i)->Loaded();
  Loaded();
  ConnectHandlers();
  // A failure of the creation handler is shown; the window goes on.
  CallHandler([this] { FormCreate(FWindow.get()); });
}

TForm1::~TForm1() {
  // Components first, while the widgets their bindings fill still exist.
  Destroying();
  DestroyComponents();
  FWaitCursor.reset();
  rtl::SetApplicationExceptionHandler(std::move(FPreviousExceptionHandler));
}

void TForm1::Show() { FWindow->show(); }

void TForm1::CreateComponents() {
  QWidget* w = FWindow.get();
  w->setObjectName(QStringLiteral("Form1"));
  w->setWindowTitle(QStringLiteral("Form1"));
  w->move(0, 0);
  w->resize(807, 480);
  if (QFontDatabase::families().contains(QString::fromLatin1(CjkFontFamily))) {
    QFont font(QString::fromLatin1(CjkFontFamily));
    font.setPixelSize(12);
    w->setFont(font);
  }

  FDConnection1 = Make<phrasedb::TFDConnection>(u"FDConnection1");
  FDConnection1->Params().Add(u"StringFormat=Unicode");
  FDConnection1->Params().Add(u"DriverID=SQLite");
  FDConnection1->SetLoginPrompt(false);
  FDConnection1->SetConnected(true);

  FDTable1 = Make<phrasedb::TFDTable>(u"FDTable1");
  FDTable1->SetConnection(FDConnection1);
  FDTable1->SetTableName(u"PHRASE");
  FDTable1->UpdateOptions().SetUpdateTableName(u"PHRASE");
  FDTable1->SetObjectView(false);
  FDTable1->SetFilter(u"DTYPE='J'");
  FDTable1->SetFiltered(false);

  FDGUIxWaitCursor1 = Make<phrasedb::TFDGUIxWaitCursor>(u"FDGUIxWaitCursor1");
  FDGUIxWaitCursor1->SetProvider(u"FMX");
  FDGUIxWaitCursor1->OnWaitCursor = [this](bool busy) {
    if (busy)
      FWaitCursor.emplace();
    else
      FWaitCursor.reset();
  };

  Button1 = Place(new QPushButton(QStringLiteral("open firedac TFDTable"), w), "Button1", 8, 56,
                  177, 41);
  CheckBox1 = Place(new QCheckBox(QStringLiteral("filtered=True"), w), "CheckBox1", 8, 32,
                    CheckBoxWidth, CheckBoxHeight);
  ListView1 = MakeList(w, "ListView1", 8);
  StatusLabel1 = MakeStatus(w, "StatusLabel1", 8);

  FDTable1DTYPE = Make<db::TWideMemoField>(u"FDTable1DTYPE");
  SetPersistentField(FDTable1DTYPE, u"DTYPE", FDTable1);
  FDTable1DNO = Make<db::TWideMemoField>(u"FDTable1DNO");
  SetPersistentField(FDTable1DNO, u"DNO", FDTable1);
  FDTable1PHRASE = Make<db::TWideMemoField>(u"FDTable1PHRASE");
  SetPersistentField(FDTable1PHRASE, u"PHRASE", FDTable1);
  FDTable1PICT1 = Make<db::TBlobField>(u"FDTable1PICT1");
  SetPersistentField(FDTable1PICT1, u"PICT1", FDTable1);

  BindSourceDB1 = Make<TBindSourceDB>(u"BindSourceDB1");
  BindSourceDB1->SetDataSet(FDTable1);
  BindingsList1 = Make<TBindingsList>(u"BindingsList1");

  Button2 = Place(new QPushButton(QStringLiteral("open firedac TFDQuery"), w), "Button2", 224,
                  56, 177, 41);
  CheckBox2 = Place(new QCheckBox(QStringLiteral("filtered=True"), w), "CheckBox2", 224, 32,
                    CheckBoxWidth, CheckBoxHeight);
  ListView2 = MakeList(w, "ListView2", 224);
  StatusLabel2 = MakeStatus(w, "StatusLabel2", 224);

  FDQuery1 = Make<phrasedb::TFDQuery>(u"FDQuery1");
  FDQuery1->SetConnection(FDConnection1);
  FDQuery1->SQL().SetText(u"select * from PHRASE");
  FDQuery1DTYPE = Make<db::TWideMemoField>(u"FDQuery1DTYPE");
  SetPersistentField(FDQuery1DTYPE, u"DTYPE", FDQuery1);
  FDQuery1DNO = Make<db::TWideMemoField>(u"FDQuery1DNO");
  SetPersistentField(FDQuery1DNO, u"DNO", FDQuery1);
  FDQuery1PHRASE = Make<db::TWideMemoField>(u"FDQuery1PHRASE");
  SetPersistentField(FDQuery1PHRASE, u"PHRASE", FDQuery1);
  FDQuery1PICT1 = Make<db::TBlobField>(u"FDQuery1PICT1");
  SetPersistentField(FDQuery1PICT1, u"PICT1", FDQuery1);

  BindSourceDB2 = Make<TBindSourceDB>(u"BindSourceDB2");
  BindSourceDB2->SetDataSet(FDQuery1);
  LinkFillControlToField2 = Make<TLinkFillControlToField>(u"LinkFillControlToField2");
  LinkFillControlToField2->SetDataSource(BindSourceDB2);
  LinkFillControlToField2->SetListView(ListView2);
  LinkFillControlToField2->SetStatusLabel(StatusLabel2);

  Label1 = Place(new QLabel(ToQString(u"使用 FDTalbe + filter 過濾"), w), "Label1", 8, 16, 177,
                 17);
  Label2 = Place(new QLabel(ToQString(u"使用FDQuery + 指定SQL.Text 過濾"), w), "Label2", 224,
                 16, 193, 17);

  vynMemTable1 = Make<vyn::TvynMemTable>(u"vynMemTable1");
  SetPhraseMemTableSettings(*vynMemTable1);

  Button3 = Place(new QPushButton(QStringLiteral("open vyn TVynMemTable"), w), "Button3", 464,
                  56, 177, 41);
  CheckBox3 = Place(new QCheckBox(QStringLiteral("filtered=True"), w), "CheckBox3", 464, 32,
                    CheckBoxWidth, CheckBoxHeight);
  Label3 = Place(new QLabel(ToQString(u"使用TvynMemTable + filter 過濾"), w), "Label3", 464, 16,
                 193, 17);

  db::TStringField** stringFields[] = {&vynMemTable1DTYPE, &vynMemTable1DNO, &vynMemTable1PHRASE};
  for (size_t i = 0; i < std::size(stringFields); ++i) {
    const TPhraseMemField& def = PhraseMemFields[i];
    *stringFields[i] = Make<db::TStringField>((u"vynMemTable1" + rtl::String(def.Name)).c_str());
    SetPhraseMemTableField(**stringFields[i], def, *vynMemTable1);
  }
  vynMemTable1PICT1 = Make<db::TGraphicField>(u"vynMemTable1PICT1");
  SetPhraseMemTableField(*vynMemTable1PICT1, PhraseMemFields[3], *vynMemTable1);

  BindSourceDB3 = Make<TBindSourceDB>(u"BindSourceDB3");
  BindSourceDB3->SetDataSet(vynMemTable1);
  ListView3 = MakeList(w, "ListView3", 464);
  StatusLabel3 = MakeStatus(w, "StatusLabel3", 464);

  vynBinaryStreamFormat1 = Make<vyn::TvynBinaryStreamFormat>(u"vynBinaryStreamFormat1");
  SetPhraseBinaryFormatSettings(*vynBinaryStreamFormat1);

  LinkListControlToField1 = Make<TLinkListControlToField>(u"LinkListControlToField1");
  LinkListControlToField1->SetDataSource(BindSourceDB3);
  LinkListControlToField1->SetListView(ListView3);
  LinkListControlToField1->SetStatusLabel(StatusLabel3);

  CornerButton1 = Place(new QPushButton(ToQString(u"建立SQLITE 資料庫"), w), "CornerButton1",
                        680, 56, 113, 41);
  // All four sides drawn with rounded corners of radius 3.
  CornerButton1->setStyleSheet(QStringLiteral(
      "QPushButton#CornerButton1 { border: 1px solid #8f8f91; border-radius: 3px;"
      " background-color: #f4f4f4; }"
      "QPushButton#CornerButton1:hover { background-color: #e5f1fb; }"
      "QPushButton#CornerButton1:pressed { background-color: #cce4f7; }"
      "QPushButton#CornerButton1:focus { border-color: #0078d7; }"));

  FDConnection2 = Make<phrasedb::TFDConnection>(u"FDConnection2");
  FDConnection2->Params().Add(u"StringFormat=Unicode");
  FDConnection2->Params().Add(u"DriverID=SQLite");
  FDConnection2->SetLoginPrompt(false);
  FDConnection2->SetConnected(true);

  LinkListControlToField2 = Make<TLinkListControlToField>(u"LinkListControlToField2");
  LinkListControlToField2->SetDataSource(BindSourceDB1);
  LinkListControlToField2->SetListView(ListView1);
  LinkListControlToField2->SetStatusLabel(StatusLabel1);

  // Keyboard focus order: the stored tab orders, ascending.
  QWidget* tabOrder[] = {Button2,   Button3,   Button1,   CheckBox2, CheckBox3,
                         ListView2, CheckBox1, ListView1, ListView3, CornerButton1};
  for (size_t i = 1; i < std::size(tabOrder); ++i)
    QWidget::setTabOrder(tabOrder[i - 1], tabOrder[i]);
}

void TForm1::ConnectHandlers() {
  QObject::connect(Button1, &QPushButton::clicked, FWindow.get(),
                   [this] { CallHandler([this] { Button1Click(Button1); }); });
  QObject::connect(CheckBox1, &QCheckBox::toggled, FWindow.get(),
                   [this] { CallHandler([this] { CheckBox1Change(CheckBox1); }); });
  QObject::connect(Button2, &QPushButton::clicked, FWindow.get(),
                   [this] { CallHandler([this] { Button2Click(Button2); }); });
  QObject::connect(CheckBox2, &QCheckBox::toggled, FWindow.get(),
                   [this] { CallHandler([this] { CheckBox2Change(CheckBox2); }); });
  QObject::connect(CornerButton1, &QPushButton::clicked, FWindow.get(),
                   [this] { CallHandler([this] { CornerButton1Click(CornerButton1); }); });
  QObject::connect(Button3, &QPushButton::clicked, FWindow.get(),
                   [this] { CallHandler([this] { Button3Click(Button3); }); });
  QObject::connect(CheckBox3, &QCheckBox::toggled, FWindow.get(),
                   [this] { CallHandler([this] { CheckBox3Change(CheckBox3); }); });
}

void TForm1::SetIsChecked(QCheckBox* box, bool value) {
  TNestedHandlerScope scope;
  box->setChecked(value);  // toggled runs the change handler here, when the value changes
  scope.RethrowPending();
}

bool TForm1::IsChecked(const QCheckBox* box) { return box->isChecked(); }

void TForm1::FormCreate(QObject* Sender) {
  FDConnection1->Params().SetValues(u"Database", rtl::String(SPhraseDatabase));
  FDConnection1->SetConnected(true);
}

void TForm1::Button1Click(QObject* Sender) {
  phrasedb::TFDWaitCursorScope busy;  // the whole step, list included
  TListUpdateScope lists;             // each list filled once, at the end
  SetIsChecked(CheckBox1, false);
  FDTable1->SetActive(true);
  FDTable1->SetFiltered(false);
  FDTable1->SetFilter(u"");
}

void TForm1::CheckBox1Change(QObject* Sender) {
  try {
    phrasedb::TFDWaitCursorScope busy;
    TListUpdateScope lists;
    FDTable1->SetActive(true);
    FDTable1->SetFilter(rtl::String(SFilterJ));
    FDTable1->SetFiltered(IsChecked(CheckBox1));
    FDTable1->First();
  } catch (const rtl::Exception& e) {
    FDTable1->Close();
    ShowMessage(e.Message());
  }
}

void TForm1::Button2Click(QObject* Sender) {
  phrasedb::TFDWaitCursorScope busy;
  TListUpdateScope lists;
  FDQuery1->SetActive(false);
  SetIsChecked(CheckBox2, false);
  FDQuery1->SQL().SetText(SSelectAll);
  FDQuery1->SetActive(true);
}

void TForm1::CheckBox2Change(QObject* Sender) {
  phrasedb::TFDWaitCursorScope busy;
  TListUpdateScope lists;
  FDQuery1->SetActive(false);
  FDQuery1->SQL().SetText(IsChecked(CheckBox2) ? SSelectJ : SSelectAll);
  FDQuery1->SetActive(true);
}

void TForm1::CornerButton1Click(QObject* Sender) {
  const rtl::String path(SNewPhraseDatabase);
  FDConnection2->SetConnected(false);
  FDConnection2->Params().SetValues(u"Database", path);
  FDConnection2->Params().SetValues(u"StringFormat", u"unicode");
  FDConnection2->FetchOptions().SetRecsMax(-1);
  FDConnection2->FetchOptions().SetAutoFetchAll(phrasedb::afAll);
  const rtl::String file = rtl::RootedPath(path);
  if (rtl::FileExists(file, true)) {
    ShowMessage(rtl::String(SFileExists));
    return;
  }
  // A press that fails after SQLite made the file (a full disk, a folder in
  // the journal's place) must not leave an empty file behind: every later
  // press would take it for an existing database.
  TCreatedFilesGuard created(FDConnection2, {file, file + u"-journal"});
  FDConnection2->SetConnected(true);  // SQLite creates the file
  FDConnection2->ExecSQL(rtl::String(SCreatePhraseTable), false);
  created.Keep();
  ShowMessage(rtl::String(SCreated));
}

// Route 3: load the memory table from the table object, write its snapshot,
// show it from its first record. Catches nothing.
void TForm1::Button3Click(QObject* Sender) {
  phrasedb::TFDWaitCursorScope busy;  // the whole step, list included
  TListUpdateScope lists;             // each list filled once, at the end
  FDTable1->SetActive(false);
  vynMemTable1->Close();
  // A ticked box runs CheckBox3Change here, on the closed table: it shows the
  // closed-dataset message and the load goes on.
  SetIsChecked(CheckBox3, false);
  // Empties the table, opens it, opens FDTable1, copies every record and
  // closes FDTable1 again.
  vynMemTable1->LoadFromDataSet(FDTable1, PhraseLoadOptions, u"");
  vynMemTable1->SaveToFileViaFormat(rtl::RootedPath(SPhraseSnapshot), vynBinaryStreamFormat1);
  vynMemTable1->Open();  // already open: nothing happens
  vynMemTable1->First();
}

// Route 3: the memory table's own filter on or off. On a closed table the
// last step fails with the closed-dataset error, which is shown; the box keeps
// the state the user gave it.
void TForm1::CheckBox3Change(QObject* Sender) {
  try {
    phrasedb::TFDWaitCursorScope busy;
    TListUpdateScope lists;
    vynMemTable1->SetFilter(rtl::String(SFilterJ));
    vynMemTable1->SetFiltered(IsChecked(CheckBox3));
    vynMemTable1->First();
  } catch (const rtl::Exception& e) {
    ShowMessage(e.Message());
  }
}

}  // namespace app
