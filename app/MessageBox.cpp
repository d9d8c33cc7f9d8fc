// The message box and the error box behind replaceable functions.
#include "app/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include "app/Handlers.h"
#include "app/ListBinding.h"

namespace app {
namespace {

QString ToQString(const rtl::String& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QWidget* DialogParent() { return QApplication::activeWindow(); }

void DefaultMessageBox(const rtl::String& text) {
  TSuspendNestedHandlers suspend;
  QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), ToQString(text),
                  QMessageBox::Ok, DialogParent());
  box.exec();
}

void DefaultErrorBox(const rtl::String& text) {
  TSuspendNestedHandlers suspend;
  QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), ToQString(text),
                  QMessageBox::Ok, DialogParent());
  box.exec();
}

TBoxFunction& MessageFunction() {
  static TBoxFunction function;
  return function;
}

TBoxFunction& ErrorFunction() {
  static TBoxFunction function;
  return function;
}

}  // namespace

void ShowMessage(const rtl::String& text) {
  // The lists show the datasets as they are now, under the box.
  FlushListUpdates();
  // A copy: the function may replace itself while it runs.
  TBoxFunction function = MessageFunction();
  if (function)
    function(text);
  else
    DefaultMessageBox(text);
}

void ShowErrorBox(const rtl::String& text) {
  try {
    FlushListUpdates();
  } catch (...) {
    // The error being shown is the one reported.
  }
  TBoxFunction function = ErrorFunction();
  if (function)
    function(text);
  else
    DefaultErrorBox(text);
}

TBoxFunction SetMessageBoxFunction(TBoxFunction function) {
  return std::exchange(MessageFunction(), std::move(function));
}

TBoxFunction SetErrorBoxFunction(TBoxFunction function) {
  return std::exchange(ErrorFunction(), std::move(function));
}

TBoxOverride::TBoxOverride(TBoxFunction message, TBoxFunction error)
    : FPreviousMessage(SetMessageBoxFunction(std::move(message))),
      FPreviousError(SetErrorBoxFunction(std::move(error))) {}

TBoxOverride::~TBoxOverride() {
  SetMessageBoxFunction(std::move(FPreviousMessage));
  SetErrorBoxFunction(std::move(FPreviousError));
}

}  // namespace app
