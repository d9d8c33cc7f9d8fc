// vyn_window: the phrase window. Creates the application object and the main
// form, shows it and runs the event loop until the window is closed.
#include <QApplication>

#include "app/Unit1.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("vyn"));
  app::TForm1 Form1;
  Form1.Show();
  return QApplication::exec();
}
