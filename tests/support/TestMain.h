#pragma once
// The tests of one folder share one program: each file registers its test object under the file's name, and the
// program runs the one its first argument names, in a process of its own as before (ctest starts one per file).
// Use TV_TEST_MAIN / TV_TEST_GUILESS_MAIN where a single-file test would use QTEST_MAIN / QTEST_GUILESS_MAIN.
#include <QtTest>

namespace tvtest {
using Entry = int (*)(int argc, char** argv);
// Registers the test of `file` (a path; its stem is the name); returns a dummy for a static initialiser.
int add(const char* file, Entry entry);
} // namespace tvtest

#define TV_TEST_ENTRY(TestObject, ...)                                                                           \
    namespace {                                                                                                   \
    int tvRun##TestObject(int argc, char** argv)                                                                  \
    {                                                                                                             \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                                        \
        __VA_ARGS__                                                                                               \
        TestObject tc;                                                                                            \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                \
        return QTest::qExec(&tc, argc, argv);                                                                     \
    }                                                                                                             \
    [[maybe_unused]] const int tvRegistered##TestObject = tvtest::add(__FILE__, tvRun##TestObject);              \
    }

#define TV_TEST_MAIN(TestObject) TV_TEST_ENTRY(TestObject, QTEST_MAIN_SETUP())
#define TV_TEST_GUILESS_MAIN(TestObject) TV_TEST_ENTRY(TestObject, QTEST_QAPP_SETUP(QCoreApplication))
