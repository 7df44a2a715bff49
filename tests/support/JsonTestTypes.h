#pragma once
// Json in QVariant and test data columns, and printed in failed comparisons. Declared in one header: the test
// files of a folder are compiled together in unity batches, where a second declaration is a redefinition.
#include "core/Json.h"

#include <QtTest>

Q_DECLARE_METATYPE(Json)

namespace QTest {
template <> inline char* toString(const Json& value)
{
    return qstrdup(json::dump(value).c_str());
}
} // namespace QTest
