// The handler wrapper, the nested-handler scopes and the replaceable boxes.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/Handlers.h"
#include "app/MessageBox.h"
#include "dataset/DBError.h"
#include "rtl/Exception.h"
#include "rtl/Utf.h"

namespace {

using app::CallHandler;

// For its lifetime, BoxRecorder replaces both boxes with recorders that collect the texts as
// UTF-8. The vectors are declared before Override, so they exist before the lambdas that capture
// this can run.
struct BoxRecorder {
  std::vector<std::string> Messages;
  std::vector<std::string> Errors;
  app::TBoxOverride Override{
      [this](const rtl::String& t) { Messages.push_back(rtl::ToUtf8(t)); },
      [this](const rtl::String& t) { Errors.push_back(rtl::ToUtf8(t)); }};
};

// Each case gets its own recorder. Runtime library, database and standard exceptions show their
// message, a thrown non-exception shows "Unknown exception", and EAbort shows nothing. No case
// ever uses the message box.
TEST(CallHandler, ExceptionsReachTheErrorBoxWithTheirMessage) {
  struct Case {
    const char* name;
    std::function<void()> handler;
    std::vector<std::string> errors;
  };
  const Case cases[] = {
      {"no exception", [] {}, {}},
      {"rtl exception", [] { throw rtl::EConvertError(rtl::U("'x' is not a valid integer value")); },
       {"'x' is not a valid integer value"}},
      {"database error", [] { throw db::EDatabaseError(rtl::U("FDTable1: no such table: PHRASE")); },
       {"FDTable1: no such table: PHRASE"}},
      {"chinese text", [] { throw rtl::Exception(rtl::U("檔案已存在")); }, {"檔案已存在"}},
      {"std exception", [] { throw std::runtime_error("plain failure"); }, {"plain failure"}},
      {"unknown", [] { throw 42; }, {"Unknown exception"}},
      {"silent abort", [] { throw rtl::EAbort(rtl::U("aborted")); }, {}},
  };
  for (const Case& c : cases) {
    BoxRecorder boxes;
    CallHandler(c.handler);
    EXPECT_EQ(boxes.Errors, c.errors) << c.name;
    EXPECT_TRUE(boxes.Messages.empty()) << c.name;
  }
}

// CallHandler rolls nothing back: the step done before the throw stays, and the step after it
// never runs.
TEST(CallHandler, StepsBeforeTheFailureStayDone) {
  BoxRecorder boxes;
  std::vector<int> steps;
  CallHandler([&] {
    steps.push_back(1);
    throw rtl::Exception(rtl::U("stop"));
    steps.push_back(2);
  });
  EXPECT_EQ(steps, std::vector<int>{1});
  EXPECT_EQ(boxes.Errors, std::vector<std::string>{"stop"});
}

// While the scope is active, the handler run by toggled inside setChecked keeps its failure
// instead of showing it. RethrowPending throws the failure in the writer, so the outer handler
// stops at the write and its CallHandler shows the failure once. Current is null again once the
// scope ends.
TEST(NestedHandlerScope, KeepsTheNestedFailureForTheWriter) {
  BoxRecorder boxes;
  QCheckBox box;
  QObject::connect(&box, &QCheckBox::toggled, [] {
    CallHandler([] { throw rtl::Exception(rtl::U("nested failure")); });
  });
  std::vector<std::string> outerSteps;
  // The writing handler ends at the write; its failure reaches the error box once.
  CallHandler([&] {
    outerSteps.push_back("before");
    app::TNestedHandlerScope scope;
    box.setChecked(true);
    scope.RethrowPending();
    outerSteps.push_back("after");
  });
  EXPECT_EQ(outerSteps, std::vector<std::string>{"before"});
  EXPECT_EQ(boxes.Errors, std::vector<std::string>{"nested failure"});
  EXPECT_EQ(app::TNestedHandlerScope::Current(), nullptr);
}

// Only the first pending failure is kept, so "second" is dropped. TSuspendNestedHandlers hides the
// scope, which makes failures show at once, and restores it at the end of the block.
// RethrowPending throws "first" once and nothing after that.
TEST(NestedHandlerScope, OnlyTheFirstFailureIsKeptAndSuspendShowsDirectly) {
  BoxRecorder boxes;
  app::TNestedHandlerScope scope;
  CallHandler([] { throw rtl::Exception(rtl::U("first")); });
  CallHandler([] { throw rtl::Exception(rtl::U("second")); });
  {
    app::TSuspendNestedHandlers suspend;
    EXPECT_EQ(app::TNestedHandlerScope::Current(), nullptr);
    CallHandler([] { throw rtl::Exception(rtl::U("while a box is open")); });
  }
  EXPECT_EQ(app::TNestedHandlerScope::Current(), &scope);
  EXPECT_EQ(boxes.Errors, std::vector<std::string>{"while a box is open"});
  try {
    scope.RethrowPending();
    ADD_FAILURE() << "nothing rethrown";
  } catch (const rtl::Exception& e) {
    EXPECT_EQ(rtl::ToUtf8(e.Message()), "first");
  }
  EXPECT_NO_THROW(scope.RethrowPending());  // given once only
}

// Overrides stack: the inner recorder takes a and b, and when it is destroyed the outer override
// receives c and d again.
TEST(BoxOverride, RestoresThePreviousFunctions) {
  std::vector<std::string> outer;
  app::TBoxOverride first([&](const rtl::String& t) { outer.push_back("m:" + rtl::ToUtf8(t)); },
                          [&](const rtl::String& t) { outer.push_back("e:" + rtl::ToUtf8(t)); });
  {
    BoxRecorder inner;
    app::ShowMessage(u"a");
    app::ShowErrorBox(u"b");
    EXPECT_EQ(inner.Messages, std::vector<std::string>{"a"});
    EXPECT_EQ(inner.Errors, std::vector<std::string>{"b"});
  }
  app::ShowMessage(u"c");
  app::ShowErrorBox(u"d");
  EXPECT_EQ(outer, (std::vector<std::string>{"m:c", "e:d"}));
}

}  // namespace
