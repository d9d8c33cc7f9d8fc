// The main of the window's test programs: one QApplication for the whole run.
// Without a display server the offscreen platform is used.
#include <gtest/gtest.h>

#include <QApplication>

// Qt's GUI library links Mesa's GL libraries (libEGL, libGLX, libGLdispatch), whose dynamic
// thread-local storage GCC 12's LeakSanitizer walks at exit through its __tls_get_addr hook and
// crashes on ("Tracer caught signal 11", then "LeakSanitizer has encountered a fatal error").
// Turning that hook off keeps leak detection itself on for these programs: only the walk of
// dynamic TLS blocks goes (no pointer of ours lives only there). Options given in ASAN_OPTIONS
// still come after these and win. Without AddressSanitizer nothing calls this function.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
