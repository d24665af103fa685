// One application object for a whole GUI test program, on Qt's offscreen platform unless the
// environment names another: Qt allows one per process, and its windows need it to exist.
#pragma once

#include <gtest/gtest.h>

#include <QtGlobal>

namespace quernel::testing {

template <class App>
class QtEnvironment : public ::testing::Environment {
  public:
    // The application is made in SetUp and stored in `app` for the tests.
    explicit QtEnvironment(App*& app) : app_(app) {}

    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "quernel-gui-test";
        static char* argv[] = {name, nullptr};
        app_ = new App(argc, argv);
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

  private:
    App*& app_;
};

}  // namespace quernel::testing
