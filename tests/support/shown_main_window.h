// ShownMainWindowTest: the main window alone, without the program, shown and active for
// each test and gone after it.
#pragma once

#include <gtest/gtest.h>

#include <QTest>

#include <memory>

#include "ui/main_window.h"

namespace kavuro::test {

class ShownMainWindowTest : public testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<MainWindow>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    std::unique_ptr<MainWindow> window;
};

}  // namespace kavuro::test
